#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace pimbrook {

// The common open dialog. It offers the path chosen last, for as long as the program runs.
class OpenDialog {
 public:
  // Runs the dialog modally over `owner` with this title and filter (pairs of a description and
  // a pattern, each ending in a null character); the chosen path, or nothing when the user
  // cancels it or the dialog fails.
  std::optional<std::wstring> Choose(HWND owner, const std::wstring& title,
                                     const std::wstring& filter);

 private:
  std::wstring lastChosen_;
};

}  // namespace pimbrook
