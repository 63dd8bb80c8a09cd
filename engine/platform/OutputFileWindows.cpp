#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "base/RunError.h"
#include "platform/FileCalls.h"
#include "platform/IoError.h"
#include "platform/OutputFile.h"
#include "platform/WindowsFiles.h"

namespace pimbrook {
namespace {

// How many threads are making or renaming a temporary file, and whether the process is ending.
// The handler runs on a thread of its own while the writers go on until the process ends: it
// closes the door to new changes and waits for those under way, so that no temporary file
// appears after it removed them, and none is renamed while it removes it.
std::atomic<int> gChanging{0};
std::atomic<bool> gEnding{false};

[[noreturn]] void WaitForTheEnd() {
  for (;;) ::Sleep(INFINITE);
}

class TemporaryChange {
 public:
  TemporaryChange() {
    gChanging.fetch_add(1);
    if (gEnding.load()) {
      gChanging.fetch_sub(1);
      WaitForTheEnd();
    }
  }
  ~TemporaryChange() { gChanging.fetch_sub(1); }
  TemporaryChange(const TemporaryChange&) = delete;
  TemporaryChange& operator=(const TemporaryChange&) = delete;
};

// A second event while the first is handled waits for the end the first brings.
BOOL WINAPI RemoveTemporariesAndExit(DWORD) {
  if (gEnding.exchange(true)) WaitForTheEnd();
  while (gChanging.load() != 0) ::Sleep(0);
  RemoveTemporaries();
  ::ExitProcess(130);
}

[[noreturn]] void ThrowLastError(const std::filesystem::path& path) {
  ThrowIoError(static_cast<int>(::GetLastError()), path);
}

// The name's last part in upper case, as Windows matches device names.
std::wstring UpperName(const std::filesystem::path& path) {
  std::wstring name = path.filename().native();
  for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
  return name;
}

// A device's name of old, matched up to its first dot: NUL.txt is NUL.
std::wstring UpperStem(const std::filesystem::path& path) {
  const std::wstring name = UpperName(path);
  return name.substr(0, name.find(L'.'));
}

// The console's input and output, named only so.
bool IsConsoleBuffer(const std::filesystem::path& path) {
  const std::wstring name = UpperName(path);
  return name == L"CONIN$" || name == L"CONOUT$";
}

// Marks the file to be removed when its last handle closes, the process's end included, or lifts
// the mark; false where the system refuses.
bool DeleteOnClose(HANDLE handle, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove;
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition);
}

}  // namespace

// Names that are not files to replace but places to write to: devices such as NUL, CON, CONOUT$ or
// COM1 (whatever extension follows them) and anything under \\.\, named pipes included.
bool IsWrittenDirectly(const std::filesystem::path& path) {
  if (path.native().starts_with(LR"(\\.\)")) return true;
  const std::wstring stem = UpperStem(path);
  static const std::array<std::wstring_view, 4> kDevices = {L"NUL", L"CON", L"PRN", L"AUX"};
  if (std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end()) return true;
  if (IsConsoleBuffer(path)) return true;
  return stem.size() == 4 && (stem.starts_with(L"COM") || stem.starts_with(L"LPT")) &&
         stem[3] >= L'1' && stem[3] <= L'9';
}

