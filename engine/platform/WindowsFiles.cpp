/*
 * Moves between Win32 handles and C runtime descriptors, reads the identity of a file from its
 * volume and index, and turns UTF-16 text into UTF-8.
 */
#include "platform/WindowsFiles.h"

#include <io.h>

#include "platform/IoError.h"

namespace pimbrook {

int DescriptorOf(HANDLE handle, int flags, const std::filesystem::path& path) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  // The runtime has not taken the handle when this fails, so it is closed here or it would leak.
  if (fd < 0) {
    ::CloseHandle(handle);
    ThrowIoError(ERROR_TOO_MANY_OPEN_FILES, path);
  }
  return fd;
}

HANDLE HandleOf(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// The 64-bit index comes in two halves: high 1 and low 2 make 0x100000002.
FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

std::optional<FileIdentity> IdentityOfName(const std::filesystem::path& path, bool followLinks) {
  // Without backup semantics CreateFileW would not open a folder.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE handle =
      ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(handle, &info);
  ::CloseHandle(handle);
  if (!known) return std::nullopt;
  return IdentityOf(info);
}

std::string Utf8Of(std::wstring_view wide) {
  // WideCharToMultiByte treats a length of zero as an error, so empty text returns early.
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  // The first call only measures; the second fills the string.
  const int bytes =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), bytes, nullptr, nullptr);
  return text;
}

}  // namespace pimbrook
