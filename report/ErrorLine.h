#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/RunError.h"

namespace pimbrook::cli {

// The command line's words for the error, from its code and data; they name the block it
// concerns.
std::string ErrorWords(const RunError& error);
// The same without the block's name, where the block is named beside them.
std::string FaultWords(const RunError& error);

// The error as a JSON object, {"error": {"code": ..., "message": ..., and its data}}, on one line.
std::string ErrorJson(const RunError& error, const std::filesystem::path& inputPath);

// The file the error is against: the one it names, else `input`.
const std::filesystem::path& ErrorSubject(const RunError& error,
                                          const std::filesystem::path& input);

}  // namespace pimbrook::cli
