#include "rom/BlockReferences.h"

#include <algorithm>
#include <functional>
#include <iterator>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "base/BigEndian.h"
#include "base/ByteBuffer.h"
#include "base/CpuFeatures.h"
#include "base/RunError.h"

namespace pimbrook {
namespace {

// Most words are no block's start. A bit per hash of each start, in 128 KiB that stay in cache,
// turns nearly all of them away before the sorted starts are searched.
constexpr unsigned kFilterBits = 20;

inline std::uint32_t FilterIndex(std::uint32_t word) {
  return (word * 0x9E3779B1u) >> (32 - kFilterBits);
}

inline bool InFilter(const std::vector<std::uint64_t>& filter, std::uint32_t word) {
  const std::uint32_t index = FilterIndex(word);
  return (filter[index >> 6] >> (index & 63) & 1) != 0;
}

constexpr std::size_t kPieceSize = std::size_t{1} << 20;

// Speed: nearly every pair fails the PairTest, so pairs are tested sixteen at a time (two 32-byte
// compares with AVX2) and only a group where one may pass is tested pair by pair. It is right
// because the group's test is the pair test itself, done wide: a group is skipped only when each of
// its pairs fails, and plain/PlainReferences.h checks the whole against a one-by-one search. With
// the pairs kept as the scan reads the ROM, the list's second pass over it is gone:
// reference_bench has a 64 MiB list spend about 5% of its time on references where a pass of its
// own spent 20%, most of it in reading the ROM again.
constexpr std::size_t kGroupPairs = 16;

// The first group of kGroupPairs pairs from pair `at` on that holds one the test may pass, or
// `end`; `end - at` is a multiple of the group, and the word after the last pair can be read.
using GroupSkipper = std::size_t (*)(const std::uint8_t*, std::size_t, std::size_t,
                                     const PairTest&);

std::size_t SkipGroupsPortable(const std::uint8_t* data, std::size_t at, std::size_t end,
                               const PairTest& test) {
  for (; at < end; at += kGroupPairs) {
    bool any = false;
    for (std::size_t i = at; i < at + kGroupPairs; ++i) {
      any |= test.Passes(LoadBig32(data + 4 * i), LoadBig32(data + 4 * i + 4));
    }
    if (any) break;
  }
  return at;
}

#if defined(__x86_64__) && defined(__GNUC__)
struct PairTestAvx2 {
  __m256i order, low, span, sizeLow, sizeSpan;
};

// value - low <= span, unsigned, in each lane.
__attribute__((target("avx2"))) inline __m256i WithinAvx2(__m256i value, __m256i low,
                                                          __m256i span) {
  const __m256i above = _mm256_sub_epi32(value, low);
  return _mm256_cmpeq_epi32(_mm256_min_epu32(above, span), above);
}

// Eight pairs put into the processor's order and tested at once.
__attribute__((target("avx2"))) inline __m256i PassesAvx2(const std::uint8_t* at,
                                                          const PairTestAvx2& test) {
  const __m256i starts =
      _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), test.order);
  const __m256i ends =
      _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 4)), test.order);
  const __m256i aligned =
      _mm256_cmpeq_epi32(_mm256_and_si256(starts, _mm256_set1_epi32(3)), _mm256_setzero_si256());
  return _mm256_and_si256(_mm256_and_si256(aligned, WithinAvx2(starts, test.low, test.span)),
                          WithinAvx2(_mm256_sub_epi32(ends, starts), test.sizeLow, test.sizeSpan));
}

__attribute__((target("avx2"))) std::size_t SkipGroupsAvx2(const std::uint8_t* data, std::size_t at,
                                                           std::size_t end, const PairTest& test) {
  const PairTestAvx2 wide{_mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3,
                                           2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12),
                          _mm256_set1_epi32(static_cast<int>(test.low)),
                          _mm256_set1_epi32(static_cast<int>(test.span)),
                          _mm256_set1_epi32(static_cast<int>(test.sizeLow)),
                          _mm256_set1_epi32(static_cast<int>(test.sizeSpan))};
  for (; at < end; at += kGroupPairs) {
    const std::uint8_t* p = data + 4 * at;
    const __m256i hits = _mm256_or_si256(PassesAvx2(p, wide), PassesAvx2(p + 32, wide));
    if (!_mm256_testz_si256(hits, hits)) break;
  }
  return at;
}

