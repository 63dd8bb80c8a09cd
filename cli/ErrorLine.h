#pragma once

#include <filesystem>
#include <string_view>

#include "base/RunError.h"

namespace pimbrook::cli {

inline constexpr std::string_view kProgramName = "pimbrook-cli";

// Prints "pimbrook-cli: SUBJECT: MESSAGE" on stderr.
void PrintErrorLine(const std::filesystem::path& subject, std::string_view message);

// Prints the error against the file it names, else against `inputPath`, and gives the exit status
// of a failed run.
int ReportRunError(const RunError& error, const std::filesystem::path& inputPath);

}  // namespace pimbrook::cli
