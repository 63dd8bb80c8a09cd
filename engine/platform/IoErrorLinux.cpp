/*
 * Maps Linux errno values to faults, and standard library error codes back to errno values. The
 * number alone decides the fault except for ENOENT, where the folders of the path are looked up as
 * they stand at that moment, after the failed call.
 */
#include "platform/IoError.h"

#include <cerrno>

namespace pimbrook {

Fault FaultOfSystemError(int errorNumber, const std::filesystem::path& path) {
  switch (errorNumber) {
    case ENOENT:  // a missing file and a missing folder alike
      return FaultOfMissingName(path);
    case ENOTDIR:
      return Fault::kNotADirectory;
    case EMFILE:
    case ENFILE:
      return Fault::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
      return Fault::kAccessDenied;
    case EROFS:
      return Fault::kReadOnlyFileSystem;
    case EISDIR:
      return Fault::kIsADirectory;
    case ENOSPC:
    // A used-up quota counts as a full disk, even if the disk itself has room.
    case EDQUOT:
      return Fault::kDiskFull;
    case EFBIG:
      return Fault::kFileTooLarge;
    case ENAMETOOLONG:
      return Fault::kNameTooLong;
    case ENXIO:
      return Fault::kNoSuchDeviceOrAddress;
    case ENODEV:
      return Fault::kNoSuchDevice;
    case EPIPE:
      return Fault::kBrokenPipe;
    case EIO:
      return Fault::kDeviceError;
    case ELOOP:
      return Fault::kSymlinkLoop;
    case ETXTBSY:
    case EBUSY:
      return Fault::kFileBusy;
    case EEXIST:
      return Fault::kFileExists;
    case EXDEV:
      return Fault::kCrossDevice;
    case ESPIPE:
      return Fault::kNotSeekable;
    case EBADF:  // a standard stream the caller closed
      return Fault::kBadFileDescriptor;
    default:
      // ThrowIoError attaches the number as well, so errors that share this fault can still be
      // told apart.
      return Fault::kOsError;
  }
}

int SystemErrorOf(const std::error_code& error) {
  const std::error_category& category = error.category();
  // On Linux both categories hold errno values, so the number passes unchanged; another category's
  // numbers mean something else and give 0.
  if (category == std::generic_category() || category == std::system_category()) {
    return error.value();
  }
  return 0;
}

}  // namespace pimbrook
