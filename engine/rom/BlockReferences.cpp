#include "rom/BlockReferences.h"

#include <algorithm>
#include <iterator>

#include "base/BigEndian.h"
#include "base/ByteBuffer.h"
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

}  // namespace

ReferenceFinder::ReferenceFinder(std::span<const BlockSpan> blocks)
    : blocks_(blocks.begin(), blocks.end()), filter_(std::size_t{1} << (kFilterBits - 6), 0) {
  for (const BlockSpan& block : blocks_) {
    if (block.offset > UINT32_MAX) break;
    starts_.push_back(block.offset);
    const std::uint32_t index = FilterIndex(static_cast<std::uint32_t>(block.offset));
    filter_[index >> 6] |= std::uint64_t{1} << (index & 63);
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

void ReferenceFinder::Feed(std::span<const std::uint8_t> piece) {
  const std::size_t words = piece.size() / 4;
  if (words == 0) return;
  const std::uint8_t* data = piece.data();
  if (haveLastWord_) Consider(fed_ - 4, lastWord_, LoadBig32(data));
  for (std::size_t i = 0; i + 1 < words; ++i) {
    const std::uint32_t word = LoadBig32(data + 4 * i);
    if ((word & 3) == 0 && InFilter(filter_, word)) {
      Consider(fed_ + 4 * i, word, LoadBig32(data + 4 * i + 4));
    }
  }
  lastWord_ = LoadBig32(data + 4 * (words - 1));
  haveLastWord_ = true;
  fed_ += 4 * words;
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
