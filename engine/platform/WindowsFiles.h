#pragma once

// What the Windows half of the platform layer shares; included by its files only.

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/InputFile.h"

namespace pimbrook {

// Others may go on reading, writing, renaming and deleting a file this process has open, as on
// Linux.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The most one ReadFile or WriteFile call moves (a DWORD count).
inline constexpr std::size_t kLargestIo = std::size_t{1} << 30;

// The C runtime's descriptor for an open handle, which it then owns and closes with _close().
int DescriptorOf(HANDLE handle, int flags, const std::filesystem::path& path);
HANDLE HandleOf(int fd);

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info);
// The file the name leads to, or (without `followLinks`) the link itself; none when nothing is
// there.
std::optional<FileIdentity> IdentityOfName(const std::filesystem::path& path, bool followLinks);

// The name to hand the system's calls for `path`: the path itself, or, where its full form is too
// long for the classic limit of MAX_PATH, that full form behind the \\?\ prefix that lifts it.
std::wstring SystemName(const std::filesystem::path& path);

std::string Utf8Of(std::wstring_view wide);

}  // namespace pimbrook
