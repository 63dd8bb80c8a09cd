#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/RunError.h"

namespace pimbrook {

// What a name in a folder stands for.
enum class EntryKind : std::uint8_t {
  kRegular,
  kFolder,
  kLink,  // a symbolic link (on Windows also a junction)
  kFifo,
  kSocket,
  kCharacterDevice,
  kBlockDevice,
  kOther,
};

struct FolderEntry {
  std::filesystem::path name;            // within the folder
  std::filesystem::path path;            // the folder's path joined with the name
  EntryKind kind = EntryKind::kOther;    // the entry itself: a symbolic link is kLink
  EntryKind target = EntryKind::kOther;  // what it leads to through links; `kind` for the rest
  // Why a link's target could not be looked at (a loop, a missing file); `target` is then kOther.
  std::optional<RunError> unreachable;
};

// Every entry of `folder` but "." and "..", in no particular order. A folder that cannot be
// opened, or whose reading fails before its end, throws a RunError against `folder`: a listing
// never ends early without a word.
std::vector<FolderEntry> ListFolder(const std::filesystem::path& folder);

}  // namespace pimbrook
