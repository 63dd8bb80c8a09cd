#include "platform/IoError.h"

#include <cerrno>
#include <string>
#include <system_error>

#include "base/RunError.h"

namespace pimbrook {
namespace {

// Linux reports a missing file and a missing folder alike; the folder decides which one it was.
bool ParentFolderExists(const std::filesystem::path& path) {
  std::filesystem::path parent = path.parent_path();
  if (parent.empty()) return true;
  std::error_code ec;
  return std::filesystem::is_directory(parent, ec);
}

std::string MessageFor(int errorNumber, const std::filesystem::path& path) {
  switch (errorNumber) {
    case ENOENT:
      return ParentFolderExists(path) ? "File not found" : "Invalid filename";
    case ENOTDIR:
      return "Invalid filename";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return "File access denied";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // the file reached its size limit: the write stored less than it was given
      return kDiskFull;
    default:
      return "I/O error " + std::to_string(errorNumber);
  }
}

}  // namespace

void ThrowIoError(int errorNumber, const std::filesystem::path& path) {
  throw RunError(MessageFor(errorNumber, path), path);
}

}  // namespace pimbrook
