#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pimbrook {

struct EncoderContext;

// Compresses `input` into one Yaz0 block, choosing matches exactly as the console's own encoder
// does, so that the bytes equal those it would produce; the reserved header bytes are zero.
// EncodeBlock has checked that the input's size fits the format's 32-bit size field.
std::vector<std::uint8_t> EncodeYaz0(std::span<const std::uint8_t> input, EncoderContext& context);

// A block of the same input in the fewest bytes the format allows: it decodes alike, but its
// bytes are not the console's encoder's.
std::vector<std::uint8_t> EncodeYaz0Smallest(std::span<const std::uint8_t> input,
                                             EncoderContext& context);

}  // namespace pimbrook
