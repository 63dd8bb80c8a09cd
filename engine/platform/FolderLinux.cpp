/*
 * Lists a folder with opendir and readdir and tells each entry's kind, from the type readdir hands
 * over where it can, so that an ordinary entry costs no further system call. ListFolder drives one
 * OpenFolder, which owns the directory stream, and EntryOf turns each name into a FolderEntry
 * while that stream is still open, since status calls are made relative to its descriptor. A
 * folder or entry that cannot be read ends the listing with a throw; a link whose target cannot be
 * reached is recorded in its entry instead.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/Folder.h"
#include "platform/IoError.h"

namespace pimbrook {
namespace {

EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kRegular;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  if (S_ISLNK(mode)) return EntryKind::kLink;
  if (S_ISFIFO(mode)) return EntryKind::kFifo;
  if (S_ISSOCK(mode)) return EntryKind::kSocket;
  if (S_ISCHR(mode)) return EntryKind::kCharacterDevice;
  if (S_ISBLK(mode)) return EntryKind::kBlockDevice;
  return EntryKind::kOther;
}

EntryKind KindOfType(unsigned char type) {
  switch (type) {
    case DT_REG:
      return EntryKind::kRegular;
    case DT_DIR:
      return EntryKind::kFolder;
    case DT_LNK:
      return EntryKind::kLink;
    case DT_FIFO:
      return EntryKind::kFifo;
    case DT_SOCK:
      return EntryKind::kSocket;
    case DT_CHR:
      return EntryKind::kCharacterDevice;
    case DT_BLK:
      return EntryKind::kBlockDevice;
    default:
      return EntryKind::kOther;
  }
}

RunError ErrorOf(int number, const std::filesystem::path& path) {
  return std::move(RunError(FaultOfSystemError(number, path)).About(path).FromSystem(number));
}

class OpenFolder {
 public:
  explicit OpenFolder(const std::filesystem::path& folder)
      : folder_(folder), dir_(::opendir(folder.c_str())) {
    // Throwing here means the destructor does not run, so closedir is never given a null stream.
    if (dir_ == nullptr) ThrowIoError(errno, folder);
  }
  ~OpenFolder() { ::closedir(dir_); }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  // The next entry, or none at the end.
  const dirent* Next() {
    // readdir returns null both at the end and on failure, and leaves errno alone at the end;
    // without this reset a leftover number would turn a normal end into an error.
    errno = 0;
    const dirent* entry = ::readdir(dir_);
    if (entry == nullptr && errno != 0) ThrowIoError(errno, folder_);
    return entry;
  }

  // The entry's status, through links or not; the error number where it cannot be read.
  int Stat(const char* name, bool followLinks, struct stat& info) const {
    const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    return ::fstatat(::dirfd(dir_), name, &info, flags) == 0 ? 0 : errno;
  }

 private:
  std::filesystem::path folder_;
  DIR* dir_;
};

bool IsDotOrDotDot(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

FolderEntry EntryOf(const OpenFolder& open, const std::filesystem::path& folder,
                    const dirent& found) {
  FolderEntry entry;
  entry.name = found.d_name;
  entry.path = folder / entry.name;
  struct stat info {};
  entry.kind = KindOfType(found.d_type);
  // Some file systems leave the type out; only then is the entry itself looked at, without
  // following a link.
  if (found.d_type == DT_UNKNOWN) {
    if (const int error = open.Stat(found.d_name, false, info)) ThrowIoError(error, entry.path);
    entry.kind = KindOfMode(info.st_mode);
  }
  entry.target = entry.kind;
  if (entry.kind == EntryKind::kLink) {
    entry.target = EntryKind::kOther;
    // A dangling link fails here with ENOENT: it stays listed as kLink, with target kOther and
    // `unreachable` set.
    if (const int error = open.Stat(found.d_name, true, info)) {
      entry.unreachable = ErrorOf(error, entry.path);
    } else {
      entry.target = KindOfMode(info.st_mode);
    }
  }
  return entry;
}

}  // namespace

std::vector<FolderEntry> ListFolder(const std::filesystem::path& folder) {
  OpenFolder open(folder);
  std::vector<FolderEntry> entries;
  while (const dirent* found = open.Next()) {
    // `found` belongs to the stream and may be overwritten by the next readdir, so EntryOf copies
    // the name out first.
    if (!IsDotOrDotDot(found->d_name)) entries.push_back(EntryOf(open, folder, *found));
  }
  return entries;
}

}  // namespace pimbrook
