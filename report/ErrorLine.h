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

// The command line's words for the error, from its code and data; they name the block it
// concerns.
std::string ErrorWords(const RunError& error);
// The same without the block's name, where the block is named beside them.
std::string FaultWords(const RunError& error);

// The error as a JSON object, {"error": {"code": ..., "message": ..., and its data}}, on one line.
std::string ErrorJson(const RunError& error, const std::filesystem::path& inputPath);

// Prints the error against the file it names, else against `inputPath`, with `note` in brackets
// when given; with `json`, its JSON object on stdout too, unless stdout is what failed. Gives the
// exit status of a failed run.
int ReportRunError(const RunError& error, const std::filesystem::path& inputPath, bool json = false,
                   std::string_view note = {});

}  // namespace pimbrook::cli
