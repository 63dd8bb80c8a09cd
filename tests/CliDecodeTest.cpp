/*
 * Runs the decode command end to end and judges it by exit code, standard output, error text and
 * the files left behind. Each test makes its own temporary folder, puts blocks there, calls the
 * program through RunCli and reads the results back. The small cases share one worked block whose
 * decoded bytes are kAbab, while the large case builds its block from a token stream that carries
 * its own expected output. Comparing the folder's whole file list, not just the wanted file, is
 * what catches stray or partial outputs.
 */
#include <gtest/gtest.h>

#include "CliSupport.h"
#include "PlainEncode.h"
#include "RandomInput.h"
#include "formats/yaz0/Yaz0Format.h"

namespace pimbrook::test {
namespace {

// What WorkedExampleBlock must decode to; the 8 in the expected "bytes written" message is this
// array's length.
const Bytes kAbab{0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x42};

TEST(CliDecode, NamesTheOutputAfterTheFile) {
  // A known extension is removed whatever its case, and other names get .bin added. The extension
  // counts at the end of the name (not in e.Yay0.old) and needs a stem before it (not in .Yay0).
  // The bytes are the same Yay0 block in each case, so g.mio0 and h.YAZ0 also show that the
  // content, not the name, picks the decoder.
  const std::pair<std::string, std::string> cases[] = {
      {"a.Yay0", "a"},
      {"b.yay0", "b"},
      {"c.YAY0", "c"},
      {"d", "d.bin"},
      {"e.Yay0.old", "e.Yay0.old.bin"},
      {".Yay0", ".Yay0.bin"},
      {"f.szp", "f.szp.bin"},
      {"g.mio0", "g"},
      {"h.YAZ0", "h"},
  };
  for (const auto& [input, output] : cases) {
    TempDir dir;
    dir.Write(input, WorkedExampleBlock());
    CliResult result = RunCli({"decode", input}, dir.Path());
    EXPECT_EQ(result.exitCode, 0) << input << ": " << result.err;
    EXPECT_EQ(result.err, "8 bytes written to " + output + "\n");
    // min and max put the two names in sorted order, so a.Yay0 and a become {a, a.Yay0}; a third
    // file in the folder would fail the comparison.
    EXPECT_EQ(dir.FileNames(),
              (std::vector<std::string>{std::min(input, output), std::max(input, output)}));
    EXPECT_EQ(ReadFile(dir.Path() / output), kAbab) << input;
    EXPECT_EQ(ReadFile(dir.Path() / input), WorkedExampleBlock()) << input;
  }
}

TEST(CliDecode, WritesToTheNamedFileOrToStandardOutput) {
  TempDir dir;
  const std::string file = dir.Write("x.Yay0", WorkedExampleBlock()).string();
  CliResult toStdout = RunCli({"decode", file, "-o", "-", "-q"});
  EXPECT_EQ(toStdout.exitCode, 0);
  EXPECT_EQ(toStdout.out, std::string(kAbab.begin(), kAbab.end()));
  EXPECT_EQ(toStdout.err, "");
  EXPECT_EQ(dir.FileNames(), std::vector<std::string>{"x.Yay0"});

  const std::string named = (dir.Path() / "named.out").string();
  EXPECT_EQ(RunCli({"decode", "-q", file, "--output", named}).exitCode, 0);
  EXPECT_EQ(ReadFile(named), kAbab);
}

TEST(CliDecode, EveryFixtureDecodesToItsOriginal) {
  const auto fixtures = Fixtures();
  if (!fixtures) GTEST_SKIP() << "Yay0 fixture folder absent";
  TempDir dir;
  for (const Fixture& f : *fixtures) {
    const std::string out = (dir.Path() / f.name).string();
    CliResult result = RunCli({"decode", "-q", f.block.string(), "-o", out});
    EXPECT_EQ(result.exitCode, 0) << f.name << ": " << result.err;
    EXPECT_EQ(ReadFile(out), ReadFile(f.original)) << f.name;
  }
}

TEST(CliDecode, RefusesBadInputAndNeverOverwritesIt) {
  TempDir dir;
  const std::string good = dir.Write("good.Yay0", WorkedExampleBlock()).string();
  const std::string notYay0 =
      dir.Write("plain.Yay0", Bytes{'Y', 'a', 'y', '1', 0, 0, 0, 0}).string();
  const std::string tiny = dir.Write("tiny", Bytes{'Y', 'a'}).string();
  // A bare 16-byte header that asks for 100 bytes with both stream offsets at 16: it is recognised
  // as Yay0 but has no stream data to decode.
  const std::string corrupt = dir.Write("bad.Yay0", MakeRawBlock(100, 16, 16, {})).string();
  const std::string absent = (dir.Path() / "absent.Yay0").string();
  std::filesystem::create_symlink(good, dir.Path() / "link");
  const std::string sameByLink = (dir.Path() / "link").string();
  const std::string sameByDots = (dir.Path() / "." / "good.Yay0").string();
  // The first four cases give no -o and fail on the input itself. The last three reach good.Yay0
  // by its own path, through a symbolic link and through a path with a dot; the message repeats
  // the output as it was typed.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{notYay0}, notYay0 + ": Not a Yay0, MIO0 or Yaz0 file"},
      {{tiny}, tiny + ": Not a Yay0, MIO0 or Yaz0 file"},
      {{absent}, absent + ": File not found"},
      {{corrupt},
       corrupt +
           ": Yay0 block at 00000000 is corrupt: streams too short for its decompressed size"},
      {{good, "-o", good}, good + ": Output would overwrite the input file"},
      {{good, "-o", sameByLink}, sameByLink + ": Output would overwrite the input file"},
      {{good, "-o", sameByDots}, sameByDots + ": Output would overwrite the input file"},
  };
  for (const auto& [args, message] : cases) {
    std::vector<std::string> command{"decode"};
    command.insert(command.end(), args.begin(), args.end());
    CliResult result = RunCli(command);
    EXPECT_EQ(result.exitCode, 1) << message;
    EXPECT_EQ(result.ErrLines(), std::vector<std::string>{"pimbrook-cli: " + message});
  }
  EXPECT_EQ(ReadFile(good), WorkedExampleBlock());
  // Names such as plain, tiny.bin or bad would show up here had a failed run created its output.
  EXPECT_EQ(dir.FileNames(),
            (std::vector<std::string>{"bad.Yay0", "good.Yay0", "link", "plain.Yay0", "tiny"}));
}

// A block too large to hold goes out in pieces; cut short, it fails before any of them, so that
// standard output gets nothing and no file is left.
TEST(CliDecode, ALargeBlockGoesOutWholeOrNotAtAll) {
  const TokenStream stream = ExpandingTokens(kInMemoryOutput + 5000, yaz0::kMaxMatch);
  const Bytes block = plain::WriteTokens(plain::Format::kYaz0, stream.tokens, stream.output.size());
  TempDir dir;
  const std::string whole = dir.Write("whole.Yaz0", block).string();
  // Losing the last 64 bytes leaves the header and its decompressed size intact, so the shortage
  // lies at the far end of the data.
  const std::string cut = dir.Write("cut.Yaz0", Bytes(block.begin(), block.end() - 64)).string();
  const CliResult toFile = RunCli({"decode", "-q", whole});
  EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
  EXPECT_TRUE(ReadFile(dir.Path() / "whole") == stream.output);
  const CliResult toStdout = RunCli({"decode", "-q", whole, "-o", "-"});
  EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err;
  // EXPECT_TRUE keeps a mismatch from printing both large strings, as EXPECT_EQ would.
  EXPECT_TRUE(toStdout.out == std::string(stream.output.begin(), stream.output.end()));
  for (const std::string& output : {std::string("-"), (dir.Path() / "cut").string()}) {
    const CliResult failed = RunCli({"decode", "-q", cut, "-o", output});
    EXPECT_EQ(failed.exitCode, 1) << output;
    EXPECT_EQ(failed.out, "") << output;
  }
  // The file whole comes from the first run, named after its input; cut is absent although a
  // failed run was told to write it.
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"cut.Yaz0", "whole", "whole.Yaz0"}));
}

}  // namespace
}  // namespace pimbrook::test
