#include <windows.h>

#include <cerrno>

#include "base/RunError.h"
#include "platform/IoError.h"

namespace pimbrook {
namespace {

// The Linux half's words for the same conditions; the number is shown only where nothing better
// is known.
const char* MessageOfWindowsError(int code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return "File not found";
    case ERROR_PATH_NOT_FOUND:  // a folder on the way is missing
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
      return "Invalid filename";
    case ERROR_TOO_MANY_OPEN_FILES:
      return "Too many open files";
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_WRITE_PROTECT:
      return "File access denied";
    case ERROR_SHARING_VIOLATION:  // another program holds the file open
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_BUSY:
      return "File is busy";
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return kDiskFull;
    case ERROR_FILE_TOO_LARGE:
      return "File too large";
    case ERROR_INVALID_HANDLE:  // a standard stream the caller closed
      return "Bad file descriptor";
    case ERROR_FILENAME_EXCED_RANGE:
      return "File name too long";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return "Broken pipe (the reader has gone)";
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return "Input/output error";
    case ERROR_CANT_RESOLVE_FILENAME:
      return "Too many levels of symbolic links";
    case ERROR_DEV_NOT_EXIST:
      return "No such device";
    case ERROR_NOT_SAME_DEVICE:
      return "Cannot move across file systems";
    case ERROR_SEEK_ON_DEVICE:
      return "File cannot be read at a position";
    default:
      return nullptr;
  }
}

// The standard library reports some conditions in the C library's numbers.
int WindowsErrorOfErrno(int number) {
  switch (number) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_DIRECTORY;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    default:
      return 0;
  }
}

}  // namespace

std::string IoMessage(int errorNumber, const std::filesystem::path&) {
  if (const char* message = MessageOfWindowsError(errorNumber)) return message;
  return "I/O error " + std::to_string(errorNumber);
}

void ThrowIoError(int errorNumber, const std::filesystem::path& path) {
  throw RunError(IoMessage(errorNumber, path), path);
}

void ThrowIoError(const std::error_code& error, const std::filesystem::path& path) {
  const std::error_category& category = error.category();
  if (category == std::system_category()) ThrowIoError(error.value(), path);
  if (category == std::generic_category()) {
    if (const int code = WindowsErrorOfErrno(error.value())) ThrowIoError(code, path);
  }
  throw RunError(error.message(), path);
}

}  // namespace pimbrook
