#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "base/BigEndian.h"
#include "base/ByteBuffer.h"
#include "formats/BlockFaults.h"
#include "formats/DecodedBlock.h"
#include "formats/lz/MatchCopy.h"
#include "formats/streams/StreamLayout.h"

// The token walk of the formats with mask, link and chunk streams (Yay0 and MIO0), shaped by a
// `Codes` type that tells how a link code reads:
//   kFormat, kMaxMatch, kLongForm;
//   ReadLink(at) -> {distance, code}; ShortLength(code);
//   LongLength(chunkByte), the length when kLongForm and the code is 0.
namespace pimbrook {

template <typename Codes>
class StreamTokenDecoder {
 public:
  StreamTokenDecoder(const Streams& streams, std::span<std::uint8_t> out, std::uint64_t offset)
      : mask_(streams.mask),
        link_(streams.link),
        chunk_(streams.chunk.data()),
        chunkSize_(streams.chunk.size()),
        chunkReadable_(chunkSize_),
        out_(out.data()),
        size_(out.size()),
        offset_(offset) {}

  // The most bytes the streams could yield: every token takes at most one chunk byte, so no more
  // than 8 per mask byte are ever used.
  static std::uint64_t MostOutputOf(const StreamBounds& streams) {
    const std::uint64_t tokens = streams.maskSize * 8;
    const std::uint64_t literals = std::min<std::uint64_t>(streams.chunkSize, tokens);
    return std::min(tokens * kMaxMatch, literals + streams.linkSize / 2 * kMaxMatch);
  }

  // Returns the number of chunk bytes consumed.
  std::size_t Run() {
    while (j_ < size_) {
      PadChunkTail();
      if (!FastWords()) {
        if (mi_ >= mask_.size()) Corrupt(Flaw::kStreamTooShort, BlockPart::kMaskStream);
        CheckedFlags(std::uint64_t{mask_[mi_++]} << 56, 8);
      }
    }
    return chunkBase_ + ci_;
  }

 private:
  static constexpr std::size_t kMaxMatch = Codes::kMaxMatch;
  static constexpr std::size_t kWordTokens = 32;
  // Literal runs are copied 32 bytes at a time, whatever their length.
  static constexpr std::size_t kLiteralCopy = 32;
  // Output room for one step of the wide path: a literal run, a reference and the copies'
  // overshoot.
  static constexpr std::size_t kStepRoom = kLiteralCopy + kMaxMatch + 2 * kCopyOvershoot;
  // Output room for a word of repeated references.
  static constexpr std::size_t kRepeatRoom = kWordTokens * kMaxMatch + kCopyOvershoot;

  [[noreturn]] void Corrupt(Flaw flaw, BlockPart part) const {
    ThrowCorrupt({Codes::kFormat, offset_}, flaw, part);
  }
  // A reference `distance` back from output position `at`.
  [[noreturn]] void BeforeStart(std::size_t distance, std::size_t at) const {
    ThrowCorrupt({Codes::kFormat, offset_}, Flaw::kReferenceBeforeStart, BlockPart::kLinkStream,
                 static_cast<std::int64_t>(distance), static_cast<std::int64_t>(at));
  }

  // Near the end of the chunk stream the wide literal copies would read past it, so its last
  // bytes move to a buffer with room behind them. Sparse literals make that tail carry much of
  // the output, so this keeps the wide path going to the end.
  void PadChunkTail() {
    if (chunk_ == tail_ || chunkSize_ - ci_ >= kWordTokens + kLiteralCopy) return;
    const std::size_t left = chunkSize_ - ci_;
    std::copy_n(chunk_ + ci_, left, tail_);  // the stream may be empty, with no data pointer
    std::memset(tail_ + left, 0, sizeof tail_ - left);
    chunkBase_ += ci_;
    chunk_ = tail_;
    chunkSize_ = left;
    chunkReadable_ = sizeof tail_;
    ci_ = 0;
  }

  // std::popcount, which without a target flag becomes a library call.
  static std::size_t CountLiterals(std::uint32_t word) {
    word -= word >> 1 & 0x55555555u;
    word = (word & 0x33333333u) + (word >> 2 & 0x33333333u);
    word = (word + (word >> 4)) & 0x0F0F0F0Fu;
    return (word * 0x01010101u) >> 24;
  }

