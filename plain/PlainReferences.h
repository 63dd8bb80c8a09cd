#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pimbrook::plain {

struct PlainBlock {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;  // the bytes its decode consumes
};

struct PlainReference {
  std::uint64_t at = 0;
  std::uint32_t start = 0, end = 0;
  bool operator==(const PlainReference&) const = default;
};

// Every place in the big-endian ROM where two words point at a block: a multiple of 4 whose 8
// bytes touch no block; the first word a block's offset, the second from its end to 64 bytes
// past it and not past the next block's offset. Places whose 8 bytes overlap another such place
// are left out. In ROM order; every pair tested, one by one.
std::vector<PlainReference> PlainFindReferences(std::span<const std::uint8_t> rom,
                                                const std::vector<PlainBlock>& blocks);

}  // namespace pimbrook::plain
