#pragma once

#include <filesystem>
#include <string>

#include <CLI/CLI.hpp>

namespace pimbrook::cli {

// Declares -o,--output on `command`; an empty name is a usage error, not a file.
CLI::Option* AddOutputOption(CLI::App& command, std::string& output, const std::string& help);

// How reports name an output: "standard output" for "-".
std::filesystem::path ShownOutput(const std::filesystem::path& output);

}  // namespace pimbrook::cli
