#pragma once

#include <cstdint>
#include <span>

#include "base/ByteBuffer.h"
#include "formats/DecodedBlock.h"
#include "formats/lz/BoundedDecode.h"

namespace pimbrook {

// Decodes the Yay0 block whose signature starts `slice` and lies at `offset` of the image into
// `out`. The slice runs to the end of the image, or at least Yay0BlockReach bytes; its chunk stream
// may run to the slice's end, and only the bytes the tokens consume are read. Throws a
// corrupt-block RunError when the block is truncated, malformed or corrupt.
DecodedBlock DecodeYay0Slice(std::span<const std::uint8_t> slice, std::uint64_t offset,
                             ByteBuffer& out);

// The same decode in bounded memory: the bytes go to `sink`, or with no sink are only counted.
BlockExtent DecodeYay0Bounded(const BlockSlice& slice, std::uint64_t offset, ByteSink* sink);

// The most bytes from its signature on that the block with this header can use; given fewer than
// 16 header bytes, 16.
std::uint64_t Yay0BlockReach(std::span<const std::uint8_t> header);

}  // namespace pimbrook
