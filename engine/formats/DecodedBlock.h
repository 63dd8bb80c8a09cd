#pragma once

#include <cstdint>
#include <span>

namespace pimbrook {

struct DecodedBlock {
  std::span<const std::uint8_t> bytes;  // the decompressed data, held by the caller's buffer
  std::uint64_t compressedSize;         // from the signature to the last stream byte the data used
};

}  // namespace pimbrook
