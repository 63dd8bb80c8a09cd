#include "formats/DecodeYay0Block.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/BigEndian.h"
#include "base/RunError.h"
#include "formats/Yay0Format.h"

namespace pimbrook {
namespace {

constexpr std::size_t kMaxMatch = yay0::kMaxMatch;

struct Streams {
  std::span<const std::uint8_t> mask, link, chunk;
};

struct BlockLayout {
  std::int32_t size;
  std::uint64_t chunkStart;  // relative to the signature
  Streams streams;
};

[[noreturn]] void ThrowCorrupt(std::uint64_t offset, const char* reason) {
  char name[32];
  std::snprintf(name, sizeof name, "%08llX", static_cast<unsigned long long>(offset));
  throw RunError(std::string("Yay0 block at ") + name + " is corrupt: " + reason);
}

std::int32_t ReadField(std::span<const std::uint8_t> block, std::size_t at) {
  if (block.size() < at + 4) throw RunError(kReadBeyondEndOfFile);
  return static_cast<std::int32_t>(LoadBig32(block.data() + at));
}

// A stream of `length` bytes at `at`; lengths are signed as the header gives them.
std::span<const std::uint8_t> StreamAt(std::span<const std::uint8_t> block, std::int64_t at,
                                       std::int64_t length) {
  if (length < 0) throw RunError(kRangeCheckError);
  if (length == 0) return {};
  if (static_cast<std::uint64_t>(at + length) > block.size()) throw RunError(kReadBeyondEndOfFile);
  return block.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(length));
}

// Checks the header in the order that decides which failure is reported first. Positions are
// relative to the signature, where `block` starts.
BlockLayout ReadLayout(std::span<const std::uint8_t> block) {
  BlockLayout layout{};
  using Field = yay0::HeaderField;
  layout.size = ReadField(block, Field::kSize);
  if (layout.size < 0) throw RunError(kRangeCheckError);
  const std::int64_t link = ReadField(block, Field::kLinkOffset);
  const std::int64_t chunk = ReadField(block, Field::kChunkOffset);
  constexpr auto kMaskAt = static_cast<std::int64_t>(yay0::kHeaderSize);
  layout.streams.mask = StreamAt(block, kMaskAt, link - kMaskAt);
  layout.streams.link = StreamAt(block, link, chunk - link);
  layout.chunkStart = static_cast<std::uint64_t>(chunk);
  if (layout.chunkStart < block.size()) layout.streams.chunk = block.subspan(layout.chunkStart);
  return layout;
}

// The most bytes the streams could yield; a header claiming more is refused before any allocation.
// Every token takes at most one chunk byte, so no more than 8 per mask byte are ever used.
std::uint64_t MostOutputOf(const Streams& streams) {
  const std::uint64_t tokens = streams.mask.size() * 8;
  const std::uint64_t literals = std::min<std::uint64_t>(streams.chunk.size(), tokens);
  return std::min(tokens * kMaxMatch, literals + streams.link.size() / 2 * kMaxMatch);
}

std::uint64_t LoadBig64(const std::uint8_t* at) {
  return std::uint64_t{LoadBig32(at)} << 32 | LoadBig32(at + 4);
}

// Mask words whose tokens the streams surely hold are decoded without stream checks; the rest is
// checked run by run. Either way a run of literals that fills whole mask words is one copy.
class TokenDecoder {
 public:
  TokenDecoder(const Streams& streams, std::span<std::uint8_t> out, std::uint64_t offset)
      : s_(streams), out_(out.data()), size_(out.size()), offset_(offset) {}

  // Returns the number of chunk bytes consumed.
  std::size_t Run() const {
    Cursors c;
    WideWords(c);
    CheckedTokens(c);
    return c.ci;
  }

 private:
  // Flags sit at the top of `bits`, and the bits below the `left` valid ones are zero, so that
  // counting leading ones never runs past them.
  struct Cursors {
    std::size_t j = 0, mi = 0, li = 0, ci = 0;
    std::uint64_t bits = 0;
    int left = 0;
  };

  // A mask word takes at most 32 chunk bytes; the margin covers the 32-byte literal copy.
  static constexpr std::size_t kWordChunkRoom = 32 + 64;
  // Output room for one step of the wide path: a literal run, a reference and the copies'
  // overshoot.
  static constexpr std::size_t kStepRoom = 32 + kMaxMatch + 64;
  // Copies within the output may write this far past the end of what they produce.
  static constexpr std::size_t kOvershoot = 32;

