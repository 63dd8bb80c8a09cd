#include "formats/EncodeYay0.h"

#include <cstring>
#include <limits>

#include "base/BigEndian.h"
#include "base/RunError.h"
#include "formats/MatchFinder.h"
#include "formats/Yay0Format.h"

namespace pimbrook {
namespace {

using yay0::kHeaderSize;
using yay0::kLongFormFrom;

// A back-reference and the literals that come before it. Literal bytes are copied from the input
// only once the stream sizes are known, so nothing is written twice.
struct Token {
  std::uint32_t literalsBefore;
  std::uint16_t length;
  std::uint16_t distance;
};

struct Parse {
  std::vector<Token> tokens;
  std::uint32_t trailingLiterals = 0;
};

// Working memory kept between calls on a thread: rebuilding a ROM encodes many blocks, and fresh
// pages for the tables would cost more than the encoding of a small block.
struct Scratch {
  MatchFinder::Tables tables;
  Parse parse;
};

// The console's encoder is greedy with one step of lookahead: a match is put off by one byte only
// when the match at the next byte is at least two bytes longer.
void ParseInput(std::span<const std::uint8_t> input, Scratch& scratch) {
  const auto size = static_cast<std::uint32_t>(input.size());
  MatchFinder finder(input, scratch.tables, yay0::kMaxMatch);
  Parse& parse = scratch.parse;
  parse.tokens.clear();
  std::uint32_t literals = 0;
  Match match;
  std::uint32_t pos = 0;
  std::uint32_t matchAt = finder.FindFrom(0, match);
  while (matchAt < size) {
    literals += matchAt - pos;
    pos = matchAt;
    const MatchPair next = finder.FindPair(pos + 1, match.length + 2, pos + match.length);
    if (next.ahead.length != 0) {
      ++literals;
      ++pos;
      match = next.ahead;
    }
    parse.tokens.push_back({literals, static_cast<std::uint16_t>(match.length),
                            static_cast<std::uint16_t>(match.distance)});
    literals = 0;
    pos += match.length;
    if (next.ahead.length != 0) {
      matchAt = finder.FindFrom(pos, match);
    } else if (next.here.length != 0) {
      match = next.here;
      matchAt = pos;
    } else {  // the pair search has already looked at this position
      matchAt = pos < size ? finder.FindFrom(pos + 1, match) : size;
    }
  }
  literals += size - pos;
  parse.trailingLiterals = literals;
}

// Mask words, most significant bit first, 1 for a literal.
class MaskWriter {
 public:
  explicit MaskWriter(std::uint8_t* to) : to_(to) {}

  void Literals(std::uint32_t count) {
    while (count > 0) {
      const std::uint32_t take = std::min(count, 32 - bits_);
      word_ = word_ << take | ((std::uint64_t{1} << take) - 1);
      Advance(take);
      count -= take;
    }
  }
  void Copy() {
    word_ <<= 1;
    Advance(1);
  }
  void Finish() {
    if (bits_ != 0) StoreBig32(to_, static_cast<std::uint32_t>(word_ << (32 - bits_)));
  }

 private:
  void Advance(std::uint32_t taken) {
    bits_ += taken;
    if (bits_ == 32) {
      StoreBig32(to_, static_cast<std::uint32_t>(word_));
      to_ += 4;
      word_ = 0;
      bits_ = 0;
    }
  }

  std::uint8_t* to_;
  std::uint64_t word_ = 0;
  std::uint32_t bits_ = 0;
};

std::vector<std::uint8_t> WriteBlock(std::span<const std::uint8_t> input, const Parse& parse) {
  std::uint64_t flags = parse.tokens.size() + parse.trailingLiterals;
  std::uint64_t chunkBytes = parse.trailingLiterals;
  for (const Token& token : parse.tokens) {
    flags += token.literalsBefore;
    chunkBytes += token.literalsBefore + (token.length >= kLongFormFrom ? 1 : 0);
  }
  const std::uint64_t linkAt = kHeaderSize + 4 * ((flags + 31) / 32);
  const std::uint64_t chunkAt = linkAt + 2 * parse.tokens.size();
  if (chunkAt > std::numeric_limits<std::uint32_t>::max()) {
    throw RunError("Input too large for a Yay0 block (limit 4 GiB)");
  }

  std::vector<std::uint8_t> out(chunkAt + chunkBytes);
  std::copy(yay0::kMagic.begin(), yay0::kMagic.end(), out.data());
  StoreBig32(&out[4], static_cast<std::uint32_t>(input.size()));
  StoreBig32(&out[8], static_cast<std::uint32_t>(linkAt));
  StoreBig32(&out[12], static_cast<std::uint32_t>(chunkAt));
  MaskWriter mask(out.data() + kHeaderSize);
  std::uint8_t* link = out.data() + linkAt;
  std::uint8_t* chunk = out.data() + chunkAt;
  const std::uint8_t* from = input.data();
  for (const Token& token : parse.tokens) {
    mask.Literals(token.literalsBefore);
    chunk = std::copy_n(from, token.literalsBefore, chunk);
    mask.Copy();
    if (yay0::WriteLink(link, token.length, token.distance)) {
      *chunk++ = yay0::LengthByte(token.length);
    }
    link += 2;
    from += token.literalsBefore + token.length;
  }
  mask.Literals(parse.trailingLiterals);
  std::copy_n(from, parse.trailingLiterals, chunk);
  mask.Finish();
  return out;
}

}  // namespace

std::vector<std::uint8_t> EncodeYay0(std::span<const std::uint8_t> input) {
  if (input.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw RunError("Input too large for a Yay0 block (limit 4 GiB)");
  }
  thread_local Scratch scratch;
  ParseInput(input, scratch);
  return WriteBlock(input, scratch.parse);
}

}  // namespace pimbrook
