#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace pimbrook {

// The user's message for a system error number from an operation on `path`.
std::string IoMessage(int errorNumber, const std::filesystem::path& path);

// Throws the error as a RunError against `path`.
[[noreturn]] void ThrowIoError(int errorNumber, const std::filesystem::path& path);
// The same for an error code of the standard library; codes outside the system's own categories
// keep the library's message.
[[noreturn]] void ThrowIoError(const std::error_code& error, const std::filesystem::path& path);

}  // namespace pimbrook
