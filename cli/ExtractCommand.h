#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace pimbrook::cli {

struct ExtractArgs {
  std::string rom;
  std::string outputFolder;
  bool keepGoing = false;
};

inline constexpr const char* kExtractUsage = "extract ROM [-o DIR] [--keep-going] [-q]";

CLI::App* AddExtractCommand(CLI::App& app, ExtractArgs& args, bool& quiet);
int RunExtractCommand(const ExtractArgs& args, bool quiet);

}  // namespace pimbrook::cli
