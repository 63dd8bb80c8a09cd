#include "ErrorLine.h"

#include <cinttypes>
#include <cstdio>

#include "FormatWords.h"
#include "JsonText.h"
#include "StandardOutput.h"
#include "base/BlockFileName.h"
#include "platform/OutputFile.h"

namespace pimbrook::cli {
namespace {

std::string Hex(std::int64_t value, int digits = 0) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*" PRIX64, digits, static_cast<std::uint64_t>(value));
  return text;
}

// A header field as the header stores it: 32 bits, negative values in two's complement.
std::string Field(std::int64_t value) {
  return Hex(static_cast<std::uint32_t>(value), 8);
}

const char* PartWords(BlockPart part) {
  switch (part) {
    case BlockPart::kWhole:
      return "block";
    case BlockPart::kHeader:
      return "header";
    case BlockPart::kSize:
      return "decompressed size";
    case BlockPart::kLinkOffset:
      return "link offset";
    case BlockPart::kChunkOffset:
      return "chunk offset";
    case BlockPart::kMaskStream:
      return "mask stream";
    case BlockPart::kLinkStream:
      return "link stream";
    case BlockPart::kChunkStream:
      return "chunk stream";
    case BlockPart::kStreams:
      return "streams";
    case BlockPart::kGroupStream:
      return "stream";
  }
  return "block";
}

// What a field below its range fell below.
std::string BoundWords(const RunError& error) {
  switch (error.Part()) {
    case BlockPart::kLinkOffset:
      return "is below the end of the header (" + Hex(error.Limit()) + ")";
    case BlockPart::kChunkOffset:
      return "is below the link offset (" + Field(error.Limit()) + ")";
    default:
      return error.Limit() == 0 ? "is negative" : "is below " + Hex(error.Limit());
  }
}

std::string FlawWords(const RunError& error) {
  const std::string part = PartWords(error.Part());
  switch (error.Flaw()) {
    case Flaw::kBelowRange:
      return part + " " + Field(error.Value()) + " " + BoundWords(error);
    case Flaw::kPastEnd:
      return part + " ends " + Hex(error.Value()) + " bytes into the block, past the end of the " +
             "file " + Hex(error.Limit()) + " bytes into it";
    case Flaw::kStreamTooShort:
      return part + " too short";
    case Flaw::kTooShortForSize:
      return part + " too short for its decompressed size";
    case Flaw::kReferenceBeforeStart:
      return "back-reference before the start of the data";
    case Flaw::kNone:
      break;
  }
  return "unreadable";
}

std::string CorruptWords(const RunError& error) {
  return std::string(error.Format()) + " block at " + BlockFileName(error.Block().value_or(0)) +
         " is corrupt: " + FlawWords(error);
}

std::string TooLargeWords(const RunError& error) {
  std::string words =
      "The block no longer fits: it needs " + std::to_string(error.Value()) + " bytes";
  if (error.Second())
    words += " (" + std::to_string(*error.Second()) + " with the smallest encoder)";
  return words + ", its slot holds " + std::to_string(error.Limit());
}

std::string InputTooLargeWords(const RunError& error) {
  if (!error.Format().empty()) {
    return "Input too large for a " + std::string(error.Format()) + " block (limit 4 GiB)";
  }
  return "Input too large: " + std::to_string(error.Value()) +
         " bytes (a block holds less than 2 GiB)";
}

std::string FolderWords(const RunError& error) {
  const std::filesystem::path folder = error.Path().parent_path();
  return "Folder does not exist" + (folder.empty() ? "" : ": " + folder.string());
}

// "a", "a and b", "a, b and c".
std::string FileNames(const std::vector<std::filesystem::path>& files) {
  std::string names;
  for (std::size_t k = 0; k < files.size(); ++k) {
    names += (k == 0 ? "" : k + 1 == files.size() ? " and " : ", ") + files[k].filename().string();
  }
  return names;
}

}  // namespace