GroupSkipper ChooseGroupSkipper() {
  return ProcessorFeatures().avx2 ? SkipGroupsAvx2 : SkipGroupsPortable;
}
#else
GroupSkipper ChooseGroupSkipper() {
  return SkipGroupsPortable;
}
#endif

std::uint32_t Clamp32(std::uint64_t value) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, UINT32_MAX));
}

// A block takes at least its 16-byte header.
constexpr std::uint32_t kSmallestBlock = 16;

}  // namespace

ReferenceFinder::ReferenceFinder(std::span<const BlockSpan> blocks)
    : blocks_(blocks.begin(), blocks.end()), filter_(std::size_t{1} << (kFilterBits - 6), 0) {
  for (const BlockSpan& block : blocks_) {
    if (block.offset > UINT32_MAX) break;
    starts_.push_back(block.offset);
    const std::uint32_t index = FilterIndex(static_cast<std::uint32_t>(block.offset));
    filter_[index >> 6] |= std::uint64_t{1} << (index & 63);
  }
  // A pair passes when its start lies between the first and the last start and its end after the
  // start by no less than a block's header and no more than the largest block and the slack.
  std::uint64_t largest = 0;
  for (const BlockSpan& block : blocks_) largest = std::max(largest, block.compressedSize);
  if (!starts_.empty()) {
    test_ = {static_cast<std::uint32_t>(starts_.front()),
             static_cast<std::uint32_t>(starts_.back() - starts_.front()), kSmallestBlock,
             Clamp32(largest + kReferenceSlack - std::min<std::uint64_t>(largest, kSmallestBlock))};
  }
  // Slots may nest or overlap: merged, they are searched as disjoint ranges.
  for (const BlockSpan& block : blocks_) {
    const std::uint64_t end = block.offset + block.compressedSize;
    if (!slots_.empty() && block.offset <= slots_.back().end) {
      slots_.back().end = std::max(slots_.back().end, end);
    } else {
      slots_.push_back({block.offset, end});
    }
  }
}

void PairStream::Feed(
    std::span<const std::uint8_t> piece, const PairTest& test,
    const std::function<void(std::uint64_t, std::uint32_t, std::uint32_t)>& onPair) {
  const std::size_t words = piece.size() / 4;
  if (words == 0) return;
  const std::uint8_t* data = piece.data();
  auto offer = [&](std::uint64_t at, std::uint32_t start, std::uint32_t end) {
    if (test.Passes(start, end)) onPair(at, start, end);
  };
  if (haveLastWord_) offer(fed_ - 4, lastWord_, LoadBig32(data));
  // Every word but the last starts a pair within the piece; the last waits for the next piece.
  const std::size_t pairs = words - 1;
  const std::size_t grouped = pairs - pairs % kGroupPairs;
  static const GroupSkipper skipGroups = ChooseGroupSkipper();
  auto offerPair = [&](std::size_t i) {
    offer(fed_ + 4 * i, LoadBig32(data + 4 * i), LoadBig32(data + 4 * i + 4));
  };
  std::size_t at = 0;
  while ((at = skipGroups(data, at, grouped, test)) < grouped) {
    for (std::size_t i = at; i < at + kGroupPairs; ++i) offerPair(i);
    at += kGroupPairs;
  }
  for (; at < pairs; ++at) offerPair(at);
  lastWord_ = LoadBig32(data + 4 * (words - 1));
  haveLastWord_ = true;
  fed_ += 4 * words;
}

PairCollector::PairCollector(std::uint64_t romSize)
    : test_{0, Clamp32(romSize), kSmallestBlock, Clamp32(romSize + kReferenceSlack)} {}

