/*
 * Runs the encode command and checks its blocks in three ways: against stored fixture blocks,
 * against the engine's own EncodeBlock, and by decoding them again with the same program. Inputs
 * are written to a temporary folder first, so that default output names, which extend the input's
 * path, land there too. The refusal cases then check exit codes and messages, and that the input
 * keeps its bytes.
 */
#include <gtest/gtest.h>

#include "CliSupport.h"

namespace pimbrook::test {
namespace {

TEST(CliEncode, EveryFixtureEncodesToItsYay0AndBack) {
  const auto fixtures = Fixtures();
  if (!fixtures) GTEST_SKIP() << "Yay0 fixture folder absent";
  TempDir dir;
  for (const Fixture& f : *fixtures) {
    // Encoding a copy puts the .Yay0 output beside it in the temporary folder instead of among the
    // fixtures.
    const std::filesystem::path copy = dir.Write(f.name, ReadFile(f.original));
    CliResult encoded = RunCli({"encode", "-q", copy.string()});
    EXPECT_EQ(encoded.exitCode, 0) << f.name << ": " << encoded.err;
    EXPECT_EQ(ReadFile(copy.string() + ".Yay0"), ReadFile(f.block)) << f.name;
  }
}

TEST(CliEncode, WritesToTheNamedFileOrToStandardOutput) {
  TempDir dir;
  const Bytes abab{0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x42};
  const std::string file = dir.Write("abab", abab).string();
  CliResult toStdout = RunCli({"encode", file, "-o", "-", "-q"});
  EXPECT_EQ(toStdout.exitCode, 0);
  EXPECT_EQ(toStdout.err, "");
  // The block's exact bytes are not fixed here: it must decode back to abab, and then serves as
  // the expected content of the named file.
  const Bytes block(toStdout.out.begin(), toStdout.out.end());
  const std::string packed = dir.Write("abab.packed", block).string();
  EXPECT_EQ(RunCli({"decode", "-q", packed, "-o", "-"}).out, std::string(abab.begin(), abab.end()));

  CliResult named = RunCli({"encode", file, "--output", (dir.Path() / "named").string()});
  EXPECT_EQ(named.exitCode, 0);
  EXPECT_EQ(ReadFile(dir.Path() / "named"), block);
  EXPECT_EQ(named.err, std::to_string(block.size()) + " bytes written to " +
                           (dir.Path() / "named").string() + "\n");
}

// The engine's smallest block, in each format, written where -o says and decoded back.
TEST(CliEncode, SmallestWritesTheSmallestBlock) {
  TempDir dir;
  Bytes input;
  for (int i = 0; i < 3000; ++i)
    input.push_back(static_cast<std::uint8_t>(i * i % 251 % 7 + i / 97));
  const std::string file = dir.Write("data", input).string();
  for (const BlockFormat format : kBlockFormats) {
    const std::string name(FormatName(format));
    CliResult encoded = RunCli({"encode", file, "--smallest", "--format", name, "-q", "--force"});
    // Stops the test here, since without a successful run there is no block to read back.
    ASSERT_EQ(encoded.exitCode, 0) << name << ": " << encoded.err;
    const Bytes block = ReadFile(file + "." + name);
    EXPECT_EQ(block, EncodeBlock(format, input, EncodeParse::kSmallest)) << name;
    // Strictly smaller, so the input must be one where the default parse leaves something to gain;
    // check this when changing the generator.
    EXPECT_LT(block.size(), EncodeBlock(format, input).size()) << name;
    CliResult decoded = RunCli({"decode", "-q", file + "." + name, "-o", "-"});
    EXPECT_EQ(decoded.out, std::string(input.begin(), input.end())) << name;
  }
}

TEST(CliEncode, RefusesMissingInputAndNeverOverwritesIt) {
  TempDir dir;
  const std::string file = dir.Write("data", Bytes(100, 7)).string();
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string firstErrLine;
  };
  const Case cases[] = {
      {{"encode", file, "-o", file},
       1,
       "pimbrook-cli: " + file + ": Output would overwrite the input file"},
      {{"encode", (dir.Path() / "nope").string()},
       1,
       "pimbrook-cli: " + (dir.Path() / "nope").string() + ": File not found"},
      {{"encode", "--smallest", file, "-o", file},
       1,
       "pimbrook-cli: " + file + ": Output would overwrite the input file"},
      {{"encode", "--smallest", (dir.Path() / "nope").string()},
       1,
       "pimbrook-cli: " + (dir.Path() / "nope").string() + ": File not found"},
      {{"encode"}, 2, "pimbrook-cli: Missing FILE"},
  };
  for (const Case& c : cases) {
    CliResult result = RunCli(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.firstErrLine;
    // Must be an ASSERT, because front() on an empty list is undefined.
    ASSERT_FALSE(result.ErrLines().empty());
    // Later error lines are left unchecked, so a usage error may print more than its first line.
    EXPECT_EQ(result.ErrLines().front(), c.firstErrLine);
  }
  EXPECT_EQ(ReadFile(file), Bytes(100, 7));
}

}  // namespace
}  // namespace pimbrook::test
