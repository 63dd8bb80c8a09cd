#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "DecodeCommand.h"
#include "EncodeCommand.h"
#include "ErrorLine.h"
#include "ExtractCommand.h"
#include "ListCommand.h"

namespace pimbrook::cli {
namespace {

struct Commands {
  bool quiet = false;
  ListArgs list;
  ExtractArgs extract;
  DecodeArgs decode;
  EncodeArgs encode;
  CLI::App* listCommand = nullptr;
  CLI::App* extractCommand = nullptr;
  CLI::App* decodeCommand = nullptr;
  CLI::App* encodeCommand = nullptr;
};

void Describe(CLI::App& app, Commands& commands) {
  app.set_version_flag("--version", std::string(kProgramName) + " " + PIMBROOK_VERSION);
  app.add_flag("-q,--quiet", commands.quiet, "No progress bar and no summary");
  app.require_subcommand(1);
  app.fallthrough();
  commands.listCommand = AddListCommand(app, commands.list);
  commands.extractCommand = AddExtractCommand(app, commands.extract, commands.quiet);
  commands.decodeCommand = AddDecodeCommand(app, commands.decode, commands.quiet);
  commands.encodeCommand = AddEncodeCommand(app, commands.encode, commands.quiet);
}

std::string UsageOf(const CLI::App& app, const Commands& commands) {
  const auto selected = app.get_subcommands();
  const CLI::App* command = selected.empty() ? nullptr : selected.front();
  std::string usage = "list|extract|decode|encode ...";
  if (command == commands.listCommand) usage = kListUsage;
  if (command == commands.extractCommand) usage = kExtractUsage;
  if (command == commands.decodeCommand) usage = kDecodeUsage;
  if (command == commands.encodeCommand) usage = kEncodeUsage;
  std::string help = command == nullptr ? "" : command->get_name() + " ";
  return "Usage: " + std::string(kProgramName) + " " + usage + " (see " +
         std::string(kProgramName) + " " + help + "--help)";
}

// A word that names no command leaves the parser wanting one; saying so points at the typo.
std::string UsageMessage(const CLI::App& app, const CLI::ParseError& error) {
  const std::vector<std::string> unused = app.remaining();
  if (!app.get_subcommands().empty() || unused.empty()) return error.what();
  const std::string& word = unused.front();
  return (word.starts_with('-') ? "Unknown option: " : "Unknown command: ") + word;
}

int ReportUsageError(const CLI::App& app, const Commands& commands, const CLI::ParseError& error) {
  std::fprintf(stderr, "%s: %s\n%s\n", std::string(kProgramName).c_str(),
               UsageMessage(app, error).c_str(), UsageOf(app, commands).c_str());
  return 2;
}

int Run(const Commands& commands) {
  if (commands.listCommand->parsed()) return RunListCommand(commands.list);
  if (commands.extractCommand->parsed()) return RunExtractCommand(commands.extract, commands.quiet);
  if (commands.decodeCommand->parsed()) return RunDecodeCommand(commands.decode, commands.quiet);
  return RunEncodeCommand(commands.encode, commands.quiet);
}

}  // namespace
}  // namespace pimbrook::cli

int main(int argc, char** argv) {
  using namespace pimbrook::cli;
  CLI::App app(
      "Finds the Yay0-compressed blocks of an N64 ROM and decompresses them; compresses files into "
      "Yay0.",
      std::string(kProgramName));
  Commands commands;
  Describe(app, commands);
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& success) {
    return app.exit(success);
  } catch (const CLI::ParseError& error) {
    return ReportUsageError(app, commands, error);
  }
  try {
    return Run(commands);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", std::string(kProgramName).c_str(), error.what());
    return 1;
  }
}
