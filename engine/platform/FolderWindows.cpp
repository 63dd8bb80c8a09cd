/*
 * Lists a folder with a wildcard search and tells each entry's kind from the attributes and
 * reparse tag the search already returns. Only links cost a further open: FollowTarget goes
 * through them to learn what they lead to and keeps a failure in the entry, whereas a failed
 * search throws. ListFolder closes the search before it judges how the search ended.
 */
#include <windows.h>

#include "platform/Folder.h"
#include "platform/IoError.h"
#include "platform/WindowsFiles.h"

namespace pimbrook {
namespace {

// Reparse tags MinGW's headers may lack.
constexpr DWORD kUnixSocketTag = 0x80000023;

RunError ErrorOf(DWORD number, const std::filesystem::path& path) {
  const int code = static_cast<int>(number);
  return std::move(RunError(FaultOfSystemError(code, path)).About(path).FromSystem(code));
}

EntryKind KindOf(const WIN32_FIND_DATAW& found) {
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // dwReserved0 holds a reparse tag only when the attribute above is set. Tags not named here
    // fall through, and the entry is then judged by its directory attribute alone.
    if (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
        found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT) {
      return EntryKind::kLink;
    }
    if (found.dwReserved0 == kUnixSocketTag) return EntryKind::kSocket;
  }
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::kFolder
                                                                  : EntryKind::kRegular;
}

// What a link leads to, opened through it.
void FollowTarget(FolderEntry& entry) {
  // Access 0 is enough to query a file without reading it. The backup flag is needed to open a
  // folder, and leaving out FILE_FLAG_OPEN_REPARSE_POINT makes the open follow the link.
  const HANDLE handle = ::CreateFileW(SystemName(entry.path).c_str(), 0, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    entry.unreachable = ErrorOf(::GetLastError(), entry.path);
    return;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const DWORD type = ::GetFileType(handle);
  if (type == FILE_TYPE_CHAR) {
    entry.target = EntryKind::kCharacterDevice;
  } else if (type == FILE_TYPE_PIPE) {
    entry.target = EntryKind::kFifo;
  } else if (!::GetFileInformationByHandle(handle, &info)) {
    entry.unreachable = ErrorOf(::GetLastError(), entry.path);
  } else {
    entry.target = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::kFolder
                                                                           : EntryKind::kRegular;
  }
  ::CloseHandle(handle);
}

FolderEntry EntryOf(const std::filesystem::path& folder, const WIN32_FIND_DATAW& found) {
  FolderEntry entry;
  entry.name = found.cFileName;
  entry.path = folder / entry.name;
  entry.kind = entry.target = KindOf(found);
  if (entry.kind == EntryKind::kLink) {
    entry.target = EntryKind::kOther;
    FollowTarget(entry);
  }
  return entry;
}

bool IsDotOrDotDot(const wchar_t* name) {
  // Each character is read only once the one before it has matched, so a short name is not read
  // past its terminator; "..a" fails at name[2].
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// A folder that is a file cannot be searched; Windows says only that the path was not found.
[[noreturn]] void ThrowUnlisted(DWORD error, const std::filesystem::path& folder) {
  const DWORD attributes = ::GetFileAttributesW(SystemName(folder).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    // FaultOfSystemError maps this number straight to kNotADirectory.
    error = ERROR_DIRECTORY;
  }
  ThrowIoError(static_cast<int>(error), folder);
}

}  // namespace

std::vector<FolderEntry> ListFolder(const std::filesystem::path& folder) {
  std::wstring pattern = SystemName(folder);
  // Adds a separator only where none is there: `C:\data` becomes `C:\data\*`, and `C:\` becomes
  // `C:\*`.
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
  std::vector<FolderEntry> entries;
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return entries;  // a drive's empty root has no "."
    ThrowUnlisted(error, folder);
  }
  DWORD error = ERROR_SUCCESS;
  // FindFirstFileExW already delivered the first entry, so the body runs before the first
  // FindNextFileW. When that call fails, the comma expression saves its error before FindClose can
  // replace it, and yields false to leave the loop.
  do {
    if (!IsDotOrDotDot(found.cFileName)) entries.push_back(EntryOf(folder, found));
  } while (::FindNextFileW(search, &found) || (error = ::GetLastError(), false));
  ::FindClose(search);
  // ERROR_NO_MORE_FILES is the normal end. Any other number means the search broke off, and the
  // entries gathered so far are dropped with the throw.
  if (error != ERROR_NO_MORE_FILES) ThrowIoError(static_cast<int>(error), folder);
  return entries;
}

}  // namespace pimbrook
