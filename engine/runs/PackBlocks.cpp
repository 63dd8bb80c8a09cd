#include "runs/PackBlocks.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "base/BlockFileName.h"
#include "base/OutOfMemory.h"
#include "base/ParallelFor.h"
#include "formats/EncoderContext.h"
#include "formats/yaz0/Yaz0Format.h"
#include "platform/Folder.h"
#include "platform/InputFile.h"
#include "platform/IoError.h"
#include "platform/OutputFile.h"
#include "rom/BlockSource.h"
#include "runs/RomChecksum.h"

namespace pimbrook {
namespace {

// Pieces of the ROM copied at a time; the first is the part the header checksum covers.
constexpr std::uint64_t kPieceSize = std::uint64_t{1} << 20;

// The stored checksum pair, written over whatever a block put there.
constexpr std::uint64_t kChecksumWordsStart = 0x10;
constexpr std::uint64_t kChecksumWordsEnd = 0x18;

// Yaz0's header bytes that no decoder reads; a replaced block keeps the original's.
constexpr std::size_t kYaz0ReservedStart = yaz0::HeaderField::kReserved;
constexpr std::size_t kYaz0ReservedEnd = lz::kHeaderSize;

// Whether each changed block is encoded yet, set by the encoders and awaited by the copy. A mutex
// and a condition variable rather than std::atomic::wait: where the system has no futex (MinGW),
// libstdc++ 12 checks the value and then sleeps without holding the lock its notifier takes, so a
// notification in between is lost and the copy waits for ever.
class Outcomes {
 public:
  enum Outcome : int { kPending, kDone, kFailed };

  explicit Outcomes(std::size_t count) : outcomes_(count, kPending) {}

  void Settle(std::size_t i, Outcome outcome) {
    {
      const std::lock_guard lock(mutex_);
      outcomes_[i] = outcome;
    }
    settled_.notify_all();
  }

  Outcome WaitFor(std::size_t i) {
    std::unique_lock lock(mutex_);
    settled_.wait(lock, [&] { return outcomes_[i] != kPending; });
    return outcomes_[i];
  }

