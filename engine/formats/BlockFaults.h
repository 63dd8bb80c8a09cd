#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "formats/BlockFormat.h"

// The checks every decoder makes on a block's header and the messages its faults give the user.
namespace pimbrook {

// "<format> block at XXXXXXXX is corrupt: <reason>".
[[noreturn]] void ThrowCorrupt(BlockFormat format, std::uint64_t offset, std::string_view reason);

// "Input too large for a <format> block (limit 4 GiB)".
[[noreturn]] void ThrowTooLarge(BlockFormat format);

// The signed big-endian header field at `at` of `block`; "Read beyond end of file" past its end.
std::int32_t ReadSignedField(std::span<const std::uint8_t> block, std::size_t at);

// The stream of `length` bytes at `at` of `block`, as signed header fields give them: "Range
// check error" for a negative length, "Read beyond end of file" for one past the end.
std::span<const std::uint8_t> StreamAt(std::span<const std::uint8_t> block, std::int64_t at,
                                       std::int64_t length);

}  // namespace pimbrook
