#include "OpenDialog.h"

#include <commdlg.h>

#include <vector>

#include "PlacedOnScreen.h"

namespace pimbrook {
namespace {

// Room for the longest name the wide-character calls take.
constexpr std::size_t kLongestPath = 32768;

}  // namespace

std::optional<std::wstring> OpenDialog::Choose(HWND owner, const std::wstring& title,
                                               const std::wstring& filter) {
  std::vector<wchar_t> name(kLongestPath, L'\0');
  lastChosen_.copy(name.data(), name.size() - 1);
  const std::wstring filters = filter + L'\0';  // the list ends in two null characters
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filters.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = static_cast<DWORD>(name.size());
  dialog.lpstrTitle = title.c_str();
  // No check that the typed file or its folder exists, and the working folder is not kept: the
  // system may leave it where the file was chosen.
  dialog.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY;
  // A third of the free height above the dialog, two thirds below.
  const PlacedOnScreen placed(owner, 1.0 / 3);
  if (!::GetOpenFileNameW(&dialog)) return std::nullopt;
  lastChosen_ = name.data();
  return lastChosen_;
}

}  // namespace pimbrook
