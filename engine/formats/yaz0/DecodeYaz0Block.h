#pragma once

#include <cstdint>
#include <span>

#include "base/ByteBuffer.h"
#include "formats/DecodedBlock.h"
#include "formats/lz/BoundedDecode.h"

namespace pimbrook {

// Decodes the Yaz0 block whose signature starts `slice` and lies at `offset` of the image into
// `out`. The slice runs to the end of the image, or at least Yaz0BlockReach bytes; its stream
// may run to the slice's end, and only the bytes the tokens consume are read. Throws a
// corrupt-block RunError when the block is truncated, malformed or corrupt.
DecodedBlock DecodeYaz0Slice(std::span<const std::uint8_t> slice, std::uint64_t offset,
                             ByteBuffer& out);

// The decompressed size of the Yaz0 block whose header `header` starts with, in a slice of
// `sliceSize` bytes, after every check the decode makes before its first token, in its order.
std::uint64_t Yaz0CheckedSize(std::span<const std::uint8_t> header, std::uint64_t sliceSize,
                              std::uint64_t offset);

// The same decode as DecodeYaz0Slice, in bounded memory: the bytes go to `sink`, or with no sink
// are only counted.
BlockExtent DecodeYaz0Bounded(const BlockSlice& slice, std::uint64_t offset, ByteSink* sink);

// The most bytes from its signature on that the Yaz0 block with this header can use; given fewer
// than 16 header bytes, 16.
std::uint64_t Yaz0BlockReach(std::span<const std::uint8_t> header);

}  // namespace pimbrook
