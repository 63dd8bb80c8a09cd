#include "formats/yaz0/DecodeYaz0Block.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formats/BlockFaults.h"
#include "formats/lz/MatchCopy.h"
#include "formats/yaz0/Yaz0Format.h"
#include "formats/yaz0/Yaz0LiteralGroups.h"

namespace pimbrook {
namespace {

constexpr std::string_view kName = "Yaz0";
constexpr std::size_t kMaxMatch = yaz0::kMaxMatch;
constexpr int kGroupFlags = static_cast<int>(yaz0::kGroupTokens);

// Bit i is set where byte i of the 24 at `at`, the most a group's tokens take, would start a long
// reference. With every form known when the group starts, the next token's place is worked out
// from registers rather than from a load of the token before it.
std::uint32_t LongFormStarts(const std::uint8_t* at) {
#if defined(__SSE2__)
  const __m128i top = _mm_set1_epi8(static_cast<char>(0xF0));
  const __m128i zero = _mm_setzero_si128();
  auto longs = [&](const std::uint8_t* from) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    return static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(bytes, top), zero)));
  };
  return longs(at) | longs(at + 16) << 16;
#else
  std::uint32_t longs = 0;
  for (std::uint32_t i = 0; i < 3 * yaz0::kGroupTokens; ++i) {
    longs |= std::uint32_t{(at[i] >> 4) == 0} << i;
  }
  return longs;
#endif
}

class GroupDecoder {
 public:
  GroupDecoder(std::span<const std::uint8_t> groups, std::span<std::uint8_t> out,
               std::uint64_t offset)
      : in_(groups.data()),
        end_(groups.size()),
        out_(out.data()),
        size_(out.size()),
        offset_(offset) {}

  // Returns the number of stream bytes consumed.
  std::size_t Run() {
    while (j_ < size_) {
      if (AllowFastGroup(ip_, j_)) {
        FastGroups();
      } else if (!TailLiteralGroups()) {
        CheckedFlags(std::uint64_t{NextByte()} << 56, kGroupFlags);
      }
    }
    return ip_;
  }

 private:
  // A group takes at most 25 bytes; the margin also covers the 8-byte literal copy and the 32
  // bytes read for the forms of its references.
  static constexpr std::size_t kGroupRoom = 1 + 3 * yaz0::kGroupTokens + 16;
  // Output room for one step of the wide path: a literal run, a reference and the copies'
  // overshoot.
  static constexpr std::size_t kStepRoom = 8 + kMaxMatch + 2 * kCopyOvershoot;
  // Output room for a whole group of the longest references, which needs no check per step.
  static constexpr std::size_t kGroupOutRoom = yaz0::kGroupTokens * kMaxMatch + kStepRoom;

  [[noreturn]] void Corrupt(Flaw flaw) const {
    ThrowCorrupt({kName, offset_}, flaw, BlockPart::kGroupStream);
  }
  // A reference `distance` back from output position `at`.
  [[noreturn]] void BeforeStart(std::size_t distance, std::size_t at) const {
    ThrowCorrupt({kName, offset_}, Flaw::kReferenceBeforeStart, BlockPart::kGroupStream,
                 static_cast<std::int64_t>(distance), static_cast<std::int64_t>(at));
  }

  // The flag byte is read only for output still to come: nothing follows a block's last token.
  bool AllowFastGroup(std::size_t ip, std::size_t j) const {
    return end_ - ip >= kGroupRoom && size_ - j >= kStepRoom;
  }

