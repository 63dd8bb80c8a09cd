/*
 * Holds the table that gives each fault its name, its words for the command line and the window,
 * its Python error and the data it carries, with the functions that build words from an error's
 * data. A caller reaches a row through FaultEntry, which indexes the table by the fault's number,
 * so rows must stand in the enumeration's order; two compile-time checks hold them to it. Words
 * come out when a row's text is called with the error. A corrupt block is the special case: both
 * its words and its data depend on its flaw, not on the row alone.
 */
#include "FaultCatalogue.h"

#include <array>
#include <cinttypes>
#include <cstdio>

#include "FormatWords.h"
#include "base/BlockFileName.h"

namespace pimbrook {
namespace {

// `digits` is the least number of digits after the 0x, padded with zeros: 64 gives 0x40, and with
// 8 digits 0x00000040. A negative value wraps to 64 bits and gives 16 digits, 18 characters in
// all, which the buffer holds.
std::string Hex(std::int64_t value, int digits = 0) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*" PRIX64, digits, static_cast<std::uint64_t>(value));
  return text;
}

// A header field as the header stores it: 32 bits, negative values in two's complement.
std::string Field(std::int64_t value) {
  // Narrowing to 32 bits comes first: -16 gives 0xFFFFFFF0, where Hex alone would give sixteen
  // digits.
  return Hex(static_cast<std::uint32_t>(value), 8);
}

// The noun that opens a flaw's sentence. A group stream is plainly "stream", while the three
// separate streams are told apart by name.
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
  // Reached only by a value outside the cases above; it reads as the whole block.
  return "block";
}

// What a field below its range fell below.
std::string BoundWords(const RunError& error) {
  // This bound is a position in the block, so it is written short, such as 0x10. The link offset
  // below is itself a header field and gets all eight digits, to match the value it is compared
  // with.
  if (error.Part() == BlockPart::kLinkOffset) {
    return "is below the end of the header (" + Hex(error.Limit()) + ")";
  }
  if (error.Part() == BlockPart::kChunkOffset) {
    return "is below the link offset (" + Field(error.Limit()) + ")";
  }
  // A bound of 0 can only be missed by a negative value, so the words say that instead of "is
  // below 0x0".
  return error.Limit() == 0 ? "is negative" : "is below " + Hex(error.Limit());
}

// The reason part of a corrupt block's message. A decompressed size of -1 with bound 0 reads
// "decompressed size 0xFFFFFFFF is negative": Field gives the stored bits and BoundWords the rest.
std::string FlawWords(const RunError& error) {
  const std::string part = PartWords(error.Part());
  switch (error.Flaw()) {
    case Flaw::kBelowRange:
      return part + " " + Field(error.Value()) + " " + BoundWords(error);
    case Flaw::kPastEnd:
      // Both numbers count from the block's start, not the file's. A chunk stream with Value()
      // 0x120 and Limit() 0x100 ends 0x20 bytes after the file does.
      return part + " ends " + Hex(error.Value()) + " bytes into the block, past the end of the " +
             "file " + Hex(error.Limit()) + " bytes into it";
    // No number here: FlawData reports none for this flaw.
    case Flaw::kStreamTooShort:
      return part + " too short";
    case Flaw::kTooShortForSize:
      return part + " too short for its decompressed size";
    case Flaw::kReferenceBeforeStart:
      return "back-reference before the start of the data";
    case Flaw::kNone:
      break;
  }
  // Stands for an error that carries no flaw.
  return "unreadable";
}

// Names the format and the block itself, which is why ErrorWords puts no block name before a
// corrupt block's words. A missing block offset is shown as offset 0 rather than throwing.
std::string BlockCorrupt(const RunError& error, const std::string& reason) {
  return std::string(error.Format()) + " block at " + BlockFileName(error.Block().value_or(0)) +
         " is corrupt: " + reason;
}

std::string CorruptWords(const RunError& error) {
  return BlockCorrupt(error, FlawWords(error));
}