// The file the name leads to, as the system names it once every link is followed. Wine shows a
// Unix symbolic link as the file it leads to, with no reparse point to tell it by, so every
// existing file is asked. A name that leads to no file is replaced itself, and one that leads to a
// folder is refused as a folder.
std::filesystem::path FollowLinks(const std::filesystem::path& path) {
  const HANDLE handle = ::CreateFileW(SystemName(path).c_str(), 0, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return path;
  BY_HANDLE_FILE_INFORMATION info{};
  std::wstring target(MAX_PATH, L'\0');
  DWORD size = 0;
  if (::GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    size = ::GetFinalPathNameByHandleW(handle, target.data(), MAX_PATH, 0);
    if (size >= MAX_PATH) {
      target.resize(size);
      size = ::GetFinalPathNameByHandleW(handle, target.data(), size, 0);
    }
  }
  ::CloseHandle(handle);
  if (size == 0 || size >= target.size()) return path;
  target.resize(size);
  return target;
}

// Replacing an existing file must fail where writing it would: a folder, or a read-only file the
// user named. The run's own names are replaced read-only or not, as they are on Linux for root,
// the only user there whom permissions do not bind. A link is replaced, so what it leads to does
// not matter. A name that cannot be valid is refused before anything is written.
bool RefuseToReplace(const std::filesystem::path& target, const std::filesystem::path& name,
                     const std::optional<FileIdentity>& input, OutputName chosenBy) {
  const std::wstring system = SystemName(target);
  const DWORD attributes = ::GetFileAttributesW(system.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME) {
      ThrowIoError(static_cast<int>(error), name);
    }
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
  if (input && IdentityOfName(target, false) == input) {
    throw RunError(Fault::kOutputIsInput).About(name);
  }
  // Windows has no error number of its own for a folder in the way.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw RunError(Fault::kIsADirectory).About(name);
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    if (chosenBy == OutputName::kGivenByUser) ThrowIoError(ERROR_ACCESS_DENIED, name);
    if (!::SetFileAttributesW(system.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
      ThrowLastError(name);
    }
  }
  return true;
}

// Windows has no unnamed files: every output takes a temporary name.
int CreateUnnamed(const std::filesystem::path&) {
  return -1;
}

// Never called, as no file is unnamed.
bool LinkUnder(int, const std::filesystem::path&, const std::filesystem::path& shown) {
  ThrowIoError(ERROR_NOT_SUPPORTED, shown);
}

// Windows refuses to replace a file that another program holds open, unless that program lets it
// be deleted, with "access denied"; opening the file for deletion tells the two apart.
void MoveOver(const std::filesystem::path& temporary, const std::filesystem::path& target,
              const std::filesystem::path& shownName) {
  const TemporaryChange change;
  const std::wstring systemTarget = SystemName(target);
  if (::MoveFileExW(SystemName(temporary).c_str(), systemTarget.c_str(),
                    MOVEFILE_REPLACE_EXISTING)) {
    return;
  }
  DWORD error = ::GetLastError();
  if (error == ERROR_ACCESS_DENIED) {
    const HANDLE handle = ::CreateFileW(systemTarget.c_str(), DELETE, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle);
    } else if (::GetLastError() == ERROR_SHARING_VIOLATION) {
      error = ERROR_SHARING_VIOLATION;
    }
  }
  ThrowIoError(static_cast<int>(error), shownName);
}

// Each missing folder on the way is made through the long form of its name where it needs one. A
// device's name (NUL, CON ...) holds no files, whatever the folders on its way.
void CreateFolders(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  if (IsWrittenDirectly(folder)) throw RunError(Fault::kDeviceNotFolder).About(folder);
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path at = folder; !at.empty(); at = at.parent_path()) {
    const DWORD attributes = ::GetFileAttributesW(SystemName(at).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) ThrowIoError(ERROR_DIRECTORY, folder);
      break;
    }
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
    if (!::CreateDirectoryW(SystemName(*at).c_str(), nullptr) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
      ThrowLastError(folder);
    }
  }
}

std::size_t WriteSome(int fd, std::span<const std::uint8_t> bytes,
                      const std::filesystem::path& shown) {
  const auto wanted = static_cast<DWORD>(std::min(bytes.size(), kLargestIo));
  DWORD put = 0;
  if (!::WriteFile(HandleOf(fd), bytes.data(), wanted, &put, nullptr)) ThrowLastError(shown);
  return put;
}

void CloseChecked(int fd, const std::filesystem::path& shown) {
  if (::_close(fd) != 0) ThrowLastError(shown);
}

