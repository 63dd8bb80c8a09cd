#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

// The three formats as their descriptions give them, written down here a second time on purpose:
// the plain codecs share no constant with the engine's, so that a slip in one is not copied into
// the other and the two can be held against each other.
namespace pimbrook::plain {

using Bytes = std::vector<std::uint8_t>;

enum class Format { kYay0, kMio0, kYaz0 };

// Every block starts with a 16-byte header: the signature, then the decompressed size.
inline constexpr std::uint32_t kHeaderSize = 16;
// A reference's distance is 12 bits + 1, so it reaches this far back.
inline constexpr std::uint32_t kWindow = 4096;
// No format writes a reference shorter than this.
inline constexpr std::uint32_t kMinMatch = 3;

struct FormatFacts {
  std::string_view name;
  std::array<std::uint8_t, 4> signature;
  std::uint32_t maxMatch;
  // A reference's length is its top nibble + this; when the format has a long form, a nibble of 0
  // takes the length from one more byte, + 18.
  std::uint32_t nibbleBias;
  bool longForm;
  // Each token takes one flag; flags come in groups of this many tokens, each of `groupBytes`
  // bytes, a whole group for the last few.
  std::uint32_t groupTokens, groupBytes;
};

const FormatFacts& Facts(Format format);

// The format called `name` ("Yay0", "MIO0" or "Yaz0"); std::invalid_argument for any other.
Format FormatNamed(std::string_view name);

}  // namespace pimbrook::plain
