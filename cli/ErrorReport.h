#pragma once

#include <filesystem>
#include <string_view>

#include "ErrorLine.h"
#include "base/RunError.h"

namespace pimbrook::cli {

inline constexpr std::string_view kProgramName = "pimbrook-cli";

// Exit statuses that scripts can rely on.
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Prints "pimbrook-cli: SUBJECT: MESSAGE" on stderr.
void PrintErrorLine(const std::filesystem::path& subject, std::string_view message);

// Prints the error against the file it names, else against `inputPath`, with `note` in brackets
// when given; with `json`, its JSON object on stdout too, unless stdout is what failed. Gives the
// exit status of a failed run.
int ReportRunError(const RunError& error, const std::filesystem::path& inputPath, bool json = false,
                   std::string_view note = {});

}  // namespace pimbrook::cli
