// The status line as the window paints it during a run: each update repaints the text the line
// already holds, then sets the new one, which nothing paints until the next repaint.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ApplicationWindow.h"
#include "MainWindow.h"
#include "TestSupport.h"

namespace pimbrook {
namespace {

using test::Bytes;

const std::string kEightSpaces(8, ' ');

// A 24-byte Yay0 block that decodes to "ABABABAB".
Bytes ExampleBlock() {
  return test::MakeBlock(8, {0xC0, 0x00, 0x00, 0x00}, {0x40, 0x01}, {0x41, 0x42});
}

Bytes Rom(std::size_t size, const std::vector<std::size_t>& blockOffsets) {
  Bytes rom(size, 0);
  const Bytes block = ExampleBlock();
  for (std::size_t offset : blockOffsets)
    std::copy(block.begin(), block.end(), rom.begin() + offset);
  return rom;
}

// The text of the status line at each of its paints.
std::vector<std::string>* paints = nullptr;
WNDPROC statusProcedure = nullptr;

LRESULT CALLBACK RecordPaint(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT && paints != nullptr) {
    char text[256] = {};
    ::GetWindowTextA(window, text, sizeof text);
    paints->push_back(text);
  }
  return ::CallWindowProcW(statusProcedure, window, message, wParam, lParam);
}

// What the window shows of its status line's stretch now, read back from the window's pixels.
std::vector<std::uint32_t> Shown(HWND window, HWND status) {
  constexpr int kWidth = 240, kHeight = 24;
  RECT place{};
  ::GetWindowRect(status, &place);
  ::MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&place), 2);
  BITMAPINFO format{};
  format.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const HBITMAP bitmap = ::CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HDC memory = ::CreateCompatibleDC(nullptr);
  const HGDIOBJ before = ::SelectObject(memory, bitmap);
  // The window's own pixels, its children's included.
  const HDC shown = ::GetDCEx(window, nullptr, DCX_CACHE);
  ::BitBlt(memory, 0, 0, kWidth, kHeight, shown, place.left, place.top, SRCCOPY);
  ::ReleaseDC(window, shown);
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  std::vector<std::uint32_t> copy(pixels, pixels + kWidth * kHeight);
  ::SelectObject(memory, before);
  ::DeleteDC(memory);
  ::DeleteObject(bitmap);
  return copy;
}

// Passes the run's calls on to the window's status line and looks at the screen after each.
class Watched : public StatusLine {
 public:
  Watched(MainWindow& window, HWND status) : window_(window), status_(status) {}

  void RepaintStatus() override {
    window_.RepaintStatus();
    afterRepaints.push_back(Shown(window_.Handle(), status_));
  }
  void SetStatus(const std::string& text) override {
    const std::vector<std::uint32_t> before = Shown(window_.Handle(), status_);
    window_.SetStatus(text);
    if (Shown(window_.Handle(), status_) != before) setsThatPainted.push_back(text);
  }

  std::vector<std::vector<std::uint32_t>> afterRepaints;
  std::vector<std::string> setsThatPainted;

 private:
  MainWindow& window_;
  HWND status_;
};

void PaintWhatIsDue() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
}

struct Case {
  const char* name;
  Bytes rom;
  std::vector<std::string> painted;
  std::string finalText;
  std::vector<std::string> files;
};

TEST(StatusLine, PaintsEachTextWhenTheNextUpdateRepaints) {
  const std::string at4 = "4 from 64 bytes checked", at20 = "20 from 64 bytes checked";
  const std::string at36 = "36 from 64 bytes checked";
  const std::vector<Case> cases = {
      {"no block", Rom(64, {}), {kEightSpaces}, kEightSpaces, {}},
      // With a single block "Extracting..." is set but first drawn behind the "Done!" box.
      {"one block", Rom(64, {0x10}), {kEightSpaces, at20, at20}, "Extracting...", {"00000010"}},
      {"two blocks",
       Rom(64, {0x00, 0x20}),
       {kEightSpaces, at4, at36, at36, "Extracting..."},
       "Extracting...",
       {"00000000", "00000020"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    ApplicationWindow application(instance);
    MainWindow window(instance, application);
    application.Show(window.Handle(), SW_SHOWNORMAL);
    PaintWhatIsDue();
    const HWND status = ::FindWindowExW(window.Handle(), nullptr, L"Static", nullptr);
    ASSERT_NE(status, nullptr);
    statusProcedure = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(status, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordPaint)));
    std::vector<std::string> painted;
    paints = &painted;

    const test::TempDir folder;
    Watched watched(window, status);
    ExtractShowingStatus(folder.Write("game.z64", c.rom), watched, folder.Path());
    paints = nullptr;

    EXPECT_EQ(painted, c.painted);
    EXPECT_EQ(watched.setsThatPainted, std::vector<std::string>{});
    // A repaint that brings up a new text shows new pixels.
    ASSERT_EQ(watched.afterRepaints.size(), c.painted.size());
    for (std::size_t i = 1; i < c.painted.size(); ++i) {
      EXPECT_EQ(watched.afterRepaints[i] != watched.afterRepaints[i - 1],
                c.painted[i] != c.painted[i - 1])
          << "repaint " << i;
    }
    char text[256] = {};
    ::GetWindowTextA(status, text, sizeof text);
    EXPECT_EQ(text, c.finalText);
    std::vector<std::string> files = c.files;
    files.insert(files.begin(), "game.z64");
    std::sort(files.begin(), files.end());
    EXPECT_EQ(folder.FileNames(), files);
  }
}

}  // namespace
}  // namespace pimbrook
