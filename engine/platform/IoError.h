#pragma once

#include <filesystem>
#include <system_error>

#include "base/RunError.h"

namespace pimbrook {

// The fault a system error number from an operation on `path` stands for.
Fault FaultOfSystemError(int errorNumber, const std::filesystem::path& path);

// Throws the error as a RunError against `path`, with the number.
[[noreturn]] void ThrowIoError(int errorNumber, const std::filesystem::path& path);
// The same for an error code of the standard library; codes outside the system's own categories
// are other OS errors with the code's number.
[[noreturn]] void ThrowIoError(const std::error_code& error, const std::filesystem::path& path);

// For the platform halves:

// Why `path` was not found, told by the folders on its way as Linux tells it: the file is missing
// from its folder, a folder on the way is missing, or a file stands where a folder should.
Fault FaultOfMissingName(const std::filesystem::path& path);

// The system's error number an error code of the standard library stands for; 0 for none.
int SystemErrorOf(const std::error_code& error);

}  // namespace pimbrook
