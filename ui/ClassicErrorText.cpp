/*
 * Turns a RunError into the short message shown to the user. ClassicErrorText picks the text by
 * fault code and passes corrupt blocks to CorruptText, which adds the block's name and a reason.
 * Codes it does not list go on to OtherText, and what that does not list either ends as an I/O
 * error with the system's number. So each code gets some text, and a new Fault without a case of
 * its own shows up as that numbered error.
 */
#include "ClassicErrorText.h"

#include "base/BlockFileName.h"

namespace pimbrook {
namespace {

// Shared by the file faults and by a corrupt block whose flaw is kPastEnd, so both read the same.
constexpr const char* kReadBeyondEndOfFile = "Read beyond end of file";

std::string IoErrorText(const RunError& error) {
  return "I/O error " + std::to_string(error.OsError());
}

// The faults a decoder finds beyond the header checks, as the window has shown them.
std::string CorruptReason(const RunError& error) {
  // A group stream is a single stream, so the size message below uses the singular for it and the
  // plural for other parts.
  const bool one = error.Part() == BlockPart::kGroupStream;
  switch (error.Flaw()) {
    case Flaw::kStreamTooShort:
      switch (error.Part()) {
        case BlockPart::kMaskStream:
          return "mask stream too short";
        case BlockPart::kLinkStream:
          return "link stream too short";
        case BlockPart::kChunkStream:
          return "chunk stream too short";
        default:
          return "stream too short";
      }
    case Flaw::kTooShortForSize:
      return one ? "stream too short for its decompressed size"
                 : "streams too short for its decompressed size";
    // Takes in whatever flaw has no case above, so a new Flaw needs its own case or it is reported
    // as a bad back-reference.
    default:
      return "back-reference before the start of the data";
  }
}

std::string CorruptText(const RunError& error) {
  // These two flaws return before the longer sentence is built, so their messages name neither the
  // format nor the block.
  if (error.Flaw() == Flaw::kBelowRange) return "Range check error";
  if (error.Flaw() == Flaw::kPastEnd) return kReadBeyondEndOfFile;
  // An error that carries no block offset is named as if the block were at offset 0.
  return std::string(error.Format()) + " block at " + BlockFileName(error.Block().value_or(0)) +
         " is corrupt: " + CorruptReason(error);
}

// Faults the window's one command, extracting Yay0 blocks, cannot meet; they are named all the
// same.
std::string OtherText(const RunError& error) {
  switch (error.Code()) {
    case Fault::kNotABlockFile:
      return "Not a Yay0, MIO0 or Yaz0 file";
    case Fault::kInputTooLarge:
      return "Input too large for a " + std::string(error.Format()) + " block (limit 4 GiB)";
    case Fault::kBlockTooLarge:
      return "The block no longer fits";
    case Fault::kSlotsOverlap:
      return "Its slot overlaps that of another block";
    case Fault::kNoBlockAtOffset:
    // A block whose format was left out gets the same words as an offset with no block.
    case Fault::kFormatLeftOut:
      return "No block at this offset of the ROM";
    case Fault::kSameBlockNamedTwice:
      return "Files name the same block";
    case Fault::kUnderChecksum:
      return "Its new bytes would lie under the header checksum";
    case Fault::kOutputExists:
      return "Output file exists";
    case Fault::kInterrupted:
      return "Interrupted";
    default:
      // The number is the one the error carries from the operating system, with no text looked up
      // for it.
      return IoErrorText(error);
  }
}

}  // namespace

std::string ClassicErrorText(const RunError& error) {
  switch (error.Code()) {
    case Fault::kNotFound:
      return "File not found";
    case Fault::kFolderNotFound:
    // A missing folder and a path component that is not a folder are both told as a bad name,
    // unlike a missing file.
    case Fault::kNotADirectory:
      return "Invalid filename";
    case Fault::kTooManyOpenFiles:
      return "Too many open files";
    case Fault::kAccessDenied:
    case Fault::kReadOnlyFileSystem:
    // Opening a folder as a file is told as denied access, as is a read-only file system.
    case Fault::kIsADirectory:
      return "File access denied";
    case Fault::kDiskFull:
      return "Disk full";
    case Fault::kFileTooLarge:
      return "File too large";
    case Fault::kBadFileDescriptor:
      return "Bad file descriptor";
    case Fault::kReadBeyondEnd:
    // An image whose size is not a whole number of units reads like one that ends too early.
    case Fault::kUnalignedSize:
      return kReadBeyondEndOfFile;
    case Fault::kOutOfMemory:
      return "Out of memory";
    case Fault::kCorruptBlock:
      return CorruptText(error);
    case Fault::kNotRegularFile:
      return "Not a regular file";
    case Fault::kOutputIsInput:
      return "Output would overwrite the input file";
    case Fault::kNameTooLong:
      return "File name too long";
    case Fault::kNoSuchDeviceOrAddress:
      return "No such device or address";
    case Fault::kNoSuchDevice:
      return "No such device";
    case Fault::kBrokenPipe:
      return "Broken pipe (the reader has gone)";
    case Fault::kDeviceError:
      return "Input/output error";
    case Fault::kSymlinkLoop:
      return "Too many levels of symbolic links";
    case Fault::kFileBusy:
    case Fault::kSharingViolation:
      return "File is busy";
    case Fault::kFileExists:
      return "File exists";
    case Fault::kCrossDevice:
      return "Cannot move across file systems";
    case Fault::kNotSeekable:
      return "File cannot be read at a position";
    default:
      return OtherText(error);
  }
}

}  // namespace pimbrook
