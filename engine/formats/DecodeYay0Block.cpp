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

class TokenDecoder {
 public:
  TokenDecoder(const Streams& streams, std::span<std::uint8_t> out, std::uint64_t offset)
      : s_(streams), out_(out.data()), size_(out.size()), offset_(offset) {}

  // Returns the number of chunk bytes consumed.
  std::size_t Run() {
    while (j_ < size_) {
      if (StreamsAllowFastWord(mi_, li_, ci_)) {
        FastWords();
      } else {
        if (mi_ >= s_.mask.size()) ThrowCorrupt(offset_, "mask stream too short");
        CheckedFlags(std::uint64_t{s_.mask[mi_++]} << 56, 8);
      }
    }
    return ci_;
  }

 private:
  // A mask word yields at most 32 tokens, so with this much left in the streams none of its tokens
  // needs a stream check. The chunk margin also covers the 32-byte literal copy.
  static constexpr std::size_t kWordTokens = 32;
  static constexpr std::size_t kSlack = 64;
  // Output room for one step of the wide path: a literal run, a reference and the copies'
  // overshoot.
  static constexpr std::size_t kStepRoom = 32 + kMaxMatch + 64;

  bool StreamsAllowFastWord(std::size_t mi, std::size_t li, std::size_t ci) const {
    return s_.mask.size() - mi >= 4 && s_.link.size() - li >= 2 * kWordTokens &&
           s_.chunk.size() - ci >= kWordTokens + kSlack;
  }

  // Decodes whole mask words while the streams hold enough for any word. The cursors live in
  // locals: stores through the output pointer could otherwise alias them and force reloads.
  void FastWords() {
    const std::uint8_t* const link = s_.link.data();
    const std::uint8_t* const chunk = s_.chunk.data();
    std::uint8_t* const out = out_;
    const std::size_t size = size_;
    std::size_t mi = mi_, li = li_, ci = ci_, j = j_;
    std::uint64_t bits = 0;
    int left = 0;
    while (StreamsAllowFastWord(mi, li, ci)) {
      const std::uint8_t* m = s_.mask.data() + mi;
      bits = std::uint64_t{m[0]} << 56 | std::uint64_t{m[1]} << 48 | std::uint64_t{m[2]} << 40 |
             std::uint64_t{m[3]} << 32;
      mi += 4;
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
    mi_ = mi, li_ = li, ci_ = ci, j_ = j;
    // Near the end of the output, the rest of the word's flags are taken with every check.
    if (left > 0) CheckedFlags(bits, left);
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

  // Takes the flags from the top of `bits` one at a time, checking every stream access.
  void CheckedFlags(std::uint64_t bits, int left) {
    for (; left > 0 && j_ < size_; --left, bits <<= 1) {
      if (bits >> 63) {
        out_[j_++] = NextChunkByte();
      } else {
        CheckedReference();
      }
    }
  }

  std::uint8_t NextChunkByte() {
    if (ci_ >= s_.chunk.size()) ThrowCorrupt(offset_, "chunk stream too short");
    return s_.chunk[ci_++];
  }

  void CheckedReference() {
    if (s_.link.size() - li_ < 2) ThrowCorrupt(offset_, "link stream too short");
    const auto [distance, code] = yay0::ReadLink(s_.link.data() + li_);
    li_ += 2;
    std::size_t length = code == 0 ? yay0::LongLength(NextChunkByte()) : code + 2;
    if (distance > j_) ThrowCorrupt(offset_, "back-reference before the start of the data");
    // Bytes a final reference would produce past the end are dropped.
    length = std::min(length, size_ - j_);
    for (std::size_t k = 0; k < length; ++k, ++j_) out_[j_] = out_[j_ - distance];
  }

  Streams s_;
  std::uint8_t* out_;
  std::size_t size_;
  std::uint64_t offset_;
  std::size_t j_ = 0, mi_ = 0, li_ = 0, ci_ = 0;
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
