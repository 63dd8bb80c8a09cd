#pragma once

#include <functional>
#include <string>

#include <CLI/CLI.hpp>

namespace pimbrook::cli {

// What every command may be given besides its own options.
struct CommonOptions {
  bool quiet = false;
};

// One command of the table in Main.cpp: its usage line, how it declares its options, how it runs.
// Run returns the exit status.
struct Command {
  std::string usage;
  std::function<CLI::App*(CLI::App& app)> declare;
  std::function<int(const CommonOptions& common)> run;
  CLI::App* parsed = nullptr;
};

}  // namespace pimbrook::cli
