/*
 * Builds the command table, has each command declare itself to the parser, parses the words and
 * runs the chosen command. Help, version and usage errors leave the parser as exceptions, each
 * with its own handler; a RunError from the command is reported against that command's input.
 * Describe must come before Selected and UsageOf, because it fills in the `parsed` pointers they
 * follow.
 */
#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "ChecksumCommand.h"
#include "CodecCommands.h"
#include "Command.h"
#include "ErrorReport.h"
#include "ExtractCommand.h"
#include "ListCommand.h"
#include "PackCommand.h"
#include "StandardOutput.h"
#include "UsageWords.h"
#include "platform/CommandLine.h"
#include "platform/OutputFile.h"

namespace pimbrook::cli {
namespace {

std::vector<Command> CommandTable() {
  return {ListCommand(),   ExtractCommand(), DecodeCommand(),
          EncodeCommand(), PackCommand(),    ChecksumCommand()};
}

void Describe(CLI::App& app, std::vector<Command>& commands, CommonOptions& common) {
  // A word such as /tmp/rom.z64 is a path, on Windows too, not an option.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", std::string(kProgramName) + " " + PIMBROOK_VERSION);
  app.add_flag("-q,--quiet", common.quiet, "No progress bar and no summary");
  // Exactly one command is required, so parsing without one throws.
  app.require_subcommand(1);
  // Lets the program's own options follow the command, as in "list rom.z64 -q".
  app.fallthrough();
  for (Command& command : commands) command.parsed = command.declare(app);
}

// The result points into `commands`, which must not change while it is in use. Null means that no
// command was recognised.
const Command* Selected(const std::vector<Command>& commands) {
  for (const Command& command : commands) {
    if (command.parsed->parsed()) return &command;
  }
  return nullptr;
}

// With no command recognised this lists the names, "list|extract|..." and " ...", and points to
// the general --help. With one, it gives that command's usage line and points to its own help,
// such as "list --help".
std::string UsageOf(const std::vector<Command>& commands) {
  const Command* command = Selected(commands);
  std::string usage;
  for (const Command& each : commands) {
    usage += (usage.empty() ? "" : "|") + each.parsed->get_name();
  }
  usage = command != nullptr ? command->usage : usage + " ...";
  const std::string help = command == nullptr ? "" : command->parsed->get_name() + " ";
  return "Usage: " + std::string(kProgramName) + " " + usage + " (see " +
         std::string(kProgramName) + " " + help + "--help)";
}

// --help and --version, through the one writer of standard output.
int PrintHelp(const CLI::App& app, const CLI::Success& success) {
  std::ostringstream text;
  // The parser writes into a string first, so that a failed write to standard output shows up as a
  // RunError below and changes the status.
  const int status = app.exit(success, text, std::cerr);
  try {
    Print(text.str());
    FlushOutput();
  } catch (const pimbrook::RunError& error) {
    return ReportRunError(error, {});
  }
  return status;
}

int ReportUsageError(const CLI::App& app, const std::vector<Command>& commands,
                     const std::vector<std::string>& words, const CLI::ParseError& error) {
  const Command* command = Selected(commands);
  const std::string message =
      UsageWords(app, command != nullptr ? command->parsed : nullptr, words, error);
  std::fprintf(stderr, "%s: %s\n%s\n", std::string(kProgramName).c_str(), message.c_str(),
               UsageOf(commands).c_str());
  return kExitUsage;
}

}  // namespace
}  // namespace pimbrook::cli

int main(int argc, char** argv) {
  using namespace pimbrook::cli;
  // Done before a file is opened: with a standard stream closed, a new file could be given its
  // descriptor and receive the program's messages.
  pimbrook::KeepStandardStreamsOpen();
  pimbrook::PrepareStandardStreams();
  CLI::App app(
      "Finds the Yay0, MIO0 and Yaz0 blocks of an N64 ROM and decompresses them, compresses files "
      "into those formats, and packs edited blocks back into a ROM with its checksum fixed.",
      std::string(kProgramName));
  std::vector<Command> commands = CommandTable();
  CommonOptions common;
  Describe(app, commands, common);
  // The parser takes the words after the program's name, last first.
  std::vector<std::string> words = pimbrook::ProgramArguments(argc, argv);
  // The argument list can be empty, and erasing from an empty vector is undefined.
  if (!words.empty()) words.erase(words.begin());
  // A separate copy, because the parser uses up the vector it is given, while ReportUsageError
  // needs the words in the order typed.
  std::vector<std::string> lastFirst(words.rbegin(), words.rend());
  try {
    app.parse(lastFirst);
  } catch (const CLI::Success& success) {
    // Success derives from ParseError, so its handler has to stand first; otherwise --help would
    // be reported as a usage error.
    return PrintHelp(app, success);
  } catch (const CLI::ParseError& error) {
    return ReportUsageError(app, commands, words, error);
  }
  pimbrook::HandleSignals();
  // Not null here, since a parse that finds no command has thrown.
  const Command& command = *Selected(commands);
  try {
    return command.run(common);
  } catch (const pimbrook::RunError& error) {
    // `json` is null for commands without a --json option, so the pointer is tested before its
    // value.
    return ReportRunError(error, *command.input, command.json != nullptr && *command.json);
  } catch (const std::exception& error) {  // a fault of the library's own, not of the run
    std::fprintf(stderr, "%s: %s\n", std::string(kProgramName).c_str(), error.what());
    return kExitFailure;
  }
}
