#pragma once

#include <filesystem>

namespace pimbrook {

// Turns a system error number from an operation on `path` into the user's message and throws it.
[[noreturn]] void ThrowIoError(int errorNumber, const std::filesystem::path& path);

}  // namespace pimbrook
