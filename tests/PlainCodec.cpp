/*
 * A slow reference encoder and two makers of token lists. PlainParse turns bytes into tokens by
 * asking Longest at each step, and WriteTokens lays them out, interleaved for Yaz0 or in three
 * streams for the other formats; PlainEncode joins the two. RandomTokens and ExpandingTokens skip
 * the parse and build tokens together with the bytes they stand for, which can go to WriteTokens
 * as they are. Throughout, length 0 marks a literal.
 */
#include "PlainCodec.h"

#include <algorithm>

namespace pimbrook::test {
namespace {

PlainToken Longest(const Bytes& in, std::size_t pos, std::uint32_t minLength,
                   std::uint32_t maxMatch) {
  // Keeps the comparison inside the input; pos must not be past its end.
  const auto limit = static_cast<std::uint32_t>(std::min<std::size_t>(maxMatch, in.size() - pos));
  // Starting one below minLength makes the strict comparison accept minLength itself. Distance 0
  // means nothing was found, as a real match is at least 1 back.
  PlainToken best{minLength - 1, 0, 0};
  // At pos 5000 the first start is 904, exactly 4096 back. A match may run on past pos into its
  // own bytes: in "aaaa" at pos 1, start 0 gives length 3 at distance 1.
  for (std::size_t from = pos > 4096 ? pos - 4096 : 0; from < pos; ++from) {
    std::uint32_t length = 0;
    while (length < limit && in[from + length] == in[pos + length]) ++length;
    if (length > best.length) best = {length, static_cast<std::uint32_t>(pos - from), 0};
  }
  return best.distance == 0 ? PlainToken{} : best;
}

// Yay0 and MIO0: mask words, 2-byte links, and a chunk stream of literals and, in Yay0, the
// lengths from 18 on.
Bytes WriteStreams(BlockFormat format, const std::vector<PlainToken>& tokens, std::size_t size) {
  const bool yay0 = format == BlockFormat::kYay0;
  Bytes mask, link, chunk;
  std::size_t flags = 0;
  for (const PlainToken& token : tokens) {
    // A fresh zeroed mask word for every 32 tokens; the bits left over in the last one stay 0.
    if (flags++ % 32 == 0) mask.insert(mask.end(), 4, 0);
    if (token.length == 0) {
      // Flags fill each byte from the top bit down, and a set bit is a literal. The tenth token
      // has index 9, so it sets 0x40 in the word's second byte.
      mask[mask.size() - 4 + (flags - 1) % 32 / 8] |= 0x80 >> ((flags - 1) % 8);
      chunk.push_back(token.literal);
      continue;
    }
    // Yay0 stores lengths 3 to 17 as 1 to 15 and keeps 0 for longer ones; MIO0 stores 3 to 18 as 0
    // to 15.
    const std::uint32_t code = yay0 ? (token.length < 18 ? token.length - 2 : 0) : token.length - 3;
    // The code takes the top 4 bits and distance - 1 the lower 12. In Yay0, length 5 at distance
    // 0x123 gives 0x31 0x22.
    link.push_back(static_cast<std::uint8_t>(code << 4 | (token.distance - 1) >> 8));
    link.push_back(static_cast<std::uint8_t>(token.distance - 1));
    // In MIO0 code 0 is simply length 3, so the format has to be tested as well.
    if (yay0 && code == 0) chunk.push_back(static_cast<std::uint8_t>(token.length - 18));
  }
  return MakeBlock(static_cast<std::int32_t>(size), mask, link, chunk, format);
}

Bytes WriteGroups(const std::vector<PlainToken>& tokens, std::size_t size) {
  Bytes groups;
  std::size_t flagAt = 0;
  for (std::size_t t = 0; t < tokens.size(); ++t) {
    // An index, not a pointer, because the vector may move as it grows. It is taken before the
    // push, so it names the new flag byte.
    if (t % 8 == 0) flagAt = groups.size(), groups.push_back(0);
    const PlainToken& token = tokens[t];
    if (token.length == 0) {
      groups[flagAt] |= 0x80 >> (t % 8);
      groups.push_back(token.literal);
      continue;
    }
    const std::uint32_t back = token.distance - 1;
    const std::uint32_t nibble = token.length < 18 ? token.length - 2 : 0;
    groups.push_back(static_cast<std::uint8_t>(nibble << 4 | back >> 8));
    groups.push_back(static_cast<std::uint8_t>(back));
    // The extra length byte follows its link directly: length 273 at distance 4096 is 0x0F 0xFF
    // 0xFF.
    if (nibble == 0) groups.push_back(static_cast<std::uint8_t>(token.length - 18));
  }
  return MakeYaz0Block(static_cast<std::int32_t>(size), groups);
}

}  // namespace

std::vector<PlainToken> PlainParse(const Bytes& in, std::uint32_t maxMatch) {
  std::vector<PlainToken> tokens;
  for (std::size_t pos = 0; pos < in.size();) {
    PlainToken match = Longest(in, pos, 3, maxMatch);
    if (match.length != 0 && pos + 1 < in.size()) {
      // A match of 3 gives way only to one of 5 or more. Where two more would exceed maxMatch or
      // the input left, nothing can be found and the match stands.
      const PlainToken next = Longest(in, pos + 1, match.length + 2, maxMatch);
      // The later match is taken without looking ahead again, so at most one literal is put in
      // front of it.
      if (next.length != 0) tokens.push_back({0, 0, in[pos++]}), match = next;
    }
    if (match.length == 0) {
      tokens.push_back({0, 0, in[pos++]});
      continue;
    }
    tokens.push_back(match);
    pos += match.length;
  }
  return tokens;
}

Bytes WriteTokens(BlockFormat format, const std::vector<PlainToken>& tokens, std::size_t size) {
  return format == BlockFormat::kYaz0 ? WriteGroups(tokens, size)
                                      : WriteStreams(format, tokens, size);
}

Bytes PlainEncode(BlockFormat format, const Bytes& in) {
  return WriteTokens(format, PlainParse(in, FormatMaxMatch(format)), in.size());
}

TokenStream RandomTokens(std::mt19937& random, std::size_t count, std::uint32_t maxMatch) {
  TokenStream stream;
  Bytes& out = stream.output;
  for (std::size_t t = 0; t < count; ++t) {
    if (out.empty() || random() % 3 == 0) {
      out.push_back(static_cast<std::uint8_t>(random()));
      stream.tokens.push_back({0, 0, out.back()});
      continue;
    }
    const std::size_t reach = std::min<std::size_t>(out.size(), 4096);
    // A quarter of the distances are at most 16, so that copies often overlap their own output.
    const std::size_t distance =
        random() % 4 == 0 ? 1 + random() % std::min<std::size_t>(reach, 16) : 1 + random() % reach;
    // Half the lengths stay within 3 to 17, the other half spread over 3 to maxMatch, which must
    // therefore be at least 17.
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
    const std::uint32_t distance = kDistances[n / 64 % std::size(kDistances)];
    // With one byte left the length is still 3, the shortest allowed, and the resize below drops
    // two.
    const auto length = static_cast<std::uint32_t>(
        std::min<std::size_t>(maxMatch, std::max<std::size_t>(size - out.size(), 3)));
    for (std::uint32_t k = 0; k < length; ++k) out.push_back(out[out.size() - distance]);
    stream.tokens.push_back({length, distance, 0});
  }
  out.resize(size);  // the last reference may run past the end, which drops its extra bytes
  return stream;
}

}  // namespace pimbrook::test
