/*
 * Decodes a Yay0 block found at an offset in a ROM. The header is read and checked first and cut
 * into three streams: mask bits that choose between literal and back-reference, link pairs that
 * hold the references, and chunk bytes for literals and long lengths. One decoder then walks all
 * three with its own cursors, using an unchecked fast path while there is plenty of room
 * everywhere and a checked path near the ends. Failures are thrown as RunError.
 */
#include "DecodeYay0Block.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "RunError.h"

namespace pimbrook {
namespace {

// The longest length a token can give: a chunk byte of 255 plus 18.
constexpr std::size_t kMaxMatch = 273;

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

std::int32_t ReadField(std::span<const std::uint8_t> rom, std::uint64_t at) {
  // Compares by subtraction, since at + 4 could wrap for an offset near the top of the range.
  if (at > rom.size() || rom.size() - at < 4) throw RunError(kReadBeyondEndOfFile);
  std::uint32_t value = std::uint32_t{rom[at]} << 24 | std::uint32_t{rom[at + 1]} << 16 |
                        std::uint32_t{rom[at + 2]} << 8 | rom[at + 3];
  return static_cast<std::int32_t>(value);
}

// A stream of `length` bytes at `at`; lengths are signed as the header gives them.
std::span<const std::uint8_t> StreamAt(std::span<const std::uint8_t> rom, std::int64_t at,
                                       std::int64_t length) {
  // A negative length means the header's offsets are out of order. Rejecting it for the mask and
  // then for the link stream also keeps `at` from being negative in the casts below.
  if (length < 0) throw RunError(kRangeCheckError);
  if (length == 0) return {};
  auto end = static_cast<std::uint64_t>(at) + static_cast<std::uint64_t>(length);
  if (end > rom.size()) throw RunError(kReadBeyondEndOfFile);
  return rom.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(length));
}

// Checks the header in the order that decides which failure is reported first.
BlockLayout ReadLayout(std::span<const std::uint8_t> rom, std::uint64_t offset) {
  BlockLayout layout{};
  layout.size = ReadField(rom, offset + 4);
  if (layout.size < 0) throw RunError(kRangeCheckError);
  const auto base = static_cast<std::int64_t>(offset);
  // Offsets count from the signature. A link field of 20 and a chunk field of 24 give 4 mask bytes
  // and 4 link bytes, which is two references.
  const std::int64_t link = base + ReadField(rom, offset + 8);
  const std::int64_t chunk = base + ReadField(rom, offset + 12);
  layout.streams.mask = StreamAt(rom, base + 16, link - (base + 16));
  layout.streams.link = StreamAt(rom, link, chunk - link);
  layout.chunkStart = static_cast<std::uint64_t>(chunk - base);
  // The header gives no length for the chunk stream, so it runs to the end of the ROM and Run
  // reports how much was used. It stays empty when it would start exactly at the end.
  if (static_cast<std::uint64_t>(chunk) < rom.size()) {
    layout.streams.chunk = rom.subspan(static_cast<std::size_t>(chunk));
  }
  return layout;
}

// The most bytes the streams could yield; a header claiming more is refused before any allocation.
std::uint64_t MostOutputOf(const Streams& streams) {
  // Takes the smaller of two bounds. 4 mask bytes allow 32 tokens, or 8736 bytes; 20 chunk bytes
  // and 10 link bytes allow 20 + 5 * 273 = 1385, so the result is 1385.
  std::uint64_t byTokens = streams.mask.size() * 8 * kMaxMatch;
  std::uint64_t byData = streams.chunk.size() + streams.link.size() / 2 * kMaxMatch;
  return std::min(byTokens, byData);
}

class TokenDecoder {
 public:
  TokenDecoder(const Streams& streams, std::span<std::uint8_t> out, std::uint64_t offset)
      : s_(streams), out_(out.data()), size_(out.size()), offset_(offset) {}

  // Returns the number of chunk bytes consumed.
  std::size_t Run() {
    while (j_ < size_) {
      // The cursors only move forward, so once this test fails the rest of the block takes the
      // checked path.
      if (RoomForFastWord()) {
        FastWord();
      } else {
        CheckedMaskByte();
      }
    }
    return ci_;
  }

 private:
  // One mask word yields at most 32 tokens; with this much room left none of them needs a check
  // beyond the back-reference distance, and the wide copies may overshoot into unwritten space.
  static constexpr std::size_t kWordTokens = 32;
  static constexpr std::size_t kSlack = 32;

  // Room for the worst word: 32 references use 64 link bytes, and each token takes at most one
  // chunk byte. The slack covers the 32-byte literal copy, which reads and writes beyond the
  // literals it needs.
  bool RoomForFastWord() const {
    return s_.mask.size() - mi_ >= 4 && s_.link.size() - li_ >= 2 * kWordTokens &&
           s_.chunk.size() - ci_ >= kWordTokens + kSlack &&
           size_ - j_ >= kWordTokens * kMaxMatch + kSlack;
  }

