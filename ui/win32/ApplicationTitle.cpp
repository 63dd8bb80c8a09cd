/*
 * Takes both the title and the icon from the running executable, so renaming the file changes the
 * caption.
 */
#include "ApplicationTitle.h"

#include <filesystem>
#include <utility>

namespace pimbrook {

std::wstring ApplicationTitle() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    // A return equal to the buffer size means the path was cut, so 260 characters grow to 520 and
    // the call repeats. A failure returns 0 and gives an empty title.
    const DWORD length =
        ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.resize(name.size() * 2);
  }
  return std::filesystem::path(name).stem().wstring();
}

void ShowApplicationIcon(HWND window) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  for (const auto& [which, metric] : {std::pair{ICON_BIG, SM_CXICON}, {ICON_SMALL, SM_CXSMICON}}) {
    const int size = ::GetSystemMetrics(metric);
    // A shared icon belongs to the system and must not be destroyed here.
    const HANDLE icon = ::LoadImageW(instance, L"MAINICON", IMAGE_ICON, size, size, LR_SHARED);
    ::SendMessageW(window, WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
  }
}

}  // namespace pimbrook
