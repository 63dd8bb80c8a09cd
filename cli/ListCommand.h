#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace pimbrook::cli {

struct ListArgs {
  std::string rom;
  bool json = false;
};

inline constexpr const char* kListUsage = "list ROM [--json]";

CLI::App* AddListCommand(CLI::App& app, ListArgs& args);
int RunListCommand(const ListArgs& args);

}  // namespace pimbrook::cli
