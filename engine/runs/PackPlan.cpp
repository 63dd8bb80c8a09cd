/*
 * Matches files named by ROM offsets with the blocks at those offsets, works out each block's slot
 * and references, and decides whether a changed block stays, moves or is refused. The steps depend
 * on each other: AssignFiles makes the records as kUnchanged, the caller marks changed ones
 * kReplaced with their new size, RefuseBeforeEncoding sets slotSize from the result of LayOut, and
 * PlaceBlocks compares stream sizes with it. Between the last two, NeedsSmallest tells which
 * blocks want a second stream. Failures travel in the PackedBlock records: a record whose status
 * is no longer kReplaced is passed over by the later steps.
 */
#include "runs/PackPlan.h"

#include <algorithm>

namespace pimbrook {
namespace {

// The header and boot code, which no moved block may take even where a table leaves them free.
constexpr std::uint64_t kFirstFreeByte = 0x1000;
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// For a block that can move, the smallest stream is sought only where it could fit: where the
// matching one overflows the slot by no more than 1/8 of itself. It saves 0.3-2.9% on the
// fixtures (encode_bench); a block that overflows by more moves at once, as its stream would not
// fit anyway, and a run where half the blocks move keeps close to one where all fit (pack_bench:
// BM_PackMoving).
constexpr std::uint64_t kMostTheSmallestSaves = 8;

// Rounds up to a multiple of 16: 0x1234 becomes 0x1240, and 0x1240 stays as it is.
std::uint64_t Align16(std::uint64_t at) {
  return (at + 15) & ~std::uint64_t{15};
}

RunError BlockError(Fault code, std::uint64_t offset, const std::filesystem::path& file) {
  return std::move(RunError(code).About(file).InBlock(offset));
}

// Overwrites the status as well as setting the error, so Changed() no longer holds and the later
// steps leave the block alone.
void Fail(PackedBlock& block, PackedBlock::Status status, RunError problem) {
  block.status = status;
  block.error = std::move(problem);
}

// A file whose name is an offset.
struct NamedFile {
  std::uint64_t offset = 0;
  std::filesystem::path path;
  // Set from the listing alone, before the block is looked up. Assign reports it only when no
  // other file names the same offset.
  std::optional<RunError> problem = std::nullopt;
};

std::vector<NamedFile> FilesNamedByOffsets(std::span<const ListedEntry> listing) {
  std::vector<NamedFile> files;
  for (const ListedEntry& entry : listing) {
    const auto offset = OffsetNamed(entry.path.filename().string());
    // Entries with other names, such as notes or names with an extension, are passed over without
    // an error.
    if (!offset) continue;
    NamedFile& file = files.emplace_back(NamedFile{*offset, entry.path});
    // Checked before `regular`, so that the reason the entry could not be looked at is the one
    // reported.
    if (entry.unreachable) {
      file.problem = RunError(*entry.unreachable).About(entry.path).InBlock(*offset);
    } else if (!entry.regular) {
      file.problem = BlockError(Fault::kNotRegularFile, *offset, entry.path);
    }
  }
  // Brings files with the same offset next to each other, which Run's grouping needs. The path
  // breaks ties, so the report does not depend on the order of the listing.
  std::sort(files.begin(), files.end(), [](const NamedFile& a, const NamedFile& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.path < b.path;
  });
  return files;
}

// Walks the sorted files one offset at a time and puts each into `named` or `refused`. Run moves
// the result out, so an object serves for one run.
class Assigning {
 public:
  Assigning(const BlockTable& blocks, FormatSet formats) : blocks_(blocks), formats_(formats) {}

  Assignment Run(std::span<const ListedEntry> listing) {
    const std::vector<NamedFile> files = FilesNamedByOffsets(listing);
    // Each turn takes the run of files [i, next) that share an offset. The inner loop passes at
    // least files[i] itself, so the outer one always advances.
    for (std::size_t i = 0, next = 0; i < files.size(); i = next) {
      while (next < files.size() && files[next].offset == files[i].offset) ++next;
      Assign(std::span(files).subspan(i, next - i));
    }
    // PlaceBlocks takes its sizes by position in this list, and moves blocks in this order.
    std::sort(
        result_.named.begin(), result_.named.end(),
        [](const Assignment::Named& a, const Assignment::Named& b) { return a.block < b.block; });
    return std::move(result_);
  }

