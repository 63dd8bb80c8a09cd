/*
 * Lays a parsed input out as a header and the mask, link and chunk streams. A first pass over the
 * tokens measures the streams, so the buffer is allocated once at its final size; a second fills
 * all three together, each through its own cursor. Both passes must count alike, as the cursors
 * are not checked against the buffer.
 */
#include "formats/streams/WriteStreamBlock.h"

#include <algorithm>

#include "base/BigEndian.h"
#include "formats/BlockFaults.h"
#include "formats/streams/StreamLayout.h"

namespace pimbrook {
namespace {

using Field = StreamHeaderField;
using lz::kHeaderSize;

// Mask words, most significant bit first, 1 for a literal.
class MaskWriter {
 public:
  explicit MaskWriter(std::uint8_t* to) : to_(to) {}

  void Literals(std::uint32_t count) {
    while (count > 0) {
      const std::uint32_t take = std::min(count, 32 - bits_);
      // A take of 32 is a valid shift only because `word_` has 64 bits. With 30 flags held and 5
      // literals to add, 2 fill this word and 3 start the next.
      word_ = word_ << take | ((std::uint64_t{1} << take) - 1);
      Advance(take);
      count -= take;
    }
  }
  void Copy() {
    word_ <<= 1;
    Advance(1);
  }
  // Pending flags sit in the low bits, so a partial word is moved to the top: 110 becomes
  // C0000000. With none pending, `to_` is already at the link stream, which a store would
  // overwrite.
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

struct Extent {
  std::uint64_t linkAt, chunkAt, end;
};

Extent MeasureBlock(const LzParse& parse, const StreamCodes& codes) {
  std::uint64_t flags = parse.tokens.size() + parse.trailingLiterals;
  std::uint64_t chunkBytes = parse.trailingLiterals;
  for (const LzToken& token : parse.tokens) {
    flags += token.literalsBefore;
    chunkBytes += token.literalsBefore + (token.length >= codes.longFormFrom ? 1 : 0);
  }
  // Mask flags round up to whole words: 2 literals and 1 reference take 4 bytes, giving linkAt 20
  // and chunkAt 22.
  const std::uint64_t linkAt = kHeaderSize + 4 * ((flags + 31) / 32);
  const std::uint64_t chunkAt = linkAt + 2 * parse.tokens.size();
  // An input EncodeBlock takes (under 2 GiB) gives fewer tokens than a third of its bytes, so the
  // offsets stay well within their 32 bits.
  return {linkAt, chunkAt, chunkAt + chunkBytes};
}

}  // namespace

std::vector<std::uint8_t> WriteStreamBlock(std::span<const std::uint8_t> input,
                                           const LzParse& parse, const StreamCodes& codes) {
  const Extent extent = MeasureBlock(parse, codes);
  std::vector<std::uint8_t> out(extent.end);
  std::copy(codes.magic.begin(), codes.magic.end(), out.data());
  StoreBig32(&out[Field::kSize], static_cast<std::uint32_t>(input.size()));
  StoreBig32(&out[Field::kLinkOffset], static_cast<std::uint32_t>(extent.linkAt));
  StoreBig32(&out[Field::kChunkOffset], static_cast<std::uint32_t>(extent.chunkAt));
  MaskWriter mask(out.data() + kHeaderSize);
  std::uint8_t* link = out.data() + extent.linkAt;
  std::uint8_t* chunk = out.data() + extent.chunkAt;
  const std::uint8_t* from = input.data();
  for (const LzToken& token : parse.tokens) {
    mask.Literals(token.literalsBefore);
    chunk = std::copy_n(from, token.literalsBefore, chunk);
    mask.Copy();
    codes.writeLink(link, token.length, token.distance);
    // The length byte follows the token's own literals, the order in which a decoder takes chunk
    // bytes.
    if (token.length >= codes.longFormFrom) {
      *chunk++ = static_cast<std::uint8_t>(token.length - codes.longFormFrom);
    }
    link += 2;
    from += token.literalsBefore + token.length;
  }
  mask.Literals(parse.trailingLiterals);
  std::copy_n(from, parse.trailingLiterals, chunk);
  mask.Finish();
  return out;
}

}  // namespace pimbrook
