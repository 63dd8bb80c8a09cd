#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/BlockFormat.h"
#include "formats/lz/LzParse.h"

namespace pimbrook {

// How a format with mask, link and chunk streams (Yay0, MIO0) writes its header and references.
struct StreamCodes {
  BlockFormat format;
  std::array<std::uint8_t, 4> magic;
  // Lengths from here on also put a length byte, the length minus this, in the chunk stream.
  std::uint32_t longFormFrom;
  void (*writeLink)(std::uint8_t* to, std::uint32_t length, std::uint32_t distance);
};

// Lays out the block of `parse` over `input`. Throws RunError when its offsets outgrow the
// header's 32-bit fields.
std::vector<std::uint8_t> WriteStreamBlock(std::span<const std::uint8_t> input,
                                           const LzParse& parse, const StreamCodes& codes);

}  // namespace pimbrook
