#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace pimbrook {

// What went wrong, for callers that decide by it: whether a block may be skipped, which status
// `list` shows.
enum class ErrorKind {
  kIo,            // the file system refused or failed
  kCorruptBlock,  // a block's data cannot be decoded
  kOutOfMemory,
  kRefusedInput,  // an input or output the command will not take
};

// The message is exactly what the user is shown; the path, when known, names the file it concerns,
// and the block, when known, the block's offset in that file.
class RunError : public std::runtime_error {
 public:
  explicit RunError(const std::string& message, std::filesystem::path path = {},
                    ErrorKind kind = ErrorKind::kIo)
      : std::runtime_error(message), path_(std::move(path)), kind_(kind) {}
  RunError(ErrorKind kind, const std::string& message, std::filesystem::path path = {})
      : RunError(message, std::move(path), kind) {}

  const std::filesystem::path& Path() const noexcept { return path_; }
  ErrorKind Kind() const noexcept { return kind_; }
  const std::optional<std::uint64_t>& Block() const noexcept { return block_; }
  // Why the message came about, where the message alone would puzzle; empty when it would not.
  const std::string& Cause() const noexcept { return cause_; }

  RunError& WithCause(std::string cause) {
    cause_ = std::move(cause);
    return *this;
  }

  // The same error, naming the file it concerns when it names none yet.
  RunError About(const std::filesystem::path& path) const {
    RunError copy = *this;
    if (copy.path_.empty()) copy.path_ = path;
    return copy;
  }
  // The same error, as the failure of the block at `offset` of that file.
  RunError InBlock(std::uint64_t offset, ErrorKind kind) const {
    RunError copy = *this;
    copy.block_ = offset;
    copy.kind_ = kind;
    return copy;
  }

 private:
  std::filesystem::path path_;
  ErrorKind kind_;
  std::optional<std::uint64_t> block_;
  std::string cause_;
};

inline constexpr const char* kReadBeyondEndOfFile = "Read beyond end of file";
inline constexpr const char* kDiskFull = "Disk full";
inline constexpr const char* kRangeCheckError = "Range check error";
inline constexpr const char* kOutOfMemory = "Out of memory";

}  // namespace pimbrook
