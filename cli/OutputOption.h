#pragma once

#include <filesystem>
#include <string>

#include <CLI/CLI.hpp>

#include "PathArgument.h"

namespace pimbrook::cli {

// Makes an empty name a usage error, not a file.
CLI::Validator NonEmptyName();

// Declares -o,--output on `command`; an empty name is a usage error, not a file.
CLI::Option* AddOutputOption(CLI::App& command, PathArgument& output, const std::string& help);

// Refuses an output that would replace the input (standard output included, when it is the input
// file), a folder, or, without `force`, a file that exists.
void CheckOutput(const std::filesystem::path& input, const std::filesystem::path& output,
                 bool force);

// How reports name an output: "standard output" for "-".
std::filesystem::path ShownOutput(const std::filesystem::path& output);

}  // namespace pimbrook::cli