  // Decodes whole groups while the stream holds enough for any group. The cursors live in locals:
  // stores through the output pointer could otherwise alias them and force reloads.
  void FastGroups() {
    const std::uint8_t* const in = in_;
    std::uint8_t* const out = out_;
    std::size_t ip = ip_, j = j_;
    std::uint64_t bits = 0;
    int left = 0;
    while (AllowFastGroup(ip, j)) {
      // Poorly compressible data is mostly whole groups of literals, which need no flag walk.
      if (in[ip] == 0xFF) {
        const std::size_t groups = LiteralGroups(in + ip, out + j, ip, j);
        ip += groups * (1 + yaz0::kGroupTokens);
        j += groups * yaz0::kGroupTokens;
        continue;
      }
      const std::size_t tokens = ++ip;
      // The references' flags, from the top bit. The walk ends at the group's last reference, a
      // test on these bits alone that resolves ahead of the tokens' loads, so that the end,
      // rarely foreseen, costs less.
      std::uint32_t refs = (~std::uint32_t{in[tokens - 1]} & 0xFF) << 24;
      left = kGroupFlags;
      const std::uint32_t longForms = LongFormStarts(in + tokens);
      const bool roomy = size_ - j >= kGroupOutRoom;
      while (refs != 0 && (roomy || size_ - j >= kStepRoom)) {
        // The literals before the reference, copied whole.
        const int literals = std::countl_zero(refs);
        std::memcpy(out + j, in + ip, 8);
        j += literals;
        ip += literals;
        refs <<= literals + 1;
        left -= literals + 1;
        const auto [distance, code] = yaz0::ReadReference(in + ip);
        // Short and long forms mix unpredictably, so the length is worked out without a branch.
        const std::size_t longForm = longForms >> (ip - tokens) & 1;
        const std::size_t length = yaz0::ShortLength(code) +
                                   longForm * (yaz0::LongLength(in[ip + 2]) - yaz0::ShortLength(0));
        ip += 2 + longForm;
        if (distance > j) BeforeStart(distance, j);
        CopyMatch(out + j, distance, length);
        j += length;
      }
      if (refs == 0 && size_ - j >= 8) {  // the literals after the last reference
        std::memcpy(out + j, in + ip, 8);
        j += left;
        ip += left;
        left = 0;
        continue;
      }
      // The flags left, literals as 1 bits from the top, for the checked walk.
      bits = std::uint64_t{~refs} << 32;
      break;
    }
    ip_ = ip, j_ = j;
    // Near the end of the output, the rest of the group's flags are taken with every check.
    if (left > 0) CheckedFlags(bits, left);
  }

  // Copies the run of literal-only groups at `from`, as many as the wide path allows from stream
  // position `ip` and output position `j` on, in a loop of their own; returns how many.
  std::size_t LiteralGroups(const std::uint8_t* from, std::uint8_t* to, std::size_t ip,
                            std::size_t j) const {
    const std::size_t most =
        std::min((end_ - ip - kGroupRoom) / yaz0::kLiteralGroupBytes, (size_ - j - kStepRoom) / 8) +
        1;
    static const yaz0::LiteralGroupsCopy copyEights = yaz0::FastestLiteralGroupsCopy();
    return WholeLiteralGroups(from, to, copyEights(from, to, most), most);
  }

  // Near the ends, whole groups of literals are still copied 8 bytes at a time, while both the
  // stream and the output hold a whole group; says whether it took any.
  bool TailLiteralGroups() {
    const std::size_t most = std::min((end_ - ip_) / yaz0::kLiteralGroupBytes, (size_ - j_) / 8);
    const std::size_t n = WholeLiteralGroups(in_ + ip_, out_ + j_, 0, most);
    ip_ += n * yaz0::kLiteralGroupBytes, j_ += n * 8;
    return n != 0;
  }

  // Copies literal-only groups one at a time from group `n` of `from` on, up to `most`; returns
  // where it stopped.
  static std::size_t WholeLiteralGroups(const std::uint8_t* from, std::uint8_t* to, std::size_t n,
                                        std::size_t most) {
    for (; n < most && from[yaz0::kLiteralGroupBytes * n] == 0xFF; ++n) {
      std::memcpy(to + 8 * n, from + yaz0::kLiteralGroupBytes * n + 1, 8);
    }
    return n;
  }

  // Takes the flags from the top of `bits` one at a time, checking every stream access.
  void CheckedFlags(std::uint64_t bits, int left) {
    for (; left > 0 && j_ < size_; --left, bits <<= 1) {
      if (bits >> 63) {
        out_[j_++] = NextByte();
      } else {
        CheckedReference();
      }
    }
  }

