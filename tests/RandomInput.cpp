/*
 * Makes the test inputs for the codecs: plain bytes with chosen kinds of repetition, and token
 * lists together with the bytes they expand to. Everything random is drawn from the caller's
 * generator, so a run depends on its seed and on the order of calls. Copies are made one byte at a
 * time from the growing output, so a distance shorter than the length repeats the bytes just
 * written, as a decoder does.
 */
#include "RandomInput.h"

#include <algorithm>

namespace pimbrook::test {

Bytes RandomBytes(std::mt19937& random, std::size_t size, int alphabet) {
  // Drawn as int because the standard does not allow a distribution over an 8-bit type. The
  // alphabet must be from 1 to 256; a larger one would wrap in the cast.
  std::uniform_int_distribution<int> byte(0, alphabet - 1);
  Bytes bytes(size);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(byte(random));
  return bytes;
}

Bytes MixedInput(std::mt19937& random, std::size_t size) {
  Bytes bytes;
  std::uniform_int_distribution<int> kind(0, 4);
  while (bytes.size() < size) {
    const std::size_t piece = std::uniform_int_distribution<std::size_t>(1, 600)(random);
    switch (kind(random)) {
      case 0: {
        // The second draw of kind picks an alphabet of 1, 2, 4, 8 or 16 values.
        const Bytes part = RandomBytes(random, piece, 1 << kind(random));
        bytes.insert(bytes.end(), part.begin(), part.end());
        break;
      }
      case 1:
        bytes.insert(bytes.end(), piece, static_cast<std::uint8_t>(random() % 3));
        break;
      default: {
        // There is nothing to copy yet; the break leaves only the switch, and the loop draws
        // another kind.
        if (bytes.empty()) break;
        const std::size_t farthest = kind(random) == 4 ? 9 : 4100;
        const std::size_t back = std::uniform_int_distribution<std::size_t>(
            1, std::min<std::size_t>(bytes.size(), farthest))(random);
        for (std::size_t i = 0; i < piece; ++i) bytes.push_back(bytes[bytes.size() - back]);
      }
    }
  }
  bytes.resize(size);
  return bytes;
}

Bytes PatternRuns(std::mt19937& random, std::size_t size, std::size_t longest) {
  Bytes bytes;
  while (bytes.size() < size) {
    const std::size_t length = std::uniform_int_distribution<std::size_t>(1, longest)(random);
    if (!bytes.empty() && random() % 5 == 0) {
      const std::size_t back = 1 + random() % std::min<std::size_t>(bytes.size(), 4100);
      for (std::size_t i = 0; i < length; ++i) bytes.push_back(bytes[bytes.size() - back]);
      continue;
    }
    Bytes pattern(1 + random() % 5);
    for (std::uint8_t& byte : pattern) byte = static_cast<std::uint8_t>(random() % 3);
    const std::size_t start = bytes.size();
    for (std::size_t i = 0; i < length; ++i) bytes.push_back(pattern[i % pattern.size()]);
    // Flipping the lowest bit turns 2 into 3, a value no pattern holds. The length is at least 1,
    // so the remainder is defined.
    if (random() % 3 == 0) bytes[start + random() % length] ^= 1;
  }
  bytes.resize(size);
  return bytes;
}

TokenStream RandomTokens(std::mt19937& random, std::size_t count, std::uint32_t maxMatch,
                         unsigned literalPercent) {
  TokenStream stream;
  Bytes& out = stream.output;
  for (std::size_t t = 0; t < count; ++t) {
    // The first token is a literal even at 0 percent, as a reference needs earlier output.
    if (out.empty() || random() % 100 < literalPercent) {
      out.push_back(static_cast<std::uint8_t>(random()));
      stream.tokens.push_back({0, 0, out.back()});
      continue;
    }
    const std::size_t reach = std::min<std::size_t>(out.size(), 4096);
    const std::size_t distance =
        random() % 4 == 0 ? 1 + random() % std::min<std::size_t>(reach, 16) : 1 + random() % reach;
    // Half the lengths are 3 to 17, the rest 3 to maxMatch, so maxMatch must be at least 17 for
    // both ranges to be valid.
    const std::uint32_t length = random() % 2 ? 3 + random() % 15 : 3 + random() % (maxMatch - 2);
    for (std::size_t k = 0; k < length; ++k) out.push_back(out[out.size() - distance]);
    stream.tokens.push_back({length, static_cast<std::uint32_t>(distance), 0});
  }
  return stream;
}

TokenStream ExpandingTokens(std::size_t size, std::uint32_t maxMatch) {
  constexpr std::uint32_t kDistances[] = {4096, 1, 4095, 2048, 7};
  TokenStream stream;
  Bytes& out = stream.output;
  for (std::size_t i = 0; i < std::min<std::size_t>(size, 4096); ++i) {
    out.push_back(static_cast<std::uint8_t>(i * 131 + i / 7));
    stream.tokens.push_back({0, 0, out.back()});
  }
  for (std::size_t n = 0; out.size() < size; ++n) {
    // Each distance serves 64 references in a row before the next takes over.
    const std::uint32_t distance = kDistances[n / 64 % std::size(kDistances)];
    // A reference is never shorter than 3, so with one byte left it writes two too many.
    const auto length = static_cast<std::uint32_t>(
        std::min<std::size_t>(maxMatch, std::max<std::size_t>(size - out.size(), 3)));
    for (std::uint32_t k = 0; k < length; ++k) out.push_back(out[out.size() - distance]);
    stream.tokens.push_back({length, distance, 0});
  }
  out.resize(size);  // the last reference may run past the end, which drops its extra bytes
  return stream;
}

}  // namespace pimbrook::test