// Windows has no unnamed files, but a file marked for deletion goes when its last handle closes,
// however the process ends: a killed run leaves no temporary file. KeepOnClose() lifts the mark
// just before the rename. Where the mark cannot be set, the file is removed by name as ever.
int CreateNewFile(const std::filesystem::path& name, const std::filesystem::path& shown) {
  const TemporaryChange change;
  const HANDLE handle = ::CreateFileW(SystemName(name).c_str(), GENERIC_WRITE | DELETE, kShareAll,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    DeleteOnClose(handle, true);
    return DescriptorOf(handle, _O_WRONLY | _O_BINARY, shown);
  }
  const DWORD error = ::GetLastError();
  if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
    ThrowIoError(static_cast<int>(error), shown);
  }
  return -1;
}

// A file system without the mark never had it set, so it keeps the file anyway.
void KeepOnClose(int fd, const std::filesystem::path& shown) {
  if (DeleteOnClose(HandleOf(fd), false)) return;
  const DWORD error = ::GetLastError();
  if (error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_PARAMETER &&
      error != ERROR_INVALID_FUNCTION) {
    ThrowIoError(static_cast<int>(error), shown);
  }
}

// The temporary files are open for deletion by anyone, so this works while a writer still holds
// one: it goes when the writer closes it, or when the process ends a moment later.
void RemoveFileNamed(const wchar_t* name) noexcept {
  try {
    ::DeleteFileW(SystemName(name).c_str());
  } catch (...) {
    ::DeleteFileW(name);  // no memory for the long form
  }
}

unsigned long ProcessId() {
  return ::GetCurrentProcessId();
}

void OutputFile::OpenDirect() {
  direct_ = true;
  if (target_ == kStandardStream) {
    fd_ = ::_dup(1);
    if (fd_ < 0) ThrowIoError(ERROR_INVALID_HANDLE, path_);
    return;
  }
  const HANDLE handle = ::CreateFileW(SystemName(target_).c_str(), GENERIC_WRITE, kShareAll,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // Without a console, Windows has no handle behind its names.
    if (error == ERROR_INVALID_HANDLE &&
        (UpperStem(target_) == L"CON" || IsConsoleBuffer(target_))) {
      throw RunError(Fault::kNoConsole).About(path_);
    }
    ThrowIoError(static_cast<int>(error), path_);
  }
  fd_ = DescriptorOf(handle, _O_WRONLY | _O_BINARY, path_);
}

bool OutputReplacesFile(const std::filesystem::path& path) {
  if (path == kStandardStream || IsWrittenDirectly(path)) return false;
  return ::GetFileAttributesW(SystemName(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void OverwriteInPlace(const std::filesystem::path& path, std::uint64_t offset,
                      std::span<const std::uint8_t> bytes) {
  const HANDLE handle = ::CreateFileW(SystemName(path).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowLastError(path);
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD put = 0;
  DWORD error = ERROR_SUCCESS;
  if (!::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &put, &position)) {
    error = ::GetLastError();
  } else if (put != bytes.size()) {
    error = ERROR_DISK_FULL;
  } else if (!::FlushFileBuffers(handle)) {
    error = ::GetLastError();
  }
  ::CloseHandle(handle);
  if (error != ERROR_SUCCESS) ThrowIoError(static_cast<int>(error), path);
}

// A closed standard stream gets NUL opened for reading in its place: reads find its end, writes
// fail.
void KeepStandardStreamsOpen() {
  for (int stream = 0; stream <= 2; ++stream) {
    if (::_get_osfhandle(stream) != -1) continue;
    const HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (nul == INVALID_HANDLE_VALUE) return;
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(nul), _O_RDONLY);
    if (fd >= 0 && fd != stream) {
      ::_dup2(fd, stream);
      ::_close(fd);
    }
  }
}

// Ctrl-C, Ctrl-Break, closing the console, logging off and shutting down all end the run alike.
// Windows has no file-size limit signal: a write past a limit simply fails.
void HandleSignals() {
  ::SetConsoleCtrlHandler(RemoveTemporariesAndExit, TRUE);
}

}  // namespace pimbrook
