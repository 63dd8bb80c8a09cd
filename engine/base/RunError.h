#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace pimbrook {

// The message is exactly what the user is shown; the path, when known, names the file it concerns.
class RunError : public std::runtime_error {
 public:
  explicit RunError(const std::string& message, std::filesystem::path path = {})
      : std::runtime_error(message), path_(std::move(path)) {}

  const std::filesystem::path& Path() const noexcept { return path_; }

 private:
  std::filesystem::path path_;
};

inline constexpr const char* kReadBeyondEndOfFile = "Read beyond end of file";
inline constexpr const char* kDiskFull = "Disk full";
inline constexpr const char* kRangeCheckError = "Range check error";
inline constexpr const char* kOutOfMemory = "Out of memory";

}  // namespace pimbrook
