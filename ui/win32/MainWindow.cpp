#include "MainWindow.h"

#include <filesystem>

#include "ApplicationTitle.h"
#include "ApplicationWindow.h"
#include "DesignedGeometry.h"
#include "MessageBoxes.h"
#include "TopLevelErrors.h"
#include "WideText.h"
#include "WindowObject.h"

namespace pimbrook {
namespace {

using namespace std::string_literals;

constexpr const wchar_t* kClassName = L"PimbrookMainWindow";
constexpr const wchar_t* kCaption = L"Pimbrook by Tolvane (still buggy...)";
constexpr const wchar_t* kButtonText = L"Open ROM and extract all Yay0 data";
// The dialog manager of the message loop presses the focused default button on Enter by its id.
constexpr int kButtonId = IDOK;
constexpr int kStatusId = 100;

HFONT CreateWindowFont(int dpi) {
  return ::CreateFontW(-::MulDiv(kFontPoints, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
}

// The STATIC control draws a new text the moment it is set; the status line draws it only when
// asked to, or when the window paints.
LRESULT CALLBACK StatusProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETTEXT) return ::DefWindowProcW(window, message, wParam, lParam);
  const auto original = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  return ::CallWindowProcW(original, window, message, wParam, lParam);
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace

MainWindow::MainWindow(HINSTANCE instance, ApplicationWindow& application)
    : application_(application) {
  RegisterWindowClass(instance, kClassName, &Procedure, ::GetSysColorBrush(COLOR_BTNFACE));
  const int dpi = ScreenDpi();
  font_ = CreateWindowFont(dpi);
  window_ = ::CreateWindowExW(0, kClassName, kCaption, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                              kMainWindowPlace.x, kMainWindowPlace.y,
                              Scaled(kMainWindowSize.cx, dpi), Scaled(kMainWindowSize.cy, dpi),
                              application.Handle(), nullptr, instance, this);
  ShowApplicationIcon(window_);
  CreateControls(instance, dpi);
}

MainWindow::~MainWindow() {
  if (window_ != nullptr) ::DestroyWindow(window_);
  if (font_ != nullptr) ::DeleteObject(font_);
}

void MainWindow::CreateControls(HINSTANCE instance, int dpi) {
  const DesignedRect& b = kButtonRect;
  button_ = ::CreateWindowExW(
      0, L"BUTTON", kButtonText, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
      Scaled(b.left, dpi), Scaled(b.top, dpi), Scaled(b.width, dpi), Scaled(b.height, dpi), window_,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButtonId)), instance, nullptr);
  status_ = ::CreateWindowExW(
      0, L"STATIC", L"        ", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX,
      Scaled(kStatusPlace.x, dpi), Scaled(kStatusPlace.y, dpi), 0, 0, window_,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusId)), instance, nullptr);
  ::SetWindowLongPtrW(
      status_, GWLP_USERDATA,
      ::SetWindowLongPtrW(status_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StatusProcedure)));
  for (const HWND control : {button_, status_}) {
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  }
  SizeStatusToText();
}

// Fits the line to its one line of text with its left edge fixed; spaces count, as in the first
// text. It is not drawn here.
void MainWindow::SizeStatusToText() {
  const std::wstring text = WindowText(status_);
  const HDC dc = ::GetDC(status_);
  const HGDIOBJ before = ::SelectObject(dc, font_);
  SIZE extent{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  ::SelectObject(dc, before);
  ::ReleaseDC(status_, dc);
  ::SetWindowPos(status_, nullptr, 0, 0, extent.cx, metrics.tmHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void MainWindow::ExtractClicked() {
  const std::optional<std::wstring> chosen =
      openDialog_.Choose(window_, L"Load ROM", L"N64 rom (*.*)\0*.*\0"s);
  if (!chosen) return;
  const std::filesystem::path romPath(*chosen);
  // The output files land beside the chosen ROM, and so does the working folder, as the dialog
  // leaves it on Windows but not under Wine. A folder that is not there is left to the run to
  // report, as the ROM cannot be opened either.
  ::SetCurrentDirectoryW(romPath.parent_path().c_str());
  // Synchronous, so that until the "Done!" box the window takes no input and paints nothing but
  // its status line.
  ExtractShowingStatus(romPath, *this, romPath.parent_path());
  ShowDoneBox(window_);
}

void MainWindow::RepaintStatus() {
  ::RedrawWindow(status_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void MainWindow::SetStatus(const std::string& text) {
  const std::wstring caption = WideOf(text);
  if (caption == WindowText(status_)) return;
  ::SetWindowTextW(status_, caption.c_str());
  SizeStatusToText();
}

LRESULT CALLBACK MainWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = WindowObject<MainWindow>(window, message, lParam);
  if (self == nullptr || self->status_ == nullptr) {
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) self->window_ = nullptr;
  return self->OnMessage(window, message, wParam, lParam);
}

LRESULT MainWindow::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kButtonId && HIWORD(wParam) == BN_CLICKED) {
        RunShowingErrors([this] { ExtractClicked(); },
                         [this](const std::string& text) { ShowErrorBox(window_, text); });
        return 0;
      }
      break;
    case WM_SETFOCUS:
      ::SetFocus(button_);
      return 0;
    case WM_CTLCOLORSTATIC:
      // Opaque, in the window's colour.
      ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_MINIMIZE) {
        application_.Minimize();
        return 0;
      }
      break;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace pimbrook