// The window keeps the classic table's texts for a header or stream out of bounds, and its own
// reasons, which never name a value, for the rest.
std::string ClassicCorrupt(const RunError& error) {
  // The first two cases return a bare text without format or block; the others go through
  // BlockCorrupt and name both.
  switch (error.Flaw()) {
    case Flaw::kBelowRange:
      return "Range check error";
    case Flaw::kPastEnd:
      return "Read beyond end of file";
    case Flaw::kTooShortForSize:
      // A group stream is a single stream, so it takes the singular; other parts take the plural.
      return BlockCorrupt(error, error.Part() == BlockPart::kGroupStream
                                     ? "stream too short for its decompressed size"
                                     : "streams too short for its decompressed size");
    case Flaw::kStreamTooShort:
      // Only the mask, link and chunk streams are named; another part becomes just "stream". The
      // std::string gives both branches a type they can share.
      return BlockCorrupt(error, error.Part() == BlockPart::kMaskStream ||
                                         error.Part() == BlockPart::kLinkStream ||
                                         error.Part() == BlockPart::kChunkStream
                                     ? std::string(PartWords(error.Part())) + " too short"
                                     : "stream too short");
    case Flaw::kReferenceBeforeStart:
    case Flaw::kNone:
      break;
  }
  return BlockCorrupt(error, "back-reference before the start of the data");
}

// With Value() 5000, Second() 4800 and Limit() 4096 this reads "The block no longer fits: it needs
// 5000 bytes (4800 with the smallest encoder), its slot holds 4096". It ends without a full stop
// because the no_reference_found row appends a clause to it.
std::string TooLargeWords(const RunError& error) {
  std::string words =
      "The block no longer fits: it needs " + std::to_string(error.Value()) + " bytes";
  if (error.Second()) {
    words += " (" + std::to_string(*error.Second()) + " with the smallest encoder)";
  }
  return words + ", its slot holds " + std::to_string(error.Limit());
}

// The limit is written out as 2 GiB rather than taken from Limit(), so these words must be changed
// by hand if the limit changes.
std::string InputTooLargeWords(const RunError& error) {
  return "Input too large: " + std::to_string(error.Value()) +
         " bytes (a block holds less than 2 GiB)";
}

std::string FolderWords(const RunError& error) {
  // A bare file name has an empty parent path, and then the words stop at "Folder does not exist".
  // For out/new/game.z64 they end with ": out/new".
  const std::filesystem::path folder = error.Path().parent_path();
  return "Folder does not exist" + (folder.empty() ? "" : ": " + folder.string());
}

std::string SystemWords(const RunError& error) {
  return "I/O error " + std::to_string(error.OsError());
}

// "a", "a and b", "a, b and c".
std::string FileNames(const std::vector<std::filesystem::path>& files) {
  std::string names;
  for (std::size_t k = 0; k < files.size(); ++k) {
    // The first name is tested before the last, so a lone file gets no " and ". With three files
    // the separators are none, ", " and " and ". Names are shown without their folders.
    names += (k == 0 ? "" : k + 1 == files.size() ? " and " : ", ") + files[k].filename().string();
  }
  return names;
}

using P = PythonError;
using F = Fault;
// The two bits together, 1 | 2 = 3; ErrorJson tests each one separately.
constexpr std::uint8_t kBoth = kValue | kLimit;

