/*
 * Locates the file table in a ROM by trying candidates at 16-byte steps. SearchHead passes over a
 * place unless two of its words are zero; TableAt then checks the first three entries, reads the
 * table whole and hands its files to FilesAreSound before accepting them. Both FindFileTable
 * overloads share this search and differ in the callback that supplies bytes: one slices memory,
 * the other reads the file and puts what it read into big-endian order.
 */
#include "rom/FileTable.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "base/BigEndian.h"
#include "base/ByteBuffer.h"
#include "base/RunError.h"

namespace pimbrook {
namespace {

FileTableEntry EntryAt(const std::uint8_t* at) {
  return {LoadBig32(at), LoadBig32(at + 4), LoadBig32(at + 8), LoadBig32(at + 12)};
}

bool IsEnd(const FileTableEntry& entry) {
  return entry == FileTableEntry{};
}

// The table's first three entries as they must begin: the header file raw at 0, the next file
// right after it, and the table's own file raw at the table's offset.
bool BeginsTable(std::span<const std::uint8_t> head, std::uint64_t offset) {
  // Fewer than 48 bytes cannot hold three entries; checking first keeps the loads below inside the
  // span.
  if (head.size() < 3 * kFileTableEntrySize) return false;
  const FileTableEntry first = EntryAt(head.data());
  const FileTableEntry second = EntryAt(head.data() + 16);
  const FileTableEntry own = EntryAt(head.data() + 32);
  const bool header = first.vromStart == 0 && first.romStart == 0 && first.romEnd == 0 &&
                      (first.vromEnd == 0x1060 || first.vromEnd == 0x1050);
  // A size that is positive and a multiple of 16 lets TableAt step through the table in whole
  // entries.
  return header && second.vromStart == first.vromEnd && own.vromStart == offset &&
         own.romStart == offset && own.romEnd == 0 && own.vromEnd > own.vromStart &&
         own.Size() % kFileTableEntrySize == 0;
}

// Reads `size` bytes at `offset` in big-endian order; fewer where the ROM ends.
using ReadRom = std::function<std::span<const std::uint8_t>(std::uint64_t, std::size_t)>;

std::optional<FileTable> TableAt(std::uint64_t offset, std::uint64_t romSize, const ReadRom& read) {
  const std::span<const std::uint8_t> head = read(offset, 3 * kFileTableEntrySize);
  if (!BeginsTable(head, offset)) return std::nullopt;
  // Copied out before the second read, since the file's callback reuses one buffer and would
  // overwrite what head points to.
  const std::uint32_t tableBytes = EntryAt(head.data() + 32).Size();
  if (tableBytes > romSize - offset) return std::nullopt;
  const std::span<const std::uint8_t> bytes = read(offset, tableBytes);
  // A span that holds just the ROM's first bytes may end inside the table; a cut table is refused.
  if (bytes.size() != tableBytes) return std::nullopt;
  FileTable table{offset, {}};
  for (std::size_t at = 0; at < bytes.size(); at += kFileTableEntrySize) {
    const FileTableEntry entry = EntryAt(bytes.data() + at);
    if (IsEnd(entry)) {
      if (!FilesAreSound(table.entries, romSize)) return std::nullopt;
      return table;
    }
    table.entries.push_back(entry);
  }
  return std::nullopt;  // the end lies past the table's own file
}

std::optional<FileTable> SearchHead(std::span<const std::uint8_t> head, std::uint64_t romSize,
                                    const ReadRom& read) {
  const std::size_t searched = std::min<std::uint64_t>(head.size(), kFileTableSearch);
  for (std::size_t at = 0; at + 2 * kFileTableEntrySize <= searched; at += kFileTableEntrySize) {
    // A run of zeros passes this quick test too, but BeginsTable then refuses it, as vromEnd must
    // be 0x1060 or 0x1050.
    if (LoadBig32(head.data() + at) != 0 || LoadBig32(head.data() + at + 12) != 0) continue;
    if (std::optional<FileTable> table = TableAt(at, romSize, read)) return table;
  }
  return std::nullopt;
}

}  // namespace

// Every file in ascending order of virtual address, none overlapping another in either space,
// each inside the ROM.
bool FilesAreSound(const std::vector<FileTableEntry>& entries, std::uint64_t romSize) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> inRom;
  std::uint32_t vromReached = 0;
  for (const FileTableEntry& entry : entries) {
    if (entry.vromEnd < entry.vromStart || entry.vromStart < vromReached) return false;
    // Absent files still occupy virtual addresses, so this moves on before they are skipped.
    vromReached = entry.vromEnd;
    if (entry.Absent()) continue;
    if (entry.Compressed() && entry.romEnd <= entry.romStart) return false;
    if (entry.RomEnd() > romSize) return false;
    // An empty range takes no bytes, yet inside another file's range it would look like an overlap
    // below.
    if (entry.RomEnd() > entry.RomBegin()) inRom.emplace_back(entry.RomBegin(), entry.RomEnd());
  }
  // ROM order may differ from virtual order. Once sorted by start, comparing neighbours finds any
  // overlap: [0x1000, 0x1800) followed by [0x1700, 0x2000) fails as 0x1700 < 0x1800.
  std::sort(inRom.begin(), inRom.end());
  for (std::size_t i = 1; i < inRom.size(); ++i) {
    if (inRom[i].first < inRom[i - 1].second) return false;
  }
  return true;
}

std::size_t FileTable::CompressedCount() const {
  return static_cast<std::size_t>(std::count_if(
      entries.begin(), entries.end(), [](const FileTableEntry& e) { return e.Compressed(); }));
}

std::uint64_t FileTable::FilesEnd() const {
  std::uint64_t end = 0;
  for (const FileTableEntry& entry : entries) end = std::max(end, entry.RomEnd());
  return end;
}

std::optional<FileTable> FindFileTable(std::span<const std::uint8_t> rom, std::uint64_t romSize) {
  return SearchHead(rom, romSize, [&](std::uint64_t offset, std::size_t size) {
    if (offset >= rom.size()) return std::span<const std::uint8_t>{};
    return rom.subspan(static_cast<std::size_t>(offset))
        .first(std::min<std::size_t>(size, rom.size() - static_cast<std::size_t>(offset)));
  });
}

std::optional<FileTable> FindFileTable(const InputFile& rom, RomByteOrder order) {
  // Two buffers, because the search goes on in head after a candidate's read has filled entries.
  ByteBuffer head, entries;
  head.ResizeDiscarding(static_cast<std::size_t>(std::min(kFileTableSearch, rom.Size()) & ~3ull));
  if (rom.ReadAt(0, head.View()) != head.Size()) {
    throw RunError(Fault::kReadBeyondEnd).About(rom.Path());
  }
  ConvertToBigEndian(head.View(), order);
  return SearchHead(head.View(), rom.Size(), [&](std::uint64_t offset, std::size_t size) {
    // Clamping the offset keeps the subtraction from wrapping, and rounding down to 4 leaves whole
    // words to convert. Candidates sit at multiples of 16, so these words line up with the file's.
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(
                                   size, rom.Size() - std::min(offset, rom.Size()))) &
                               ~std::size_t{3};
    entries.ResizeDiscarding(wanted);
    const std::size_t got = rom.ReadAt(offset, entries.View());
    ConvertToBigEndian({entries.Data(), got}, order);
    return std::span<const std::uint8_t>{entries.Data(), got};
  });
}

}  // namespace pimbrook