  void FastWord() {
    const std::uint8_t* m = s_.mask.data() + mi_;
    // The word sits in the upper half and zeros follow it, so the count of leading ones cannot run
    // past its 32 flags.
    std::uint64_t bits = std::uint64_t{m[0]} << 56 | std::uint64_t{m[1]} << 48 |
                         std::uint64_t{m[2]} << 40 | std::uint64_t{m[3]} << 32;
    mi_ += 4;
    int left = 32;
    while (left > 0) {
      int literals = std::countl_one(bits);
      if (literals > 0) {
        // Copies a fixed 32 bytes but moves on only by the run's length. For flags 1110 the
        // cursors advance by 3, and later tokens overwrite the other 29 bytes.
        std::memcpy(out_ + j_, s_.chunk.data() + ci_, 32);
        j_ += literals;
        ci_ += literals;
        bits <<= literals;
        left -= literals;
        if (left == 0) break;
      }
      FastReference();
      bits <<= 1;
      --left;
    }
  }

  void FastReference() {
    const std::uint8_t hi = s_.link[li_];
    const std::uint8_t lo = s_.link[li_ + 1];
    li_ += 2;
    // Link bytes 30 04 (hex) mean distance 5 and length 5. A high digit of 0 takes the length from
    // the chunk stream: a byte of 2 gives 20.
    const std::size_t distance = (std::size_t{hi & 0x0Fu} << 8 | lo) + 1;
    std::size_t length = hi >> 4;
    length = length == 0 ? s_.chunk[ci_++] + 18u : length + 2;
    if (distance > j_) ThrowCorrupt(offset_, "back-reference before the start of the data");
    WideCopy(out_ + j_, distance, length);
    j_ += length;
  }

  // Copies an overlapping match front to back; may write up to 15 bytes past its end.
  static void WideCopy(std::uint8_t* to, std::size_t distance, std::size_t length) {
    const std::uint8_t* from = to - distance;
    // Each piece is no longer than the distance, so source and target of one memcpy never overlap,
    // and each piece reads bytes already written. A length of 17 writes 32 bytes, the 15 of
    // overshoot staying within kSlack.
    if (distance >= 16) {
      for (std::size_t k = 0; k < length; k += 16) std::memcpy(to + k, from + k, 16);
    } else if (distance == 1) {
      std::memset(to, from[0], length);
    } else if (distance >= 8) {
      for (std::size_t k = 0; k < length; k += 8) std::memcpy(to + k, from + k, 8);
    } else {
      // Distances 2 to 7 repeat a short pattern, which needs each byte written before it is read
      // again.
      for (std::size_t k = 0; k < length; ++k) to[k] = from[k];
    }
  }

  void CheckedMaskByte() {
    if (mi_ >= s_.mask.size()) ThrowCorrupt(offset_, "mask stream too short");
    std::uint8_t flags = s_.mask[mi_++];
    // Stops in the middle of a mask byte once the output is full; the flags left over are ignored.
    for (int f = 0; f < 8 && j_ < size_; ++f, flags = static_cast<std::uint8_t>(flags << 1)) {
      if (flags & 0x80) {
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
    const std::uint8_t hi = s_.link[li_];
    const std::uint8_t lo = s_.link[li_ + 1];
    li_ += 2;
    const std::size_t distance = (std::size_t{hi & 0x0Fu} << 8 | lo) + 1;
    std::size_t length = hi >> 4;
    length = length == 0 ? NextChunkByte() + 18u : length + 2;
    if (distance > j_) ThrowCorrupt(offset_, "back-reference before the start of the data");
    // Bytes a final reference would produce past the end are dropped.
    length = std::min(length, size_ - j_);
    // Goes byte by byte because the source may run into bytes this same loop has just written.
    for (std::size_t k = 0; k < length; ++k, ++j_) out_[j_] = out_[j_ - distance];
  }

  Streams s_;
  std::uint8_t* out_;
  std::size_t size_;
  std::uint64_t offset_;
  std::size_t j_ = 0, mi_ = 0, li_ = 0, ci_ = 0;
};

}  // namespace

DecodedBlock DecodeYay0Block(std::span<const std::uint8_t> rom, std::uint64_t offset,
                             ByteBuffer& out) {
  const BlockLayout layout = ReadLayout(rom, offset);
  const auto size = static_cast<std::size_t>(layout.size);
  // Has to precede Resize, so that a false size in the header cannot cause a huge allocation.
  if (size > MostOutputOf(layout.streams)) {
    ThrowCorrupt(offset, "streams too short for its decompressed size");
  }
  out.Resize(size);
  TokenDecoder decoder(layout.streams, {out.Data(), size}, offset);
  const std::size_t chunkUsed = decoder.Run();
  // The second value counts bytes from the signature to just past the last chunk byte used.
  return {out.View(), layout.chunkStart + chunkUsed};
}

}  // namespace pimbrook
