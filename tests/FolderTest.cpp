#include "platform/Folder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "TestSupport.h"

namespace pimbrook::test {
namespace {

std::vector<std::string> SortedNames(const std::vector<FolderEntry>& entries) {
  std::vector<std::string> names;
  for (const FolderEntry& entry : entries) names.push_back(entry.name.string());
  std::sort(names.begin(), names.end());
  return names;
}

// A folder nested until its path is `length` characters long.
std::filesystem::path DeepFolder(const std::filesystem::path& base, std::size_t length) {
  std::filesystem::path folder = base;
  while (folder.native().size() + 1 + 50 < length) folder /= std::string(50, 'd');
  folder /= std::string(length - folder.native().size() - 1, 'e');
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(ListFolder, GivesEveryEntryWithItsKindAndPath) {
  TempDir dir;
  dir.Write("00000040", Pattern(4));
  dir.Write("notes.txt", {});
  std::filesystem::create_directory(dir.Path() / "0000ABCD");
  const std::vector<FolderEntry> entries = ListFolder(dir.Path());
  EXPECT_EQ(SortedNames(entries), (std::vector<std::string>{"00000040", "0000ABCD", "notes.txt"}));
  for (const FolderEntry& entry : entries) {
    const EntryKind expected = entry.name == "0000ABCD" ? EntryKind::kFolder : EntryKind::kRegular;
    EXPECT_EQ(entry.kind, expected) << entry.name;
    EXPECT_EQ(entry.target, expected) << entry.name;
    EXPECT_FALSE(entry.unreachable) << entry.name;
    EXPECT_EQ(entry.path, dir.Path() / entry.name);
  }
  EXPECT_TRUE(ListFolder(dir.Path() / "0000ABCD").empty());
}

// Past the classic limit of 260 characters the listing must still reach every entry.
TEST(ListFolder, ReadsAFolderWhosePathIsLongerThanTheClassicLimit) {
  TempDir dir;
  for (std::size_t length : {259u, 260u, 300u, 600u}) {
    const std::filesystem::path folder = DeepFolder(dir.Path() / std::to_string(length), length);
    ASSERT_EQ(folder.native().size(), length);
    for (const char* name : {"00000040", "00000080", "000000C0"}) WriteFile(folder / name, {1});
    EXPECT_EQ(SortedNames(ListFolder(folder)),
              (std::vector<std::string>{"00000040", "00000080", "000000C0"}))
        << length << " characters";
  }
}

TEST(ListFolder, ThrowsWhereTheFolderCannotBeListed) {
  TempDir dir;
  const std::filesystem::path file = dir.Write("file", {1});
  const struct {
    std::filesystem::path folder;
    Fault fault;
  } cases[] = {
      {dir.Path() / "missing", Fault::kNotFound},
      {dir.Path() / "missing" / "below", Fault::kFolderNotFound},
      {file, Fault::kNotADirectory},
  };
  for (const auto& c : cases) {
    try {
      ListFolder(c.folder);
      ADD_FAILURE() << c.folder << " was listed";
    } catch (const RunError& error) {
      EXPECT_EQ(error.Code(), c.fault) << c.folder;
      EXPECT_EQ(error.Path(), c.folder);
    }
  }
}

}  // namespace
}  // namespace pimbrook::test
