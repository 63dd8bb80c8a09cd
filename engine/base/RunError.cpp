/*
 * Gives the parts and flaws of a corrupt block their fixed names, and RunError the text of its
 * what().
 */
#include "base/RunError.h"

namespace pimbrook {

std::string_view BlockPartName(BlockPart part) noexcept {
  // There is no default label, so that a compiler can warn when a new enumerator has no name here.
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
  // Reached only by a value that is none of the enumerators, such as a number cast to the type.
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

// A literal needs no allocation, and the pointer stays valid after the error is gone.
const char* RunError::what() const noexcept {
  return "pimbrook::RunError";
}

}  // namespace pimbrook
