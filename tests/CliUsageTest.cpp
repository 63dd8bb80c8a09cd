/*
 * Pins down how the command line answers wrong usage, the "--" separator, and requests for help or
 * version. The tests run the real executable through RunCli and compare exit code, stdout and
 * stderr. Exit code 2 stands for a mistake in the arguments, 1 for a file that cannot be found,
 * and 0 for success. The tests expecting failure run in a fresh temporary folder, so stray output
 * files would show up there.
 */
#include <gtest/gtest.h>

#include "CliSupport.h"

namespace pimbrook::test {
namespace {

// One faulty command line and the two stderr lines it must give. `message` leaves out the
// "pimbrook-cli: " prefix, which the test adds.
struct UsageCase {
  std::vector<std::string> args;
  std::string message;
  std::string usage;  // what the hint line starts with
};

TEST(CliUsage, MistakesExitWithTwoAndAOneLineHint) {
  // These are only the beginnings of the hint lines, compared with starts_with, so text after them
  // may change without breaking the test.
  const std::string general = "Usage: pimbrook-cli list|extract|decode|encode";
  const std::string list = "Usage: pimbrook-cli list ROM [--format F] [--json]";
  const std::string extract =
      "Usage: pimbrook-cli extract ROM [-o DIR] [--format F] [--keep-going] [-q]";
  const std::string decode = "Usage: pimbrook-cli decode FILE [-o OUT] [--force] [-q]";
  const std::string encode = "Usage: pimbrook-cli encode FILE";
  const std::string pack = "Usage: pimbrook-cli pack ROM DIR";
  const UsageCase cases[] = {
      {{}, "Missing command", general},
      {{"-q"}, "Missing command", general},
      {{"unpack", "rom"}, "Unknown command: unpack", general},
      {{"--frobnicate"}, "Unknown option: --frobnicate", general},
      {{"list"}, "Missing ROM", list},
      {{"list", "a", "b"}, "Unexpected argument: b", list},
      {{"list", "rom", "--keep-going"}, "Unknown option: --keep-going", list},
      {{"list", "-x"}, "Unknown option: -x", list},
      {{"list", "rom", "--format", "lzo"},
       "--format: Unknown format lzo (use yay0, mio0, yaz0 or all)",
       list},
      {{"list", "rom", "--format", "yay0", "--format", "mio0"},
       "--format given more than once",
       list},
      {{"extract"}, "Missing ROM", extract},
      {{"extract", "rom", "-o"}, "--output needs a value", extract},
      {{"extract", "rom", "--json"}, "Unknown option: --json", extract},
      {{"decode"}, "Missing FILE", decode},
      {{"encode", "a", "--format", "all"},
       "--format: Unknown format all (use yay0, mio0 or yaz0)",
       encode},
      {{"pack", "rom", "dir"}, "Missing --output", pack},
      {{"pack", "rom", "", "-o", "out"}, "DIR: The name is empty", pack},
      // Words after "--" are arguments, options among them too.
      {{"extract", "--", "-weird.z64", "-o", "d"}, "Unexpected argument: -o", extract},
      {{"decode", "a.Yay0", "b.Yay0"}, "Unexpected argument: b.Yay0", decode},
  };
  TempDir dir;
  for (const UsageCase& c : cases) {
    CliResult result = RunCli(c.args, dir.Path());
    // front() on an empty vector is undefined, and the first case has no arguments at all.
    const std::string what = c.args.empty() ? "(none)" : c.args.front();
    EXPECT_EQ(result.exitCode, 2) << what;
    EXPECT_EQ(result.out, "") << what;
    std::vector<std::string> lines = result.ErrLines();
    // An ASSERT, not an EXPECT, because the next checks index both lines and would read past the
    // vector if one were absent.
    ASSERT_EQ(lines.size(), 2u) << result.err;
    EXPECT_EQ(lines[0], "pimbrook-cli: " + c.message);
    EXPECT_TRUE(lines[1].starts_with(c.usage)) << lines[1];
  }
  // Checked once after all the cases: a refused command must not have left a file behind, such as
  // the "out" named in the pack case.
  EXPECT_TRUE(dir.FileNames().empty());
}

// "--" ends the options in every command: a name after it that starts with "-" is a file's.
TEST(CliUsage, DoubleDashEndsTheOptionsInEveryCommand) {
  TempDir dir;
  // pack also takes a DIR. Having that folder exist leaves "-absent" as the only missing name, so
  // the same message can be expected from each command.
  std::filesystem::create_directory(dir.Path() / "files");
  const std::vector<std::string> commands[] = {
      {"list", "--"},
      {"extract", "-o", "out", "--"},
      {"decode", "-o", "out", "--"},
      {"encode", "-o", "out", "--"},
      {"pack", "-o", "out", "--"},
      {"checksum", "--fix", "--"},
  };
  // Taken by value, since the loop appends to the words and `commands` is const.
  for (std::vector<std::string> args : commands) {
    args.push_back("-absent");
    if (args[0] == "pack") args.push_back("files");
    const CliResult result = RunCli(args, dir.Path());
    // Exit code 1 rather than 2 shows that "-absent" got past option parsing and was looked up as
    // a file. Read as an option, it would have been a usage mistake.
    EXPECT_EQ(result.exitCode, 1) << args[0];
    // Comparing the whole vector also demands that there is just this one line, without a usage
    // hint.
    EXPECT_EQ(result.ErrLines(), std::vector<std::string>{"pimbrook-cli: -absent: File not found"})
        << args[0];
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out"));
}

TEST(CliUsage, VersionAndHelpGoToStdoutAndSucceed) {
  CliResult version = RunCli({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string("pimbrook-cli ") + PIMBROOK_VERSION + "\n");

  // Each pair holds the arguments and a piece of text that must occur somewhere in the help. The
  // subcommands are given no ROM or FILE, so this also checks that asking for help wins over the
  // missing argument, which alone would exit with 2.
  const std::pair<std::vector<std::string>, std::string> helps[] = {
      {{"--help"}, "Usage: pimbrook-cli [OPTIONS] SUBCOMMAND"},
      {{"list", "--help"}, "--json"},
      {{"extract", "--help"}, "--keep-going"},
      {{"decode", "-h"}, "FILE"},
  };
  for (const auto& [args, mentions] : helps) {
    CliResult help = RunCli(args);
    EXPECT_EQ(help.exitCode, 0) << args.front();
    EXPECT_EQ(help.err, "");
    EXPECT_NE(help.out.find(mentions), std::string::npos) << help.out;
  }
}

}  // namespace
}  // namespace pimbrook::test