  // Whole mask words while the streams hold enough for every token of the next one, so that its
  // tokens need no stream checks. The cursors live in locals: stores through the output pointer
  // could otherwise alias them and force reloads.
  void WideWords(Cursors& c) const {
    const std::uint8_t* const link = s_.link.data();
    const std::uint8_t* const chunk = s_.chunk.data();
    std::uint8_t* const out = out_;
    const std::size_t size = size_;
    std::size_t mi = 0, li = 0, ci = 0, j = 0;
    std::uint64_t bits = 0;
    int left = 0;
    while (s_.mask.size() - mi >= 4 && s_.chunk.size() - ci >= kWordChunkRoom &&
           size - j >= kStepRoom) {
      const std::uint32_t word = LoadBig32(s_.mask.data() + mi);
      if (!LinksSuffice(word, s_.link.size() - li)) break;
      if (word == 0xFFFFFFFF) {
        const std::size_t words = AllOnesWords(mi, std::min(s_.chunk.size() - ci, size - j));
        std::memcpy(out + j, chunk + ci, 32 * words);
        mi += 4 * words, ci += 32 * words, j += 32 * words;
        continue;
      }
      mi += 4;
      bits = std::uint64_t{word} << 32;
      left = 32;
      while (left > 0) {
        if (size - j < kStepRoom) break;
        // The run of literals before the next reference, copied whole; the copy is unconditional
        // because a reference overwrites whatever lies past the run.
        const int literals = std::countl_one(bits);
        std::memcpy(out + j, chunk + ci, 32);
        j += literals;
        ci += literals;
        bits <<= literals;
        left -= literals;
        if (left == 0) break;
        const auto [distance, code] = yay0::ReadLink(link + li);
        li += 2;
        const std::size_t longLength = yay0::LongLength(chunk[ci]);
        ci += code == 0;
        const std::size_t length = code == 0 ? longLength : code + 2;
        if (distance > j) ThrowCorrupt(offset_, "back-reference before the start of the data");
        if (distance >= 16) {
          FarCopy(out + j, distance, length);
        } else {
          NearCopy(out + j, distance, length);
        }
        j += length;
        bits <<= 1;
        --left;
      }
      if (left > 0) break;
    }
    // A word cut short near the end of the output hands its other flags on.
    c = {j, mi, li, ci, bits, left};
  }

  // Whether `available` link bytes cover the references of a mask word. The count is needed only
  // near the stream's end, and it is left for then: without a popcount instruction it is a call.
  static bool LinksSuffice(std::uint32_t word, std::size_t available) {
    return available >= 64 || available >= 2 * static_cast<std::size_t>(std::popcount(~word));
  }

  // How many mask words from `mi` on are all literals, up to `bytes` / 32 of them: a run of them
  // is one copy.
  std::size_t AllOnesWords(std::size_t mi, std::size_t bytes) const {
    const std::size_t most = std::min(bytes / 32, (s_.mask.size() - mi) / 4);
    const std::uint8_t* const mask = s_.mask.data() + mi;
    std::size_t n = 0;
    for (std::uint64_t pair; n + 2 <= most; n += 2) {
      std::memcpy(&pair, mask + 4 * n, 8);
      if (pair != ~std::uint64_t{0}) break;
    }
    if (n < most && LoadBig32(mask + 4 * n) == 0xFFFFFFFF) ++n;
    return n;
  }

  // The rest, with every stream access checked, per run of flags rather than per flag: a run of
  // literals, however many mask words it spans, is one copy.
  void CheckedTokens(Cursors& c) const {
    while (c.j < size_) {
      CopyLiterals(c, TakeLiteralFlags(c, size_ - c.j));
      if (c.j == size_) break;
      // The run stopped short of the size, so either a reference flag is next or the mask is out.
      if (c.left == 0) ThrowCorrupt(offset_, "mask stream too short");
      c.bits <<= 1;
      --c.left;
      Reference(c);
    }
  }

  bool Refill(Cursors& c) const {
    const std::size_t rest = s_.mask.size() - c.mi;
    if (rest >= 8) {
      c.bits = LoadBig64(s_.mask.data() + c.mi);
      c.mi += 8;
      c.left = 64;
    } else if (rest > 0) {
      c.bits = std::uint64_t{s_.mask[c.mi++]} << 56;
      c.left = 8;
    }
    return rest > 0;
  }

  // Takes the literal flags from here on, across mask words, until a reference flag, the mask's
  // end or at least `most` of them. Returns how many it took.
  std::size_t TakeLiteralFlags(Cursors& c, std::size_t most) const {
    std::size_t run = 0;
    for (;;) {
      const int ones = std::countl_one(c.bits);
      if (ones < c.left) {
        c.bits <<= ones;
        c.left -= ones;
        return run + static_cast<std::size_t>(ones);
      }
      run += static_cast<std::size_t>(c.left);
      c.bits = 0;
      c.left = 0;
      if (run >= most || !Refill(c)) return run;
    }
  }

  // Flags past the size are not literals of this block, so the run is cut there first.
  void CopyLiterals(Cursors& c, std::size_t run) const {
    run = std::min(run, size_ - c.j);
    if (run == 0) return;  // the chunk stream may be empty, with no address to copy from
    const std::size_t available = s_.chunk.size() - c.ci;
    if (available < run) ThrowCorrupt(offset_, "chunk stream too short");
    // Short runs, the usual case, take one fixed-size copy; a reference overwrites the excess.
    if (run <= 32 && available >= 32 && size_ - c.j >= 32) {
      std::memcpy(out_ + c.j, s_.chunk.data() + c.ci, 32);
    } else {
      std::memcpy(out_ + c.j, s_.chunk.data() + c.ci, run);
    }
    c.j += run;
    c.ci += run;
  }

