#include "runs/PackBlocks.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "base/BigEndian.h"
#include "base/OutOfMemory.h"
#include "base/ParallelFor.h"
#include "formats/EncoderContext.h"
#include "formats/yaz0/Yaz0Format.h"
#include "platform/Folder.h"
#include "platform/InputFile.h"
#include "platform/IoError.h"
#include "platform/Machine.h"
#include "platform/OutputFile.h"
#include "rom/BlockSource.h"
#include "runs/PackPlan.h"
#include "runs/RomChecksum.h"

namespace pimbrook {
namespace {

// The stored checksum pair, written over whatever a block put there.
constexpr std::uint64_t kChecksumWordsStart = 0x10;
constexpr std::uint64_t kChecksumWordsEnd = 0x18;

// Yaz0's header bytes that no decoder reads; a replaced block keeps the original's.
constexpr std::size_t kYaz0ReservedStart = yaz0::HeaderField::kReserved;
constexpr std::size_t kYaz0ReservedEnd = lz::kHeaderSize;

// Working buffers of one thread.
struct Buffers {
  ByteBuffer slice, out;
  EncoderContext encoder;
};

// Faults that are no one file's: the run ends with them, instead of refusing the file.
bool EndsTheRun(const RunError& error) {
  return error.Code() == Fault::kOutOfMemory || error.Code() == Fault::kInterrupted;
}

// The ROM read once, whole, in big-endian order: every decode, and the copy, come from these bytes,
// so that the copy is of one ROM even when the file is rewritten meanwhile.
struct HeldRom {
  std::unique_ptr<RingMemory> memory;  // what `bytes` lives in
  ByteBuffer bytes;
  RomByteOrder order = RomByteOrder::kUnknown;
};

// Whether the file still holds `bytes`, read again piece by piece. The time of change alone cannot
// tell: the system keeps it to a clock tick, and many writes fit into one.
bool StillHolds(const InputFile& file, std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  ByteBuffer piece;
  piece.ResizeDiscarding(std::min(kPiece, bytes.size()));
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    const std::span<std::uint8_t> into = piece.View().first(std::min(kPiece, bytes.size() - at));
    if (file.ReadAt(at, into) != into.size() ||
        std::memcmp(into.data(), bytes.data() + at, into.size()) != 0) {
      return false;
    }
  }
  return true;
}

// The whole file, in memory that leaves room for the ROM to grow by moves without a copy: the
// pages past its end are the system's until a move writes them. Large pages where the system has
// them: a fault per 4 KiB of a 32 MiB ROM cost a tenth of a run (pack_bench).
void ReadRoomy(const InputFile& file, HeldRom& held) {
  const auto size = static_cast<std::size_t>(file.Size());
  held.memory = std::make_unique<RingMemory>(std::max<std::size_t>(size, kLargestRom));
  held.bytes.Lend(held.memory->Bytes());
  held.bytes.ResizeKeeping(size);
  if (file.ReadAt(0, held.bytes.View()) != size) {
    throw RunError(Fault::kReadBeyondEnd).About(file.Path());
  }
}

// How long ago a file must have been changed for a read of it to be taken as whole: a write the
// system put off mid-way leaves the file still, mixed and with the time of its start. On a loaded
// machine a writer was seen put off for more than 20 ms; a ROM just written waits this long once.
constexpr std::chrono::milliseconds kSettled{100};

// The ROM is read once, then again to see that it held still; one changed moments ago is read
// again once the time to settle has passed.
HeldRom ReadOnce(const BlockSource& rom) {
  const InputFile& file = rom.File();
  const std::optional<FileStamp> before = file.Stamp();
  HeldRom held;
  held.order = rom.Order();
  ReadRoomy(file, held);
  for (bool settled = !before; !settled;) {
    if (before->size != held.bytes.Size() || !StillHolds(file, held.bytes.View()) ||
        file.Stamp() != before) {
      throw RunError(Fault::kRomChanged).About(file.Path());
    }
    const std::chrono::nanoseconds age{FileClockNow() - before->changed};
    settled = age >= kSettled;
    if (!settled) std::this_thread::sleep_for(kSettled - age);
  }
  ConvertToBigEndian(held.bytes.View(), held.order);
  return held;
}

std::vector<ListedEntry> ListBlocksFolder(const std::filesystem::path& folder) {
  std::vector<ListedEntry> listing;
  for (FolderEntry& entry : ListFolder(folder)) {
    listing.push_back(
        {std::move(entry.path), entry.target == EntryKind::kRegular, std::move(entry.unreachable)});
  }
  return listing;
}

// What the run learns of a named block by decoding it and reading its file.
struct Edit {
  std::vector<std::uint8_t> stream;    // the matching encoder's new bytes
  std::vector<std::uint8_t> smallest;  // the smallest encoder's, when the matching one's is long
  std::array<std::uint8_t, kYaz0ReservedEnd - kYaz0ReservedStart> reserved{};
};

class Packing {
 public:
  Packing(const BlockSource& rom, const PackOptions& options)
      : rom_(rom),
        options_(options),
        held_(ReadOnce(rom)),
        source_(held_.bytes.View(), rom.File().Path()) {
    source_.StopWhenAsked(rom.Stop());
  }

