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
// Enough for an extraction whose decoding thread writes the blocks waiting (DecodeAhead).
constexpr int kSlots = 128;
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

// Set by the handler before it reads the slots. A name released after that is left to the end of
// the process, as the handler may be reading it: a freed name could be another file's by then.
// Release empties its slot before it looks, and the handler marks before it reads, so that one of
// them sees the other (both sequentially consistent): the handler never reads a name once freed.
std::atomic<bool> gEnding{false};

void Release(int slot) {
  if (slot < 0) return;
  NativeChar* name = gTemporaries[slot].exchange(nullptr);
  if (!gEnding.load()) std::free(name);
}

// A file in the folder of `target` under a short name of its own, so that a name near the length
// limit still leaves room. The name is entered for the handler before the file exists, so that
// nothing can come between the two and leave it behind; `slot` receives the entry. `make(name)`
// makes the file under the name, false when the name is taken.
template <typename Make>
void MakeTemporary(const std::filesystem::path& target, std::filesystem::path& name, int& slot,
                   Make&& make) {
  static std::atomic<unsigned> counter{0};
  static const std::string prefix = ".pimbrook-tmp-" + std::to_string(ProcessId()) + "-";
  for (;;) {
    name = target.parent_path() / (prefix + std::to_string(counter++));
    slot = Register(name);
    bool made = false;
    try {
      made = make(name);
    } catch (...) {
      Release(slot);
      slot = -1;
      throw;
    }
    if (made) return;
    Release(slot);
    slot = -1;
  }
}

// An unnamed file, where the system has them, saves the temporary name's entry in the folder and
// the rename: it is linked under its name when complete, and goes with its descriptor otherwise,
// whatever ends the process. That takes one system call fewer per file than a temporary name, where
// the name is free (a first extraction: bench/ExtractBench). A name that is taken still needs the
// rename, and the check before it, so once a name was found taken the next files take the
// temporary name directly, until a name is found free again: a second extraction over the first
// costs what it did.
std::atomic<bool> gNamesTaken{false};

void WriteAll(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    const std::size_t put = WriteSome(fd, bytes, path);
    if (put == 0) throw RunError(Fault::kDiskFull).About(path);
    bytes = bytes.subspan(put);
  }
}

}  // namespace

void RemoveTemporaries() noexcept {
  gEnding.store(true);
  for (auto& slot : gTemporaries) {
    if (const NativeChar* name = slot.load()) RemoveFileNamed(name);
  }
}

OutputFile::OutputFile(const std::filesystem::path& path, const std::optional<FileIdentity>& input,
                       OutputName chosenBy)
    : path_(path == kStandardStream ? kStandardOutputName : path),
      target_(path),
      chosenBy_(chosenBy) {
  // Places to write to are told and opened through the name as given: Linux follows links such as
  // /dev/stdout -> /proc/self/fd/1 -> pipe:[N] that no name stands for.
  if (path == kStandardStream ||
      (chosenBy == OutputName::kGivenByUser && IsWrittenDirectly(path))) {
    OpenDirect();
    return;
  }
  if (chosenBy == OutputName::kGivenByUser) target_ = FollowLinks(path);
  input_ = input;
  fd_ = gNamesTaken.load(std::memory_order_relaxed) ? -1 : CreateUnnamed(target_);
  if (fd_ >= 0) {
    unnamed_ = true;  // the checks of a name that is taken wait for Commit
    return;
  }
  gNamesTaken.store(RefuseToReplace(target_, path_, input, chosenBy), std::memory_order_relaxed);
  MakeTemporary(target_, temporary_, slot_, [&](const std::filesystem::path& name) {
    fd_ = CreateNewFile(name, path_);
    return fd_ >= 0;
  });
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

// A name that may not be replaced is refused before any write fails, as when it was checked first.
void OutputFile::Write(std::span<const std::uint8_t> bytes) {
  try {
    WriteAll(fd_, bytes, path_);
  } catch (const RunError&) {
    if (unnamed_) RefuseToReplace(target_, path_, input_, chosenBy_);
    throw;
  }
}

void OutputFile::Commit() {
  if (unnamed_ && LinkedUnderName()) return;
  if (!direct_) KeepOnClose(fd_, path_);
  const int fd = fd_;
  fd_ = -1;
  CloseChecked(fd, path_);
  if (direct_) return;
  MoveOver(temporary_, target_, path_);
  temporary_.clear();
  Release(slot_);
  slot_ = -1;
}

// Links the unnamed file under its name if that is free; if it is taken, under a temporary name
// for the rename, once the name passes the checks. False for the rename.
bool OutputFile::LinkedUnderName() {
  if (!LinkUnder(fd_, target_, path_)) {
    gNamesTaken.store(true, std::memory_order_relaxed);
    RefuseToReplace(target_, path_, input_, chosenBy_);
    MakeTemporary(target_, temporary_, slot_,
                  [&](const std::filesystem::path& name) { return LinkUnder(fd_, name, path_); });
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  try {
    CloseChecked(fd, path_);
  } catch (...) {
    RemoveFileNamed(target_.c_str());
    throw;
  }
  return true;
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

}  // namespace pimbrook
