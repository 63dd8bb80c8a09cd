/*
 * Runs the list command over small made ROMs and checks both of its forms, the text table and the
 * --json object. The text is compared whole, column spacing included, while the JSON is parsed and
 * compared by value. MixedRom serves the ordinary cases; RomWithReferences adds a file table and a
 * load command that point at one block, and further images carry bad headers or a bad size. Some
 * cases run extract as well, or repeat a run without --json, to show that the forms agree.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <utility>
#include <vector>

#include "CliSupport.h"
#include "base/BigEndian.h"

namespace pimbrook::test {
namespace {

const char* const kCorruptStatus =
    "Yay0 block at 00000060 is corrupt: streams too short for its decompressed size";

TEST(CliList, PrintsOneLinePerBlockThenATotal) {
  TempDir dir;
  CliResult result = RunCli({"list", dir.Write("rom.z64", MixedRom()).string()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  // The columns are offset, format, decompressed size, compressed size, reference count and
  // status, with dashes where a corrupt block has no value. The total adds up the two good blocks,
  // 8 + 8 = 16 bytes. Unlike extract, list ends with 0 although a block is corrupt.
  EXPECT_EQ(result.out, std::string("00000040 Yay0            8           24    0 ok\n"
                                    "00000060 Yay0            -            -    - ") +
                            kCorruptStatus +
                            "\n"
                            "00000080 Yay0            8           24    0 ok\n"
                            "total: 3 blocks, 2 ok, 1 failed, 16 bytes decompressed; "
                            "byte order big-endian\n");
}

TEST(CliList, JsonHasTheRomsSizeAndOrderAndTheSameFieldsPerBlockAndNothingElse) {
  TempDir dir;
  CliResult result = RunCli({"list", "--json", dir.Write("rom.z64", MixedRom()).string()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  const nlohmann::json json = nlohmann::json::parse(result.out);  // throws on any stray text
  // Together with the four keys checked below, the count rules out extra ones at the top level.
  EXPECT_EQ(json.size(), 4u);
  EXPECT_TRUE(json["fileTable"].is_null());
  EXPECT_EQ(json["romSize"], MixedRom().size());
  EXPECT_EQ(json["byteOrder"], "big-endian");
  const nlohmann::json& list = json["blocks"];
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.size(), 3u);
  // Comparing the whole object makes an added or missing field fail; offset 64 is 0x40, the number
  // that the file name gives in hexadecimal.
  EXPECT_EQ(list[0],
            nlohmann::json::parse(R"({"offset": 64, "fileName": "00000040", "format": "Yay0",
      "decompressedSize": 8, "compressedSize": 24, "status": "ok", "references": []})"));
  EXPECT_EQ(list[1]["offset"], 0x60);
  EXPECT_EQ(list[1]["fileName"], "00000060");
  // Values that the text form shows as dashes are null here, so the keys are still present.
  EXPECT_TRUE(list[1]["decompressedSize"].is_null());
  EXPECT_TRUE(list[1]["compressedSize"].is_null());
  EXPECT_EQ(list[1]["status"], kCorruptStatus);
  EXPECT_EQ(list[2]["offset"], 0x80);
}

TEST(CliList, EmptyRomGivesAnEmptyArrayAndAZeroTotal) {
  TempDir dir;
  // An empty ROM is a valid input with nothing to list, and its byte order cannot be told.
  const std::string rom = dir.Write("rom", {}).string();
  EXPECT_EQ(nlohmann::json::parse(RunCli({"list", "--json", rom}).out),
            nlohmann::json::parse(
                R"({"romSize": 0, "byteOrder": "unknown", "fileTable": null, "blocks": []})"));
  EXPECT_EQ(RunCli({"list", rom}).out,
            "total: 0 blocks, 0 ok, 0 failed, 0 bytes decompressed; byte order unknown\n");
}

// A file table at 0x1100 whose one compressed file is the block at 0x1200, which a load command
// at 0x1300 loads too.
Bytes RomWithReferences() {
  Bytes rom = BigEndianRom(0x1400);
  // Each row holds a file's virtual start and end, then its ROM start and end; a zero ROM end
  // marks a file stored as it is. The third row is the table itself, and its 0x60 bytes are these
  // five rows plus one more that the loop leaves unwritten. The fourth is the block: 8 bytes
  // decompressed, and 0x20 in the ROM, its 24 bytes rounded up to 16.
  const std::vector<std::array<std::uint32_t, 4>> table{{0, 0x1060, 0, 0},
                                                        {0x1060, 0x1100, 0x1060, 0},
                                                        {0x1100, 0x1160, 0x1100, 0},
                                                        {0x1200, 0x1208, 0x1200, 0x1220},
                                                        {0x1208, 0x1210, 0xFFFFFFFF, 0xFFFFFFFF}};
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Rows are 16 bytes and words 4, so the block's ROM start, row 3 word 2, lands at 0x1100 + 48
    // + 8 = 0x1138.
    for (std::size_t k = 0; k < 4; ++k) StoreBig32(&rom[0x1100 + 16 * i + 4 * k], table[i][k]);
  }
  Place(rom, 0x1200, WorkedExampleBlock());
  for (const auto& [at, word] :
       {std::pair{0x1300, 0x180C0007}, {0x1304, 0x1200}, {0x1308, 0x1218}}) {
    StoreBig32(&rom[at], static_cast<std::uint32_t>(word));
  }
  return rom;
}

TEST(CliList, ShowsEachBlocksReferencesAndTheFileTable) {
  TempDir dir;
  const std::string rom = dir.Write("rom.z64", RomWithReferences()).string();
  EXPECT_EQ(RunCli({"list", rom}).out,
            "00001200 Yay0            8           24    2 ok\n"
            "file table at 0x00001100: 5 files, 1 compressed\n"
            "total: 1 blocks, 1 ok, 0 failed, 8 bytes decompressed; byte order big-endian\n");
  // Quiet drops the file table line and the total but keeps the block lines, which are the data
  // asked for.
  EXPECT_EQ(RunCli({"list", "-q", rom}).out, "00001200 Yay0            8           24    2 ok\n");
  const nlohmann::json json = nlohmann::json::parse(RunCli({"list", "--json", rom}).out);
  EXPECT_EQ(json["fileTable"], nlohmann::json::parse(R"({"kind": "zelda64", "offset": 4352,
      "entries": 5, "compressed": 1})"));
  // These are the places that hold the block's address: 4408 is 0x1138, the table's word, and 4868
  // is 0x1304, the word after the load command.
  EXPECT_EQ(json["blocks"][0]["references"], nlohmann::json::parse("[4408, 4868]"));
}

TEST(CliList, ShowsTheDetectedByteOrderAndTheBigEndianView) {
  const std::pair<Order, std::string> orders[] = {{Order::kBigEndian, "big-endian"},
                                                  {Order::kByteSwapped, "byte-swapped"},
                                                  {Order::kLittleEndian, "little-endian"}};
  TempDir dir;
  const nlohmann::json bigEndianBlocks = nlohmann::json::parse(
      RunCli({"list", "--json", dir.Write("be", MixedRom()).string()}).out)["blocks"];
  for (const auto& [order, name] : orders) {
    const std::string rom = dir.Write("rom", InOrder(MixedRom(), order)).string();
    CliResult text = RunCli({"list", rom});
    EXPECT_TRUE(text.out.ends_with("; byte order " + name + "\n")) << text.out;
    const nlohmann::json json = nlohmann::json::parse(RunCli({"list", "--json", rom}).out);
    EXPECT_EQ(json["byteOrder"], name);
    // Offsets and sizes must not depend on how the file stores its bytes, so the big-endian
    // listing is the reference for each order.
    EXPECT_EQ(json["blocks"], bigEndianBlocks) << name;
  }
}

// A header out of bounds names the field or stream and its value, in list and extract alike.
TEST(CliList, CorruptHeadersNameTheFieldOrStream) {
  Bytes rom(0x100, 0);
  // The arguments are the decompressed size, the link offset, the chunk offset and the bytes after
  // the 16-byte header. Each block breaks one rule: a size with its top bit set, a link offset
  // inside the header, and a chunk offset before the link offset.
  Place(rom, 0x10, MakeRawBlock(0xFFFFFFF0, 16, 16, {}));
  Place(rom, 0x30, MakeRawBlock(1, 12, 12, {}));
  Place(rom, 0x50, MakeRawBlock(1, 20, 16, {0, 0, 0, 0}));
  // From 0xE0 to the ROM's end at 0x100 there are 0x20 bytes, but the mask stream runs up to the
  // link offset, 0x40.
  Place(rom, 0xE0, MakeRawBlock(1, 0x40, 0x40, {0x80, 0, 0, 0}));  // the ROM ends at 0x20 of it
  const std::vector<std::string> statuses = {
      "Yay0 block at 00000010 is corrupt: decompressed size 0xFFFFFFF0 is negative",
      "Yay0 block at 00000030 is corrupt: link offset 0x0000000C is below the end of the header "
      "(0x10)",
      "Yay0 block at 00000050 is corrupt: chunk offset 0x00000010 is below the link offset "
      "(0x00000014)",
      "Yay0 block at 000000E0 is corrupt: mask stream ends 0x40 bytes into the block, past the end "
      "of the file 0x20 bytes into it",
  };
  TempDir dir;
  const std::string path = dir.Write("rom", rom).string();
  const nlohmann::json list = nlohmann::json::parse(RunCli({"list", "--json", path}).out)["blocks"];
  // Guards the indexing in the loop below, which pairs blocks and statuses by position.
  ASSERT_EQ(list.size(), statuses.size());
  std::vector<std::string> skipped;
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    EXPECT_EQ(list[i]["status"], statuses[i]);
    // "Yay0 block at " is 14 characters long, so the eight after it are the offset, such as
    // 00000010.
    skipped.push_back("pimbrook-cli: " + path + ": block " + statuses[i].substr(14, 8) +
                      " skipped: " + statuses[i]);
  }
  const CliResult extract =
      RunCli({"extract", "-q", "--keep-going", path, "-o", (dir.Path() / "o").string()});
  // Skip reports are errors, so they still appear with -q, while the summary does not.
  EXPECT_EQ(extract.ErrLines(), skipped);
}

// With --json the error also goes to stdout, as an object with its code, words and data.
TEST(CliList, ARomTheRunRefusesFailsWithTheRunsMessage) {
  TempDir dir;
  Bytes rom = MixedRom();
  // MixedRom is 160 bytes, so two more give 162, which leaves a remainder of 2 when divided by 4.
  rom.resize(rom.size() + 2, 0);
  const std::string path = dir.Write("odd.z64", rom).string();
  const std::string absent = (dir.Path() / "absent").string();
  const struct {
    std::string rom, message;
    nlohmann::json error;
  } cases[] = {
      {path,
       "Read beyond end of file (the size, 162 bytes, is not a multiple of 4)",
       {{"code", "unaligned_size"}, {"value", 162}}},
      {absent, "File not found", {{"code", "not_found"}, {"osError", 2}}},
  };
  for (const auto& c : cases) {
    CliResult result = RunCli({"list", "--json", c.rom});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.ErrLines(),
              std::vector<std::string>{"pimbrook-cli: " + c.rom + ": " + c.message});
    // Each case lists what is particular to its error; the message and path are added here because
    // they follow from the case's other fields.
    nlohmann::json want = c.error;
    want["message"] = c.message;
    want["path"] = c.rom;
    EXPECT_EQ(nlohmann::json::parse(result.out), (nlohmann::json{{"error", want}})) << result.out;
    // Without --json the error goes to standard error alone, and no partial table is printed.
    EXPECT_EQ(RunCli({"list", c.rom}).out, "");
  }
}

}  // namespace
}  // namespace pimbrook::test
