#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <array>
#include <atomic>
#include <cwchar>
#include <string>

#include "base/RunError.h"
#include "platform/IoError.h"
#include "platform/OutputFile.h"
#include "platform/WindowsFiles.h"

namespace pimbrook {
namespace {

// The temporary files in the making, for the console's control handler. Each slot holds a heap
// copy of the path that lives until the slot is released.
constexpr int kSlots = 64;
std::array<std::atomic<wchar_t*>, kSlots> gTemporaries{};

// With more writers than slots, the extra files are still removed on errors, only not on Ctrl-C.
int Register(const std::wstring& temporary) {
  wchar_t* copy = ::_wcsdup(temporary.c_str());
  for (int i = 0; copy != nullptr && i < kSlots; ++i) {
    wchar_t* expected = nullptr;
    if (gTemporaries[i].compare_exchange_strong(expected, copy)) return i;
  }
  std::free(copy);
  return -1;
}

void Release(int slot) {
  if (slot < 0) return;
  std::free(gTemporaries[slot].exchange(nullptr));
}

// Runs on a thread of its own. The temporary files are open for deletion by anyone, so deleting
// them here works while a writer still holds them: they go when the process ends, a moment later.
BOOL WINAPI RemoveTemporariesAndExit(DWORD) {
  for (auto& slot : gTemporaries) {
    if (const wchar_t* path = slot.load()) ::DeleteFileW(path);
  }
  ::ExitProcess(130);
}

[[noreturn]] void ThrowLastError(const std::filesystem::path& path) {
  ThrowIoError(static_cast<int>(::GetLastError()), path);
}

// Replacing an existing file must fail where writing it would: a folder or a read-only file. A
// link is replaced, so what it leads to does not matter.
void RefuseToReplace(const std::filesystem::path& path, const std::optional<FileIdentity>& input) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return;
  }
  if (input && IdentityOfName(path, false) == input) {
    throw RunError(ErrorKind::kRefusedInput, "Output would overwrite the input file", path);
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    ThrowIoError(ERROR_ACCESS_DENIED, path);
  }
}

// A new file beside `path` under a name of its own. The name is entered for the control handler
// before the file exists, so that no Ctrl-C can come between the two and leave it behind; `slot`
// receives the entry.
int CreateTemporary(const std::filesystem::path& path, std::filesystem::path& name, int& slot) {
  static std::atomic<unsigned> counter{0};
  static const std::wstring process = std::to_wstring(::GetCurrentProcessId());
  const std::wstring prefix = path.native() + L".pimbrook-tmp-" + process + L"-";
  for (;;) {
    name = prefix + std::to_wstring(counter++);
    slot = Register(name.native());
    const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return DescriptorOf(handle, _O_WRONLY | _O_BINARY, path);
    const DWORD error = ::GetLastError();
    Release(slot);
    slot = -1;
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      ThrowIoError(static_cast<int>(error), path);
    }
  }
}

void WriteAll(HANDLE handle, std::span<const std::uint8_t> bytes,
              const std::filesystem::path& path) {
  while (!bytes.empty()) {
    const auto wanted = static_cast<DWORD>(std::min(bytes.size(), kLargestIo));
    DWORD put = 0;
    if (!::WriteFile(handle, bytes.data(), wanted, &put, nullptr)) ThrowLastError(path);
    if (put == 0) throw RunError(kDiskFull, path);
    bytes = bytes.subspan(put);
  }
}

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& path, const std::optional<FileIdentity>& input)
    : path_(path) {
  RefuseToReplace(path, input);
  fd_ = CreateTemporary(path, temporary_, slot_);
}

OutputFile::~OutputFile() {
  Discard();
}

void OutputFile::Discard() noexcept {
  if (fd_ >= 0) ::_close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::DeleteFileW(temporary_.c_str());
  temporary_.clear();
  Release(slot_);
  slot_ = -1;
}

void OutputFile::Write(std::span<const std::uint8_t> bytes) {
  WriteAll(HandleOf(fd_), bytes, path_);
}

void OutputFile::Commit() {
  const int fd = fd_;
  fd_ = -1;
  if (::_close(fd) != 0) ThrowLastError(path_);
  if (!::MoveFileExW(temporary_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    ThrowLastError(path_);
  }
  temporary_.clear();
  Release(slot_);
  slot_ = -1;
}

void WriteFileWhole(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                    const std::optional<FileIdentity>& input) {
  OutputFile file(path, input);
  file.Write(bytes);
  file.Commit();
}

void WriteToStandardOutput(std::span<const std::uint8_t> bytes) {
  std::fflush(stdout);
  WriteAll(::GetStdHandle(STD_OUTPUT_HANDLE), bytes, kStandardStream);
}

bool NameIsTaken(const std::filesystem::path& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void CreateFolders(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) ThrowIoError(error, folder);
}

// Ctrl-C, Ctrl-Break, closing the console, logging off and shutting down all end the run alike.
void RemoveTemporaryFilesOnInterrupt() {
  ::SetConsoleCtrlHandler(RemoveTemporariesAndExit, TRUE);
}

}  // namespace pimbrook
