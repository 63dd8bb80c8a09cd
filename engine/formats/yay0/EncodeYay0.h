#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pimbrook {

struct EncoderContext;

// Compresses `input` into one Yay0 block, choosing matches exactly as the console's own encoder
// does, so that the bytes equal those it would produce. Throws RunError when the streams grow
// too large for the format's 32-bit header fields; EncodeBlock has checked the input's size.
std::vector<std::uint8_t> EncodeYay0(std::span<const std::uint8_t> input, EncoderContext& context);

}  // namespace pimbrook