  std::uint8_t NextByte() {
    if (ip_ >= end_) Corrupt(Flaw::kStreamTooShort);
    return in_[ip_++];
  }

  void CheckedReference() {
    const std::uint8_t at[2] = {NextByte(), NextByte()};  // braces read them in order
    const auto [distance, code] = yaz0::ReadReference(at);
    std::size_t length = code == 0 ? yaz0::LongLength(NextByte()) : yaz0::ShortLength(code);
    if (distance > j_) BeforeStart(distance, j_);
    // Bytes a final reference would produce past the end are dropped.
    length = std::min(length, size_ - j_);
    for (std::size_t k = 0; k < length; ++k, ++j_) out_[j_] = out_[j_ - distance];
  }

  const std::uint8_t* in_;
  std::size_t end_;
  std::uint8_t* out_;
  std::size_t size_;
  std::uint64_t offset_;
  std::size_t j_ = 0, ip_ = 0;
};

}  // namespace

// The size is checked before the rest of the header, as in the formats with three streams.
std::uint64_t Yaz0CheckedSize(std::span<const std::uint8_t> header, std::uint64_t sliceSize,
                              std::uint64_t offset) {
  const BlockAt where{kName, offset};
  const std::int32_t size =
      ReadSignedField(header, yaz0::HeaderField::kSize, where, BlockPart::kSize);
  if (size < 0) ThrowCorrupt(where, Flaw::kBelowRange, BlockPart::kSize, size);
  if (sliceSize < yaz0::kHeaderSize) {
    ThrowCorrupt(where, Flaw::kPastEnd, BlockPart::kHeader, yaz0::kHeaderSize,
                 static_cast<std::int64_t>(sliceSize));
  }
  // A header claiming more than the stream can give is refused before any allocation: no token
  // gives more per byte than a long reference, 273 bytes for 3.
  const std::uint64_t most = (sliceSize - yaz0::kHeaderSize) * (kMaxMatch / 3);
  if (static_cast<std::uint64_t>(size) > most) {
    ThrowCorrupt(where, Flaw::kTooShortForSize, BlockPart::kGroupStream, size,
                 static_cast<std::int64_t>(most));
  }
  return static_cast<std::uint64_t>(size);
}

DecodedBlock DecodeYaz0Slice(std::span<const std::uint8_t> slice, std::uint64_t offset,
                             ByteBuffer& out) {
  const auto size = static_cast<std::size_t>(Yaz0CheckedSize(slice, slice.size(), offset));
  out.ResizeDiscarding(size);
  GroupDecoder decoder(slice.subspan(yaz0::kHeaderSize), {out.Data(), size}, offset);
  const std::size_t used = decoder.Run();
  return {out.View(), yaz0::kHeaderSize + used};
}

DecodedBlock DecodeYaz0Block(std::span<const std::uint8_t> rom, std::uint64_t offset,
                             ByteBuffer& out) {
  if (offset > rom.size()) ThrowCorrupt({kName, offset}, Flaw::kPastEnd, BlockPart::kHeader, 16);
  return DecodeYaz0Slice(rom.subspan(static_cast<std::size_t>(offset)), offset, out);
}

// Every token but the last yields at least as many bytes as it takes, and the last takes at most
// 3 for at least 1; each group of up to 8 tokens adds its flag byte.
std::uint64_t Yaz0BlockReach(std::span<const std::uint8_t> header) {
  if (header.size() < yaz0::kHeaderSize) return yaz0::kHeaderSize;
  const std::int64_t size = SignedField(header, yaz0::HeaderField::kSize);
  if (size <= 0) return yaz0::kHeaderSize;
  const auto tokens = static_cast<std::uint64_t>(size);
  return yaz0::kHeaderSize + (tokens + yaz0::kGroupTokens - 1) / yaz0::kGroupTokens + tokens + 2;
}

}  // namespace pimbrook