  // Whether every token of the mask word can be taken without a stream check: the chunk bytes
  // it uses (its literals, and for a long form one per reference) and the 32-byte copy behind
  // them are there, and so are its links.
  bool WordFits(std::uint32_t word, std::size_t li, std::size_t ci) const {
    const std::size_t literals = CountLiterals(word);
    const std::size_t chunkBytes = Codes::kLongForm ? kWordTokens : literals;
    return link_.size() - li >= 2 * (kWordTokens - literals) && chunkSize_ - ci >= chunkBytes &&
           chunkReadable_ - ci >= chunkBytes + kLiteralCopy;
  }

  // Decodes whole mask words while the streams hold enough for them; says whether it took any.
  // The cursors live in locals: stores through the output pointer could otherwise alias them and
  // force reloads.
  bool FastWords() {
    const std::uint8_t* const link = link_.data();
    const std::uint8_t* const chunk = chunk_;
    std::uint8_t* const out = out_;
    const std::size_t size = size_;
    const std::size_t mi0 = mi_;
    std::size_t mi = mi_, li = li_, ci = ci_, j = j_;
    std::uint64_t bits = 0;
    int left = 0;
    while (mask_.size() - mi >= 4 && size - j >= kStepRoom) {
      const std::uint32_t word = LoadBig32(mask_.data() + mi);
      if (!WordFits(word, li, ci)) break;
      if (word == 0xFFFFFFFF) {
        const std::size_t words = AllLiteralWords(mi, std::min(chunkSize_ - ci, size - j));
        std::memcpy(out + j, chunk + ci, kWordTokens * words);
        mi += 4 * words, ci += kWordTokens * words, j += kWordTokens * words;
        continue;
      }
      if (const std::size_t run = RepeatedWord(word, link + li, out, j)) {
        mi += 4, li += 2 * kWordTokens, j += run;
        continue;
      }
      bits = std::uint64_t{word} << 32;
      mi += 4;
      left = 32;
      while (left > 0) {
        if (size - j < kStepRoom) break;
        // The run of literals before the next reference, copied whole; the copy is unconditional
        // because a reference overwrites whatever lies past the run.
        const int literals = std::countl_one(bits);
        std::memcpy(out + j, chunk + ci, kLiteralCopy);
        j += literals;
        ci += literals;
        bits <<= literals;
        left -= literals;
        if (left == 0) break;
        const auto [distance, code] = Codes::ReadLink(link + li);
        li += 2;
        std::size_t length = Codes::ShortLength(code);
        if constexpr (Codes::kLongForm) {
          const std::size_t longLength = Codes::LongLength(chunk[ci]);
          ci += code == 0;
          length = code == 0 ? longLength : length;
        }
        if (distance > j) BeforeStart(distance, j);
        CopyMatch(out + j, distance, length);
        j += length;
        bits <<= 1;
        --left;
      }
      if (left > 0) break;
    }
    mi_ = mi, li_ = li, ci_ = ci, j_ = j;
    // Near the end of the output, the rest of the word's flags are taken with every check.
    if (left > 0) CheckedFlags(bits, left);
    return mi != mi0;
  }

  // Without a long form, a long repeat comes as a run of capped references, each costing a step
  // of its own. A mask word of references that all repeat one code is one copy 32 times as long:
  // this takes such a word and returns the bytes it gave, or 0 for any other word.
  std::size_t RepeatedWord(std::uint32_t word, const std::uint8_t* link, std::uint8_t* out,
                           std::size_t j) const {
    if (Codes::kLongForm || word != 0 || size_ - j < kRepeatRoom) return 0;
    std::uint64_t first, next;
    std::memcpy(&first, link, 8);
    // Four equal codes are the only bytes that a turn by one code leaves as they were.
    if (first != std::rotl(first, 16)) return 0;
    for (std::size_t at = 8; at < 2 * kWordTokens; at += 8) {
      std::memcpy(&next, link + at, 8);
      if (next != first) return 0;
    }
    const auto [distance, code] = Codes::ReadLink(link);
    if (distance > j) BeforeStart(distance, j);
    const std::size_t length = kWordTokens * Codes::ShortLength(code);
    CopyMatch(out + j, distance, length);
    return length;
  }

