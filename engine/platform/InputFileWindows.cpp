/*
 * Carries out the Win32 calls beneath InputFile. Files are opened as handles but passed around as
 * C runtime descriptors, the form InputFile stores, and the read and stamp functions turn a
 * descriptor back into its handle for each call. OpenInput judges what was opened by the handle's
 * type and its file information. The functions that compare files do so by identity, and a name or
 * stream without one matches nothing.
 */
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>

#include "platform/FileCalls.h"
#include "platform/InputFile.h"
#include "platform/IoError.h"
#include "platform/WindowsFiles.h"

namespace pimbrook {
namespace {

// Standard input, or the file opened for reading only. Other programs may still read, write,
// rename or delete it, as on Linux; one that holds it open exclusively makes this fail.
int OpenForReading(const std::filesystem::path& path) {
  if (path == kStandardStream) {
    // A duplicate, so that closing it later leaves the process's own descriptor 0 open.
    const int fd = ::_dup(0);
    if (fd < 0) ThrowIoError(ERROR_INVALID_HANDLE, path);
    ::_setmode(fd, _O_BINARY);
    return fd;
  }
  // The backup flag lets a folder be opened as well, so that OpenInput can classify it; without
  // the flag CreateFileW would fail with an access error.
  const HANDLE handle = ::CreateFileW(SystemName(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowIoError(static_cast<int>(::GetLastError()), path);
  return DescriptorOf(handle, _O_RDONLY, path);
}

}  // namespace

OpenedInput OpenInput(const std::filesystem::path& path) {
  OpenedInput opened;
  opened.fd = OpenForReading(path);
  const HANDLE handle = HandleOf(opened.fd);
  const DWORD type = ::GetFileType(handle);
  BY_HANDLE_FILE_INFORMATION info{};
  // True only for a disk handle whose information could be read; `info` is used below only when
  // this holds.
  const bool known = type == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info);
  // For a named file the failed query is an error. Standard input is let through and becomes a
  // stream below.
  if (type == FILE_TYPE_DISK && !known && path != kStandardStream) {
    const int error = static_cast<int>(::GetLastError());
    ::_close(opened.fd);
    ThrowIoError(error, path);
  }
  // A folder is known yet fails this test, and the stream branch asks for !known, so it gets
  // neither kind.
  if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    opened.kind = InputKind::kRegular;
    opened.identity = IdentityOf(info);
    // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301.
    opened.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  } else if (!known && (type == FILE_TYPE_PIPE || path == kStandardStream)) {
    // Wine hands standard input redirected from a file over as a handle that tells nothing of its
    // file; it is read to its end like a pipe.
    opened.kind = InputKind::kStream;
  }
  return opened;  // folders, and devices such as NUL or CON named as files, are refused
}

std::size_t ReadSome(int fd, std::span<std::uint8_t> into, const std::filesystem::path& shown) {
  // ReadFile counts in 32 bits, so a large span is cut to kLargestIo. The caller gets fewer bytes
  // than it asked for and has to call again for the rest.
  const auto wanted = static_cast<DWORD>(std::min(into.size(), kLargestIo));
  DWORD got = 0;
  if (::ReadFile(HandleOf(fd), into.data(), wanted, &got, nullptr)) return got;
  const DWORD error = ::GetLastError();
  // The writer closing its end of a pipe is the end of the stream.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  ThrowIoError(static_cast<int>(error), shown);
}

std::size_t ReadSomeAt(int fd, std::uint64_t offset, std::span<std::uint8_t> into,
                       const std::filesystem::path& shown) {
  // On a handle opened for synchronous use this only states where to read. Unlike pread, the call
  // also moves the handle's own position, so each positioned read must bring its offset.
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset);
  // The offset goes over in halves: 4294967301 becomes OffsetHigh 1 and Offset 5.
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const auto wanted = static_cast<DWORD>(std::min(into.size(), kLargestIo));
  DWORD got = 0;
  if (::ReadFile(HandleOf(fd), into.data(), wanted, &got, &position)) return got;
  const DWORD error = ::GetLastError();
  // A read given a position at or past the end fails with this error instead of succeeding with 0
  // bytes; InputFile::ReadAt takes the 0 as the end of the file.
  if (error == ERROR_HANDLE_EOF) return 0;
  ThrowIoError(static_cast<int>(error), shown);
}

FileStamp StampOf(int fd, const std::filesystem::path& shown) {
  FILE_BASIC_INFO times{};
  FILE_STANDARD_INFO standard{};
  const HANDLE handle = HandleOf(fd);
  // Both queries go to the open handle rather than a name, so they describe the file that was
  // opened even if it has been renamed since.
  if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times) ||
      !::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) {
    ThrowIoError(static_cast<int>(::GetLastError()), shown);
  }
  return {static_cast<std::uint64_t>(standard.EndOfFile.QuadPart),
          times.LastWriteTime.QuadPart * 100};
}

std::int64_t FileClockNow() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  return static_cast<std::int64_t>((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime) *
         100;
}

void CloseQuietly(int fd) noexcept {
  ::_close(fd);
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::optional<FileIdentity> first = IdentityOfName(a, true);
  const std::optional<FileIdentity> second = IdentityOfName(b, true);
  // Both must be present before they are compared; otherwise two missing names would pass for one
  // file.
  return first && second && *first == *second;
}

namespace {

// Gives no identity for a closed stream, a pipe, a console or a folder. A process may also have no
// such stream at all, for which GetStdHandle returns null rather than INVALID_HANDLE_VALUE.
std::optional<FileIdentity> IdentityOfStream(DWORD stream) {
  const HANDLE handle = ::GetStdHandle(stream);
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr ||
      ::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  return IdentityOf(info);
}

}  // namespace

bool StandardOutputIs(const std::filesystem::path& input) {
  const std::optional<FileIdentity> out = IdentityOfStream(STD_OUTPUT_HANDLE);
  const std::optional<FileIdentity> in =
      input == kStandardStream ? IdentityOfStream(STD_INPUT_HANDLE) : IdentityOfName(input, true);
  // A named input is not itself tested for being a folder; `out` is never one, so an equal
  // identity rules that out.
  return out && in && *out == *in;
}

bool IsFolder(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all its bits set, so testing the directory bit alone would take a
  // missing path for a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace pimbrook
