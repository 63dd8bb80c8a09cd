/*
 * Turns bytes into a compressed block in two stages: a parse splits the input into literals and
 * back-references, and a writer lays those tokens out with their flag bits. One parse is greedy
 * with one byte of lookahead, the other weighs token costs from the end back. Both use the same
 * match search and the same writers.
 */
#include "PlainEncode.h"

#include <algorithm>

namespace pimbrook::plain {
namespace {

void PutBig32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

Bytes Header(Format format, std::size_t size) {
  const auto& signature = Facts(format).signature;
  Bytes out(signature.begin(), signature.end());
  PutBig32(out, static_cast<std::uint32_t>(size));
  return out;
}

// A reference's two bytes, and the long form's third when its length needs it.
struct Reference {
  std::uint8_t high, low;
  bool longForm;
  std::uint8_t extra;
};

Reference ReferenceOf(Format format, const Token& token) {
  const FormatFacts& facts = Facts(format);
  // The short form holds lengths up to 15 + bias, so with a bias of 2 length 17 is the last that
  // fits. From 18 on the nibble is 0, which tells the decoder to read a third byte.
  const bool longForm = facts.longForm && token.length >= 16 + facts.nibbleBias;
  const std::uint32_t nibble = longForm ? 0 : token.length - facts.nibbleBias;
  const std::uint32_t back = token.distance - 1;
  // Length 20 at distance 300 gives back 299, or 0x12B: bytes 0x01 and 0x2B, and extra 2. Below 18
  // the extra wraps round, but the writers emit it only for the long form.
  return {static_cast<std::uint8_t>(nibble << 4 | back >> 8), static_cast<std::uint8_t>(back),
          longForm, static_cast<std::uint8_t>(token.length - 18)};
}

// Yay0 and MIO0: mask words, 2-byte links, and a chunk stream of literals and, in Yay0, the
// lengths from 18 on.
Bytes WriteStreams(Format format, const std::vector<Token>& tokens, std::size_t size) {
  Bytes mask, link, chunk;
  for (std::size_t t = 0; t < tokens.size(); ++t) {
    if (t % 32 == 0) mask.insert(mask.end(), 4, 0);
    const Token& token = tokens[t];
    if (token.length == 0) {
      // Token 42 sets 0x20 in the second byte of the newest word: 42 % 32 / 8 is 1, and 0x80 >> 2
      // is 0x20. A reference leaves its bit 0.
      mask[mask.size() - 4 + t % 32 / 8] |= 0x80 >> (t % 8);
      chunk.push_back(token.literal);
      continue;
    }
    const Reference reference = ReferenceOf(format, token);
    link.push_back(reference.high);
    link.push_back(reference.low);
    if (reference.longForm) chunk.push_back(reference.extra);
  }
  Bytes out = Header(format, size);
  PutBig32(out, static_cast<std::uint32_t>(kHeaderSize + mask.size()));
  PutBig32(out, static_cast<std::uint32_t>(kHeaderSize + mask.size() + link.size()));
  for (const Bytes* stream : {&mask, &link, &chunk}) {
    out.insert(out.end(), stream->begin(), stream->end());
  }
  return out;
}

// Yaz0: groups of a flag byte and up to 8 tokens, after 8 reserved bytes of zeros.
Bytes WriteGroups(const std::vector<Token>& tokens, std::size_t size) {
  Bytes out = Header(Format::kYaz0, size);
  out.resize(kHeaderSize, 0);
  std::size_t flagAt = 0;
  for (std::size_t t = 0; t < tokens.size(); ++t) {
    // An index, since later pushes may move the buffer. The flag byte goes in ahead of its tokens'
    // bytes, and its bits are set as they come.
    if (t % 8 == 0) flagAt = out.size(), out.push_back(0);
    const Token& token = tokens[t];
    if (token.length == 0) {
      out[flagAt] |= 0x80 >> (t % 8);
      out.push_back(token.literal);
      continue;
    }
    const Reference reference = ReferenceOf(Format::kYaz0, token);
    out.push_back(reference.high);
    out.push_back(reference.low);
    if (reference.longForm) out.push_back(reference.extra);
  }
  return out;
}

}  // namespace

Token LongestMatch(std::span<const std::uint8_t> in, std::size_t pos, std::uint32_t minLength,
                   std::uint32_t maxMatch) {
  const auto limit = static_cast<std::uint32_t>(std::min<std::size_t>(maxMatch, in.size() - pos));
  // Distance 0 marks that nothing was found. Starting one below the minimum lets the strict
  // comparison accept exactly minLength, and skips the search when too few bytes are left.
  Token best{minLength - 1, 0, 0};
  // Once a match reaches the limit no start can be strictly longer.
  for (std::size_t from = pos > kWindow ? pos - kWindow : 0; from < pos && best.length < limit;
       ++from) {
    // A match may run on past pos into its own output: in a run of equal bytes, distance 1 can
    // give any length up to the limit.
    std::uint32_t length = 0;
    while (length < limit && in[from + length] == in[pos + length]) ++length;
    if (length > best.length) best = {length, static_cast<std::uint32_t>(pos - from), 0};
  }
  return best.distance == 0 ? Token{} : best;
}

std::vector<Token> Parse(std::span<const std::uint8_t> in, std::uint32_t maxMatch) {
  std::vector<Token> tokens;
  for (std::size_t pos = 0; pos < in.size();) {
    Token match = LongestMatch(in, pos, kMinMatch, maxMatch);
    if (match.length != 0 && pos + 1 < in.size()) {
      const Token next = LongestMatch(in, pos + 1, match.length + 2, maxMatch);
      // Emitting the literal moves pos to where the later match starts, so match and pos agree
      // again. That match is taken without another look ahead.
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

std::vector<Token> SmallestParse(Format format, std::span<const std::uint8_t> in) {
  const FormatFacts& facts = Facts(format);
  const std::size_t size = in.size(), group = facts.groupTokens;
  const std::uint32_t longFrom = 16 + facts.nibbleBias;
  // cost[pos][t]: the fewest bytes for in[pos..] when t tokens of the open group are taken.
  std::vector<std::vector<std::uint64_t>> cost(size + 1, std::vector<std::uint64_t>(group, 0));
  std::vector<std::vector<Token>> choice(size, std::vector<Token>(group));
  std::vector<Token> longest(size);
  for (std::size_t pos = 0; pos < size; ++pos)
    longest[pos] = LongestMatch(in, pos, 3, facts.maxMatch);
  // A cost depends only on later positions, so the walk runs from the last byte down; the row at
  // size stays 0, as nothing is left to write.
  for (std::size_t pos = size; pos-- > 0;) {
    for (std::size_t t = 0; t < group; ++t) {
      const std::uint64_t flags = t == 0 ? facts.groupBytes : 0;
      const std::size_t next = (t + 1) % group;
      cost[pos][t] = flags + 1 + cost[pos + 1][next];
      choice[pos][t] = {0, 0, in[pos]};
      // Any shorter length is valid at the same distance, being a prefix of the longest match.
      for (std::uint32_t length = 3; length <= longest[pos].length; ++length) {
        const std::uint64_t bytes = facts.longForm && length >= longFrom ? 3 : 2;
        // Ties keep the literal or the shorter length found first.
        if (flags + bytes + cost[pos + length][next] < cost[pos][t]) {
          cost[pos][t] = flags + bytes + cost[pos + length][next];
          choice[pos][t] = {length, longest[pos].distance, 0};
        }
      }
    }
  }
  std::vector<Token> tokens;
  for (std::size_t pos = 0, t = 0; pos < size; t = (t + 1) % group) {
    tokens.push_back(choice[pos][t]);
    pos += std::max<std::size_t>(1, tokens.back().length);
  }
  return tokens;
}

Bytes WriteTokens(Format format, const std::vector<Token>& tokens, std::size_t size) {
  return format == Format::kYaz0 ? WriteGroups(tokens, size) : WriteStreams(format, tokens, size);
}

Bytes Encode(Format format, std::span<const std::uint8_t> in) {
  return WriteTokens(format, Parse(in, Facts(format).maxMatch), in.size());
}

Bytes EncodeSmallest(Format format, std::span<const std::uint8_t> in) {
  return WriteTokens(format, SmallestParse(format, in), in.size());
}

}  // namespace pimbrook::plain
