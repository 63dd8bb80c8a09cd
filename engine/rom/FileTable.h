#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/InputFile.h"
#include "rom/ByteOrder.h"

namespace pimbrook {

// One file of Zelda 64's file table: 16 big-endian bytes. The file occupies [vromStart, vromEnd)
// of the game's virtual ROM; in the ROM it is stored raw at romStart (romEnd 0), compressed in
// [romStart, romEnd) (romEnd being its 16-aligned end), or not at all (both 0xFFFFFFFF).
struct FileTableEntry {
  std::uint32_t vromStart = 0;
  std::uint32_t vromEnd = 0;
  std::uint32_t romStart = 0;
  std::uint32_t romEnd = 0;

  bool Absent() const { return romStart == 0xFFFFFFFF && romEnd == 0xFFFFFFFF; }
  bool Raw() const { return !Absent() && romEnd == 0; }
  bool Compressed() const { return !Absent() && romEnd != 0; }
  // The file's size once loaded, fixed: the files after it sit at fixed virtual addresses.
  std::uint32_t Size() const { return vromEnd - vromStart; }
  // The bytes it takes in the ROM: [RomBegin, RomEnd), empty for an absent file.
  std::uint64_t RomBegin() const { return Absent() ? 0 : romStart; }
  std::uint64_t RomEnd() const {
    return Absent() ? 0 : Raw() ? std::uint64_t{romStart} + Size() : romEnd;
  }
  bool operator==(const FileTableEntry&) const = default;
};

inline constexpr std::size_t kFileTableEntrySize = 16;

// The table found in a ROM: its offset and its files, up to the all-zero entry that ends it, which
// lies inside the table's own file.
struct FileTable {
  std::uint64_t offset = 0;
  std::vector<FileTableEntry> entries;

  std::size_t CompressedCount() const;
  // Where the files end: the largest end of any file in the ROM. Past it lies padding.
  std::uint64_t FilesEnd() const;
};

// The table starts with {0, 0x1060, 0, 0} (0x1050 on iQue), then an entry that starts there; its
// third entry is the table's own file, raw at the table's offset, whose size gives its capacity.
// It is looked for at 16-byte steps in the ROM's first kFileTableSearch bytes. A candidate whose
// entries overlap in the virtual ROM or in the ROM, point past the ROM, are not in ascending order
// or whose end lies past its own file is no table: nothing is taken rather than a wrong table.
inline constexpr std::uint64_t kFileTableSearch = std::uint64_t{1} << 20;

// Whether the files lie in ascending order of virtual address, none overlapping another in either
// space, each inside a ROM of `romSize` bytes: what a table must hold to be taken.
bool FilesAreSound(const std::vector<FileTableEntry>& entries, std::uint64_t romSize);

// `rom` holds the ROM's first bytes (or all of it) in big-endian order; `romSize` is its whole
// size.
std::optional<FileTable> FindFileTable(std::span<const std::uint8_t> rom, std::uint64_t romSize);
// The same over the file, reading only its first MiB and the table.
std::optional<FileTable> FindFileTable(const InputFile& rom, RomByteOrder order);

}  // namespace pimbrook
