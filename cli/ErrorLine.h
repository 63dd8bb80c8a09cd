#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/RunError.h"

namespace pimbrook::cli {

inline constexpr std::string_view kProgramName = "pimbrook-cli";

// Exit statuses that scripts can rely on.
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Prints "pimbrook-cli: SUBJECT: MESSAGE" on stderr.
void PrintErrorLine(const std::filesystem::path& subject, std::string_view message);

// The error's message, naming the block it concerns where the message does not already, and
// followed by its cause when it has one.
std::string DescribeError(const RunError& error);

// Prints the error against the file it names, else against `inputPath`, and gives the exit status
// of a failed run.
int ReportRunError(const RunError& error, const std::filesystem::path& inputPath);

}  // namespace pimbrook::cli
