#include "runs/PackBlocks.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/OutOfMemory.h"
#include "base/ParallelFor.h"
#include "platform/InputFile.h"
#include "platform/IoError.h"
#include "platform/OutputFile.h"
#include "rom/BlockSource.h"
#include "runs/RomChecksum.h"
#include "runs/WriteBlockFile.h"

namespace pimbrook {
namespace {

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
    ByteBuffer image = LoadImage();
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].packed && slots_[i].packed->status == PackedBlock::Status::kReplaced) {
        changed.push_back(i);
      }
    }
    ParallelFor<Buffers>(changed.size(), options_.threads, [&](std::size_t i, Buffers&) {
      Replace(*slots_[changed[i]].packed, image.View());
    });
    return Finish(image, !changed.empty());
  }

 private:
  struct Slot {
    FoundBlock block;
    std::uint64_t extent = 0;           // 0: the block cannot be decoded and has no slot
    std::optional<PackedBlock> packed;  // for a block the folder has a file for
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
  void RefuseOverlaps() const {
    for (const Slot& slot : slots_) {
      if (!slot.packed || slot.packed->status != PackedBlock::Status::kReplaced) continue;
      const std::uint64_t end = slot.block.offset + slot.extent;
      for (const Slot& other : slots_) {
        if (&other == &slot || other.extent == 0) continue;
        if (other.block.offset < end && slot.block.offset < other.block.offset + other.extent) {
          throw BlockError(
              slot.block, slot.packed->file,
              "Its slot overlaps that of the block at " + BlockFileName(other.block.offset));
        }
      }
    }
  }

  ByteBuffer LoadImage() const {
    ByteBuffer image;
    image.ResizeDiscarding(static_cast<std::size_t>(rom_.Size()));
    if (rom_.File().ReadAt(0, image.View()) != image.Size()) {
      throw RunError(kReadBeyondEndOfFile, rom_.File().Path());
    }
    ConvertToBigEndian(image.View(), rom_.Order());
    return image;
  }

  // Slots do not overlap, so each worker puts its block straight into the image.
  static void Replace(PackedBlock& block, std::span<std::uint8_t> image) {
    const ByteBuffer edited = ReadWholeFile(block.file);
    const std::vector<std::uint8_t> encoded = EncodeBlock(block.format, edited.View());
    if (encoded.size() > block.slotSize) {
      throw BlockError({block.offset, block.format}, block.file,
                       "The block no longer fits: it needs " + std::to_string(encoded.size()) +
                           " bytes, its slot holds " + std::to_string(block.slotSize));
    }
    std::uint8_t* slot = image.data() + block.offset;
    std::memcpy(slot, encoded.data(), encoded.size());
    std::memset(slot + encoded.size(), 0, block.slotSize - encoded.size());
    block.packedSize = encoded.size();
  }

  PackSummary Finish(ByteBuffer& image, bool replacedAny) const {
    PackSummary summary;
    for (const Slot& slot : slots_) {
      if (slot.packed) summary.blocks.push_back(*slot.packed);
    }
    if (replacedAny) {
      summary.checksum = UpdateChecksum(image.View());
      summary.checksumUpdated = summary.checksum.Computed();
    }
    ConvertToBigEndian(image.View(), rom_.Order());  // each order is its own inverse
    WriteFileWhole(options_.output, image.View(), rom_.File().Identity());
    return summary;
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