 private:
  // The binary search needs the table sorted by offset. Only an exact match counts: an offset in
  // the middle of a block names nothing.
  std::optional<std::size_t> BlockAt(std::uint64_t offset) const {
    const auto found = std::lower_bound(
        blocks_.begin(), blocks_.end(), offset,
        [](const FoundBlock& block, std::uint64_t at) { return block.offset < at; });
    if (found == blocks_.end() || found->offset != offset) return std::nullopt;
    return static_cast<std::size_t>(found - blocks_.begin());
  }

  void Assign(std::span<const NamedFile> namesakes) {
    const NamedFile& file = namesakes.front();
    const std::optional<std::size_t> block = BlockAt(file.offset);
    // Neither file is preferred when two name one block: all of them are refused, and each error
    // lists every name. This comes first, so it also hides a problem of a single file.
    if (namesakes.size() > 1) {
      std::vector<std::filesystem::path> names;
      for (const NamedFile& each : namesakes) names.push_back(each.path);
      for (const NamedFile& each : namesakes) {
        Refuse(each, block,
               std::move(
                   BlockError(Fault::kSameBlockNamedTwice, each.offset, each.path).Naming(names)));
      }
    } else if (file.problem) {
      Refuse(file, block, *file.problem);
    } else if (!block) {
      Refuse(file, block, BlockError(Fault::kNoBlockAtOffset, file.offset, file.path));
    } else if (!formats_.Contains(blocks_[*block].format)) {
      Refuse(file, block,
             std::move(BlockError(Fault::kFormatLeftOut, file.offset, file.path)
                           .ForFormat(FormatName(blocks_[*block].format))));
    } else {
      // Starts as unchanged, as the contents have not been compared yet.
      result_.named.push_back({*block, PackedBlock{file.offset, blocks_[*block].format, file.path,
                                                   PackedBlock::Status::kUnchanged}});
    }
  }

  void Refuse(const NamedFile& file, std::optional<std::size_t> block, RunError problem) {
    PackedBlock& refused =
        result_.refused.emplace_back(PackedBlock{file.offset, std::nullopt, file.path});
    // The format is known only where a block starts at the offset; otherwise it stays empty.
    if (block) refused.format = blocks_[*block].format;
    Fail(refused, PackedBlock::Status::kRefused, std::move(problem));
  }

  const BlockTable& blocks_;
  FormatSet formats_;
  Assignment result_;
};

// Builds the slots in stages, each relying on the ends and references the earlier ones left in
// layout_. Blocks must be in offset order, for the binary searches and the running maximum.
class LayingOut {
 public:
  LayingOut(std::span<const PlanBlock> blocks, std::uint64_t romSize) : blocks_(blocks) {
    layout_.romSize = romSize;
    layout_.slots.resize(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      PlanSlot& slot = layout_.slots[i];
      slot.start = blocks[i].found.offset;
      // The slot begins as just the compressed bytes. A block with extent 0 gets an empty slot,
      // and BlockAt never returns it.
      slot.streamEnd = slot.end = slot.start + blocks[i].extent;
    }
  }

  PlanLayout Run(std::span<const BlockReference> references,
                 const std::optional<FileTable>& table) {
    // The table goes first: its entries widen slots, and both the farthest ends and the checks in
    // Take use the widened ends.
    if (table && FilesAreSound(table->entries, layout_.romSize)) TakeTable(*table);
    FindFarthestEnds();
    for (const BlockReference& reference : references) Take(reference);
    // Gathered only when all references are taken, so that no slot is extended over a reference to
    // another block.
    const std::vector<std::uint64_t> places = ReferencePlaces();
    for (PlanSlot& slot : layout_.slots) ExtendToReferences(slot, places);
    FindFreeSpace();
    return std::move(layout_);
  }

 private:
  std::optional<std::size_t> BlockAt(std::uint64_t offset) const {
    const auto found = std::lower_bound(
        blocks_.begin(), blocks_.end(), offset,
        [](const PlanBlock& block, std::uint64_t at) { return block.found.offset < at; });
    // A block that does not decode has no stream whose end a reference could be held against, so
    // it counts as not found.
    if (found == blocks_.end() || found->found.offset != offset || found->extent == 0) {
      return std::nullopt;
    }
    return static_cast<std::size_t>(found - blocks_.begin());
  }