 private:
  std::mutex mutex_;
  std::condition_variable settled_;
  std::vector<Outcome> outcomes_;
};

// The refusal `code` of the file that names the block at `offset`.
RunError BlockError(Fault code, std::uint64_t offset, const std::filesystem::path& file) {
  return std::move(RunError(code).About(file).InBlock(offset));
}

// The offset a file's name gives: 8 to 16 hexadecimal digits of either case, as an extraction
// names blocks (more than 8 only past 4 GiB).
std::optional<std::uint64_t> OffsetNamed(const std::string& name) {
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

void Fail(PackedBlock& block, PackedBlock::Status status, RunError problem) {
  block.status = status;
  block.problem = std::move(problem);
}

// A file whose name is an offset, found in the folder.
struct NamedFile {
  std::uint64_t offset = 0;
  std::filesystem::path path;
  std::optional<RunError> unreadable =
      std::nullopt;  // its status could not be read (a link loop, say)
};

// Working buffers of one thread.
struct Buffers {
  ByteBuffer slice, out;
  EncoderContext encoder;
};

// Faults that are no one file's: the run ends with them, instead of refusing the file.
bool EndsTheRun(const RunError& error) {
  return error.Code() == Fault::kOutOfMemory || error.Code() == Fault::kInterrupted;
}

class Packing {
 public:
  Packing(const BlockSource& rom, const PackOptions& options) : rom_(rom), options_(options) {}

  PackSummary Run() {
    if (SameFile(rom_.File().Path(), options_.output)) {
      throw RunError(Fault::kOutputIsInput).About(options_.output);
    }
    // Every format's blocks have slots that a replaced block must keep out of.
    const BlockTable table = rom_.Scan(FormatSet::All());
    slots_.resize(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) slots_[i].block = table[i];
    AssignFiles();
    ParallelFor<Buffers>(slots_.size(), options_.threads,
                         [&](std::size_t i, Buffers& buffers) { Inspect(slots_[i], buffers); });
    RefuseOverlaps();
    PackSummary summary = EncodeAndCopy(Changed());
    summary.blocks = Blocks();
    return summary;
  }

 private:
  struct Slot {
    FoundBlock block;
    std::uint64_t extent = 0;           // 0: the block cannot be decoded and has no slot
    std::optional<PackedBlock> packed;  // for a block the folder has one file for
    std::vector<std::uint8_t> encoded;  // its new bytes, when its file changed it
    std::array<std::uint8_t, kYaz0ReservedEnd - kYaz0ReservedStart> reserved{};
  };

  static bool Replaced(const Slot& slot) {
    return slot.packed && slot.packed->status == PackedBlock::Status::kReplaced;
  }

  std::vector<NamedFile> FilesNamedByOffsets() const {
    std::vector<NamedFile> files;
    for (FolderEntry& entry : ListFolder(options_.folder)) {
      const auto offset = OffsetNamed(entry.name.string());
      if (!offset) continue;
      if (entry.target == EntryKind::kRegular) {
        files.push_back({*offset, entry.path});
      } else if (entry.unreachable) {
        files.push_back({*offset, entry.path, std::move(entry.unreachable->InBlock(*offset))});
      }
    }
    std::sort(files.begin(), files.end(), [](const NamedFile& a, const NamedFile& b) {
      return a.offset != b.offset ? a.offset < b.offset : a.path < b.path;
    });
    return files;
  }

  Slot* SlotAt(std::uint64_t offset) {
    const auto found =
        std::lower_bound(slots_.begin(), slots_.end(), offset,
                         [](const Slot& slot, std::uint64_t at) { return slot.block.offset < at; });
    return found != slots_.end() && found->block.offset == offset ? &*found : nullptr;
  }

  // Gives each block the file that names it. A file that names no block of the chosen formats,
  // that cannot be looked at, or that names the same block as another is refused.
  void AssignFiles() {
    const std::vector<NamedFile> files = FilesNamedByOffsets();
    for (std::size_t i = 0, next = 0; i < files.size(); i = next) {
      while (next < files.size() && files[next].offset == files[i].offset) ++next;
      Slot* slot = SlotAt(files[i].offset);
      if (next - i > 1) {
        RefuseNamesakes(std::span(files).subspan(i, next - i), slot);
      } else if (files[i].unreadable) {
        RefuseFile(files[i], slot, *files[i].unreadable);
      } else if (slot == nullptr) {
        RefuseFile(files[i], slot,
                   BlockError(Fault::kNoBlockAtOffset, files[i].offset, files[i].path));
      } else if (!options_.formats.Contains(slot->block.format)) {
        RefuseFile(files[i], slot,
                   std::move(BlockError(Fault::kFormatLeftOut, files[i].offset, files[i].path)
                                 .ForFormat(FormatName(slot->block.format))));
      } else {
        slot->packed = PackedBlock{files[i].offset, slot->block.format, files[i].path};
      }
    }
  }

  void RefuseNamesakes(std::span<const NamedFile> files, const Slot* slot) {
    std::vector<std::filesystem::path> names;
    for (const NamedFile& file : files) names.push_back(file.path);
    for (const NamedFile& file : files) {
      RefuseFile(
          file, slot,
          std::move(BlockError(Fault::kSameBlockNamedTwice, file.offset, file.path).Naming(names)));
    }
  }

  void RefuseFile(const NamedFile& file, const Slot* slot, RunError problem) {
    PackedBlock& block = refused_.emplace_back(PackedBlock{file.offset, std::nullopt, file.path});
    if (slot != nullptr) block.format = slot->block.format;
    Fail(block, PackedBlock::Status::kRefused, std::move(problem));
  }

  // Finds the block's slot and, where the folder has its file, whether the file changed it. A
  // named block that cannot be decoded, or whose file cannot be read, is refused; any other block
  // that does not decode has no slot.
  void Inspect(Slot& slot, Buffers& buffers) const {
    try {
      InspectBlock(slot, buffers);
    } catch (const RunError& error) {
      if (EndsTheRun(error)) throw;
      if (slot.packed) {
        Fail(*slot.packed, PackedBlock::Status::kRefused,
             RunError(error).InBlock(FormatName(slot.block.format), slot.block.offset));
      } else if (error.Code() != Fault::kCorruptBlock) {
        throw;
      }
    }
  }

  void InspectBlock(Slot& slot, Buffers& buffers) const {
    const DecodedBlock decoded = rom_.Decode(slot.block, buffers.slice, buffers.out);
    slot.extent = decoded.compressedSize;
    if (!slot.packed) return;
    if (slot.block.format == BlockFormat::kYaz0) {
      std::memcpy(slot.reserved.data(), buffers.slice.Data() + kYaz0ReservedStart,
                  slot.reserved.size());
    }
    PackedBlock& packed = *slot.packed;
    const ByteBuffer edited = ReadWholeFile(packed.file);
    packed.slotSize = packed.packedSize = slot.extent;
    packed.oldSize = decoded.bytes.size();
    packed.newSize = edited.Size();
    const auto bytes = edited.View();
    if (!std::equal(bytes.begin(), bytes.end(), decoded.bytes.begin(), decoded.bytes.end())) {
      packed.status = PackedBlock::Status::kReplaced;
    }
  }

  // A replaced block must keep to its own slot.
  // Slots are in ROM order, so the first earlier slot that overlaps a replaced one is the first
  // whose end passes its start, found in the running maximum of the ends; later ones start inside
  // it. Every pair is not compared: a ROM may hold many thousands of blocks.
  void RefuseOverlaps() {
    std::vector<std::uint64_t> farthestEnd(slots_.size());
    std::uint64_t farthest = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].extent != 0) farthest = std::max(farthest, End(slots_[i]));
      farthestEnd[i] = farthest;
    }
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      Slot& slot = slots_[i];
      if (!Replaced(slot)) continue;
      const auto earlier = static_cast<std::size_t>(
          std::upper_bound(farthestEnd.begin(), farthestEnd.begin() + static_cast<long>(i),
                           slot.block.offset) -
          farthestEnd.begin());
      std::size_t other = earlier;
      for (std::size_t k = i + 1;
           other == i && k < slots_.size() && slots_[k].block.offset < End(slot); ++k) {
        if (slots_[k].extent != 0) other = k;
      }
      if (other != i) RefuseOverlap(slot, slots_[other]);
    }
  }

  static std::uint64_t End(const Slot& slot) { return slot.block.offset + slot.extent; }

  static void RefuseOverlap(Slot& slot, const Slot& other) {
    Fail(*slot.packed, PackedBlock::Status::kRefused,
         std::move(BlockError(Fault::kSlotsOverlap, slot.block.offset, slot.packed->file)
                       .Beside(FormatName(other.block.format), other.block.offset)));
  }

  std::vector<Slot*> Changed() {
    std::vector<Slot*> changed;
    for (Slot& slot : slots_) {
      if (Replaced(slot)) changed.push_back(&slot);
    }
    return changed;
  }

  bool AnyFailed() const {
    if (!refused_.empty()) return true;
    return std::any_of(slots_.begin(), slots_.end(),
                       [](const Slot& slot) { return slot.packed && slot.packed->Failed(); });
  }

  // The new bytes of a changed block, held until the copy of the ROM passes its slot; false when
  // the block cannot have them.
  bool Encode(Slot& slot, EncoderContext& encoder) const {
    PackedBlock& block = *slot.packed;
    encoder.stop = rom_.Stop();
    try {
      const ByteBuffer edited = ReadWholeFile(block.file);
      slot.encoded = EncodeBlock(*block.format, edited.View(), encoder);
    } catch (const RunError& error) {
      if (EndsTheRun(error)) throw;
      Fail(block, PackedBlock::Status::kRefused,
           RunError(error).About(block.file).InBlock(block.offset));
      return false;
    }
    block.packedSize = slot.encoded.size();
    if (slot.encoded.size() > block.slotSize) {
      Fail(block, PackedBlock::Status::kTooLarge,
           std::move(BlockError(Fault::kBlockTooLarge, block.offset, block.file)
                         .Sizes(static_cast<std::int64_t>(slot.encoded.size()),
                                static_cast<std::int64_t>(block.slotSize))));
      return false;
    }
    if (*block.format == BlockFormat::kYaz0) {
      std::copy(slot.reserved.begin(), slot.reserved.end(),
                slot.encoded.begin() + kYaz0ReservedStart);
    }
    return true;
  }

  // Encodes the changed blocks on the workers while the copy of the ROM is written beside them:
  // a piece goes out as soon as the blocks that reach into it are done, so the copy costs little
  // time of its own. With one thread, or when a block has already failed and nothing is to be
  // written, the copy follows the encoding; then only the piece under the checksum is looked at.
  PackSummary EncodeAndCopy(const std::vector<Slot*>& changed) {
    std::optional<OutputFile> output;
    if (!AnyFailed())
      output.emplace(options_.output, rom_.File().Identity(), OutputName::kGivenByUser);
    Outcomes states(changed.size());
    auto encode = [&](std::size_t i, Buffers& buffers) {
      try {
        states.Settle(i,
                      Encode(*changed[i], buffers.encoder) ? Outcomes::kDone : Outcomes::kFailed);
      } catch (...) {
        states.Settle(i, Outcomes::kFailed);
        throw;
      }
    };
    PackSummary summary;
    OutputFile* const into = output ? &*output : nullptr;
    if (options_.threads == 1 || into == nullptr) {
      ParallelFor<Buffers>(changed.size(), options_.threads, encode);
      CopyWithChanges(changed, states, into, summary);
    } else {
      EncodeBesideCopy(changed, states, *into, summary, encode);
    }
    if (into != nullptr && !AnyFailed()) {
      output->Commit();
      summary.written = true;
    }
    return summary;
  }

  template <typename Work>
  void EncodeBesideCopy(const std::vector<Slot*>& changed, Outcomes& states, OutputFile& output,
                        PackSummary& summary, Work& encode) const {
    std::optional<RunError> copyError;
    std::jthread copier([&] {
      try {
        CopyWithChanges(changed, states, &output, summary);
      } catch (const RunError& error) {
        copyError = error;
      } catch (const std::bad_alloc&) {
        copyError = std::move(RunError(Fault::kOutOfMemory).About(options_.output));
      }
    });
    ParallelFor<Buffers>(changed.size(), options_.threads, encode);
    copier.join();
    if (copyError) throw *copyError;
  }

  // Copies the ROM to `output` piece by piece, in big-endian order while the pieces pass through,
  // putting each changed block into its slot once it is encoded. The first piece holds all that
  // the header checksum covers, so the checksum is brought up to date before anything is written;
  // it waits for every block that reaches into it, so that a block under the stored pair is
  // refused even when another has failed. Stops at the first failure, and after the first piece
  // when there is no output.
  void CopyWithChanges(const std::vector<Slot*>& changed, Outcomes& states, OutputFile* output,
                       PackSummary& summary) const {
    ByteBuffer piece;
    std::size_t ready = 0;   // the changed blocks before this one are encoded
    std::size_t passed = 0;  // the changed blocks before this one end before the piece
    bool failed = false;
    std::uint64_t size = kN64ChecksumEnd;
    for (std::uint64_t at = 0; at < rom_.Size(); at += size, size = kPieceSize) {
      StopIfAsked(rom_.Stop());
      piece.ResizeDiscarding(static_cast<std::size_t>(std::min(size, rom_.Size() - at)));
      if (rom_.File().ReadAt(at, piece.View()) != piece.Size()) {
        throw RunError(Fault::kReadBeyondEnd).About(rom_.File().Path());
      }
      for (; ready < changed.size() && changed[ready]->block.offset < at + piece.Size(); ++ready) {
        failed = states.WaitFor(ready) == Outcomes::kFailed || failed;
      }
      if (failed && at != 0) return;
      ConvertToBigEndian(piece.View(), rom_.Order());
      // Replaced slots do not overlap, so their ends rise in ROM order too.
      while (passed < changed.size() && End(*changed[passed]) <= at) ++passed;
      const auto reaching = std::span(changed).subspan(passed, ready - passed);
      PutChangedBlocks(at, piece.View(), reaching);
      if (at == 0 && !changed.empty()) {
        summary.checksum = UpdateChecksum(piece.View());
        summary.checksumUpdated = summary.checksum.Computed();
        if (summary.checksumUpdated) failed = RefuseBlocksUnderChecksum(reaching) || failed;
      }
      if (failed || output == nullptr) return;
      ConvertToBigEndian(piece.View(), rom_.Order());  // each order is its own inverse
      output->Write(piece.View());
    }
  }

  // The stored pair is written after the blocks; a block's new bytes there would be lost.
  static bool RefuseBlocksUnderChecksum(std::span<Slot* const> blocks) {
    bool any = false;
    for (Slot* slot : blocks) {
      if (!Replaced(*slot) || slot->block.offset >= kChecksumWordsEnd ||
          slot->block.offset + slot->encoded.size() <= kChecksumWordsStart) {
        continue;
      }
      Fail(*slot->packed, PackedBlock::Status::kRefused,
           BlockError(Fault::kUnderChecksum, slot->block.offset, slot->packed->file));
      any = true;
    }
    return any;
  }

  // Writes the part of each of the replaced `blocks`, zero-filled to its slot's end, that falls
  // into the piece at `at`.
  static void PutChangedBlocks(std::uint64_t at, std::span<std::uint8_t> piece,
                               std::span<Slot* const> blocks) {
    const std::uint64_t end = at + piece.size();
    for (const Slot* changed : blocks) {
      const Slot& slot = *changed;
      const std::uint64_t slotEnd = End(slot);
      if (!Replaced(slot) || slot.block.offset >= end || slotEnd <= at) continue;
      // [from, to) of the slot, from its start, lies in the piece; the block's bytes come first.
      const std::uint64_t from = std::max(at, slot.block.offset) - slot.block.offset;
      const std::uint64_t to = std::min(end, slotEnd) - slot.block.offset;
      const std::uint64_t bytesEnd = std::clamp<std::uint64_t>(slot.encoded.size(), from, to);
      std::uint8_t* const into = piece.data() + (slot.block.offset + from - at);
      std::memcpy(into, slot.encoded.data() + from, bytesEnd - from);
      std::memset(into + (bytesEnd - from), 0, to - bytesEnd);
    }
  }

  // Every file looked at, in ROM order.
  std::vector<PackedBlock> Blocks() const {
    std::vector<PackedBlock> blocks = refused_;
    for (const Slot& slot : slots_) {
      if (slot.packed) blocks.push_back(*slot.packed);
    }
    std::stable_sort(blocks.begin(), blocks.end(), [](const PackedBlock& a, const PackedBlock& b) {
      return a.offset != b.offset ? a.offset < b.offset : a.file < b.file;
    });
    return blocks;
  }

  const BlockSource& rom_;
  const PackOptions& options_;
  std::vector<Slot> slots_;
  std::vector<PackedBlock> refused_;  // files that name no block they may go into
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
