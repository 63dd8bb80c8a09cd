#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pimbrook {

struct EncoderContext;

// Compresses `input` into one MIO0 block, choosing matches exactly as the console's own encoder
// does, so that the bytes equal those it would produce. Throws RunError when the streams grow
// too large for the format's 32-bit header fields; EncodeBlock has checked the input's size.
std::vector<std::uint8_t> EncodeMio0(std::span<const std::uint8_t> input, EncoderContext& context);

// A block of the same input in the fewest bytes the format allows: it decodes alike, but its
// bytes are not the console's encoder's.
std::vector<std::uint8_t> EncodeMio0Smallest(std::span<const std::uint8_t> input,
                                             EncoderContext& context);

}  // namespace pimbrook