  // Whether [from, to) meets any block's compressed bytes or a file table's slot: whether the
  // farthest end of the slots that start before `to` passes `from`.
  bool InsideASlot(std::uint64_t from, std::uint64_t to) const {
    const auto before = std::lower_bound(
        blocks_.begin(), blocks_.end(), to,
        [](const PlanBlock& block, std::uint64_t at) { return block.found.offset < at; });
    const auto count = static_cast<std::size_t>(before - blocks_.begin());
    return count != 0 && farthestEnd_[count - 1] > from;
  }

  // Keeps a running maximum, because an early slot may reach past later ones. With slots [0x100,
  // 0x400) and [0x200, 0x280) both entries are 0x400, so InsideASlot still finds 0x300 taken.
  void FindFarthestEnds() {
    farthestEnd_.resize(blocks_.size());
    std::uint64_t farthest = 0;
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      farthest = std::max(farthest, layout_.slots[i].end);
      farthestEnd_[i] = farthest;
    }
  }

  void TakeTable(const FileTable& table) {
    for (std::size_t k = 0; k < table.entries.size(); ++k) {
      const FileTableEntry& entry = table.entries[k];
      if (!entry.Compressed()) continue;
      const std::optional<std::size_t> block = BlockAt(entry.romStart);
      // An entry that ends before the block's stream does cannot describe that block, so it is
      // left out.
      if (!block || layout_.slots[*block].streamEnd > entry.romEnd) continue;
      PlanSlot& slot = layout_.slots[*block];
      slot.end = entry.romEnd;
      slot.tableEntry = k;
      // The entry's size is not among the words a move rewrites, so RefuseBeforeEncoding holds a
      // changed block to it.
      slot.fixedSize = entry.Size();
      // The reference points at the entry's ROM start word, 8 bytes into the entry; the end word
      // follows it.
      slot.references.push_back(
          {table.offset + kFileTableEntrySize * k + 8, entry.romStart, entry.romEnd});
    }
    layout_.table = table;
  }

  void Take(const BlockReference& reference) {
    // Start and end are 32-bit words, taken only at 4-aligned places.
    if (reference.at % 4 != 0) return;
    const std::optional<std::size_t> block = BlockAt(reference.start);
    if (!block) return;
    PlanSlot& slot = layout_.slots[*block];
    const std::uint64_t nextStart =
        *block + 1 < blocks_.size() ? blocks_[*block + 1].found.offset : layout_.romSize;
    // The end must cover the whole stream, pass it by no more than kReferenceSlack, and not reach
    // into the next block. Taking the larger of nextStart and slot.end still allows an exact end,
    // or a table's, when another block starts inside the slot.
    if (reference.end < slot.streamEnd || reference.end > slot.streamEnd + kReferenceSlack ||
        reference.end > std::max(nextStart, slot.end)) {
      return;
    }
    // Two words that lie within compressed data or a table's file only look like a reference;
    // rewriting them would damage that data.
    if (InsideASlot(reference.at, reference.at + 8)) return;
    for (const BlockReference& known : slot.references) {
      // The same place may already be known from the file table. Taking it twice would rewrite it
      // twice, and make Freed think something besides the table points at the block.
      if (known.at == reference.at) return;
    }
    slot.references.push_back(reference);
  }

  // The start words of every reference taken, in ROM order.
  std::vector<std::uint64_t> ReferencePlaces() const {
    std::vector<std::uint64_t> places;
    for (const PlanSlot& slot : layout_.slots) {
      for (const BlockReference& reference : slot.references) places.push_back(reference.at);
    }
    std::sort(places.begin(), places.end());
    return places;
  }

  // A slot never reaches over a reference's words, which its zeros would wipe out.
  static void ExtendToReferences(PlanSlot& slot, const std::vector<std::uint64_t>& places) {
    // A table's slot already ends at the entry's romEnd.
    if (slot.tableEntry) return;
    slot.end = ReferencedSlotEnd({slot.start, slot.streamEnd - slot.start}, slot.references);
    // Stops the slot at the first reference at or after the stream's end. With a stream ending at
    // 0x2345, a referenced end of 0x2350 and a reference at 0x2348, the slot ends at 0x2348. The
    // max keeps it from ending before the stream.
    const auto next = std::lower_bound(places.begin(), places.end(), slot.streamEnd);
    if (next != places.end()) slot.end = std::max(slot.streamEnd, std::min(slot.end, *next));
  }

