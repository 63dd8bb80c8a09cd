#include "runs/PackBlocks.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <thread>

#include "base/OutOfMemory.h"
#include "base/ParallelFor.h"
#include "formats/EncoderContext.h"
#include "platform/InputFile.h"
#include "platform/IoError.h"
#include "platform/OutputFile.h"
#include "rom/BlockSource.h"
#include "runs/RomChecksum.h"
#include "runs/WriteBlockFile.h"

namespace pimbrook {
namespace {

// Pieces of the ROM copied at a time; the first is the part the header checksum covers.
constexpr std::uint64_t kPieceSize = std::uint64_t{1} << 20;

RunError BlockError(const FoundBlock& block, const std::filesystem::path& path,
                    const std::string& message) {
  return RunError(ErrorKind::kRefusedInput, message, path)
      .InBlock(block.offset, ErrorKind::kRefusedInput);
}

// The offset a file's name gives, when it is 8 hexadecimal digits of either case.
std::optional<std::uint64_t> OffsetNamed(const std::string& name) {
  if (name.size() != 8) return std::nullopt;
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

// Working buffers of one thread.
struct Buffers {
  ByteBuffer window, out;
  EncoderContext encoder;
};

class Packing {
 public:
  Packing(const std::filesystem::path& romPath, const PackOptions& options)
      : rom_(romPath), options_(options) {}

  PackSummary Run() {
    if (SameFile(rom_.File().Path(), options_.output)) {
      throw RunError(ErrorKind::kRefusedInput, "Output would overwrite the input file",
                     options_.output);
    }
    const BlockTable table = rom_.Scan(options_.formats);
    slots_.resize(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) slots_[i].block = table[i];
    AssignFiles();
    ParallelFor<Buffers>(slots_.size(), options_.threads,
                         [&](std::size_t i, Buffers& buffers) { Inspect(slots_[i], buffers); });
    RefuseOverlaps();
    std::vector<Slot*> changed;
    for (Slot& slot : slots_) {
      if (slot.packed && slot.packed->status == PackedBlock::Status::kReplaced) {
        changed.push_back(&slot);
      }
    }
    return EncodeAndCopy(changed);
  }

 private:
  struct Slot {
    FoundBlock block;
    std::uint64_t extent = 0;           // 0: the block cannot be decoded and has no slot
    std::optional<PackedBlock> packed;  // for a block the folder has a file for
    std::vector<std::uint8_t> encoded;  // its new bytes, when its file changed it
  };

  // Every file named like an offset must name a block; the lowest that names none is reported.
  void AssignFiles() {
    std::vector<std::pair<std::uint64_t, std::filesystem::path>> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(options_.folder, error)) {
      const auto offset = OffsetNamed(entry.path().filename().string());
      if (offset && entry.is_regular_file()) files.emplace_back(*offset, entry.path());
    }
    if (error) ThrowIoError(error, options_.folder);
    std::sort(files.begin(), files.end());
    for (const auto& [offset, file] : files) {
      const auto found = std::lower_bound(
          slots_.begin(), slots_.end(), offset,
          [](const Slot& slot, std::uint64_t at) { return slot.block.offset < at; });
      if (found == slots_.end() || found->block.offset != offset) {
        throw BlockError({offset, BlockFormat::kYay0}, file, "No block at this offset of the ROM");
      }
      found->packed = PackedBlock{offset, found->block.format, file};
    }
  }

  // Finds the block's slot and, where the folder has its file, whether the file changed it. A
  // named block must decode; any other that does not has no slot.
  void Inspect(Slot& slot, Buffers& buffers) const {
    DecodedBlock decoded;
    try {
      decoded = rom_.Decode(slot.block, buffers.window, buffers.out);
    } catch (const RunError& error) {
      if (slot.packed || error.Kind() != ErrorKind::kCorruptBlock) throw;
      return;
    }
    slot.extent = decoded.compressedSize;
    if (!slot.packed) return;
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
  void RefuseOverlaps() const {
    std::vector<std::uint64_t> farthestEnd(slots_.size());
    std::uint64_t farthest = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].extent != 0) farthest = std::max(farthest, End(slots_[i]));
      farthestEnd[i] = farthest;
    }
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      const Slot& slot = slots_[i];
      if (!slot.packed || slot.packed->status != PackedBlock::Status::kReplaced) continue;
      const auto earlier = static_cast<std::size_t>(
          std::upper_bound(farthestEnd.begin(), farthestEnd.begin() + static_cast<long>(i),
                           slot.block.offset) -
          farthestEnd.begin());
      if (earlier < i) RefuseOverlap(slot, slots_[earlier]);
      for (std::size_t k = i + 1; k < slots_.size() && slots_[k].block.offset < End(slot); ++k) {
        if (slots_[k].extent != 0) RefuseOverlap(slot, slots_[k]);
      }
    }
  }

  static std::uint64_t End(const Slot& slot) { return slot.block.offset + slot.extent; }

  [[noreturn]] static void RefuseOverlap(const Slot& slot, const Slot& other) {
    throw BlockError(slot.block, slot.packed->file,
                     "Its slot overlaps that of the block at " + BlockFileName(other.block.offset));
  }

  // The new bytes of a changed block, held until the copy of the ROM passes its slot.
  static void Encode(Slot& slot, EncoderContext& encoder) {
    PackedBlock& block = *slot.packed;
    const ByteBuffer edited = ReadWholeFile(block.file);
    slot.encoded = EncodeBlock(block.format, edited.View(), encoder);
    if (slot.encoded.size() > block.slotSize) {
      throw BlockError(slot.block, block.file,
                       "The block no longer fits: it needs " + std::to_string(slot.encoded.size()) +
                           " bytes, its slot holds " + std::to_string(block.slotSize));
    }
    block.packedSize = slot.encoded.size();
  }

  // Encodes the changed blocks on the workers while the copy of the ROM is written beside them:
  // a piece goes out as soon as the blocks that reach into it are done, so the copy costs little
  // time of its own. With one thread, the copy follows the encoding.
  PackSummary EncodeAndCopy(const std::vector<Slot*>& changed) const {
    OutputFile output(options_.output, rom_.File().Identity());
    std::vector<std::atomic<int>> states(changed.size());  // kPending, kDone or kFailed
    auto encode = [&](std::size_t i, Buffers& buffers) {
      try {
        Encode(*changed[i], buffers.encoder);
      } catch (...) {
        Settle(states[i], kFailed);
        throw;
      }
      Settle(states[i], kDone);
    };
    PackSummary summary;
    if (options_.threads == 1) {
      ParallelFor<Buffers>(changed.size(), 1, encode);
      CopyWithChanges(changed, states, output, summary);
    } else {
      std::optional<RunError> copyError;
      std::jthread copier([&] {
        try {
          CopyWithChanges(changed, states, output, summary);
        } catch (const RunError& error) {
          copyError = error;
        } catch (const std::bad_alloc&) {
          copyError = RunError(ErrorKind::kOutOfMemory, kOutOfMemory, options_.output);
        }
      });
      ParallelFor<Buffers>(changed.size(), options_.threads, encode);
      copier.join();
      if (copyError) throw *copyError;
    }
    output.Commit();
    for (const Slot& slot : slots_) {
      if (slot.packed) summary.blocks.push_back(*slot.packed);
    }
    return summary;
  }

  enum : int { kPending, kDone, kFailed };

  static void Settle(std::atomic<int>& state, int outcome) {
    state.store(outcome);
    state.notify_all();
  }

  // Copies the ROM to the output piece by piece, in big-endian order while the pieces pass
  // through, putting each changed block into its slot once it is encoded. The first piece holds
  // all that the header checksum covers, so the checksum is brought up to date before anything is
  // written. Stops when a block fails; that failure is reported by the encoding.
  void CopyWithChanges(const std::vector<Slot*>& changed, std::vector<std::atomic<int>>& states,
                       OutputFile& output, PackSummary& summary) const {
    ByteBuffer piece;
    std::size_t ready = 0;   // the changed blocks before this one are encoded
    std::size_t passed = 0;  // the changed blocks before this one end before the piece
    std::uint64_t size = kN64ChecksumEnd;
    for (std::uint64_t at = 0; at < rom_.Size(); at += size, size = kPieceSize) {
      piece.ResizeDiscarding(static_cast<std::size_t>(std::min(size, rom_.Size() - at)));
      if (rom_.File().ReadAt(at, piece.View()) != piece.Size()) {
        throw RunError(kReadBeyondEndOfFile, rom_.File().Path());
      }
      for (; ready < changed.size() && changed[ready]->block.offset < at + piece.Size(); ++ready) {
        states[ready].wait(kPending);
        if (states[ready].load() == kFailed) return;
      }
      ConvertToBigEndian(piece.View(), rom_.Order());
      // Replaced slots do not overlap, so their ends rise in ROM order too.
      while (passed < changed.size() && End(*changed[passed]) <= at) ++passed;
      PutChangedBlocks(at, piece.View(), std::span(changed).subspan(passed, ready - passed));
      if (at == 0 && !changed.empty()) {
        summary.checksum = UpdateChecksum(piece.View());
        summary.checksumUpdated = summary.checksum.Computed();
      }
      ConvertToBigEndian(piece.View(), rom_.Order());  // each order is its own inverse
      output.Write(piece.View());
    }
  }

  // Writes the part of each of `blocks`, zero-filled to its slot's end, that falls into the
  // piece at `at`.
  static void PutChangedBlocks(std::uint64_t at, std::span<std::uint8_t> piece,
                               std::span<Slot* const> blocks) {
    const std::uint64_t end = at + piece.size();
    for (const Slot* changed : blocks) {
      const Slot& slot = *changed;
      const std::uint64_t slotEnd = End(slot);
      if (slot.block.offset >= end || slotEnd <= at) continue;
      // [from, to) of the slot, from its start, lies in the piece; the block's bytes come first.
      const std::uint64_t from = std::max(at, slot.block.offset) - slot.block.offset;
      const std::uint64_t to = std::min(end, slotEnd) - slot.block.offset;
      const std::uint64_t bytesEnd = std::clamp<std::uint64_t>(slot.encoded.size(), from, to);
      std::uint8_t* const into = piece.data() + (slot.block.offset + from - at);
      std::memcpy(into, slot.encoded.data() + from, bytesEnd - from);
      std::memset(into + (bytesEnd - from), 0, to - bytesEnd);
    }
  }

  BlockSource rom_;
  const PackOptions& options_;
  std::vector<Slot> slots_;
};

}  // namespace

PackSummary PackBlocks(const std::filesystem::path& romPath, const PackOptions& options) {
  return GuardMemory(romPath, [&] {
    Packing packing(romPath, options);
    return packing.Run();
  });
}

}  // namespace pimbrook
