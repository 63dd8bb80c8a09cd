#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pimbrook {

// What went wrong, set where the error is thrown. Front ends make their words from it and from
// the error's data; callers decide by it (whether a block may be skipped, which status `list`
// shows). Each code has a row in report/FaultCatalogue.cpp: its name, its words, what its data
// means; a new code needs its row there.
enum class Fault : std::uint8_t {
  // The file system's answers, in kinds both systems share; OsError() holds the system's number.
  kNotFound,
  kFolderNotFound,  // a folder on the way to the file is missing
  kNotADirectory,   // a name on the way to the file is not a folder
  kAccessDenied,
  kReadOnlyFileSystem,
  kIsADirectory,
  kNotRegularFile,
  kNameTooLong,
  kTooManyOpenFiles,
  kDiskFull,
  kFileTooLarge,  // the file-size limit (ulimit -f), once SIGXFSZ no longer ends the process
  kFileExists,
  kFileBusy,
  kSharingViolation,  // another program holds the file open (Windows)
  kInvalidName,      // a name Windows cannot hold: a character such as ? or *, a trailing separator
  kDeviceNotFolder,  // a device's name (NUL, CON) given as a folder (Windows)
  kNoConsole,        // a console's name (CON, CONOUT$) without a console to write to (Windows)
  kNoSuchDevice,
  kNoSuchDeviceOrAddress,
  kBrokenPipe,  // the reader of a pipe has gone
  kDeviceError,
  kSymlinkLoop,
  kCrossDevice,
  kNotSeekable,
  kBadFileDescriptor,  // a standard stream the caller closed
  kOsError,            // any other; OsError() holds the number
  // The data.
  kReadBeyondEnd,     // a read delivered fewer bytes than the file's size promised
  kUnalignedSize,     // a ROM whose size, Value(), is not a multiple of 4
  kCorruptBlock,      // Format(), Block(), Flaw(), Part(), Value(), Limit()
  kNotABlockFile,     // a standalone block file without a known signature
  kInputTooLarge,     // Value() bytes to encode, over the Limit() every format has
  kBlockTooLarge,     // pack: the block needs Value() bytes (Second() with the smallest encoder,
                      // where it was tried), its slot holds Limit()
  kNoReferenceFound,  // pack: as kBlockTooLarge, and no reference to the block was found to move it
  kSizeFixedByTable,  // pack: the file is Value() bytes, the file table fixes it at Limit()
  kNoRoomToMove,      // pack: moving the block would take the ROM past Limit() bytes
  kSlotsOverlap,      // pack: the block's slot overlaps that of the Other() block
  kNoBlockAtOffset,   // pack: a file names Block(), where the ROM has none
  kFormatLeftOut,     // pack: the block a file names has Format(), which the run leaves out
  kSameBlockNamedTwice,  // pack: Files() all name Block()
  kUnderChecksum,        // pack: the block's new bytes would lie under the header checksum
  kRomChanged,           // the ROM's size or time of change differed after it was read
  // The run's own refusals and limits.
  kOutputIsInput,  // the output would replace the input
  kOutputExists,   // the output exists and may not be replaced
  kOutOfMemory,
  kInterrupted,  // the last: kFaultCount counts up to it
};

// The number of codes; the front ends' catalogue of faults has one row for each.
inline constexpr std::size_t kFaultCount = static_cast<std::size_t>(Fault::kInterrupted) + 1;

// Which part of a corrupt block is at fault.
enum class BlockPart : std::uint8_t {
  kWhole,        // no part in particular
  kHeader,       // the header as a whole
  kSize,         // the decompressed size field
  kLinkOffset,   // the link offset field (Yay0, MIO0)
  kChunkOffset,  // the chunk offset field (Yay0, MIO0)
  kMaskStream,
  kLinkStream,
  kChunkStream,
  kStreams,      // the mask, link and chunk streams together
  kGroupStream,  // Yaz0's one stream of groups
};

// How a corrupt block's part is at fault.
enum class Flaw : std::uint8_t {
  kNone,
  kBelowRange,            // a header field gives a negative size or span: Value() < Limit()
  kPastEnd,               // the part ends at Value() bytes from the signature, past Limit()
  kStreamTooShort,        // the stream ends before a token that needs it
  kTooShortForSize,       // the streams cannot yield the decompressed size Value()
  kReferenceBeforeStart,  // a back-reference before the start of the data
};