void PairCollector::Feed(std::span<const std::uint8_t> piece) {
  if (overflowed_) return;
  stream_.Feed(piece, test_, [&](std::uint64_t at, std::uint32_t start, std::uint32_t end) {
    if (pairs_.size() == kMostPairs) {
      overflowed_ = true;
      pairs_ = {};
    }
    if (!overflowed_) pairs_.push_back({at, start, end});
  });
}

void ReferenceFinder::Feed(std::span<const std::uint8_t> piece) {
  stream_.Feed(piece, test_, [&](std::uint64_t at, std::uint32_t start, std::uint32_t end) {
    if (InFilter(filter_, start)) Consider(at, start, end);
  });
}

void ReferenceFinder::Offer(std::span<const BlockReference> pairs) {
  for (const BlockReference& pair : pairs) {
    if (test_.Passes(pair.start, pair.end) && InFilter(filter_, pair.start)) {
      Consider(pair.at, pair.start, pair.end);
    }
  }
}

void ReferenceFinder::Consider(std::uint64_t at, std::uint32_t start, std::uint32_t end) {
  const auto found = std::lower_bound(starts_.begin(), starts_.end(), std::uint64_t{start});
  if (found == starts_.end() || *found != start) return;
  const auto index = static_cast<std::size_t>(found - starts_.begin());
  const BlockSpan& block = blocks_[index];
  const std::uint64_t compressedEnd = block.offset + block.compressedSize;
  if (end < compressedEnd || end > compressedEnd + kReferenceSlack) return;
  if (index + 1 < blocks_.size() && end > blocks_[index + 1].offset) return;
  if (InsideASlot(at)) return;
  found_.push_back({at, start, end});
}

// Whether the 8 bytes at `at` touch any block's slot.
bool ReferenceFinder::InsideASlot(std::uint64_t at) const {
  const auto after =
      std::upper_bound(slots_.begin(), slots_.end(), at + 7,
                       [](std::uint64_t at, const Slot& slot) { return at < slot.begin; });
  return after != slots_.begin() && std::prev(after)->end > at;
}

BlockReferences ReferenceFinder::Finish() {
  BlockReferences references(blocks_.size());
  for (std::size_t i = 0; i < found_.size(); ++i) {
    const bool sharesBefore = i > 0 && found_[i - 1].at + 8 > found_[i].at;
    const bool sharesAfter = i + 1 < found_.size() && found_[i].at + 8 > found_[i + 1].at;
    if (sharesBefore || sharesAfter) continue;
    const auto block = std::lower_bound(starts_.begin(), starts_.end(), found_[i].start);
    references[static_cast<std::size_t>(block - starts_.begin())].push_back(found_[i]);
  }
  found_.clear();
  return references;
}

BlockReferences FindBlockReferences(std::span<const std::uint8_t> rom,
                                    std::span<const BlockSpan> blocks) {
  ReferenceFinder finder(blocks);
  finder.Feed(rom);
  return finder.Finish();
}

BlockReferences FindBlockReferences(const InputFile& rom, RomByteOrder order,
                                    std::span<const BlockSpan> blocks) {
  ReferenceFinder finder(blocks);
  ByteBuffer piece;
  piece.ResizeDiscarding(static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, rom.Size())));
  for (std::uint64_t base = 0; base < rom.Size(); base += kPieceSize) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, rom.Size() - base));
    const std::size_t got = rom.ReadAt(base, {piece.Data(), wanted});
    if (got != wanted) throw RunError(Fault::kReadBeyondEnd).About(rom.Path());
    std::span<std::uint8_t> bytes{piece.Data(), got};
    ConvertToBigEndian(bytes, order);
    finder.Feed(bytes);
  }
  return finder.Finish();
}

std::uint64_t ReferencedSlotEnd(const BlockSpan& block,
                                std::span<const BlockReference> references) {
  const std::uint64_t compressedEnd = block.offset + block.compressedSize;
  std::uint64_t nearest = UINT64_MAX;
  for (const BlockReference& reference : references) {
    if (reference.end <= compressedEnd) return compressedEnd;
    nearest = std::min<std::uint64_t>(nearest, reference.end);
  }
  return references.empty() ? compressedEnd : nearest;
}

}  // namespace pimbrook
