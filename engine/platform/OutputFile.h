#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "platform/InputFile.h"

namespace pimbrook {

// Who chose an output's name, which decides what the name stands for. A name the run makes up
// (a block file) is replaced whatever it is. A name the user gave follows a symbolic link, as a
// shell redirection does, and a device, FIFO or socket under it is written as it is.
enum class OutputName { kMadeByRun, kGivenByUser };

// A file that appears under its name whole or not at all. The bytes go to a temporary file in the
// same folder (named .pimbrook-tmp-PID-N, short whatever the name's length), which Commit()
// renames over the name; a writer dropped before that removes the temporary file. Where the system
// has unnamed files, the bytes go to one in the same folder instead, which Commit() links under
// the name when it is free, and which vanishes with its writer or the process otherwise. For a name
// the user gave, a symbolic link leads to the file that is replaced, so the link stays a link.
//
// Some names are written as they are, with nothing to undo on failure: "-" (standard output) and,
// for a name the user gave, a character or block device, a FIFO or a socket.
//
// An existing file that may not be written is refused as opening it would be; replacing `input`,
// the file a run reads, is refused.
class OutputFile {
 public:
  explicit OutputFile(const std::filesystem::path& path,
                      const std::optional<FileIdentity>& input = std::nullopt,
                      OutputName chosenBy = OutputName::kMadeByRun);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  void Write(std::span<const std::uint8_t> bytes);
  void Commit();

 private:
  void OpenDirect();
  bool LinkedUnderName();  // where the system has unnamed files
  void Discard() noexcept;

  std::filesystem::path path_;    // the name the user gave, for errors
  std::filesystem::path target_;  // the file that is replaced
  std::filesystem::path temporary_;
  std::optional<FileIdentity> input_;
  OutputName chosenBy_;
  int fd_ = -1;
  bool direct_ = false;
  bool unnamed_ = false;  // a file without a name until Commit, where the system has them
  int slot_ = -1;
};

// Writes `bytes` as the whole content of `path`, through an OutputFile.
void WriteFileWhole(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                    const std::optional<FileIdentity>& input = std::nullopt,
                    OutputName chosenBy = OutputName::kMadeByRun);

// What errors about standard output name.
inline const std::filesystem::path kStandardOutputName = "standard output";

// Writes all of `bytes` to standard output.
void WriteToStandardOutput(std::span<const std::uint8_t> bytes);

// Whether writing to `path` (following links) would replace a file that is there: anything but
// nothing, "-", a device, a FIFO or a socket. A dangling link counts as taken.
bool OutputReplacesFile(const std::filesystem::path& path);

// Overwrites `bytes` at `offset` of the existing file at `path`, through links, and flushes them
// to disk; the file keeps its inode, mode, owner and every other byte.
void OverwriteInPlace(const std::filesystem::path& path, std::uint64_t offset,
                      std::span<const std::uint8_t> bytes);

// Creates the folder and its parents when missing.
void CreateFolders(const std::filesystem::path& folder);

// Puts a stand-in that refuses every read and write in place of a closed standard stream, so that a
// file opened later cannot take its number and receive what was meant for the stream.
void KeepStandardStreamsOpen();

// From now on SIGINT, SIGTERM and SIGHUP remove the temporary files of unfinished OutputFiles and
// end the process with status 128 + the signal's number. SIGXFSZ is ignored, so that a write past
// the file-size limit fails as an error ("File too large") and is cleaned up like one.
void HandleSignals();

}  // namespace pimbrook