  PackSummary Run() {
    if (SameFile(rom_.File().Path(), options_.output)) {
      throw RunError(Fault::kOutputIsInput).About(options_.output);
    }
    // Every format's blocks have slots that a replaced block must keep out of.
    table_ = source_.Scan(FormatSet::All());
    assignment_ = AssignFiles(table_, ListBlocksFolder(options_.folder), options_.formats);
    Inspect();
    layout_ = LayOut(blocks_, FindReferences(),
                     FindFileTable(held_.bytes.View(), held_.bytes.Size()), held_.bytes.Size());
    RefuseBeforeEncoding(blocks_, layout_, assignment_);
    Encode();
    placement_ = PlaceBlocks(layout_, sizes_, options_, assignment_);
    ReleaseUnchosenStreams();
    PackSummary summary;
    summary.romSize = placement_.romSize;
    summary.grew = placement_.romSize > held_.bytes.Size();
    Apply(summary);
    if (!AnyFailed()) Write(summary);
    summary.blocks = Blocks(summary.written);
    return summary;
  }

 private:
  bool AnyFailed() const {
    if (!assignment_.refused.empty()) return true;
    return std::any_of(assignment_.named.begin(), assignment_.named.end(),
                       [](const Assignment::Named& named) { return named.packed.Failed(); });
  }

  // Every block's extent and, where the folder has its file, whether the file changed it. A named
  // block that cannot be decoded, or whose file cannot be read, is refused; any other block that
  // does not decode has no slot.
  void Inspect() {
    blocks_.resize(table_.size());
    edits_.resize(assignment_.named.size());
    sizes_.resize(assignment_.named.size());
    std::vector<std::optional<std::size_t>> namedOf(table_.size());
    for (std::size_t i = 0; i < assignment_.named.size(); ++i) {
      namedOf[assignment_.named[i].block] = i;
    }
    ParallelFor<Buffers>(table_.size(), options_.threads, [&](std::size_t i, Buffers& buffers) {
      blocks_[i].found = table_[i];
      PackedBlock* packed = namedOf[i] ? &assignment_.named[*namedOf[i]].packed : nullptr;
      try {
        InspectBlock(blocks_[i], packed, namedOf[i] ? &edits_[*namedOf[i]] : nullptr, buffers);
      } catch (const RunError& error) {
        if (EndsTheRun(error)) throw;
        if (packed != nullptr) {
          packed->status = PackedBlock::Status::kRefused;
          packed->error = RunError(error).InBlock(FormatName(table_[i].format), table_[i].offset);
        } else if (error.Code() != Fault::kCorruptBlock) {
          throw;
        }
      }
    });
  }

  void InspectBlock(PlanBlock& block, PackedBlock* packed, Edit* edit, Buffers& buffers) const {
    const DecodedBlock decoded = source_.Decode(block.found, buffers.slice, buffers.out);
    block.extent = decoded.compressedSize;
    if (packed == nullptr) return;
    if (block.found.format == BlockFormat::kYaz0) {
      std::memcpy(edit->reserved.data(), buffers.slice.Data() + kYaz0ReservedStart,
                  edit->reserved.size());
    }
    const InputFile file(packed->file);
    CheckBlockInput(file.Size(), packed->file);  // before the whole file is read
    const ByteBuffer edited = ReadWholeFile(file);
    packed->slotSize = packed->packedSize = block.extent;
    packed->decompressedSize = decoded.bytes.size();
    packed->newSize = edited.Size();
    const auto bytes = edited.View();
    if (!std::equal(bytes.begin(), bytes.end(), decoded.bytes.begin(), decoded.bytes.end())) {
      packed->status = PackedBlock::Status::kReplaced;
    }
  }