std::string FaultWords(const RunError& error) {
  switch (error.Code()) {
    case Fault::kNotFound:
      return "File not found";
    case Fault::kFolderNotFound:
      return FolderWords(error);
    case Fault::kNotADirectory:
      return "Not a directory";
    case Fault::kAccessDenied:
      return "File access denied";
    case Fault::kReadOnlyFileSystem:
      return "Read-only file system";
    case Fault::kIsADirectory:
      return "Is a directory";
    case Fault::kNotRegularFile:
      return "Not a regular file";
    case Fault::kNameTooLong:
      return "File name too long";
    case Fault::kTooManyOpenFiles:
      return "Too many open files";
    case Fault::kDiskFull:
      return "Disk full";
    case Fault::kFileTooLarge:
      return "File too large";
    case Fault::kFileExists:
      return "File exists";
    case Fault::kFileBusy:
      return "File is busy";
    case Fault::kSharingViolation:
      return "File is open in another program (sharing violation)";
    case Fault::kInvalidName:
      return "Name is not valid on Windows";
    case Fault::kDeviceNotFolder:
      return "Is a device, not a folder";
    case Fault::kNoConsole:
      return "No console to write to";
    case Fault::kNoSuchDevice:
      return "No such device";
    case Fault::kNoSuchDeviceOrAddress:
      return "No such device or address";
    case Fault::kBrokenPipe:
      return "Broken pipe (the reader has gone)";
    case Fault::kDeviceError:
      return "Input/output error";
    case Fault::kSymlinkLoop:
      return "Too many levels of symbolic links";
    case Fault::kCrossDevice:
      return "Cannot move across file systems";
    case Fault::kBadFileDescriptor:
      return "Bad file descriptor";
    case Fault::kNotSeekable:
      return "File cannot be read at a position";
    case Fault::kOsError:
      return "I/O error " + std::to_string(error.OsError());
    case Fault::kReadBeyondEnd:
      return "Read beyond end of file";
    case Fault::kUnalignedSize:
      return "Read beyond end of file (the size, " + std::to_string(error.Value()) +
             " bytes, is not a multiple of 4)";
    case Fault::kCorruptBlock:
      return CorruptWords(error);
    case Fault::kNotABlockFile:
      return "Not a " + FormatNameChoices() + " file";
    case Fault::kInputTooLarge:
      return InputTooLargeWords(error);
    case Fault::kBlockTooLarge:
      return TooLargeWords(error);
    case Fault::kNoReferenceFound:
      return TooLargeWords(error) + ", and no reference to it was found";
    case Fault::kSizeFixedByTable:
      return "The file table fixes its size at " + std::to_string(error.Limit()) +
             " bytes; the file has " + std::to_string(error.Value());
    case Fault::kNoRoomToMove:
      return "It must move, and the ROM would grow past " + std::to_string(error.Limit() >> 20) +
             " MiB";
    case Fault::kSlotsOverlap:
      return "Its slot overlaps that of the " + std::string(error.OtherFormat()) + " block at " +
             BlockFileName(error.Other().value_or(0));
    case Fault::kFormatLeftOut:
      return "No block of the chosen formats at this offset: the block there is " +
             std::string(error.Format());
    case Fault::kSameBlockNamedTwice:
      return "Files " + FileNames(error.Files()) + " name the same block";
    case Fault::kUnderChecksum:
      return "Its new bytes would lie under the header checksum at 0x10..0x17";
    case Fault::kRomChanged:
      return "ROM changed while it was read";
    case Fault::kNoBlockAtOffset:
      return "No block at this offset of the ROM";
    case Fault::kOutputIsInput:
      return "Output would overwrite the input file";
    case Fault::kOutputExists:
      return "Output file exists (use --force)";
    case Fault::kOutOfMemory:
      return "Out of memory";
    case Fault::kInterrupted:
      return "Interrupted";
  }
  return "I/O error " + std::to_string(error.OsError());
}

namespace {

const std::filesystem::path& Subject(const RunError& error, const std::filesystem::path& input) {
  return error.Path().empty() ? input : error.Path();
}

}  // namespace

void PrintErrorLine(const std::filesystem::path& subject, std::string_view message) {
  const std::string line =
      std::string(kProgramName) + ": " + subject.string() + ": " + std::string(message) + "\n";
  std::fputs(line.c_str(), stderr);
}

std::string ErrorWords(const RunError& error) {
  std::string words = FaultWords(error);
  // A corrupt block's words name it, and so do the names of files that name the same block.
  const bool named =
      error.Code() == Fault::kCorruptBlock || error.Code() == Fault::kSameBlockNamedTwice;
  if (error.Block() && !named) {
    words = "block " + BlockFileName(*error.Block()) + ": " + words;
  }
  return words;
}

std::string ErrorJson(const RunError& error, const std::filesystem::path& inputPath) {
  std::string json = "{\"error\": {\"code\": " + JsonString(FaultName(error.Code())) +
                     ", \"message\": " + JsonString(ErrorWords(error)) +
                     ", \"path\": " + JsonString(Subject(error, inputPath).string());
  if (!error.Format().empty()) json += ", \"format\": " + JsonString(error.Format());
  if (error.Block()) json += ", \"offset\": " + std::to_string(*error.Block());
  if (error.Flaw() != Flaw::kNone) {
    json += ", \"part\": " + JsonString(BlockPartName(error.Part())) +
            ", \"flaw\": " + JsonString(FlawName(error.Flaw()));
  }
  if (error.Value() != 0) json += ", \"value\": " + std::to_string(error.Value());
  if (error.Limit() != 0) json += ", \"limit\": " + std::to_string(error.Limit());
  if (error.OsError() != 0) json += ", \"osError\": " + std::to_string(error.OsError());
  return json + "}}\n";
}

int ReportRunError(const RunError& error, const std::filesystem::path& inputPath, bool json,
                   std::string_view note) {
  std::string words = ErrorWords(error);
  if (!note.empty()) words += " (" + std::string(note) + ")";
  PrintErrorLine(Subject(error, inputPath), words);
  if (!json || error.Path() == kStandardOutputName) return kExitFailure;
  try {
    Print(ErrorJson(error, inputPath));
    FlushOutput();
  } catch (const RunError& output) {
    PrintErrorLine(Subject(output, inputPath), ErrorWords(output));
  }
  return kExitFailure;
}

}  // namespace pimbrook::cli
