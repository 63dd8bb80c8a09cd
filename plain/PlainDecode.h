#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "PlainFormat.h"

// The formats' decoders, one token at a time with every index checked.
namespace pimbrook::plain {

// Why a decode stopped short.
enum class Fault {
  kNone,
  kPastEnd,   // the header, or a stream it places, runs past the end of the image
  kNegative,  // the size, or a stream's length the header gives, is negative
  kCorrupt,   // the tokens cannot be followed; the reason says how
};

// How the tokens could not be followed.
enum class Reason {
  kNone,
  kBeforeStart,  // a back-reference before the start of the data
  kMaskShort,    // a stream ended before a token that needed it
  kLinkShort,
  kChunkShort,
  kGroupsShort,  // Yaz0's one stream
};

struct Decoded {
  Bytes bytes;
  // The bytes from the signature on that the decode read: the block's extent.
  std::uint64_t consumed = 0;
  Fault fault = Fault::kNone;
  Reason reason = Reason::kNone;  // for kCorrupt
};

// Decodes the block whose signature lies at `offset` of `image`.
Decoded Decode(Format format, std::span<const std::uint8_t> image, std::uint64_t offset);

}  // namespace pimbrook::plain