  // Every block's references, in one pass over the ROM's words.
  std::vector<BlockReference> FindReferences() const {
    std::vector<BlockSpan> spans;
    for (const PlanBlock& block : blocks_) {
      if (block.extent != 0) spans.push_back({block.found.offset, block.extent});
    }
    std::vector<BlockReference> references;
    for (const auto& each : FindBlockReferences(held_.bytes.View(), spans)) {
      references.insert(references.end(), each.begin(), each.end());
    }
    return references;
  }

  static bool Changed(const PackedBlock& block) {
    return block.status == PackedBlock::Status::kReplaced && !block.Failed();
  }

  // The changed blocks' new streams, on all cores: the matching encoder's, and the smallest
  // encoder's where that one does not fit.
  void Encode() {
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < assignment_.named.size(); ++i) {
      if (Changed(assignment_.named[i].packed)) changed.push_back(i);
    }
    ParallelFor<Buffers>(changed.size(), options_.threads, [&](std::size_t k, Buffers& buffers) {
      const std::size_t i = changed[k];
      PackedBlock& block = assignment_.named[i].packed;
      buffers.encoder.stop = rom_.Stop();
      try {
        EncodeBlockOf(i, block, buffers.encoder);
      } catch (const RunError& error) {
        if (EndsTheRun(error)) throw;
        block.status = PackedBlock::Status::kRefused;
        block.error = RunError(error).About(block.file).InBlock(block.offset);
      }
    });
  }

  void EncodeBlockOf(std::size_t i, const PackedBlock& block, EncoderContext& encoder) {
    const ByteBuffer edited = ReadWholeFile(block.file);
    Edit& edit = edits_[i];
    edit.stream = EncodeBlock(*block.format, edited.View(), encoder);
    sizes_[i].matching = edit.stream.size();
    if (NeedsSmallest(layout_, assignment_.named[i].block, sizes_[i], options_)) {
      edit.smallest = EncodeBlock(*block.format, edited.View(), encoder, EncodeParse::kSmallest);
      sizes_[i].smallest = edit.smallest.size();
    }
  }

  // The new ROM, in memory over the old one's bytes: every decode is done. It is made even when a
  // block failed, so that every block under the stored checksum is found.
  void Apply(PackSummary& summary) {
    ByteBuffer& out = held_.bytes;
    const std::uint64_t oldSize = out.Size();
    if (placement_.romSize > oldSize) Grow(out, placement_.romSize);
    for (std::size_t i = 0; i < assignment_.named.size(); ++i) {
      const PackedBlock& block = assignment_.named[i].packed;
      if (block.status == PackedBlock::Status::kReplaced) PutInSlot(out, i);
    }
    for (const PlanMove& move : placement_.moves) PutMoved(out, move);
    for (const BlockReference& reference : placement_.rewritten) {
      StoreBig32(out.Data() + reference.at, reference.start);
      StoreBig32(out.Data() + reference.at + 4, reference.end);
    }
    if (AnyReplaced()) {
      summary.checksum = UpdateChecksum(out.View());
      summary.checksumUpdated = summary.checksum.Computed();
      if (summary.checksumUpdated) RefuseUnderChecksum();
    }
  }

  void Write(PackSummary& summary) {
    ByteBuffer& out = held_.bytes;
    ConvertToBigEndian(out.View(), held_.order);  // each order is its own inverse
    OutputFile output(options_.output, rom_.File().Identity(), OutputName::kGivenByUser);
    output.Write(out.View());
    output.Commit();
    summary.written = true;
  }

  static void Grow(ByteBuffer& out, std::uint64_t size) {
    const std::size_t old = out.Size();
    out.ResizeKeeping(static_cast<std::size_t>(size));
    std::memset(out.Data() + old, 0, out.Size() - old);
  }

  void ReleaseUnchosenStreams() {
    for (std::size_t i = 0; i < edits_.size(); ++i) {
      const bool smallest = assignment_.named[i].packed.encoder == PackEncoder::kSmallest;
      std::vector<std::uint8_t>().swap(smallest ? edits_[i].stream : edits_[i].smallest);
    }
  }

