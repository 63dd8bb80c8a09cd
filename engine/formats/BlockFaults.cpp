/*
 * Turns bad header fields and impossible stream ranges into CorruptBlock errors that carry the
 * block's format and image offset.
 */
#include "formats/BlockFaults.h"

namespace pimbrook {

void ThrowCorrupt(const BlockAt& block, Flaw flaw, BlockPart part, std::int64_t value,
                  std::int64_t limit) {
  throw CorruptBlock(FormatName(block.format), block.offset, flaw, part, value, limit);
}

std::int32_t ReadSignedField(std::span<const std::uint8_t> block, std::size_t at,
                             const BlockAt& where, BlockPart field) {
  // The error reports this end against the block's size: a field at 8 in a 10-byte block gives
  // value 12, limit 10.
  const std::size_t end = at + 4;
  if (block.size() < end) {
    ThrowCorrupt(where, Flaw::kPastEnd, field, static_cast<std::int64_t>(end),
                 static_cast<std::int64_t>(block.size()));
  }
  return SignedField(block, at);
}

void CheckStreamBounds(std::uint64_t sliceSize, std::int64_t from, std::int64_t to,
                       const BlockAt& where, BlockPart field, BlockPart part) {
  if (to < from) ThrowCorrupt(where, Flaw::kBelowRange, field, to, from);
  // A negative `to` turns into a huge unsigned number here, so it too counts as past the end.
  if (to != from && static_cast<std::uint64_t>(to) > sliceSize) {
    ThrowCorrupt(where, Flaw::kPastEnd, part, to, static_cast<std::int64_t>(sliceSize));
  }
}

}  // namespace pimbrook