// One row per fault, in the enumeration's order. To add a fault: add its code to `Fault` in
// engine/base/RunError.h, with a comment on what raises it, and add its row here at the same
// place: its machine name (the JSON `code`, never to change once released), the command line's
// words, the window's classic text (one of the classic table's where one fits, else the command
// line's words), how Python raises it, which of Value() and Limit() it sets, and what they and
// any other data (Second(), Other(), Files(), OsError()) mean. The build fails until the row is
// there and in its place. Words that need the data are a function above; a fixed text is a string.
constexpr std::array kRows = {
    // The file system's answers. OsError() holds the system's number, shown where nothing
    // better is known and never read as an errno above the platform layer.
    FaultRow{F::kNotFound, "not_found", "File not found", "File not found", P::kNoSuchFile, kNoData,
             ""},
    FaultRow{F::kFolderNotFound, "folder_not_found", &FolderWords, "Invalid filename",
             P::kNoSuchFile, kNoData, "Path(): the file; its folder is missing"},
    FaultRow{F::kNotADirectory, "not_a_directory", "Not a directory", "Invalid filename",
             P::kNotAFolder, kNoData, ""},
    FaultRow{F::kAccessDenied, "access_denied", "File access denied", "File access denied",
             P::kPermission, kNoData, ""},
    FaultRow{F::kReadOnlyFileSystem, "read_only_file_system", "Read-only file system",
             "File access denied", P::kReadOnly, kNoData, ""},
    FaultRow{F::kIsADirectory, "is_a_directory", "Is a directory", "File access denied",
             P::kIsAFolder, kNoData, ""},
    FaultRow{F::kNotRegularFile, "not_regular_file", "Not a regular file", "Not a regular file",
             P::kNotRegular, kNoData, ""},
    FaultRow{F::kNameTooLong, "name_too_long", "File name too long", "File name too long",
             P::kNameTooLong, kNoData, ""},
    FaultRow{F::kTooManyOpenFiles, "too_many_open_files", "Too many open files",
             "Too many open files", P::kTooManyOpen, kNoData, ""},
    FaultRow{F::kDiskFull, "disk_full", "Disk full", "Disk full", P::kNoSpace, kNoData, ""},
    FaultRow{F::kFileTooLarge, "file_too_large", "File too large", "File too large", P::kTooLarge,
             kNoData, "the file-size limit (ulimit -f) was reached"},
    FaultRow{F::kFileExists, "file_exists", "File exists", "File exists", P::kExists, kNoData, ""},
    FaultRow{F::kFileBusy, "file_busy", "File is busy", "File is busy", P::kBusy, kNoData, ""},
    FaultRow{F::kSharingViolation, "sharing_violation",
             "File is open in another program (sharing violation)", "File is busy", P::kPermission,
             kNoData, "Windows: another program holds the file open"},
    FaultRow{F::kInvalidName, "invalid_name", "Name is not valid on Windows",
             "Name is not valid on Windows", P::kInvalidName, kNoData,
             "Windows: a character such as ? or *, or a trailing separator"},
    FaultRow{F::kDeviceNotFolder, "device_not_folder", "Is a device, not a folder",
             "Is a device, not a folder", P::kNotAFolder, kNoData,
             "Windows: a device's name (NUL, CON) given as a folder"},
    FaultRow{F::kNoConsole, "no_console", "No console to write to", "No console to write to",
             P::kNoDeviceAddress, kNoData, "Windows: CON or CONOUT$ without a console"},
    FaultRow{F::kNoSuchDevice, "no_such_device", "No such device", "No such device", P::kNoDevice,
             kNoData, ""},
    FaultRow{F::kNoSuchDeviceOrAddress, "no_such_device_or_address", "No such device or address",
             "No such device or address", P::kNoDeviceAddress, kNoData, ""},
    FaultRow{F::kBrokenPipe, "broken_pipe", "Broken pipe (the reader has gone)",
             "Broken pipe (the reader has gone)", P::kBrokenPipe, kNoData, ""},
    FaultRow{F::kDeviceError, "device_error", "Input/output error", "Input/output error",
             P::kDeviceError, kNoData, ""},
    FaultRow{F::kSymlinkLoop, "symlink_loop", "Too many levels of symbolic links",
             "Too many levels of symbolic links", P::kLinkLoop, kNoData, ""},
    FaultRow{F::kCrossDevice, "cross_device", "Cannot move across file systems",
             "Cannot move across file systems", P::kCrossDevice, kNoData, ""},
    FaultRow{F::kNotSeekable, "not_seekable", "File cannot be read at a position",
             "File cannot be read at a position", P::kNotSeekable, kNoData, ""},
    FaultRow{F::kBadFileDescriptor, "bad_file_descriptor", "Bad file descriptor",
             "Bad file descriptor", P::kBadDescriptor, kNoData,
             "a standard stream the caller closed"},
    FaultRow{F::kOsError, "os_error", &SystemWords, &SystemWords, P::kSystem, kNoData,
             "OsError(): the system's number for an error no other code names"},
    // The data.
    FaultRow{F::kReadBeyondEnd, "read_beyond_end", "Read beyond end of file",
             "Read beyond end of file", P::kModule, kNoData,
             "a read gave fewer bytes than the file's size promised"},
    FaultRow{F::kUnalignedSize, "unaligned_size",
             [](const RunError& e) {
               // The size is in decimal: 4098 would be named here, as it leaves 2 when divided by
               // 4. The window's text leaves the number out.
               return "Read beyond end of file (the size, " + std::to_string(e.Value()) +
                      " bytes, is not a multiple of 4)";
             },
             "Read beyond end of file", P::kModule, kValue, "Value(): the ROM's size"},
    FaultRow{F::kCorruptBlock, "corrupt_block", &CorruptWords, &ClassicCorrupt, P::kCorruptBlock,
             kBoth,
             "Flaw() of Part(); for kBelowRange Value() is the field and Limit() the bound (0: "
             "negative), for kPastEnd Value() is where the part ends and Limit() where the file "
             "does, both from the signature; for kTooShortForSize Value() is the size"},
    FaultRow{F::kNotABlockFile, "not_a_block_file",
             [](const RunError&) { return "Not a " + cli::FormatNameChoices() + " file"; },
             [](const RunError&) { return "Not a " + cli::FormatNameChoices() + " file"; },
             P::kModule, kNoData, "a standalone block file without a known signature"},
    FaultRow{F::kInputTooLarge, "input_too_large", &InputTooLargeWords, &InputTooLargeWords,
             P::kBadArgument, kBoth,
             "Value(): the input's bytes, Limit(): the most a block holds (kLargestBlockInput)"},
    FaultRow{F::kBlockTooLarge, "block_too_large", &TooLargeWords, "The block no longer fits",
             P::kModule, kBoth,
             "pack: Value() the bytes the block needs, Second() those with the smallest encoder "
             "where it was tried, Limit() the bytes its slot holds"},
    FaultRow{
        F::kNoReferenceFound, "no_reference_found",
        [](const RunError& e) { return TooLargeWords(e) + ", and no reference to it was found"; },
        "The block no longer fits", P::kModule, kBoth,
        "pack: as block_too_large, and no reference to the block was found to move it"},
    FaultRow{F::kSizeFixedByTable, "size_fixed_by_table",
             [](const RunError& e) {
               // The table's size comes first and the file's second, the reverse of the Value(),
               // Limit() order.
               return "The file table fixes its size at " + std::to_string(e.Limit()) +
                      " bytes; the file has " + std::to_string(e.Value());
             },
             "The file table fixes its size", P::kModule, kBoth,
             "pack: Value() the file's size, Limit() the size the file table gives"},
    FaultRow{F::kNoRoomToMove, "no_room_to_move",
             [](const RunError& e) {
               // Shifting by 20 turns bytes into MiB and drops any remainder: 67108864 gives 64.
               return "It must move, and the ROM would grow past " +
                      std::to_string(e.Limit() >> 20) + " MiB";
             },
             "The block no longer fits", P::kModule, kLimit,
             "pack: Limit() the bytes the ROM may grow to"},
    FaultRow{F::kSlotsOverlap, "slots_overlap",
             [](const RunError& e) {
               // These are the other block's format and offset; the error's own block is put in
               // front by ErrorWords. An absent offset is shown as 0.
               return "Its slot overlaps that of the " + std::string(e.OtherFormat()) +
                      " block at " + BlockFileName(e.Other().value_or(0));
             },
             "Its slot overlaps that of another block", P::kModule, kNoData,
             "pack: Other() and OtherFormat() the block whose slot it overlaps"},
    FaultRow{F::kNoBlockAtOffset, "no_block_at_offset", "No block at this offset of the ROM",
             "No block at this offset of the ROM", P::kModule, kNoData,
             "pack: a file names Block(), where the ROM has none"},
    FaultRow{F::kFormatLeftOut, "format_left_out",
             [](const RunError& e) {
               // Format() here is that of the block found in the ROM, not one the run chose.
               return "No block of the chosen formats at this offset: the block there is " +
                      std::string(e.Format());
             },
             "No block at this offset of the ROM", P::kModule, kNoData,
             "pack: Format() the format of the block the file names, which the run leaves out"},
    FaultRow{
        F::kSameBlockNamedTwice, "same_block_named_twice",
        [](const RunError& e) { return "Files " + FileNames(e.Files()) + " name the same block"; },
        "Files name the same block", P::kModule, kNoData, "pack: Files() all name Block()"},
    FaultRow{F::kUnderChecksum, "under_checksum",
             "Its new bytes would lie under the header checksum at 0x10..0x17",
             "Its new bytes would lie under the header checksum", P::kModule, kNoData, ""},
    FaultRow{F::kRomChanged, "rom_changed", "ROM changed while it was read",
             "ROM changed while it was read", P::kModule, kNoData,
             "the ROM's size or time of change differed after it was read"},
    // The run's own refusals and limits.
    FaultRow{F::kOutputIsInput, "output_is_input", "Output would overwrite the input file",
             "Output would overwrite the input file", P::kModule, kNoData, ""},
    FaultRow{F::kOutputExists, "output_exists", "Output file exists (use --force)",
             "Output file exists", P::kModule, kNoData, ""},
    FaultRow{F::kOutOfMemory, "out_of_memory", "Out of memory", "Out of memory", P::kMemory,
             kNoData, ""},
    FaultRow{F::kInterrupted, "interrupted", "Interrupted", "Interrupted", P::kModule, kNoData, ""},
};

