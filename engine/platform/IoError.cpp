#include "platform/IoError.h"

#include <cerrno>

namespace pimbrook {
namespace {

// Linux reports a missing file and a missing folder alike; the folder decides which one it was.
bool ParentFolderExists(const std::filesystem::path& path) {
  std::filesystem::path parent = path.parent_path();
  if (parent.empty()) return true;
  std::error_code ec;
  return std::filesystem::is_directory(parent, ec);
}

}  // namespace

Fault FaultOfSystemError(int errorNumber, const std::filesystem::path& path) {
  switch (errorNumber) {
    case ENOENT:
      return ParentFolderExists(path) ? Fault::kNotFound : Fault::kFolderNotFound;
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
      return Fault::kOsError;
  }
}

void ThrowIoError(int errorNumber, const std::filesystem::path& path) {
  throw RunError(FaultOfSystemError(errorNumber, path)).About(path).FromSystem(errorNumber);
}

void ThrowIoError(const std::error_code& error, const std::filesystem::path& path) {
  const std::error_category& category = error.category();
  if (category == std::generic_category() || category == std::system_category()) {
    ThrowIoError(error.value(), path);
  }
  throw RunError(Fault::kOsError).About(path).FromSystem(error.value());
}

}  // namespace pimbrook
