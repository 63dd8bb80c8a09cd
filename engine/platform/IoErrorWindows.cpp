#include <windows.h>

#include <cerrno>

#include "base/RunError.h"
#include "platform/IoError.h"

namespace pimbrook {
namespace {

// The same faults as the Linux half gives for the same conditions; the number stays with the
// error for where nothing better is known.
Fault FaultOfWindowsError(int code, const std::filesystem::path& path) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:  // a folder on the way is missing, or is a file
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return FaultOfMissingName(path);
    case ERROR_DIRECTORY:
      return Fault::kNotADirectory;
    case ERROR_TOO_MANY_OPEN_FILES:
      return Fault::kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return Fault::kAccessDenied;
    case ERROR_WRITE_PROTECT:
      return Fault::kReadOnlyFileSystem;
    case ERROR_SHARING_VIOLATION:  // another program holds the file open
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return Fault::kSharingViolation;
    case ERROR_BUSY:
      return Fault::kFileBusy;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return Fault::kDiskFull;
    case ERROR_FILE_TOO_LARGE:
      return Fault::kFileTooLarge;
    case ERROR_INVALID_HANDLE:  // a standard stream the caller closed
      return Fault::kBadFileDescriptor;
    case ERROR_FILENAME_EXCED_RANGE:
      return Fault::kNameTooLong;
    case ERROR_INVALID_NAME:  // a character Windows keeps out of names, or a trailing separator
    case ERROR_BAD_PATHNAME:
      return Fault::kInvalidName;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return Fault::kFileExists;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return Fault::kBrokenPipe;
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return Fault::kDeviceError;
    case ERROR_CANT_RESOLVE_FILENAME:
      return Fault::kSymlinkLoop;
    case ERROR_DEV_NOT_EXIST:
      return Fault::kNoSuchDevice;
    case ERROR_NOT_SAME_DEVICE:
      return Fault::kCrossDevice;
    case ERROR_SEEK_ON_DEVICE:
      return Fault::kNotSeekable;
    default:
      return Fault::kOsError;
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

Fault FaultOfSystemError(int errorNumber, const std::filesystem::path& path) {
  return FaultOfWindowsError(errorNumber, path);
}

int SystemErrorOf(const std::error_code& error) {
  const std::error_category& category = error.category();
  if (category == std::system_category()) return error.value();
  if (category == std::generic_category()) return WindowsErrorOfErrno(error.value());
  return 0;
}

}  // namespace pimbrook
