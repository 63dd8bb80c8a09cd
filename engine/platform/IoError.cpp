/*
 * Turns system errors into a thrown RunError carrying the path and number, and finds out which
 * part of a missing path is at fault.
 */
#include "platform/IoError.h"

namespace pimbrook {

Fault FaultOfMissingName(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path parent = path.parent_path();
  if (parent.empty() || std::filesystem::is_directory(parent, ec)) return Fault::kNotFound;
  // Climbs to the nearest existing ancestor: for /a/b/c.txt where /a is a file, /a/b does not
  // exist, then /a gives kNotADirectory.
  for (std::filesystem::path at = parent; !at.empty(); at = at.parent_path()) {
    const std::filesystem::file_status status = std::filesystem::status(at, ec);
    if (std::filesystem::exists(status)) {
      return std::filesystem::is_directory(status) ? Fault::kFolderNotFound : Fault::kNotADirectory;
    }
    // A root is its own parent, so the loop would not end without this.
    if (at == at.parent_path()) break;
  }
  return Fault::kFolderNotFound;
}

void ThrowIoError(int errorNumber, const std::filesystem::path& path) {
  throw RunError(FaultOfSystemError(errorNumber, path)).About(path).FromSystem(errorNumber);
}

void ThrowIoError(const std::error_code& error, const std::filesystem::path& path) {
  if (const int number = SystemErrorOf(error)) ThrowIoError(number, path);
  throw RunError(Fault::kOsError).About(path).FromSystem(error.value());
}

}  // namespace pimbrook
