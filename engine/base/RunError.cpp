#include "base/RunError.h"

namespace pimbrook {

std::string_view FaultName(Fault code) noexcept {
  switch (code) {
    case Fault::kNotFound:
      return "not_found";
    case Fault::kFolderNotFound:
      return "folder_not_found";
    case Fault::kNotADirectory:
      return "not_a_directory";
    case Fault::kAccessDenied:
      return "access_denied";
    case Fault::kReadOnlyFileSystem:
      return "read_only_file_system";
    case Fault::kIsADirectory:
      return "is_a_directory";
    case Fault::kNotRegularFile:
      return "not_regular_file";
    case Fault::kNameTooLong:
      return "name_too_long";
    case Fault::kTooManyOpenFiles:
      return "too_many_open_files";
    case Fault::kDiskFull:
      return "disk_full";
    case Fault::kFileTooLarge:
      return "file_too_large";
    case Fault::kFileExists:
      return "file_exists";
    case Fault::kFileBusy:
      return "file_busy";
    case Fault::kSharingViolation:
      return "sharing_violation";
    case Fault::kInvalidName:
      return "invalid_name";
    case Fault::kDeviceNotFolder:
      return "device_not_folder";
    case Fault::kNoConsole:
      return "no_console";
    case Fault::kNoSuchDevice:
      return "no_such_device";
    case Fault::kNoSuchDeviceOrAddress:
      return "no_such_device_or_address";
    case Fault::kBrokenPipe:
      return "broken_pipe";
    case Fault::kDeviceError:
      return "device_error";
    case Fault::kSymlinkLoop:
      return "symlink_loop";
    case Fault::kCrossDevice:
      return "cross_device";
    case Fault::kBadFileDescriptor:
      return "bad_file_descriptor";
    case Fault::kNotSeekable:
      return "not_seekable";
    case Fault::kOsError:
      return "os_error";
    case Fault::kReadBeyondEnd:
      return "read_beyond_end";
    case Fault::kUnalignedSize:
      return "unaligned_size";
    case Fault::kCorruptBlock:
      return "corrupt_block";
    case Fault::kNotABlockFile:
      return "not_a_block_file";
    case Fault::kInputTooLarge:
      return "input_too_large";
    case Fault::kBlockTooLarge:
      return "block_too_large";
    case Fault::kNoReferenceFound:
      return "no_reference_found";
    case Fault::kSizeFixedByTable:
      return "size_fixed_by_table";
    case Fault::kNoRoomToMove:
      return "no_room_to_move";
    case Fault::kSlotsOverlap:
      return "slots_overlap";
    case Fault::kFormatLeftOut:
      return "format_left_out";
    case Fault::kSameBlockNamedTwice:
      return "same_block_named_twice";
    case Fault::kUnderChecksum:
      return "under_checksum";
    case Fault::kRomChanged:
      return "rom_changed";
    case Fault::kNoBlockAtOffset:
      return "no_block_at_offset";
    case Fault::kOutputIsInput:
      return "output_is_input";
    case Fault::kOutputExists:
      return "output_exists";
    case Fault::kOutOfMemory:
      return "out_of_memory";
    case Fault::kInterrupted:
      return "interrupted";
  }
  return "unknown";
}

std::string_view BlockPartName(BlockPart part) noexcept {
  switch (part) {
    case BlockPart::kWhole:
      return "whole";
    case BlockPart::kHeader:
      return "header";
    case BlockPart::kSize:
      return "size";
    case BlockPart::kLinkOffset:
      return "link_offset";
    case BlockPart::kChunkOffset:
      return "chunk_offset";
    case BlockPart::kMaskStream:
      return "mask_stream";
    case BlockPart::kLinkStream:
      return "link_stream";
    case BlockPart::kChunkStream:
      return "chunk_stream";
    case BlockPart::kStreams:
      return "streams";
    case BlockPart::kGroupStream:
      return "group_stream";
  }
  return "unknown";
}

std::string_view FlawName(Flaw flaw) noexcept {
  switch (flaw) {
    case Flaw::kNone:
      return "none";
    case Flaw::kBelowRange:
      return "below_range";
    case Flaw::kPastEnd:
      return "past_end";
    case Flaw::kStreamTooShort:
      return "stream_too_short";
    case Flaw::kTooShortForSize:
      return "too_short_for_size";
    case Flaw::kReferenceBeforeStart:
      return "reference_before_start";
  }
  return "unknown";
}

const char* RunError::what() const noexcept {
  return FaultName(code_).data();
}

}  // namespace pimbrook
