#pragma once

#include <cstdint>
#include <span>

#include "base/ByteBuffer.h"
#include "formats/DecodedBlock.h"
#include "formats/lz/BoundedDecode.h"

namespace pimbrook {

// Decodes the Yaz0 block whose signature is at `offset` of `rom`. Its stream may run to the end
// of the image; only the bytes the tokens consume are read. The result lives in `out`.
// Throws a corrupt-block RunError when the block is truncated, malformed or corrupt.
DecodedBlock DecodeYaz0Block(std::span<const std::uint8_t> rom, std::uint64_t offset,
                             ByteBuffer& out);

// The same over a slice of the image that starts at the block's signature and runs to the end of
// the image, or at least Yaz0BlockReach bytes: the decode then behaves as over the whole image.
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
