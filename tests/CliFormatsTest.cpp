// The command line over Yay0, MIO0 and Yaz0 blocks side by side.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CliSupport.h"
#include "formats/BlockFormat.h"

namespace pimbrook::test {
namespace {

namespace fs = std::filesystem;

// One block of each format, each holding Pattern(300) but for its first byte, which tells them
// apart.
Bytes Original(BlockFormat format) {
  Bytes bytes = Pattern(300);
  bytes[0] = static_cast<std::uint8_t>(format);
  return bytes;
}

// Blocks follow a 0x40-byte start in the order of kBlockFormats, and the listing test relies on
// that order when it indexes by format.
Bytes ThreeFormatRom() {
  Bytes rom = BigEndianRom(0x40);
  for (BlockFormat format : kBlockFormats) {
    Place(rom, rom.size(), EncodeBlock(format, Original(format)));
    // Rounds the size up to a multiple of 4, then adds 16 zero bytes: 0x6D becomes 0x70, then
    // 0x80. The next block thus starts aligned, and the finished ROM has a size that list accepts.
    rom.resize(((rom.size() + 3) & ~std::size_t{3}) + 16, 0);
  }
  return rom;
}

TEST(CliFormats, ListAndExtractTakeTheChosenFormats) {
  TempDir dir;
  const fs::path rom = dir.Write("rom", ThreeFormatRom());
  const nlohmann::json all = nlohmann::json::parse(
      RunCli({"list", "--format", "all", "--json", rom.string()}).out)["blocks"];
  ASSERT_EQ(all.size(), 3u);
  std::vector<std::string> names;
  for (const auto& block : all) {
    names.push_back(block["format"]);
    EXPECT_EQ(block["status"], "ok");
    EXPECT_EQ(block["decompressedSize"], 300);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Yay0", "MIO0", "Yaz0"}));
  // Without --format just one block is listed, the Yay0 one, and its entry is the same as under
  // all.
  const nlohmann::json byDefault =
      nlohmann::json::parse(RunCli({"list", "--json", rom.string()}).out)["blocks"];
  ASSERT_EQ(byDefault.size(), 1u);
  EXPECT_EQ(byDefault[0], all[0]);

  for (BlockFormat format : kBlockFormats) {
    const std::string name(FormatName(format));
    const fs::path out = dir.Path() / name;
    const CliResult result =
        RunCli({"extract", "-q", rom.string(), "-o", out.string(), "--format", name});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The enumerator serves as an index into the listing, which holds while its values run from 0
    // in the order of kBlockFormats.
    const std::string file = all[static_cast<std::size_t>(format)]["fileName"];
    EXPECT_EQ(FileNamesIn(out), std::vector<std::string>{file}) << name;
    EXPECT_EQ(ReadFile(out / file), Original(format)) << name;
  }
}

TEST(CliFormats, EncodeAndDecodeEachFormat) {
  for (BlockFormat format : kBlockFormats) {
    TempDir dir;
    const std::string name(FormatName(format));
    const fs::path plain = dir.Write("data", Original(format));
    const CliResult encoded = RunCli({"encode", "-q", "data", "--format", name}, dir.Path());
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
    EXPECT_EQ(ReadFile(dir.Path() / ("data." + name)), EncodeBlock(format, Original(format)));
    // With the input gone, the file found afterwards must come from decode, which here gets no -o
    // and drops the format's extension from the name.
    fs::remove(plain);
    EXPECT_EQ(RunCli({"decode", "-q", "data." + name}, dir.Path()).exitCode, 0);
    EXPECT_EQ(ReadFile(plain), Original(format)) << name;
  }
}

}  // namespace
}  // namespace pimbrook::test
