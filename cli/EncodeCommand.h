/*
 * Splits the encode command into declaring its options, bound to an EncodeArgs, and running it
 * with what was parsed.
 */
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace pimbrook::cli {

struct EncodeArgs {
  std::string file;
  std::string output;  // empty: FILE.Yay0; "-": standard output
};

inline constexpr const char* kEncodeUsage = "encode FILE [-o OUT] [-q]";

CLI::App* AddEncodeCommand(CLI::App& app, EncodeArgs& args, bool& quiet);
int RunEncodeCommand(const EncodeArgs& args, bool quiet);

}  // namespace pimbrook::cli