  std::size_t ReferenceLength(Cursors& c, std::size_t code) const {
    if (code != 0) return code + 2;
    if (c.ci == s_.chunk.size()) ThrowCorrupt(offset_, "chunk stream too short");
    return yay0::LongLength(s_.chunk[c.ci++]);
  }

  void Reference(Cursors& c) const {
    if (s_.link.size() - c.li < 2) ThrowCorrupt(offset_, "link stream too short");
    const auto [distance, code] = yay0::ReadLink(s_.link.data() + c.li);
    c.li += 2;
    std::size_t length = ReferenceLength(c, code);
    if (distance > c.j) ThrowCorrupt(offset_, "back-reference before the start of the data");
    std::uint8_t* const to = out_ + c.j;
    if (size_ - c.j >= length + kOvershoot) {
      if (distance >= 16) {
        FarCopy(to, distance, length);
      } else {
        NearCopy(to, distance, length);
      }
    } else {
      // Bytes a final reference would produce past the end are dropped.
      length = std::min(length, size_ - c.j);
      const std::uint8_t* const from = to - distance;
      for (std::size_t k = 0; k < length; ++k) to[k] = from[k];
    }
    c.j += length;
  }

  // The wide copies below run front to back and may write up to 32 bytes past the match's end.
  static void FarCopy(std::uint8_t* to, std::size_t distance, std::size_t length) {
    const std::uint8_t* from = to - distance;
    std::memcpy(to, from, 16);
    std::memcpy(to + 16, from + 16, 16);
    for (std::size_t k = 32; k < length; k += 16) std::memcpy(to + k, from + k, 16);
  }

  // For distances under 8 the first 8 bytes are laid down so that the rest can be copied 8 at a
  // time from a source at least 8 bytes back, which repeats the pattern correctly.
  static void NearCopy(std::uint8_t* to, std::size_t distance, std::size_t length) {
    const std::uint8_t* from = to - distance;
    if (distance == 1) {
      std::memset(to, from[0], length);
      return;
    }
    if (distance < 8) {
      static constexpr std::uint8_t kAhead[8] = {0, 1, 2, 1, 0, 4, 4, 4};
      static constexpr std::int8_t kBack[8] = {0, 0, 0, -1, -4, 1, 2, 3};
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      to[3] = from[3];
      from += kAhead[distance];
      std::memcpy(to + 4, from, 4);
      from -= kBack[distance];
    } else {
      std::memcpy(to, from, 8);
      from += 8;
    }
    for (std::size_t k = 8; k < length; k += 8, from += 8) std::memcpy(to + k, from, 8);
  }

  Streams s_;
  std::uint8_t* out_;
  std::size_t size_;
  std::uint64_t offset_;
};

}  // namespace

DecodedBlock DecodeYay0Window(std::span<const std::uint8_t> window, std::uint64_t offset,
                              ByteBuffer& out) {
  const BlockLayout layout = ReadLayout(window);
  const auto size = static_cast<std::size_t>(layout.size);
  if (size > MostOutputOf(layout.streams)) {
    ThrowCorrupt(offset, "streams too short for its decompressed size");
  }
  out.ResizeDiscarding(size);
  TokenDecoder decoder(layout.streams, {out.Data(), size}, offset);
  const std::size_t chunkUsed = decoder.Run();
  return {out.View(), layout.chunkStart + chunkUsed};
}

DecodedBlock DecodeYay0Block(std::span<const std::uint8_t> rom, std::uint64_t offset,
                             ByteBuffer& out) {
  if (offset > rom.size()) throw RunError(kReadBeyondEndOfFile);
  return DecodeYay0Window(rom.subspan(static_cast<std::size_t>(offset)), offset, out);
}

std::uint64_t BlockReach(std::span<const std::uint8_t> header) {
  using Field = yay0::HeaderField;
  constexpr std::int64_t kHeader = yay0::kHeaderSize;
  if (header.size() < yay0::kHeaderSize) return yay0::kHeaderSize;
  const std::int64_t size = ReadField(header, Field::kSize);
  const std::int64_t link = ReadField(header, Field::kLinkOffset);
  const std::int64_t chunk = ReadField(header, Field::kChunkOffset);
  // A header that fails before the chunk stream needs no more than the streams it names.
  if (size < 0 || link < kHeader) return yay0::kHeaderSize;
  if (chunk < link) return static_cast<std::uint64_t>(link);
  const std::int64_t tokens = (link - kHeader) * 8;
  return static_cast<std::uint64_t>(chunk + std::min(size, tokens));
}

}  // namespace pimbrook
