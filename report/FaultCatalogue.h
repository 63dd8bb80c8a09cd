#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/RunError.h"

namespace pimbrook {

// How the Python module raises a fault: as the OSError subclass a system error of that kind
// gives (the kind names its errno), or as one of the module's own errors.
enum class PythonError : std::uint8_t {
  kNoSuchFile,       // FileNotFoundError
  kNotAFolder,       // NotADirectoryError
  kIsAFolder,        // IsADirectoryError
  kPermission,       // PermissionError
  kReadOnly,         // OSError, EROFS
  kExists,           // FileExistsError
  kNoSpace,          // OSError, ENOSPC
  kTooLarge,         // OSError, EFBIG
  kNameTooLong,      // OSError, ENAMETOOLONG
  kTooManyOpen,      // OSError, EMFILE
  kBusy,             // OSError, EBUSY
  kNoDevice,         // OSError, ENODEV
  kNoDeviceAddress,  // OSError, ENXIO
  kBrokenPipe,       // BrokenPipeError
  kDeviceError,      // OSError, EIO
  kLinkLoop,         // OSError, ELOOP
  kCrossDevice,      // OSError, EXDEV
  kNotSeekable,      // OSError, ESPIPE
  kBadDescriptor,    // OSError, EBADF
  kInvalidName,      // OSError, EINVAL
  kSystem,           // OSError with no errno: the system's number means nothing portable
  kNotRegular,       // IsADirectoryError for a folder, else pimbrook.Error
  kCorruptBlock,     // pimbrook.CorruptBlockError
  kMemory,           // MemoryError
  kModule,           // pimbrook.Error
  kBadArgument,      // ValueError: what the caller gave cannot be done
};

// Words made from an error's data, or one fixed text.
class FaultText {
 public:
  constexpr FaultText(const char* fixed) : fixed_(fixed) {}  // NOLINT: rows read as text
  template <typename Make>
  requires std::is_convertible_v<Make, std::string (*)(const RunError&)>
  constexpr FaultText(Make make) : make_(make) {}  // NOLINT: a function or a lambda
  std::string operator()(const RunError& error) const { return make_ ? make_(error) : fixed_; }

 private:
  const char* fixed_ = nullptr;
  std::string (*make_)(const RunError&) = nullptr;
};

// Which of Value() and Limit() a fault's data holds; the JSON gives these, 0 included.
enum FaultData : std::uint8_t { kNoData = 0, kValue = 1, kLimit = 2 };

// One row of the catalogue: everything the front ends say of a fault.
struct FaultRow {
  Fault code;
  const char* name;    // machine-readable: the JSON `code`, lower case with underscores
  FaultText words;     // the command line's, also Python's messages and list's statuses
  FaultText classic;   // the window's, the texts of the classic I/O error table where one fits
  PythonError python;  // how Python raises it
  std::uint8_t data;   // FaultData bits
  const char* means;   // what its data means, beside the path, block and format every fault has
};

// The fault's row.
const FaultRow& FaultEntry(Fault code);

// The code's machine-readable name ("corrupt_block").
std::string_view FaultName(Fault code) noexcept;

// Which of Value() and Limit() this error holds: its fault's, and for a corrupt block its flaw's.
std::uint8_t FaultDataOf(const RunError& error);

}  // namespace pimbrook
