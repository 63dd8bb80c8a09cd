#include "platform/IoError.h"

#include <cerrno>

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

// Errors that have a message of their own beyond the classic table; the number is shown only
// where nothing better is known.
const char* ReadableMessage(int errorNumber) {
  switch (errorNumber) {
    case ENAMETOOLONG:
      return "File name too long";
    case ENXIO:
      return "No such device or address";
    case EPIPE:
      return "Broken pipe (the reader has gone)";
    case EIO:
      return "Input/output error";
    case ELOOP:
      return "Too many levels of symbolic links";
    case ETXTBSY:
    case EBUSY:
      return "File is busy";
    case EEXIST:
      return "File exists";
    case ENODEV:
      return "No such device";
    case EXDEV:
      return "Cannot move across file systems";
    case ESPIPE:
      return "File cannot be read at a position";
    case EFBIG:  // the file-size limit (ulimit -f), once SIGXFSZ no longer ends the process
      return "File too large";
    case EBADF:  // a standard stream the caller closed
      return "Bad file descriptor";
    default:
      return nullptr;
  }
}

}  // namespace

std::string IoMessage(int errorNumber, const std::filesystem::path& path) {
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
      return kDiskFull;
    default:
      break;
  }
  if (const char* readable = ReadableMessage(errorNumber)) return readable;
  return "I/O error " + std::to_string(errorNumber);
}

void ThrowIoError(int errorNumber, const std::filesystem::path& path) {
  throw RunError(IoMessage(errorNumber, path), path);
}

void ThrowIoError(const std::error_code& error, const std::filesystem::path& path) {
  const std::error_category& category = error.category();
  if (category == std::generic_category() || category == std::system_category()) {
    ThrowIoError(error.value(), path);
  }
  throw RunError(error.message(), path);
}

}  // namespace pimbrook
