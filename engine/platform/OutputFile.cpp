#include "platform/OutputFile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <string>

#include "base/RunError.h"
#include "platform/FileCalls.h"
#include "platform/IoError.h"

namespace pimbrook {
namespace {

using NativeChar = std::filesystem::path::value_type;

// The temporary files in the making, for the handler that removes them when the process is ended
// from outside. Each slot holds a heap copy of the name that lives until the slot is released.
constexpr int kSlots = 64;
std::array<std::atomic<NativeChar*>, kSlots> gTemporaries{};

// With more writers than slots, the extra files are still removed on errors, only not when the
// process is ended from outside.
int Register(const std::filesystem::path& temporary) {
  const std::filesystem::path::string_type& name = temporary.native();
  auto* copy = static_cast<NativeChar*>(std::malloc((name.size() + 1) * sizeof(NativeChar)));
  if (copy == nullptr) return -1;
  std::copy(name.c_str(), name.c_str() + name.size() + 1, copy);
  for (int i = 0; i < kSlots; ++i) {
    NativeChar* expected = nullptr;
    if (gTemporaries[i].compare_exchange_strong(expected, copy)) return i;
  }
  std::free(copy);
  return -1;
}

void Release(int slot) {
  if (slot < 0) return;
  std::free(gTemporaries[slot].exchange(nullptr));
}

// A new file in the folder of `target` under a short name of its own, so that a name near the
// length limit still leaves room. The name is entered for the handler before the file exists, so
// that nothing can come between the two and leave it behind; `slot` receives the entry.
int CreateTemporary(const std::filesystem::path& target, const std::filesystem::path& shown,
                    std::filesystem::path& name, int& slot) {
  static std::atomic<unsigned> counter{0};
  static const std::string prefix = ".pimbrook-tmp-" + std::to_string(ProcessId()) + "-";
  for (;;) {
    name = target.parent_path() / (prefix + std::to_string(counter++));
    slot = Register(name);
    int fd = -1;
    try {
      fd = CreateNewFile(name, shown);
    } catch (...) {
      Release(slot);
      slot = -1;
      throw;
    }
    if (fd >= 0) return fd;
    Release(slot);
    slot = -1;
  }
}

void WriteAll(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    const std::size_t put = WriteSome(fd, bytes, path);
    if (put == 0) throw RunError(Fault::kDiskFull).About(path);
    bytes = bytes.subspan(put);
  }
}

}  // namespace

void RemoveTemporaries() noexcept {
  for (auto& slot : gTemporaries) {
    if (const NativeChar* name = slot.load()) RemoveFileNamed(name);
  }
}

OutputFile::OutputFile(const std::filesystem::path& path, const std::optional<FileIdentity>& input,
                       OutputName chosenBy)
    : path_(path == kStandardStream ? kStandardOutputName : path), target_(path) {
  // Places to write to are told and opened through the name as given: Linux follows links such as
  // /dev/stdout -> /proc/self/fd/1 -> pipe:[N] that no name stands for.
  if (path == kStandardStream ||
      (chosenBy == OutputName::kGivenByUser && IsWrittenDirectly(path))) {
    OpenDirect();
    return;
  }
  if (chosenBy == OutputName::kGivenByUser) target_ = FollowLinks(path);
  RefuseToReplace(target_, path_, input);
  fd_ = CreateTemporary(target_, path_, temporary_, slot_);
}

OutputFile::~OutputFile() {
  Discard();
}

void OutputFile::Discard() noexcept {
  if (fd_ >= 0) CloseQuietly(fd_);
  fd_ = -1;
  if (!temporary_.empty()) RemoveFileNamed(temporary_.c_str());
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
  CloseChecked(fd, path_);
  if (direct_) return;
  MoveOver(temporary_, target_, path_);
  temporary_.clear();
  Release(slot_);
  slot_ = -1;
}

void WriteFileWhole(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                    const std::optional<FileIdentity>& input, OutputName chosenBy) {
  OutputFile file(path, input, chosenBy);
  file.Write(bytes);
  file.Commit();
}

void WriteToStandardOutput(std::span<const std::uint8_t> bytes) {
  WriteAll(kStandardOutputDescriptor, bytes, kStandardOutputName);
}

void CreateFolders(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) ThrowIoError(error, folder);
}

}  // namespace pimbrook
