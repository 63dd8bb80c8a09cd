#pragma once

#include <filesystem>
#include <string>

#include <CLI/CLI.hpp>

namespace pimbrook::cli {

struct DecodeArgs {
  std::string file;
  std::string output;  // empty: derived from the file's name; "-": standard output
};

inline constexpr const char* kDecodeUsage = "decode FILE [-o OUT] [-q]";

// FILE without a trailing ".Yay0" (any case), or FILE with ".bin" added when it has none.
std::filesystem::path DefaultDecodeOutput(const std::filesystem::path& file);

CLI::App* AddDecodeCommand(CLI::App& app, DecodeArgs& args, bool& quiet);
int RunDecodeCommand(const DecodeArgs& args, bool quiet);

}  // namespace pimbrook::cli