  std::vector<std::uint8_t>& ChosenStream(std::size_t i) {
    Edit& edit = edits_[i];
    if (assignment_.named[i].packed.encoder == PackEncoder::kSmallest) return edit.smallest;
    return edit.stream;
  }

  // The stream at `at`, with its reserved bytes for Yaz0, zero-filled to `end`.
  void Put(ByteBuffer& out, std::size_t i, std::uint64_t at, std::uint64_t end) {
    std::vector<std::uint8_t>& stream = ChosenStream(i);
    if (*assignment_.named[i].packed.format == BlockFormat::kYaz0) {
      std::copy(edits_[i].reserved.begin(), edits_[i].reserved.end(),
                stream.begin() + kYaz0ReservedStart);
    }
    std::memcpy(out.Data() + at, stream.data(), stream.size());
    std::memset(out.Data() + at + stream.size(), 0, end - at - stream.size());
  }

  void PutInSlot(ByteBuffer& out, std::size_t i) {
    const PlanSlot& slot = layout_.slots[assignment_.named[i].block];
    Put(out, i, slot.start, slot.end);
  }

  void PutMoved(ByteBuffer& out, const PlanMove& move) {
    const std::uint64_t end =
        std::min<std::uint64_t>((move.to + move.size + 15) & ~std::uint64_t{15}, out.Size());
    Put(out, move.named, move.to, end);
  }

  bool AnyReplaced() const {
    return std::any_of(assignment_.named.begin(), assignment_.named.end(),
                       [](const Assignment::Named& named) {
                         return named.packed.status == PackedBlock::Status::kReplaced ||
                                named.packed.status == PackedBlock::Status::kMoved;
                       });
  }

  // The stored pair is written after the blocks and the references; new bytes there would be
  // lost.
  void RefuseUnderChecksum() {
    for (Assignment::Named& named : assignment_.named) {
      PackedBlock& block = named.packed;
      bool under = block.status == PackedBlock::Status::kReplaced &&
                   UnderChecksum(block.offset, block.offset + block.packedSize);
      for (std::uint64_t at : block.references.value_or(std::vector<std::uint64_t>{})) {
        under = under || UnderChecksum(at, at + 8);
      }
      if (!under) continue;
      block.status = PackedBlock::Status::kRefused;
      block.error = RunError(Fault::kUnderChecksum).About(block.file).InBlock(block.offset);
    }
  }

  static bool UnderChecksum(std::uint64_t start, std::uint64_t end) {
    return start < kChecksumWordsEnd && end > kChecksumWordsStart;
  }

  // Every file looked at, in ROM order; in a run that wrote nothing, what would have been done.
  std::vector<PackedBlock> Blocks(bool written) const {
    std::vector<PackedBlock> blocks = assignment_.refused;
    for (const Assignment::Named& named : assignment_.named) {
      PackedBlock& block = blocks.emplace_back(named.packed);
      if (written || block.Failed()) continue;
      if (block.status == PackedBlock::Status::kReplaced) {
        block.status = PackedBlock::Status::kWouldReplace;
      } else if (block.status == PackedBlock::Status::kMoved) {
        block.status = PackedBlock::Status::kWouldMove;
      }
    }
    std::stable_sort(blocks.begin(), blocks.end(), [](const PackedBlock& a, const PackedBlock& b) {
      return a.offset != b.offset ? a.offset < b.offset : a.file < b.file;
    });
    return blocks;
  }

  const BlockSource& rom_;
  const PackOptions& options_;
  HeldRom held_;
  BlockSource source_;  // over the held bytes
  BlockTable table_;
  Assignment assignment_;
  std::vector<PlanBlock> blocks_;    // by the table
  std::vector<Edit> edits_;          // by Assignment::named
  std::vector<EncodedSizes> sizes_;  // by Assignment::named
  PlanLayout layout_;
  Placement placement_;
};

}  // namespace

PackSummary PackBlocks(const std::filesystem::path& romPath, const PackOptions& options) {
  return GuardMemory(romPath, [&] { return PackBlocks(BlockSource(romPath), options); });
}

PackSummary PackBlocks(const BlockSource& rom, const PackOptions& options) {
  return GuardMemory(rom.File().Path(), [&] {
    Packing packing(rom, options);
    return packing.Run();
  });
}

}  // namespace pimbrook