// Compares each row's code with its index during compilation. If the rows at 2 and 3 were swapped,
// index 2 would hold code 3 and the result would be false.
constexpr bool InEnumerationOrder() {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (static_cast<std::size_t>(kRows[i].code) != i) return false;
  }
  return true;
}
// The order check alone would miss absent rows at the end: those left would still match their
// indexes, and FaultEntry would read past the array for the last faults.
static_assert(kRows.size() == kFaultCount, "every Fault needs its row in the catalogue");
// Without this a misplaced row would still compile, and one fault would be reported with another's
// name and words.
static_assert(InEnumerationOrder(), "the catalogue's rows follow the enumeration's order");

// A corrupt block's data is its flaw's.
std::uint8_t FlawData(Flaw flaw) {
  // Narrows the row's kBoth to what the flaw really sets, so the JSON shows no value or limit that
  // means nothing. A new flaw that carries numbers needs its case here, else they are left out.
  switch (flaw) {
    case Flaw::kBelowRange:
    case Flaw::kPastEnd:
      return kBoth;
    case Flaw::kTooShortForSize:
      return kValue;
    case Flaw::kNone:
    case Flaw::kStreamTooShort:
    case Flaw::kReferenceBeforeStart:
      break;
  }
  return kNoData;
}

}  // namespace

// The index is not checked at run time, so `code` must be one of the enumeration's faults. The row
// lives in a constant table, and the reference stays valid for the whole run.
const FaultRow& FaultEntry(Fault code) {
  return kRows[static_cast<std::size_t>(code)];
}

// The view is of a string literal in the table, so it can be kept without a copy.
std::string_view FaultName(Fault code) noexcept {
  return FaultEntry(code).name;
}

// The corrupt block is settled before the row is looked at, since its row gives kBoth for every
// flaw. A stream that is too short thus gives kNoData, and a block past the file's end gives
// kBoth.
std::uint8_t FaultDataOf(const RunError& error) {
  if (error.Code() == Fault::kCorruptBlock) return FlawData(error.Flaw());
  return FaultEntry(error.Code()).data;
}

}  // namespace pimbrook
