#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/BigEndian.h"
#include "base/RunError.h"
#include "formats/BlockFormat.h"

// The checks every decoder makes on a block's header, and the errors its faults raise.
namespace pimbrook {

// The block being read: its format and its offset in the image, for the errors that name it.
struct BlockAt {
  BlockFormat format;
  std::uint64_t offset = 0;
};

// A corrupt block: `flaw` of `part`, with the value and limit that show it.
[[noreturn]] void ThrowCorrupt(const BlockAt& block, Flaw flaw, BlockPart part,
                               std::int64_t value = 0, std::int64_t limit = 0);

// The signed big-endian header field at `at` of a header known to hold it.
inline std::int32_t SignedField(std::span<const std::uint8_t> header, std::size_t at) {
  return static_cast<std::int32_t>(LoadBig32(header.data() + at));
}

// The signed header field `field` at `at` of `block`; past the block's end, a corrupt block.
std::int32_t ReadSignedField(std::span<const std::uint8_t> block, std::size_t at,
                             const BlockAt& where, BlockPart field);

// Checks the stream `part` from `from` to `to` of a block whose slice holds `sliceSize` bytes, as
// signed header fields give them: one that goes backwards from `from` is below range, one that
// ends past the slice is past its end. An empty stream is never at fault.
void CheckStreamBounds(std::uint64_t sliceSize, std::int64_t from, std::int64_t to,
                       const BlockAt& where, BlockPart field, BlockPart part);

}  // namespace pimbrook