// The one error of every run: a fault code and the data that goes with it. It holds no words,
// and what() names no code: the front ends' catalogue does. Built from the code, with named setters
// for the data, so call sites stay short and cannot mix up the arguments:
//   throw RunError(Fault::kCorruptBlock).InBlock("Yay0", offset).Bad(Flaw::kPastEnd, ...);
class RunError : public std::exception {
 public:
  explicit RunError(Fault code) noexcept : code_(code) {}

  const char* what() const noexcept override;

  Fault Code() const noexcept { return code_; }
  const std::filesystem::path& Path() const noexcept { return path_; }
  std::string_view Format() const noexcept { return format_; }
  const std::optional<std::uint64_t>& Block() const noexcept { return block_; }
  pimbrook::Flaw Flaw() const noexcept { return flaw_; }
  BlockPart Part() const noexcept { return part_; }
  std::int64_t Value() const noexcept { return value_; }
  std::int64_t Limit() const noexcept { return limit_; }
  const std::optional<std::int64_t>& Second() const noexcept { return second_; }
  // The system's own number (an errno on Linux, a GetLastError code on Windows), to be shown
  // where no code says more; 0: the system gave none. Nothing above the platform layer reads it
  // as anything but a number to show: the code is the portable kind.
  int OsError() const noexcept { return osError_; }
  // Another block the error concerns, and its format.
  const std::optional<std::uint64_t>& Other() const noexcept { return other_; }
  std::string_view OtherFormat() const noexcept { return otherFormat_; }
  const std::vector<std::filesystem::path>& Files() const noexcept { return files_; }

  // The file it concerns, unless it names one already.
  RunError& About(const std::filesystem::path& path) {
    if (path_.empty()) path_ = path;
    return *this;
  }
  // The block of format `format` at `offset` of that file, unless it names one already.
  RunError& InBlock(std::string_view format, std::uint64_t offset) {
    if (format_.empty()) format_ = format;
    if (!block_) block_ = offset;
    return *this;
  }
  // The block at `offset`, of no format known to the error.
  RunError& InBlock(std::uint64_t offset) { return InBlock({}, offset); }
  RunError& Bad(pimbrook::Flaw flaw, BlockPart part, std::int64_t value = 0,
                std::int64_t limit = 0) {
    flaw_ = flaw;
    part_ = part;
    return Sizes(value, limit);
  }
  RunError& Sizes(std::int64_t value, std::int64_t limit = 0) {
    value_ = value;
    limit_ = limit;
    return *this;
  }
  // A second value beside Value(), whose meaning the code gives.
  RunError& AndSecond(std::int64_t value) {
    second_ = value;
    return *this;
  }
  RunError& ForFormat(std::string_view format) {
    format_ = format;
    return *this;
  }
  RunError& FromSystem(int number) {
    osError_ = number;
    return *this;
  }
  RunError& Beside(std::string_view format, std::uint64_t offset) {
    otherFormat_ = format;
    other_ = offset;
    return *this;
  }
  RunError& Naming(std::vector<std::filesystem::path> files) {
    files_ = std::move(files);
    return *this;
  }

 private:
  Fault code_;
  pimbrook::Flaw flaw_ = Flaw::kNone;
  BlockPart part_ = BlockPart::kWhole;
  int osError_ = 0;
  std::int64_t value_ = 0, limit_ = 0;
  std::optional<std::int64_t> second_;
  std::optional<std::uint64_t> block_, other_;
  std::string format_, otherFormat_;
  std::filesystem::path path_;
  std::vector<std::filesystem::path> files_;
};

// The part's and the flaw's names in lower case with underscores, as machine-readable output gives
// them.
std::string_view BlockPartName(BlockPart part) noexcept;  // "mask_stream"
std::string_view FlawName(Flaw flaw) noexcept;            // "past_end"

// A corrupt block: `flaw` of `part` in the block of `format` at `offset`.
inline RunError CorruptBlock(std::string_view format, std::uint64_t offset, Flaw flaw,
                             BlockPart part, std::int64_t value = 0, std::int64_t limit = 0) {
  return std::move(
      RunError(Fault::kCorruptBlock).InBlock(format, offset).Bad(flaw, part, value, limit));
}

}  // namespace pimbrook