  // With a table, past the last byte anything in the ROM is known to use; without one, past the
  // ROM's end.
  void FindFreeSpace() {
    if (!layout_.table) {
      layout_.freeStart = Align16(layout_.romSize);
      return;
    }
    const FileTable& table = *layout_.table;
    // Counts one entry more than the table lists, so the space right after its last entry is not
    // given away.
    std::uint64_t used =
        std::max(table.offset + kFileTableEntrySize * (table.entries.size() + 1), table.FilesEnd());
    for (const PlanSlot& slot : layout_.slots) {
      used = std::max(used, slot.end);
      for (const BlockReference& reference : slot.references) {
        // A reference takes 8 bytes, its start and end words, and may lie beyond every file.
        used = std::max(used, reference.at + 8);
      }
    }
    layout_.freeStart = std::max(Align16(used), kFirstFreeByte);
  }

  std::span<const PlanBlock> blocks_;
  PlanLayout layout_;
  std::vector<std::uint64_t> farthestEnd_;  // of the slots up to each block
};

// True only for a block marked kReplaced that has not failed, which is what the steps below work
// on.
bool Changed(const PackedBlock& block) {
  return block.status == PackedBlock::Status::kReplaced && !block.Failed();
}

// The moves' destinations: the slots of moved files, which the table alone pointed at, then the
// space from the free start on, past the ROM's end where it must.
class FreeSpace {
 public:
  FreeSpace(const PlanLayout& layout, std::vector<std::pair<std::uint64_t, std::uint64_t>> freed)
      : tail_(layout.freeStart), freed_(std::move(freed)) {
    // Sorted by start, so Take gives out the lowest slot that is large enough.
    std::sort(freed_.begin(), freed_.end());
  }

  std::uint64_t Take(std::uint64_t size) {
    for (auto& [start, end] : freed_) {
      if (start >= kFirstFreeByte && start + size <= end) {
        const std::uint64_t to = start;
        // What is left of the slot stays available from the next 16-aligned place. The min keeps
        // start from passing end when the rounding goes beyond the slot.
        start = std::min(end, Align16(start + size));
        return to;
      }
    }
    const std::uint64_t to = tail_;
    // The tail stays 16-aligned after each move, so every block taken from it starts aligned.
    tail_ = Align16(tail_ + size);
    return to;
  }

  // Undoes the latest Take from the tail, so that a smaller block later in the order can still be
  // tried there.
  void GiveBack(std::uint64_t to, std::uint64_t size) {
    if (Align16(to + size) == tail_) tail_ = to;
  }

 private:
  std::uint64_t tail_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> freed_;
};

// Settles the blocks that fit or are refused first, then moves the rest. It writes the outcome
// into the assignment's records and collects the moves and new reference words in placement_.
class Placing {
 public:
  Placing(const PlanLayout& layout, std::span<const EncodedSizes> sizes, const PackOptions& options,
          Assignment& assignment)
      : layout_(layout), sizes_(sizes), options_(options), assignment_(assignment) {
    placement_.romSize = layout.romSize;
  }

  Placement Run() {
    std::vector<std::size_t> moving;
    for (std::size_t i = 0; i < assignment_.named.size(); ++i) {
      if (Changed(assignment_.named[i].packed) && !FitInSlot(i)) moving.push_back(i);
    }
    // All movers must be known before the first one moves, as the slots they leave are themselves
    // destinations.
    FreeSpace space(layout_, Freed(moving));
    for (std::size_t i : moving) Move(i, space);
    return std::move(placement_);
  }

 private:
  const PlanSlot& SlotOf(std::size_t named) const {
    return layout_.slots[assignment_.named[named].block];
  }

  // True means the block is settled, by fitting or by being refused; false leaves it to be moved.
  // It relies on slotSize, which RefuseBeforeEncoding sets.
  bool FitInSlot(std::size_t named) {
    PackedBlock& block = assignment_.named[named].packed;
    const EncodedSizes& sizes = sizes_[named];
    if (sizes.matching <= block.slotSize) {
      Put(block, PackEncoder::kMatching, sizes.matching);
      return true;
    }
    if (sizes.smallest && *sizes.smallest <= block.slotSize) {
      Put(block, PackEncoder::kSmallest, *sizes.smallest);
      return true;
    }
    // Records the stream that would move, which Move reads back as packedSize: the smallest where
    // it was made, else the matching one.
    Put(block, sizes.smallest ? PackEncoder::kSmallest : PackEncoder::kMatching,
        sizes.smallest.value_or(sizes.matching));
    if (options_.inPlace || SlotOf(named).references.empty()) {
      RefuseTooLarge(block, sizes,
                     options_.inPlace ? Fault::kBlockTooLarge : Fault::kNoReferenceFound);
      return true;
    }
    return false;
  }

