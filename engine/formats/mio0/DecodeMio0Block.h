#pragma once

#include <cstdint>
#include <span>

#include "base/ByteBuffer.h"
#include "formats/DecodedBlock.h"
#include "formats/lz/BoundedDecode.h"

namespace pimbrook {

// Decodes the MIO0 block whose signature starts `slice` and lies at `offset` of the image into
// `out`. The slice runs to the end of the image, or at least Mio0BlockReach bytes; its chunk stream
// may run to the slice's end, and only the bytes the tokens consume are read. Throws a
// corrupt-block RunError when the block is truncated, malformed or corrupt.
DecodedBlock DecodeMio0Slice(std::span<const std::uint8_t> slice, std::uint64_t offset,
                             ByteBuffer& out);

// The same decode in bounded memory: the bytes go to `sink`, or with no sink are only counted.
BlockExtent DecodeMio0Bounded(const BlockSlice& slice, std::uint64_t offset, ByteSink* sink);

// The most bytes from its signature on that the MIO0 block with this header can use; given fewer
// than 16 header bytes, 16.
std::uint64_t Mio0BlockReach(std::span<const std::uint8_t> header);

}  // namespace pimbrook
