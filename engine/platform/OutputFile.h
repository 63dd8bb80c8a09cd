#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "platform/InputFile.h"

namespace pimbrook {

// A file that appears under its name whole or not at all. The bytes go to a temporary file beside
// it (named NAME.pimbrook-tmp-PID-N), which Commit() renames over the name; a writer dropped
// before that removes the temporary file. An existing file of that name that may not be written
// is refused as opening it would be; a symbolic link of that name is replaced, not followed.
// Replacing `input`, the file a run reads, under its own name is refused.
class OutputFile {
 public:
  explicit OutputFile(const std::filesystem::path& path,
                      const std::optional<FileIdentity>& input = std::nullopt);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  void Write(std::span<const std::uint8_t> bytes);
  void Commit();

 private:
  void Discard() noexcept;

  std::filesystem::path path_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  int slot_ = -1;
};

// Writes `bytes` as the whole content of `path`, through an OutputFile.
void WriteFileWhole(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                    const std::optional<FileIdentity>& input = std::nullopt);

// Writes all of `bytes` to standard output; errors name "-".
void WriteToStandardOutput(std::span<const std::uint8_t> bytes);

// Whether anything, a dangling symbolic link included, has this name.
bool NameIsTaken(const std::filesystem::path& path);

// Creates the folder and its parents when missing.
void CreateFolders(const std::filesystem::path& folder);

// From now on SIGINT and SIGTERM remove the temporary files of unfinished OutputFiles and end the
// process with status 128 + the signal's number.
void RemoveTemporaryFilesOnInterrupt();

}  // namespace pimbrook
