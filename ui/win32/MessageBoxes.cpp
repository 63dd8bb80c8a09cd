#include "MessageBoxes.h"

#include "ApplicationTitle.h"
#include "ErrorBoxText.h"
#include "PlacedOnScreen.h"
#include "WideText.h"

namespace pimbrook {
namespace {

void RunBox(HWND owner, const std::wstring& text, UINT icon) {
  // The window behind the box is drawn afresh, status line included, once the box runs.
  if (owner != nullptr) {
    ::RedrawWindow(owner, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }
  const PlacedOnScreen centred(owner, 0.5);
  // A box with one OK button takes Escape as OK as well.
  ::MessageBoxW(owner, text.c_str(), ApplicationTitle().c_str(), MB_OK | icon);
}

}  // namespace

void ShowDoneBox(HWND owner) {
  RunBox(owner, L"Done!", 0);
}

void ShowErrorBox(HWND owner, const std::string& message) {
  RunBox(owner, WideOf(ErrorBoxText(message)), MB_ICONSTOP);
}

}  // namespace pimbrook
