#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <CLI/CLI.hpp>

namespace pimbrook::cli {

// What every command may be given besides its own options.
struct CommonOptions {
  bool quiet = false;
};

// One command of the table in Main.cpp: its usage line, how it declares its options, how it runs.
// Run returns the exit status, or throws the RunError that ends it; `input` names the file such
// an error concerns when it names none, and `json` tells whether it goes out as JSON too.
struct Command {
  std::string usage;
  std::function<CLI::App*(CLI::App& app)> declare;
  std::function<int(const CommonOptions& common)> run;
  const std::filesystem::path* input = nullptr;
  const bool* json = nullptr;
  CLI::App* parsed = nullptr;
};

}  // namespace pimbrook::cli
