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

constexpr BlockFormat kFormat = BlockFormat::kYaz0;
constexpr std::size_t kMaxMatch = yaz0::kMaxMatch;
constexpr int kGroupFlags = static_cast<int>(yaz0::kGroupTokens);
// Chosen once for the process rather than per decode, which a tiny block would pay for.
const yaz0::LiteralGroupsCopy kCopyEights = yaz0::FastestLiteralGroupsCopy();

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

// A reference's length from its code and, for the long form (code 0, `longForm` 1), its third
// byte: code + 2, or the third byte + 18. Short and long forms mix unpredictably, so the long form
// adds its difference from a code 0 short form, multiplied by 0 or 1, instead of a branch.
std::size_t ReferenceLength(std::size_t code, std::uint8_t third, std::size_t longForm) {
  return yaz0::ShortLength(code) + longForm * (yaz0::LongLength(third) - yaz0::ShortLength(0));
}

// The fast walk keeps a group's flags as `refs`, references as 1 bits from bit 31 down; the checked
// walk takes literals as 1 bits from bit 63 down. The flags not yet taken, handed from one to the
// other; bits past the group's last flag are never read.
std::uint64_t CheckedFlagsOf(std::uint32_t refs) {
  return std::uint64_t{~refs} << 32;
}

// Decodes a group stream into the output. Five paths, the first that applies taken at each group:
//  1. Eight literal groups a step (yaz0::LiteralGroupsCopy, with a byte permutation where the
//     processor has one): a run of literal-only groups, while a step's reads and writes fit.
//  2. Literal groups one at a time: what path 1 leaves of such a run, while a whole group fits.
//     Paths 1 and 2 are one function, taken by the fast walk and near the ends alike.
//  3. A mixed group with output room for eight of the longest references (kGroupOutRoom): its
//     references are taken without a check of the output room, reading every form at the start.
//  4. A mixed group with room for one step only (kStepRoom): the room is checked per reference.
//  5. The checked walk: near the end of the stream (kGroupRoom) or the output, every flag and
//     stream byte checked; it also finishes a group that path 4 ran out of room in.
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
      } else if (const std::size_t groups = LiteralGroups(ip_, j_); groups != 0) {
        ip_ += groups * yaz0::kLiteralGroupBytes, j_ += groups * yaz0::kGroupTokens;
      } else {
        CheckedFlags(std::uint64_t{NextByte()} << 56, kGroupFlags);
      }
    }
    return ip_;
  }

 private:
  // Bytes LongFormStarts loads from a group's first token on: two 16-byte loads.
  static constexpr std::size_t kFormScan = 32;
  // The literals before a reference, and those after a group's last one, are copied 8 at once.
  static constexpr std::size_t kLiteralCopy = 8;
  // Stream room for one group of the fast walk, from its flag byte on: the forms' scan, and the
  // 8-byte literal copy from the last token's place. Covers a whole group's bytes too.
  static constexpr std::size_t kGroupRoom = 1 + 3 * yaz0::kGroupTokens + 16;
  static_assert(kFormScan >= 3 * yaz0::kGroupTokens, "the scan covers every form of a group");
  static_assert(kGroupRoom >= 1 + kFormScan, "the scan stays in the stream");
  static_assert(kGroupRoom >= 1 + 3 * (yaz0::kGroupTokens - 1) + kLiteralCopy,
                "so does a literal copy from behind seven long references");
  // Output room for one step of the fast walk: a literal run, a reference and the copies'
  // overshoot.
  static constexpr std::size_t kStepRoom = 8 + kMaxMatch + 2 * kCopyOvershoot;
  static_assert(kStepRoom >= kLiteralCopy &&
                    kStepRoom >= (yaz0::kGroupTokens - 1) + kMaxMatch + kCopyOvershoot,
                "a literal copy, or the literals before a reference and its copy");
  // Output room for a whole group of the longest references, which needs no check per step.
  static constexpr std::size_t kGroupOutRoom = yaz0::kGroupTokens * kMaxMatch + kStepRoom;
  static_assert(kGroupOutRoom >= (yaz0::kGroupTokens - 1) * kMaxMatch + kStepRoom,
                "every step of a group finds the room of one");

  [[noreturn]] void Corrupt(Flaw flaw) const {
    ThrowCorrupt({kFormat, offset_}, flaw, BlockPart::kGroupStream);
  }
  // A reference `distance` back from output position `at`.
  [[noreturn]] void BeforeStart(std::size_t distance, std::size_t at) const {
    ThrowCorrupt({kFormat, offset_}, Flaw::kReferenceBeforeStart, BlockPart::kGroupStream,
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
    std::uint32_t refs = 0;
    int left = 0;
    while (AllowFastGroup(ip, j)) {
      // Poorly compressible data is mostly whole groups of literals, which need no flag walk.
      if (in[ip] == 0xFF) {
        const std::size_t groups = LiteralGroups(ip, j);
        ip += groups * yaz0::kLiteralGroupBytes;
        j += groups * yaz0::kGroupTokens;
        continue;
      }
      const std::size_t tokens = ++ip;
      // The references' flags, from the top bit. The walk ends at the group's last reference, a
      // test on these bits alone that resolves ahead of the tokens' loads, so that the end,
      // rarely foreseen, costs less.
      refs = (~std::uint32_t{in[tokens - 1]} & 0xFF) << 24;
      left = kGroupFlags;
      const std::uint32_t longForms = LongFormStarts(in + tokens);
      const bool roomy = size_ - j >= kGroupOutRoom;
      while (refs != 0 && (roomy || size_ - j >= kStepRoom)) {
        // The literals before the reference, copied whole.
        const int literals = std::countl_zero(refs);
        std::memcpy(out + j, in + ip, kLiteralCopy);
        j += literals;
        ip += literals;
        refs <<= literals + 1;
        left -= literals + 1;
        const auto [distance, code] = yaz0::ReadReference(in + ip);
        const std::size_t longForm = longForms >> (ip - tokens) & 1;
        const std::size_t length = ReferenceLength(code, in[ip + 2], longForm);
        ip += 2 + longForm;
        if (distance > j) BeforeStart(distance, j);
        CopyMatch(out + j, distance, length);
        j += length;
      }
      if (refs == 0 && size_ - j >= kLiteralCopy) {  // the literals after the last reference
        std::memcpy(out + j, in + ip, kLiteralCopy);
        j += left;
        ip += left;
        left = 0;
        continue;
      }
      break;
    }
    ip_ = ip, j_ = j;
    // Near the end of the output, the rest of the group's flags are taken with every check.
    if (left > 0) CheckedFlags(CheckedFlagsOf(refs), left);
  }

  // Copies the run of literal-only groups at stream position `ip` to output position `j`: eight
  // a step while a step's reads and writes fit (path 1), then one at a time while a whole group
  // fits (path 2); returns how many.
  std::size_t LiteralGroups(std::size_t ip, std::size_t j) const {
    const std::size_t whole =
        std::min((end_ - ip) / yaz0::kLiteralGroupBytes, (size_ - j) / yaz0::kGroupTokens);
    if (whole == 0) return 0;
    const std::uint8_t* const from = in_ + ip;
    std::uint8_t* const to = out_ + j;
    std::size_t n = 0;
    if (from[0] == 0xFF && end_ - ip >= yaz0::kStepReads) {
      // A step from group n reads up to kStepReads bytes from it on and writes 8 groups' bytes.
      const std::size_t most = std::min(
          whole, (end_ - ip - yaz0::kStepReads) / yaz0::kLiteralGroupBytes + yaz0::kStepGroups);
      n = kCopyEights(from, to, most);
    }
    for (; n < whole && from[yaz0::kLiteralGroupBytes * n] == 0xFF; ++n) {
      std::memcpy(to + yaz0::kGroupTokens * n, from + yaz0::kLiteralGroupBytes * n + 1,
                  yaz0::kGroupTokens);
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
    const std::size_t length = code == 0 ? yaz0::LongLength(NextByte()) : yaz0::ShortLength(code);
    if (distance > j_) BeforeStart(distance, j_);
    j_ += CopyMatchWithin(out_, j_, size_, distance, length);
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
  const BlockAt where{kFormat, offset};
  const std::int32_t size =
      ReadSignedField(header, yaz0::HeaderField::kSize, where, BlockPart::kSize);
  if (size < 0) ThrowCorrupt(where, Flaw::kBelowRange, BlockPart::kSize, size);
  if (sliceSize < lz::kHeaderSize) {
    ThrowCorrupt(where, Flaw::kPastEnd, BlockPart::kHeader, lz::kHeaderSize,
                 static_cast<std::int64_t>(sliceSize));
  }
  // A header claiming more than the stream can give is refused before any allocation: no token
  // gives more per byte than a long reference, 273 bytes for 3.
  const std::uint64_t most = (sliceSize - lz::kHeaderSize) * (kMaxMatch / 3);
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
  GroupDecoder decoder(slice.subspan(lz::kHeaderSize), {out.Data(), size}, offset);
  const std::size_t used = decoder.Run();
  return {out.View(), lz::kHeaderSize + used};
}

// Every token but the last yields at least as many bytes as it takes, and the last takes at most
// 3 for at least 1; each group of up to 8 tokens adds its flag byte.
std::uint64_t Yaz0BlockReach(std::span<const std::uint8_t> header) {
  if (header.size() < lz::kHeaderSize) return lz::kHeaderSize;
  const std::int64_t size = SignedField(header, yaz0::HeaderField::kSize);
  if (size <= 0) return lz::kHeaderSize;
  const auto tokens = static_cast<std::uint64_t>(size);
  return lz::kHeaderSize + (tokens + yaz0::kGroupTokens - 1) / yaz0::kGroupTokens + tokens + 2;
}

}  // namespace pimbrook