  static void Put(PackedBlock& block, PackEncoder encoder, std::uint64_t size) {
    block.encoder = encoder;
    block.packedSize = size;
  }

  static void RefuseTooLarge(PackedBlock& block, const EncodedSizes& sizes, Fault code) {
    RunError problem = BlockError(code, block.offset, block.file);
    problem.Sizes(static_cast<std::int64_t>(sizes.matching),
                  static_cast<std::int64_t>(block.slotSize));
    if (sizes.smallest) problem.AndSecond(static_cast<std::int64_t>(*sizes.smallest));
    // No stream goes in, so the encoder that Put has just recorded is taken back.
    block.encoder = std::nullopt;
    Fail(block, PackedBlock::Status::kTooLarge, std::move(problem));
  }

  // A file the table alone points at leaves its slot free when it moves.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> Freed(
      const std::vector<std::size_t>& moving) const {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> freed;
    for (std::size_t i : moving) {
      const PlanSlot& slot = SlotOf(i);
      // The single reference is the table's own. With a second one, something besides the table
      // leads to the slot, and it is not given out.
      if (slot.tableEntry && slot.references.size() == 1) freed.emplace_back(slot.start, slot.end);
    }
    return freed;
  }

  void Move(std::size_t named, FreeSpace& space) {
    PackedBlock& block = assignment_.named[named].packed;
    const std::uint64_t size = block.packedSize;
    const std::uint64_t to = space.Take(size);
    const std::uint64_t end = to + size;
    // The limit holds only for growth: a ROM already larger than kLargestRom may still take moves
    // within its present size.
    if (end > layout_.romSize && end > kLargestRom) {
      space.GiveBack(to, size);
      Fail(block, PackedBlock::Status::kTooLarge,
           std::move(
               BlockError(Fault::kNoRoomToMove, block.offset, block.file)
                   .Sizes(static_cast<std::int64_t>(end), static_cast<std::int64_t>(kLargestRom))));
      return;
    }
    // Only ever raised, so a later move to a lower place cannot shrink the ROM below an earlier
    // one.
    if (end > placement_.romSize) placement_.romSize = std::max(placement_.romSize, GrownTo(end));
    placement_.moves.push_back({named, to, size});
    block.status = PackedBlock::Status::kMoved;
    block.from = block.offset;
    block.to = to;
    Rewrite(SlotOf(named), to, size, block);
  }

  // Rounds up to whole MiB: in a 32 MiB ROM, a block that ends at 0x2000450 gives 0x2100000, or 33
  // MiB.
  std::uint64_t GrownTo(std::uint64_t end) const {
    if (end <= layout_.romSize) return layout_.romSize;
    return std::min((end + kMiB - 1) / kMiB * kMiB, std::max(kLargestRom, layout_.romSize));
  }

  void Rewrite(const PlanSlot& slot, std::uint64_t to, std::uint64_t size, PackedBlock& block) {
    // The place of the table's own reference, or a value no reference can have when there is no
    // entry.
    const std::uint64_t tableEntryAt =
        slot.tableEntry ? layout_.table->offset + kFileTableEntrySize * *slot.tableEntry + 8
                        : ~std::uint64_t{0};
    std::vector<std::uint64_t>& rewritten = block.references.emplace();
    for (const BlockReference& old : slot.references) {
      // For a stream of 0x123 bytes moved to 0x800000, a reference that ended exactly at the old
      // stream gets 0x800123. Any other, and the table's entry even if it was exact, gets
      // 0x800130.
      const bool exact = old.end == slot.streamEnd && old.at != tableEntryAt;
      const std::uint64_t end = exact ? to + size : Align16(to + size);
      placement_.rewritten.push_back(
          {old.at, static_cast<std::uint32_t>(to), static_cast<std::uint32_t>(end)});
      rewritten.push_back(old.at);
    }
    // The table's reference was added before the others, so the places may not be in ROM order
    // yet.
    std::sort(rewritten.begin(), rewritten.end());
  }

  const PlanLayout& layout_;
  std::span<const EncodedSizes> sizes_;
  const PackOptions& options_;
  Assignment& assignment_;
  Placement placement_;
};

}  // namespace

