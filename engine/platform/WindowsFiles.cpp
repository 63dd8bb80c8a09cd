/*
 * Turns paths, handles and wide strings into the forms the Windows calls and the C runtime want.
 * Opening a name for its identity first passes it through SystemName, which lengthens it only when
 * the classic limit is in the way. Handles and descriptors convert both ways, and ownership moves
 * with the conversion to a descriptor.
 */
#include "platform/WindowsFiles.h"

#include <io.h>

#include "platform/IoError.h"

namespace pimbrook {

// Takes the handle over in either case: on success closing the descriptor closes it, on failure it
// is closed here before the throw, so the caller must not close it again.
int DescriptorOf(HANDLE handle, int flags, const std::filesystem::path& path) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (fd < 0) {
    ::CloseHandle(handle);
    ThrowIoError(ERROR_TOO_MANY_OPEN_FILES, path);
  }
  return fd;
}

HANDLE HandleOf(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  // The two halves make one 64-bit index: high 1 and low 2 give 0x100000002. The index is unique
  // only within a volume, hence the serial number beside it.
  return {info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

std::optional<FileIdentity> IdentityOfName(const std::filesystem::path& path, bool followLinks) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened. The access of 0 below asks
  // for attributes only, not for the contents.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE handle =
      ::CreateFileW(SystemName(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(handle, &info);
  ::CloseHandle(handle);
  if (!known) return std::nullopt;
  return IdentityOf(info);
}

namespace {

// Folders are limited to MAX_PATH less the 12 characters of an 8.3 name, so this is where the
// long form starts to matter.
constexpr std::size_t kClassicLimit = MAX_PATH - 12;

std::wstring FullName(const std::wstring& name) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size =
        ::GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (size == 0) return name;  // the system's own calls will say what is wrong with it
    // When the buffer is too small the call returns the size needed with the terminator, otherwise
    // the length without it. A 300-character name first gives 301, then 300 in a buffer of 301.
    if (size < full.size()) {
      full.resize(size);
      return full;
    }
    full.resize(size);
  }
}

}  // namespace

std::wstring SystemName(const std::filesystem::path& path) {
  const std::wstring& name = path.native();
  if (name.starts_with(LR"(\\?\)") || name.starts_with(LR"(\\.\)")) return name;
  const std::wstring full = FullName(name);
  if (full.size() < kClassicLimit || full.starts_with(LR"(\\.\)")) return name;
  // The prefix replaces the two leading backslashes: \\server\share becomes \\?\UNC\server\share.
  if (full.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + full.substr(2);
  return LR"(\\?\)" + full;
}

std::string Utf8Of(std::wstring_view wide) {
  // The conversion call treats a length of 0 as an error.
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int bytes =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), bytes, nullptr, nullptr);
  return text;
}

}  // namespace pimbrook
