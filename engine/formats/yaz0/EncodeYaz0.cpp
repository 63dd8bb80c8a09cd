/*
 * Turns a parse of the input, runs of literals and back references, into one Yaz0 block. The two
 * entry points differ only in the parse they request. The block's exact size is counted from the
 * parse first, then the tokens are replayed over the input into a buffer of that size. The group
 * writer checks no bounds, so the count and the writer must agree on every token's bytes.
 */
#include "formats/yaz0/EncodeYaz0.h"

#include <algorithm>
#include <cstring>

#include "base/BigEndian.h"
#include "formats/lz/LzParse.h"
#include "formats/lz/SmallestParse.h"
#include "formats/yaz0/Yaz0Format.h"

namespace pimbrook {
namespace {

// Groups of a flag byte and up to 8 tokens; a group's flag byte is placed when its first token is.
class GroupWriter {
 public:
  explicit GroupWriter(std::uint8_t* to) : to_(to) {}

  // Poorly compressible data is mostly long runs of literals: once the open group is full, they
  // go out as whole groups, a flag byte and one copy of eight.
  void Literals(const std::uint8_t* from, std::uint32_t count) {
    for (; count > 0 && left_ > 0; --count) Literal(*from++);
    // Either no literals remain or the open group is full. left_ stays 0 through these groups, so
    // the next token opens a new one.
    for (; count >= yaz0::kGroupTokens; count -= yaz0::kGroupTokens) {
      *to_++ = kAllLiterals;
      std::memcpy(to_, from, yaz0::kGroupTokens);
      to_ += yaz0::kGroupTokens;
      from += yaz0::kGroupTokens;
    }
    for (; count > 0; --count) Literal(*from++);
  }
  void Reference(std::uint32_t length, std::uint32_t distance) {
    // The flag goes first because it may claim the byte at to_ for a new group.
    Flag(0);
    to_ += yaz0::WriteReference(to_, length, distance);
  }

 private:
  static constexpr std::uint8_t kAllLiterals = 0xFF;

  void Literal(std::uint8_t byte) {
    Flag(1);
    *to_++ = byte;
  }
  void Flag(unsigned bit) {
    if (left_ == 0) {
      flags_ = to_++;
      *flags_ = 0;
      left_ = yaz0::kGroupTokens;
    }
    // Decrementing first puts a group's first flag at bit 7 and its eighth at bit 0.
    --left_;
    *flags_ |= static_cast<std::uint8_t>(bit << left_);
  }

  std::uint8_t* to_;
  std::uint8_t* flags_ = nullptr;
  std::size_t left_ = 0;
};

std::uint64_t BlockSize(const LzParse& parse) {
  std::uint64_t literals = parse.trailingLiterals;
  std::uint64_t referenceBytes = 0;
  for (const LzToken& token : parse.tokens) {
    literals += token.literalsBefore;
    referenceBytes += token.length >= yaz0::kLongFormFrom ? 3 : 2;
  }
  const std::uint64_t tokens = literals + parse.tokens.size();
  // Rounded up for a partly filled last group: 2 literals and a short reference are 3 tokens, so 1
  // group and 16 + 1 + 2 + 2 = 21 bytes.
  const std::uint64_t groups = (tokens + yaz0::kGroupTokens - 1) / yaz0::kGroupTokens;
  return lz::kHeaderSize + groups + literals + referenceBytes;
}

std::vector<std::uint8_t> WriteBlock(std::span<const std::uint8_t> input, const LzParse& parse) {
  // The vector starts zeroed, which leaves the reserved header bytes zero.
  std::vector<std::uint8_t> out(BlockSize(parse));
  std::copy(yaz0::kMagic.begin(), yaz0::kMagic.end(), out.data());
  StoreBig32(&out[yaz0::HeaderField::kSize], static_cast<std::uint32_t>(input.size()));
  GroupWriter groups(out.data() + lz::kHeaderSize);
  const std::uint8_t* from = input.data();
  for (const LzToken& token : parse.tokens) {
    groups.Literals(from, token.literalsBefore);
    groups.Reference(token.length, token.distance);
    from += token.literalsBefore + token.length;
  }
  groups.Literals(from, parse.trailingLiterals);
  return out;
}

}  // namespace

std::vector<std::uint8_t> EncodeYaz0(std::span<const std::uint8_t> input, EncoderContext& context) {
  return WriteBlock(input, ParseLz(input, yaz0::kMaxMatch, context));
}

std::vector<std::uint8_t> EncodeYaz0Smallest(std::span<const std::uint8_t> input,
                                             EncoderContext& context) {
  // A group's flag byte.
  static constexpr LzCosts kCosts{yaz0::kMaxMatch, yaz0::kLongFormFrom, yaz0::kGroupTokens, 1};
  return WriteBlock(input, ParseLzSmallest(input, kCosts, context));
}

}  // namespace pimbrook
