// Entries only Linux makes in a test: FIFOs, sockets, devices and links of every sort.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "ChildProcess.h"
#include "FaultCatalogue.h"
#include "TestSupport.h"
#include "platform/Folder.h"

namespace pimbrook::test {
namespace {

void MakeSocket(const std::filesystem::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.native().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST(ListFolder, TellsEachKindOfEntryAndWhereItsLinkLeads) {
  TempDir dir;
  const std::filesystem::path& at = dir.Path();
  dir.Write("file", {1});
  std::filesystem::create_directory(at / "folder");
  ASSERT_EQ(::mkfifo((at / "fifo").c_str(), 0600), 0);
  MakeSocket(at / "socket");
  std::filesystem::create_symlink("file", at / "to-file");
  std::filesystem::create_directory_symlink("folder", at / "to-folder");
  std::filesystem::create_symlink("/dev/zero", at / "to-device");
  std::filesystem::create_symlink("fifo", at / "to-fifo");
  std::filesystem::create_symlink("missing", at / "dangling");
  std::filesystem::create_symlink("loop", at / "loop");

  struct Expected {
    EntryKind kind, target;
    std::optional<Fault> unreachable;
  };
  const std::map<std::string, Expected> expected = {
      {"file", {EntryKind::kRegular, EntryKind::kRegular, std::nullopt}},
      {"folder", {EntryKind::kFolder, EntryKind::kFolder, std::nullopt}},
      {"fifo", {EntryKind::kFifo, EntryKind::kFifo, std::nullopt}},
      {"socket", {EntryKind::kSocket, EntryKind::kSocket, std::nullopt}},
      {"to-file", {EntryKind::kLink, EntryKind::kRegular, std::nullopt}},
      {"to-folder", {EntryKind::kLink, EntryKind::kFolder, std::nullopt}},
      {"to-device", {EntryKind::kLink, EntryKind::kCharacterDevice, std::nullopt}},
      {"to-fifo", {EntryKind::kLink, EntryKind::kFifo, std::nullopt}},
      {"dangling", {EntryKind::kLink, EntryKind::kOther, Fault::kNotFound}},
      {"loop", {EntryKind::kLink, EntryKind::kOther, Fault::kSymlinkLoop}},
  };
  std::map<std::string, Expected> found;
  for (const FolderEntry& entry : ListFolder(at)) {
    Expected& seen = found[entry.name.string()];
    seen = {entry.kind, entry.target, std::nullopt};
    if (entry.unreachable) {
      seen.unreachable = entry.unreachable->Code();
      EXPECT_EQ(entry.unreachable->Path(), entry.path);
    }
  }
  ASSERT_EQ(found.size(), expected.size());
  for (const auto& [name, want] : expected) {
    const Expected& got = found[name];
    EXPECT_EQ(got.kind, want.kind) << name;
    EXPECT_EQ(got.target, want.target) << name;
    EXPECT_EQ(got.unreachable, want.unreachable) << name;
  }
}

// File modes bind only for a user without root's override, so this runs as "nobody" in a child.
TEST(ListFolder, ThrowsForAFolderItMayNotRead) {
  TempDir dir;
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  const std::filesystem::path locked = dir.Path() / "locked";
  std::filesystem::create_directory(locked);
  std::filesystem::permissions(locked, std::filesystem::perms::owner_write);
  const std::string fault = RunInChild([&]() -> std::string {
    if (!DropRoot()) return "cannot leave root";
    try {
      ListFolder(locked);
      return "listed";
    } catch (const RunError& error) {
      return std::string(FaultName(error.Code()));
    }
  });
  EXPECT_EQ(fault, "access_denied");
}

}  // namespace
}  // namespace pimbrook::test