  // How many mask words from `mi` on are literals only, up to `bytes` / 32 of them: incompressible
  // data is mostly such runs, and each run is one copy.
  std::size_t AllLiteralWords(std::size_t mi, std::size_t bytes) const {
    const std::size_t most = std::min(bytes / kWordTokens, (mask_.size() - mi) / 4);
    const std::uint8_t* const mask = mask_.data() + mi;
    std::size_t n = 0;
    for (std::uint64_t pair; n + 2 <= most; n += 2) {
      std::memcpy(&pair, mask + 4 * n, 8);
      if (pair != ~std::uint64_t{0}) break;
    }
    if (n < most && LoadBig32(mask + 4 * n) == 0xFFFFFFFF) ++n;
    return n;
  }

  // Takes the flags from the top of `bits`, the bits below them zero, checking every stream
  // access; a run of literals is one copy. Short blocks are decoded here alone.
  void CheckedFlags(std::uint64_t bits, int left) {
    while (left > 0 && j_ < size_) {
      const int literals = std::min(std::countl_one(bits), left);
      if (literals == 0) {
        CheckedReference();
        bits <<= 1;
        --left;
        continue;
      }
      const std::size_t run = std::min<std::size_t>(literals, size_ - j_);
      if (chunkSize_ - ci_ < run) Corrupt(Flaw::kStreamTooShort, BlockPart::kChunkStream);
      std::memcpy(out_ + j_, chunk_ + ci_, run);
      j_ += run;
      ci_ += run;
      bits <<= literals;
      left -= literals;
    }
  }

  std::uint8_t NextChunkByte() {
    if (ci_ >= chunkSize_) Corrupt(Flaw::kStreamTooShort, BlockPart::kChunkStream);
    return chunk_[ci_++];
  }

  void CheckedReference() {
    if (link_.size() - li_ < 2) Corrupt(Flaw::kStreamTooShort, BlockPart::kLinkStream);
    const auto [distance, code] = Codes::ReadLink(link_.data() + li_);
    li_ += 2;
    std::size_t length = Codes::ShortLength(code);
    if constexpr (Codes::kLongForm) {
      if (code == 0) length = Codes::LongLength(NextChunkByte());
    }
    if (distance > j_) BeforeStart(distance, j_);
    if (size_ - j_ >= length + kCopyOvershoot) {
      CopyMatch(out_ + j_, distance, length);
      j_ += length;
      return;
    }
    // Bytes a final reference would produce past the end are dropped.
    length = std::min(length, size_ - j_);
    for (std::size_t k = 0; k < length; ++k, ++j_) out_[j_] = out_[j_ - distance];
  }

  std::span<const std::uint8_t> mask_, link_;
  // The chunk stream, or once its end is near, what is left of it in `tail_`: `chunkBase_` bytes
  // were taken before, and `chunkReadable_` bytes may be read from `chunk_`.
  const std::uint8_t* chunk_;
  std::size_t chunkSize_, chunkReadable_, chunkBase_ = 0;
  std::uint8_t* out_;
  std::size_t size_;
  std::uint64_t offset_;
  std::size_t j_ = 0, mi_ = 0, li_ = 0, ci_ = 0;
  std::uint8_t tail_[2 * (kWordTokens + kLiteralCopy)];
};

// Checks the header that `header` starts with as the decode does, for a slice of `sliceSize`
// bytes: a header claiming more than the streams can give is refused before any allocation.
template <typename Codes>
StreamBounds CheckStreamHeader(std::span<const std::uint8_t> header, std::uint64_t sliceSize,
                               std::uint64_t offset) {
  const BlockAt where{Codes::kFormat, offset};
  const StreamBounds bounds = ReadStreamBounds(header, sliceSize, where);
  const std::uint64_t most = StreamTokenDecoder<Codes>::MostOutputOf(bounds);
  if (static_cast<std::uint64_t>(bounds.size) > most) {
    ThrowCorrupt(where, Flaw::kTooShortForSize, BlockPart::kStreams, bounds.size,
                 static_cast<std::int64_t>(most));
  }
  return bounds;
}

// Decodes the block whose signature starts `slice` into `out`.
template <typename Codes>
DecodedBlock DecodeStreamSlice(std::span<const std::uint8_t> slice, std::uint64_t offset,
                               ByteBuffer& out) {
  const StreamLayout layout =
      StreamsOf(slice, CheckStreamHeader<Codes>(slice, slice.size(), offset));
  const auto size = static_cast<std::size_t>(layout.size);
  out.ResizeDiscarding(size);
  StreamTokenDecoder<Codes> decoder(layout.streams, {out.Data(), size}, offset);
  const std::size_t chunkUsed = decoder.Run();
  return {out.View(), layout.chunkStart + chunkUsed};
}

}  // namespace pimbrook
