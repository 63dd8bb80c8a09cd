/*
 * Builds small ROMs with a file table at a fixed offset and checks that FindFileTable takes a
 * sound table and refuses a damaged one. SoundEntries gives the good table, tests change copies of
 * it, and RomWithTable writes the result into a ROM of zeros. The last test repeats the search on
 * a byte-swapped file and on a ROM cut short.
 */
#include "rom/FileTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "TestSupport.h"
#include "base/BigEndian.h"

namespace pimbrook::test {
namespace {

// Held in both ROM fields of an entry that has a virtual range but no bytes in the ROM.
constexpr std::uint32_t kNone = 0xFFFFFFFF;
constexpr std::uint64_t kTableAt = 0x1100;

// A table of room for 8 entries at 0x1100: the header file, a raw file, the table itself, a
// compressed file, one with no bytes, a raw one; then the all-zero entry.
std::vector<FileTableEntry> SoundEntries() {
  // Fields are virtual start and end, then ROM start and end. A ROM end of 0 marks a raw file, as
  // long in the ROM as its virtual range. The table's own entry spans 0x80 bytes, room for 8
  // entries of 16.
  return {{0, 0x1060, 0, 0},
          {0x1060, 0x1100, 0x1060, 0},
          {0x1100, 0x1180, 0x1100, 0},
          {0x1200, 0x1300, 0x1200, 0x1240},
          {0x1300, 0x1310, kNone, kNone},
          {0x1310, 0x1320, 0x1240, 0}};
}

Bytes RomWithTable(const std::vector<FileTableEntry>& entries, std::size_t size = 0x2000) {
  Bytes rom(size, 0);
  // Bytes after the last entry stay zero, and that gives the all-zero entry that ends the table.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::uint8_t* at = &rom[kTableAt + 16 * i];
    StoreBig32(at, entries[i].vromStart);
    StoreBig32(at + 4, entries[i].vromEnd);
    StoreBig32(at + 8, entries[i].romStart);
    StoreBig32(at + 12, entries[i].romEnd);
  }
  return rom;
}

TEST(FileTable, FindsTheTableAndItsFiles) {
  const Bytes rom = RomWithTable(SoundEntries());
  const std::optional<FileTable> table = FindFileTable(rom, rom.size());
  ASSERT_TRUE(table);
  EXPECT_EQ(table->offset, kTableAt);
  EXPECT_EQ(table->entries, SoundEntries());
  EXPECT_EQ(table->CompressedCount(), 1u);
  // The last file is raw and starts at 0x1240; its virtual range is 0x10 long, so it ends at
  // 0x1250.
  EXPECT_EQ(table->FilesEnd(), 0x1250u);
  const FileTableEntry& absent = table->entries[4];
  EXPECT_TRUE(absent.Absent() && !absent.Raw() && !absent.Compressed());
  EXPECT_EQ(absent.RomEnd(), 0u);
  EXPECT_TRUE(table->entries[5].Raw());
  EXPECT_EQ(table->entries[5].RomEnd(), 0x1250u);
}

// iQue's header file is shorter.
TEST(FileTable, IqueLayoutIsFound) {
  std::vector<FileTableEntry> ique = SoundEntries();
  ique[0].vromEnd = 0x1050;
  ique[1] = {0x1050, 0x1100, 0x1050, 0};
  const Bytes iqueRom = RomWithTable(ique);
  EXPECT_TRUE(FindFileTable(iqueRom, iqueRom.size()));
}

// Whatever is wrong with a table, it is not taken: pack must never write through a wrong one.
TEST(FileTable, UnsoundTablesAreNotTaken) {
  // Each row breaks one rule and leaves the rest of the table sound. The raw file moved to 0x1FF8,
  // for example, would end at 0x2008, past the 0x2000 bytes of the ROM.
  const std::pair<const char*, std::function<void(std::vector<FileTableEntry>&)>> cases[] = {
      {"files overlap in the ROM", [](auto& e) { e[5].romStart = 0x1230; }},
      {"a raw file overlaps the table", [](auto& e) { e[5].romStart = 0x1170; }},
      {"files overlap in the virtual ROM", [](auto& e) { e[4].vromStart = 0x12F0; }},
      {"files out of order", [](auto& e) { std::swap(e[4], e[5]); }},
      {"a file ends before it starts", [](auto& e) { e[5].vromEnd = 0x1300; }},
      {"a compressed file ends before its start", [](auto& e) { e[3].romEnd = 0x11F0; }},
      {"a compressed file past the ROM", [](auto& e) { e[3].romEnd = 0x2010; }},
      {"a raw file past the ROM", [](auto& e) { e[5].romStart = 0x1FF8; }},
      {"no entry for the table itself", [](auto& e) { e[2].vromStart = e[2].romStart = 0x1180; }},
      {"the table's entry is not raw", [](auto& e) { e[2].romEnd = 0x1180; }},
      {"the table's size is not whole entries", [](auto& e) { e[2].vromEnd = 0x1188; }},
      {"more entries than the table holds", [](auto& e) { e[2].vromEnd = 0x1150; }},
      {"the header file is not at 0", [](auto& e) { e[0].romStart = 0x10; }},
      {"the second file is not after the header", [](auto& e) { e[1].vromStart = 0x1070; }},
  };
  for (const auto& [what, spoil] : cases) {
    SCOPED_TRACE(what);
    // A new copy for each row, so that damage does not add up.
    std::vector<FileTableEntry> entries = SoundEntries();
    spoil(entries);
    const Bytes rom = RomWithTable(entries);
    EXPECT_FALSE(FindFileTable(rom, rom.size()));
  }
  // 0x1160 bytes hold exactly the six entries, but the table's own entry says that it runs to
  // 0x1180.
  const Bytes shortRom = RomWithTable(SoundEntries(), 0x1160);
  EXPECT_FALSE(FindFileTable(shortRom, shortRom.size()));
  EXPECT_FALSE(FindFileTable(Bytes(0x2000, 0), 0x2000));
}

// The file is searched in its own byte order, and only its first bytes are given to the other.
TEST(FileTable, FileIsReadInItsByteOrder) {
  Bytes rom = RomWithTable(SoundEntries());
  StoreBig32(rom.data(), 0x80371240);
  const std::optional<FileTable> whole = FindFileTable(rom, rom.size());
  ASSERT_TRUE(whole);
  Bytes swapped = rom;
  // Exchanges the two bytes of each pair, which needs an even size; 0x2000 is.
  for (std::size_t i = 0; i < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  const InputFile file(swapped, "rom.v64");
  const std::optional<FileTable> read = FindFileTable(file, RomByteOrder::kByteSwapped);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->entries, whole->entries);
  // The cut leaves only four of the six entries, and the full ROM size passed beside it must not
  // make up for that.
  EXPECT_FALSE(FindFileTable(std::span(rom).first(kTableAt + 0x40), rom.size()));
}

}  // namespace
}  // namespace pimbrook::test
