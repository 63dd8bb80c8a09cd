#pragma once

// What each half of the platform layer gives the files both systems share (InputFile.cpp,
// OutputFile.cpp): the system's calls on files, on the C runtime's descriptors. Included by the
// platform layer only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "platform/InputFile.h"
#include "platform/OutputFile.h"

namespace pimbrook {

// What an input turned out to be once open: a file read at positions, a stream read to its end,
// or something to refuse.
enum class InputKind { kRegular, kStream, kOther };

struct OpenedInput {
  int fd = -1;
  InputKind kind = InputKind::kOther;
  std::uint64_t size = 0;  // a regular file's
  FileIdentity identity;   // a regular file's
};

// Opens `path` (or standard input for "-") for reading only; throws what the system refuses.
OpenedInput OpenInput(const std::filesystem::path& path);

// One read at the stream's position or at `offset`: how many bytes came, 0 at the end. Failures
// are thrown against `shown`.
std::size_t ReadSome(int fd, std::span<std::uint8_t> into, const std::filesystem::path& shown);
std::size_t ReadSomeAt(int fd, std::uint64_t offset, std::span<std::uint8_t> into,
                       const std::filesystem::path& shown);
// One write: how many bytes went, 0 where nothing more fits.
std::size_t WriteSome(int fd, std::span<const std::uint8_t> bytes,
                      const std::filesystem::path& shown);

// The open file's size and time of last change.
FileStamp StampOf(int fd, const std::filesystem::path& shown);

void CloseQuietly(int fd) noexcept;
// Closes, throwing the late write error the system may report only now.
void CloseChecked(int fd, const std::filesystem::path& shown);

// Creates `name`, which must not exist yet, for writing: its descriptor, or -1 when the name is
// taken.
int CreateNewFile(const std::filesystem::path& name, const std::filesystem::path& shown);
// Removes the file; safe in a signal handler.
void RemoveFileNamed(const std::filesystem::path::value_type* name) noexcept;
// Keeps the complete temporary file when it is closed, where the system removes it otherwise.
void KeepOnClose(int fd, const std::filesystem::path& shown);
// Puts the file `temporary` in the place of `target`, replacing whatever is there, in one step.
void MoveOver(const std::filesystem::path& temporary, const std::filesystem::path& target,
              const std::filesystem::path& shown);

// The file a user's name for an output leads to through links, which need not exist yet.
std::filesystem::path FollowLinks(const std::filesystem::path& path);
// Whether the name is not a file to replace but a place to write to (a device, a pipe ...).
bool IsWrittenDirectly(const std::filesystem::path& path);
// Refuses, as writing to it would, to replace the existing `target`; and refuses to replace
// `input`. `name` is what errors show; `chosenBy` whose name it is, for a system where the run
// may replace its own files that the user could not write. Returns whether anything is there
// under the name.
bool RefuseToReplace(const std::filesystem::path& target, const std::filesystem::path& name,
                     const std::optional<FileIdentity>& input, OutputName chosenBy);

// A file without a name in the folder of `target`, for writing, where the system has such files:
// its descriptor, or -1.
int CreateUnnamed(const std::filesystem::path& target);
// Gives the unnamed file its `name`: false when the name is taken.
bool LinkUnder(int fd, const std::filesystem::path& name, const std::filesystem::path& shown);

// The running process's number, for the names of its temporary files.
unsigned long ProcessId();

// The file descriptor of standard output.
inline constexpr int kStandardOutputDescriptor = 1;

// The temporary files being written, removed when the process is ended from outside.
void RemoveTemporaries() noexcept;

}  // namespace pimbrook