std::optional<std::uint64_t> OffsetNamed(const std::string& name) {
  // Sixteen digits of 4 bits fill the 64-bit offset exactly, so the shift below never loses any.
  // Names may differ and still give one offset, as 00abcdef and 0000ABCDEF do; Assign then refuses
  // both.
  if (name.size() < 8 || name.size() > 16) return std::nullopt;
  std::uint64_t offset = 0;
  for (char c : name) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return std::nullopt;
    offset = offset << 4 | static_cast<unsigned>(digit);
  }
  return offset;
}

Assignment AssignFiles(const BlockTable& blocks, std::span<const ListedEntry> listing,
                       FormatSet formats) {
  return Assigning(blocks, formats).Run(listing);
}

PlanLayout LayOut(std::span<const PlanBlock> blocks, std::span<const BlockReference> references,
                  const std::optional<FileTable>& table, std::uint64_t romSize) {
  return LayingOut(blocks, romSize).Run(references, table);
}

// Slots are in ROM order, so the first earlier slot that overlaps a changed one is the first
// whose end passes its start, found in the running maximum of the ends; later ones start inside
// it. Every pair is not compared: a ROM may hold many thousands of blocks.
void RefuseBeforeEncoding(std::span<const PlanBlock> blocks, const PlanLayout& layout,
                          Assignment& assignment) {
  const std::vector<PlanSlot>& slots = layout.slots;
  std::vector<std::uint64_t> farthestEnd(slots.size());
  std::uint64_t farthest = 0;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // Blocks that do not decode are skipped, so the maximum rises only at a block that has a slot,
    // and the search below lands on such a block.
    if (blocks[i].extent != 0) farthest = std::max(farthest, slots[i].end);
    farthestEnd[i] = farthest;
  }
  for (Assignment::Named& named : assignment.named) {
    PackedBlock& block = named.packed;
    // Set for unchanged blocks too, before they are skipped.
    block.slotSize = slots[named.block].end - slots[named.block].start;
    if (!Changed(block)) continue;
    const std::size_t i = named.block;
    // The search covers only the blocks before i, so a result of i means none of them overlaps.
    // With slots [0x1000, 0x3000), [0x2000, 0x2800) and [0x2900, 0x2a00), the maximum is 0x3000
    // throughout, and the third block is found to overlap the first.
    std::size_t other = static_cast<std::size_t>(
        std::upper_bound(farthestEnd.begin(), farthestEnd.begin() + static_cast<long>(i),
                         slots[i].start) -
        farthestEnd.begin());
    // Looks at later blocks only if no earlier one overlaps, and stops at the first that starts at
    // or past this slot's end.
    for (std::size_t k = i + 1; other == i && k < slots.size() && slots[k].start < slots[i].end;
         ++k) {
      if (blocks[k].extent != 0) other = k;
    }
    if (other != i) {
      Fail(block, PackedBlock::Status::kRefused,
           std::move(
               BlockError(Fault::kSlotsOverlap, block.offset, block.file)
                   .Beside(FormatName(blocks[other].found.format), blocks[other].found.offset)));
    } else if (slots[i].fixedSize && block.newSize != *slots[i].fixedSize) {
      Fail(block, PackedBlock::Status::kRefused,
           std::move(BlockError(Fault::kSizeFixedByTable, block.offset, block.file)
                         .Sizes(static_cast<std::int64_t>(block.newSize),
                                static_cast<std::int64_t>(*slots[i].fixedSize))));
    }
  }
}

bool NeedsSmallest(const PlanLayout& layout, std::size_t block, const EncodedSizes& sizes,
                   const PackOptions& options) {
  const PlanSlot& slot = layout.slots[block];
  const std::uint64_t room = slot.end - slot.start;
  if (options.matching || sizes.matching <= room) return false;
  // A block that cannot move is refused with both sizes; a refusal is rare, and ends the run.
  const bool canMove = !options.inPlace && !slot.references.empty();
  // With a matching stream of 2048 bytes the limit is 256: a room of 1800 is overflowed by 248, so
  // the smallest stream is sought, while a room of 1700 is overflowed by 348 and the block moves
  // with its matching stream.
  return !canMove || sizes.matching - room <= sizes.matching / kMostTheSmallestSaves;
}

Placement PlaceBlocks(const PlanLayout& layout, std::span<const EncodedSizes> sizes,
                      const PackOptions& options, Assignment& assignment) {
  return Placing(layout, sizes, options, assignment).Run();
}

}  // namespace pimbrook
