#include "platform/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>

#include "base/RunError.h"
#include "platform/InputFile.h"
#include "platform/IoError.h"

namespace pimbrook {
namespace {

// The temporary files in the making, for the signal handler. Each slot holds a heap copy of the
// path that lives until the slot is released.
constexpr int kSlots = 64;
std::array<std::atomic<char*>, kSlots> gTemporaries{};

// With more writers than slots, the extra files are still removed on errors, only not on signals.
int Register(const std::filesystem::path& temporary) {
  char* copy = ::strdup(temporary.c_str());
  for (int i = 0; copy != nullptr && i < kSlots; ++i) {
    char* expected = nullptr;
    if (gTemporaries[i].compare_exchange_strong(expected, copy)) return i;
  }
  std::free(copy);
  return -1;
}

void Release(int slot) {
  if (slot < 0) return;
  std::free(gTemporaries[slot].exchange(nullptr));
}

extern "C" void RemoveTemporariesAndExit(int signal) {
  for (auto& slot : gTemporaries) {
    if (const char* path = slot.load()) ::unlink(path);
  }
  ::_exit(128 + signal);
}

// Opening an existing file for writing would fail where it is read-only or a folder; replacing it
// must fail alike. A link is replaced, so what it leads to does not matter. Root may write any
// file, so its check is spared.
void RefuseToReplace(const std::filesystem::path& path, const std::optional<FileIdentity>& input) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return;
  if (input && *input == FileIdentity{info.st_dev, info.st_ino}) {
    throw RunError(Fault::kOutputIsInput).About(path);
  }
  if (S_ISDIR(info.st_mode)) ThrowIoError(EISDIR, path);
  if (::geteuid() != 0 && ::access(path.c_str(), W_OK) != 0) ThrowIoError(errno, path);
}

// A new file beside `path` under a name of its own; the mode is that of any new file. The name
// is entered for the signal handler before the file exists, so that no signal can come between
// the two and leave it behind; `slot` receives the entry.
int CreateTemporary(const std::filesystem::path& path, std::string& name, int& slot) {
  static std::atomic<unsigned> counter{0};
  static const std::string process = std::to_string(::getpid());
  const std::string prefix = path.string() + ".pimbrook-tmp-" + process + "-";
  for (;;) {
    name = prefix + std::to_string(counter++);
    slot = Register(name);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    const int error = errno;
    Release(slot);
    errno = error;
    if (error != EEXIST) return fd;
  }
}

void WriteAll(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) ThrowIoError(errno, path);
    if (put == 0) throw RunError(Fault::kDiskFull).About(path);
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
}

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& path, const std::optional<FileIdentity>& input)
    : path_(path) {
  RefuseToReplace(path, input);
  std::string name;
  fd_ = CreateTemporary(path, name, slot_);
  if (fd_ < 0) ThrowIoError(errno, path);
  temporary_ = name;
}

OutputFile::~OutputFile() {
  Discard();
}

void OutputFile::Discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  Release(slot_);
  slot_ = -1;
}

void OutputFile::Write(std::span<const std::uint8_t> bytes) {
  WriteAll(fd_, bytes, path_);
}

void OutputFile::Commit() {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) ThrowIoError(errno, path_);
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) ThrowIoError(errno, path_);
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
  WriteAll(STDOUT_FILENO, bytes, kStandardStream);
}

bool NameIsTaken(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

void CreateFolders(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) ThrowIoError(error, folder);
}

void RemoveTemporaryFilesOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporariesAndExit;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace pimbrook
