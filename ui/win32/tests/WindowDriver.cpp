// Drives pimbrook.exe as a user would: finds its windows, presses the button, types paths into
// the open dialog, reads the boxes and the status line back, and closes the window.
// Usage: window_driver PIMBROOK.EXE START-FOLDER ROM MISSING CORRUPT CORRUPT-TEXT [--taskbar]
//   The window starts in START-FOLDER; ROM has Yay0 blocks, MISSING is a name in ROM's folder
//   that is not there, CORRUPT has a corrupt first block, for which the error box says
//   CORRUPT-TEXT. The application's title is PIMBROOK.EXE's name. With --taskbar, the window is
//   closed from its taskbar button rather than its own close box.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Start finds the main window by this whole caption; if the two differ, its wait runs out and no
// later step runs.
constexpr const wchar_t* kCaption = L"Pimbrook by Tolvane (still buggy...)";
constexpr const wchar_t* kButtonText = L"Open ROM and extract all Yay0 data";
// The status line before any run. Cancelling and a missing file must leave it as it is, so three
// steps compare against it.
constexpr const wchar_t* kEightSpaces = L"        ";
// The common dialog's controls.
constexpr int kReadOnlyBox = 0x410;  // chx1
constexpr int kFileTypes = 0x470;    // cmb1
constexpr int kLookIn = 0x471;       // cmb2
constexpr int kFileNameBox = 0x47C;  // cmb13
// A ceiling, not a delay: each wait ends as soon as its condition holds, so a large value costs
// time only when something fails.
constexpr DWORD kWaitMs = 20000;

int passed = 0;
int failed = 0;
// Set in wmain before the program is started; the boxes are looked up by this caption.
std::wstring title;  // the application's

// The window's geometry was laid out at 96 dpi; on the screen it scales with the screen's dpi.
int ScreenDpi() {
  // This is the dpi Windows reports to the driver's own process, so the expected rectangles match
  // only if the window is given the same figure.
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}
// Filled before wmain runs; Scaled and DesignFont read it only after that.
const int dpi = ScreenDpi();
// MulDiv rounds to the nearest whole number, halves up: at 120 dpi 313 becomes 391 (from 391.25),
// at 144 dpi 470 (from 469.5). The window has to round the same way, since CheckRect allows no
// difference.
int Scaled(int designed) {
  return MulDiv(designed, dpi, 96);
}

std::string Utf8(const std::wstring& wide) {
  // The conversion call takes a length of zero as an error, so empty text is answered here.
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  // The first call only measures, the second fills. As the length is passed explicitly, no
  // terminating null is counted and the string has exactly the converted bytes.
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

// A failure is counted and the run goes on, so one run reports as much as it can. A caller that
// needs the window it checked for must return by itself.
void Check(bool ok, const std::string& what) {
  (ok ? passed : failed)++;
  std::printf("%s %s\n", ok ? "ok" : "FAILED", what.c_str());
  // Flushed line by line, so that the results so far can be seen even if a later step hangs or the
  // driver is killed.
  std::fflush(stdout);
}

void CheckText(const std::wstring& seen, const std::wstring& expected, const std::string& what) {
  Check(seen == expected, what + ": \"" + Utf8(seen) + "\"" +
                              (seen == expected ? "" : ", expected \"" + Utf8(expected) + "\""));
}

// Polls until `found` gives a window, or the wait runs out.
HWND WaitFor(const std::function<HWND()>& found, DWORD waitMs = kWaitMs) {
  // Only the sleeps are counted, not the time spent inside `found`: 20000 ms means up to 1000
  // tries, and slow tries make the wait longer. The first try comes before any sleep.
  for (DWORD waited = 0; waited < waitMs; waited += 20) {
    if (const HWND window = found()) return window;
    Sleep(20);
  }
  return nullptr;
}

bool WaitUntil(const std::function<bool()>& holds, DWORD waitMs = kWaitMs) {
  // WaitFor needs a window as its sign of success; the desktop's serves as a handle that is not
  // null.
  return WaitFor([&] { return holds() ? GetDesktopWindow() : nullptr; }, waitMs) != nullptr;
}

std::wstring TextOf(HWND window) {
  wchar_t text[1024] = {};
  DWORD_PTR length = 0;
  // The message is sent because GetWindowTextW does not fetch the text of a control in another
  // process. The time limit turns a hung program into a failed check instead of a hung driver.
  if (!SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text),
                           SMTO_ABORTIFHUNG, 5000, &length)) {
    // A distinct text, so that a window that does not answer is not mistaken for one whose text is
    // empty.
    return L"<no answer>";
  }
  return std::wstring(text, length);
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

std::vector<HWND> TopLevelWindowsOf(DWORD process) {
  // A lambda can be passed as the callback only if it captures nothing, so the process and the
  // results travel through the LPARAM.
  struct Search {
    DWORD process;
    std::vector<HWND> found;
  } search{process, {}};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        // Hidden windows are left out, so a dialog that is created but not yet shown is not found
        // too early by the polling callers.
        if (owner == search->process && IsWindowVisible(window)) search->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> ChildrenOf(HWND parent, bool visibleOnly) {
  std::vector<HWND> children;
  // Direct children only, in z-order from the top; controls nested deeper are not visited.
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!visibleOnly || IsWindowVisible(child)) children.push_back(child);
  }
  return children;
}

// A dialog or box of the process, by its caption.
HWND DialogOf(DWORD process, const std::wstring& caption) {
  for (const HWND window : TopLevelWindowsOf(process)) {
    // Common dialogs and message boxes share this system class, so the caption tells them apart.
    // The class is needed too: the window that owns the main window bears the application's title,
    // just as the boxes do.
    if (ClassOf(window) == L"#32770" && TextOf(window) == caption) return window;
  }
  return nullptr;
}

RECT PlaceIn(HWND window, HWND parent) {
  RECT bounds{};
  GetWindowRect(window, &bounds);
  // Two points are mapped at once, the rectangle's corners. The result counts from the parent's
  // client area, not from its outer frame.
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&bounds), 2);
  return bounds;
}

std::string Describe(const RECT& r) {
  // Position, then size: the rectangle 48, 40, 257, 65 is written as "48,40 209x25".
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

void CheckRect(const RECT& seen, const RECT& expected, const std::string& what) {
  const bool same = EqualRect(&seen, &expected);
  Check(same, what + " " + Describe(seen) + (same ? "" : ", expected " + Describe(expected)));
}

// The design's font, made here, to measure texts with as the window must.
struct DesignFont {
  HDC dc = CreateCompatibleDC(nullptr);
  // A negative height asks for the height of the characters rather than of the whole line cell.
  // Eight points at 96 dpi are 10.67 pixels, rounded to 11, so -11 is passed.
  HFONT font = CreateFontW(-MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
  DesignFont() { SelectObject(dc, font); }
  ~DesignFont() {
    // The context goes first, because a font must not be deleted while a device context still has
    // it selected.
    DeleteDC(dc);
    DeleteObject(font);
  }
  std::wstring Face() const {
    wchar_t face[LF_FACESIZE] = {};
    // Font creation also succeeds when the face is not installed, with another put in its place;
    // this asks which one was really selected.
    GetTextFaceW(dc, LF_FACESIZE, face);
    return face;
  }
  SIZE Extent(const std::wstring& text) const {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    // The height is that of the font's line whatever the text says; only the width depends on the
    // characters.
    size.cy = metrics.tmHeight;
    return size;
  }
};

// Start fills this in and the steps pass it along. The main window's owner, the application's
// taskbar window, is not kept but asked for where it is needed.
struct Window {
  PROCESS_INFORMATION process{};
  HWND main = nullptr;
  HWND button = nullptr;
  HWND status = nullptr;

  DWORD Id() const { return process.dwProcessId; }
  // A wait of zero returns at once; a timeout means that the process has not ended yet.
  bool Alive() const { return WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT; }
};

void CheckStatusLine(const Window& w, const DesignFont& font, const std::wstring& expected,
                     const std::string& when) {
  const std::wstring text = TextOf(w.status);
  CheckText(text, expected, when + ", the status line");
  // Measured from the text seen, not the expected one, so a wrong text fails the first check and
  // the fit is still judged by itself. The control therefore has to be resized with each new text.
  const SIZE size = font.Extent(text);
  const int left = Scaled(56), top = Scaled(80);
  CheckRect(PlaceIn(w.status, w.main), {left, top, left + size.cx, top + size.cy},
            when + ", the status line fits its text in the window's font at");
}

// The monitor's work area, where dialogs and boxes are placed.
RECT WorkArea(HWND window) {
  MONITORINFO monitor{};
  // The call needs the structure's size set beforehand; without it, it fails and the work area
  // stays all zero.
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  return monitor.rcWork;
}

void CheckPlacedOnScreen(HWND window, double aboveShare, const std::string& what) {
  RECT bounds{};
  GetWindowRect(window, &bounds);
  const RECT work = WorkArea(window);
  const int width = bounds.right - bounds.left;
  const int height = bounds.bottom - bounds.top;
  const int left = work.left + (work.right - work.left - width) / 2;
  // The cast drops the fraction. In a 1920x1040 work area starting at 0,0, a 600x400 dialog with a
  // share of one third belongs at 660,213: 640 pixels are free and a third of them is 213.33.
  const int top = work.top + static_cast<int>((work.bottom - work.top - height) * aboveShare);
  CheckRect(bounds, {left, top, left + width, top + height}, what);
}

void Press(HWND button) {
  // Posted, not sent: the button's click runs the modal dialog and the extraction within itself,
  // so a sent click would hold the driver until the dialog it has to operate was closed.
  PostMessageW(button, BM_CLICK, 0, 0);
}

void PressKey(HWND window, WPARAM key) {
  PostMessageW(window, WM_KEYDOWN, key, 1);
  // The count of 1 is the repeat count; bits 30 and 31 say that the key was down before and is now
  // being released, as in a real key-up message.
  PostMessageW(window, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
}

HWND WaitForDialog(const Window& w, const std::string& when) {
  const HWND dialog = WaitFor([&] { return DialogOf(w.Id(), L"Load ROM"); });
  Check(dialog != nullptr, when + ": the dialog \"Load ROM\" comes up");
  if (dialog == nullptr) return nullptr;
  // Ownership alone does not make a dialog modal: the owner also has to be disabled while it is
  // up. A failure here is only counted, and the step goes on with the dialog.
  Check(GetWindow(dialog, GW_OWNER) == w.main && !IsWindowEnabled(w.main),
        when + ": the dialog is modal over the main window");
  return dialog;
}

HWND FileNameBox(HWND dialog) {
  return GetDlgItem(dialog, kFileNameBox);
}

void CheckDialogSettings(HWND dialog) {
  const LONG style = GetWindowLongW(dialog, GWL_STYLE);
  Check((style & WS_THICKFRAME) != 0, "the dialog is resizable");
  // The shell's folder view appears as a direct child in explorer-style dialogs, so its presence
  // tells the style.
  Check(FindWindowExW(dialog, nullptr, L"SHELLDLL_DefView", nullptr) != nullptr,
        "the dialog is explorer style");
  const HWND readOnly = GetDlgItem(dialog, kReadOnlyBox);
  // Either way of hiding it counts: the control is missing, or it is there but not visible.
  Check(readOnly == nullptr || !IsWindowVisible(readOnly), "the read-only box is hidden");
  const HWND types = GetDlgItem(dialog, kFileTypes);
  const LRESULT count = SendMessageW(types, CB_GETCOUNT, 0, 0);
  wchar_t first[256] = {};
  // Windows copies the buffers of standard control messages between processes, so a local array
  // works here. With no entry the text stays empty and the comparison below fails.
  if (count > 0) SendMessageW(types, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
  Check(count == 1, "one filter, " + std::to_string(count) + " shown");
  CheckText(first, L"N64 rom (*.*)", "the filter");
  CheckPlacedOnScreen(dialog, 1.0 / 3, "the dialog is centred, a third of the free height above");
}

std::wstring SelectedText(HWND comboBox) {
  wchar_t text[1024] = {};
  const LRESULT selected = SendMessageW(comboBox, CB_GETCURSEL, 0, 0);
  // CB_GETLBTEXT is told no buffer size, so the length is asked first: 1023 characters still fit
  // with their null, while longer texts and an empty selection give an empty string.
  if (selected < 0 || SendMessageW(comboBox, CB_GETLBTEXTLEN, selected, 0) >= 1024) return {};
  SendMessageW(comboBox, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(text));
  return text;
}

std::wstring NameOf(const std::wstring& path) {
  // For a path without a backslash the search gives npos, and adding one wraps it to 0, so the
  // whole text is returned as the name.
  return path.substr(path.find_last_of(L'\\') + 1);
}

std::wstring FolderOf(const std::wstring& path) {
  return path.substr(0, path.find_last_of(L'\\'));
}

// The dialog offers `path`: whole in its file-name box, or its name there in its folder.
void CheckPreFilled(HWND dialog, const std::wstring& path, const std::string& what) {
  const std::wstring name = TextOf(FileNameBox(dialog));
  const std::wstring folder = SelectedText(GetDlgItem(dialog, kLookIn));
  // For D:\roms\game.z64 either that whole path in the box passes, or "game.z64" with "roms"
  // selected as the folder. Only the folder's last name is compared, since that is what the
  // selection is matched with.
  const bool offered = name == path || (name == NameOf(path) && folder == NameOf(FolderOf(path)));
  Check(offered, what + ": \"" + Utf8(name) + "\" in \"" + Utf8(folder) + "\", expected \"" +
                     Utf8(path) + "\"");
}

std::size_t EntriesOf(const std::wstring& folder) {
  std::size_t count = 0;
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  // A folder that cannot be searched counts as having no entries.
  if (search == INVALID_HANDLE_VALUE) return 0;
  do {
    const std::wstring name = entry.cFileName;
    // The search reports these two names, but a dialog does not list them; subfolders do count.
    if (name != L"." && name != L"..") ++count;
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return count;
}

// "*.*" lists every name of the folder shown, the block files without a dot included.
void CheckEveryFileListed(HWND dialog, const std::wstring& folder) {
  const HWND view = FindWindowExW(dialog, nullptr, L"SHELLDLL_DefView", nullptr);
  const HWND list = view ? FindWindowExW(view, nullptr, L"SysListView32", nullptr) : nullptr;
  const auto expected = static_cast<LRESULT>(EntriesOf(folder));
  LRESULT count = -1;
  // The view may fill after the dialog is up, so the count is polled. Unlike the messages with
  // buffers, this one carries no pointer, so it can be sent to another process as it is.
  WaitUntil([&] { return (count = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) == expected; }, 3000);
  Check(count == expected, "\"*.*\" lists all " + std::to_string(expected) +
                               " names of the ROM's folder, " + std::to_string(count) + " listed");
}

void TypeAndOpen(HWND dialog, const std::wstring& path) {
  // This call returns once the text is set, and only then is the click posted, so the button finds
  // the new path in place of the one offered.
  SendMessageTimeoutW(FileNameBox(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()),
                      SMTO_ABORTIFHUNG, 5000, nullptr);
  Press(GetDlgItem(dialog, IDOK));
}

// A null box means that none came up; callers test it before they use the other fields.
struct BoxSeen {
  HWND box = nullptr;
  std::wstring text;
  bool icon = false;
  std::vector<std::wstring> buttons;
  bool okIsDefault = false;
};

BoxSeen ReadBox(HWND box) {
  BoxSeen seen;
  seen.box = box;
  for (const HWND child : ChildrenOf(box, true)) {
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    if (ClassOf(child) == L"Button") {
      seen.buttons.push_back(TextOf(child));
      // The low four bits hold the kind of button. With several buttons this would describe the
      // last one, so CheckOneOk also requires that there be exactly one.
      seen.okIsDefault = (style & 0x0F) == BS_DEFPUSHBUTTON;
    } else if (ClassOf(child) == L"Static" && (style & SS_TYPEMASK) == SS_ICON) {
      // An icon control counts only if it really holds an image.
      seen.icon = seen.icon || SendMessageW(child, STM_GETICON, 0, 0) != 0;
    } else if (ClassOf(child) == L"Static" && !TextOf(child).empty()) {
      seen.text = TextOf(child);
    }
  }
  return seen;
}

BoxSeen WaitForBox(const Window& w, const std::string& when) {
  const HWND box = WaitFor([&] { return DialogOf(w.Id(), title); });
  Check(box != nullptr, when + ": a box captioned with the application title comes up");
  // The empty result has a null box, which makes the calling step end early.
  if (box == nullptr) return {};
  // The box's controls are made before it shows; its text is all there once it is visible.
  Sleep(200);
  Check(GetWindow(box, GW_OWNER) == w.main && !IsWindowEnabled(w.main),
        when + ": the box is modal over the main window");
  CheckPlacedOnScreen(box, 0.5, when + ": the box is centred on the screen");
  return ReadBox(box);
}

void CheckOneOk(const BoxSeen& seen, const std::string& when) {
  // The system supplies this caption, so the comparison expects an English one.
  Check(seen.buttons == std::vector<std::wstring>{L"OK"} && seen.okIsDefault,
        when + ": one button, OK, the default");
}

void CloseBox(const Window& w, const BoxSeen& seen, bool withEscape, const std::string& when) {
  if (withEscape) {
    PressKey(seen.box, VK_ESCAPE);
  } else {
    for (const HWND child : ChildrenOf(seen.box, true)) {
      if (ClassOf(child) == L"Button") Press(child);
    }
  }
  // Both conditions matter: the next step presses the main window's button, which takes input
  // again only once the window is enabled.
  Check(WaitUntil([&] { return !IsWindow(seen.box) && IsWindowEnabled(w.main); }),
        when + (withEscape ? ": Escape" : ": OK") + " closes the box and the window is ready");
}

std::optional<Window> Start(const std::wstring& exe, const std::wstring& folder) {
  Window w;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // The quotes keep a path with spaces together as one argument. The string is a local, writable
  // one because CreateProcessW may change its command line buffer.
  std::wstring commandLine = L"\"" + exe + L"\"";
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.c_str(), &startup, &w.process)) {
    Check(false, "pimbrook.exe starts: error " + std::to_string(GetLastError()));
    return std::nullopt;
  }
  w.main = WaitFor([&] {
    const HWND found = FindWindowW(nullptr, kCaption);
    DWORD owner = 0;
    GetWindowThreadProcessId(found, &owner);
    // The process is compared too, so another running copy with the same caption is not taken for
    // this one. If nothing was found, `owner` stays 0 and does not match.
    return owner == w.Id() && IsWindowVisible(found) ? found : nullptr;
  });
  Check(w.main != nullptr,
        "the main window comes up, captioned \"Pimbrook by Tolvane (still "
        "buggy...)\"");
  if (w.main == nullptr) return std::nullopt;
  // Hidden children are included, so that an extra invisible control would show up in the count
  // below.
  for (const HWND child : ChildrenOf(w.main, false)) {
    if (ClassOf(child) == L"Button") w.button = child;
    if (ClassOf(child) == L"Static") w.status = child;
  }
  Check(ChildrenOf(w.main, false).size() == 2 && w.button && w.status,
        "two controls: a Button and a Static");
  return w;
}

void CheckMainWindow(const Window& w, const std::wstring& exe, const DesignFont& font) {
  RECT bounds{};
  GetWindowRect(w.main, &bounds);
  // The position is expected unscaled at every dpi; only the size follows the screen's.
  CheckRect(bounds, {265, 317, 265 + Scaled(313), 317 + Scaled(138)}, "the main window, outer, at");
  const LONG style = GetWindowLongW(w.main, GWL_STYLE);
  // The style is a set of several flags, and the comparison demands all of them; a test for
  // nonzero would pass with one.
  Check((style & WS_OVERLAPPEDWINDOW) == WS_OVERLAPPEDWINDOW,
        "resizable, with system menu, minimize, maximize and close boxes");
  CheckText(TextOf(w.button), kButtonText, "the button");
  const int captionWidth = font.Extent(kButtonText).cx;
  // The caption must leave room for the button's edge on both sides, hence twice its width.
  Check(captionWidth + 2 * GetSystemMetrics(SM_CXEDGE) <= Scaled(209),
        "the caption, " + std::to_string(captionWidth) + " pixels wide, fits the button");
  const int left = Scaled(48), top = Scaled(40);
  CheckRect(PlaceIn(w.button, w.main), {left, top, left + Scaled(209), top + Scaled(25)},
            "the button at");
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  // GetFocus answers only for the calling thread, so the focus is asked of the other process's
  // first thread, which must be the one that runs the window.
  GetGUIThreadInfo(w.process.dwThreadId, &thread);
  Check(thread.hwndFocus == w.button, "the button has the keyboard focus");
  CheckStatusLine(w, font, kEightSpaces, "at start");
  // The controls keep their places in a larger window.
  const RECT buttonBefore = PlaceIn(w.button, w.main), statusBefore = PlaceIn(w.status, w.main);
  SetWindowPos(w.main, nullptr, 0, 0, Scaled(313) * 2, Scaled(138) * 3,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const RECT buttonAfter = PlaceIn(w.button, w.main), statusAfter = PlaceIn(w.status, w.main);
  Check(EqualRect(&buttonBefore, &buttonAfter) && EqualRect(&statusBefore, &statusAfter),
        "the controls keep their places when the window is resized");
  // Back to the designed size before the later steps.
  SetWindowPos(w.main, nullptr, 0, 0, Scaled(313), Scaled(138),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The taskbar shows a button for each visible window that nothing owns.
  std::vector<HWND> unowned;
  for (const HWND window : TopLevelWindowsOf(w.Id())) {
    if (GetWindow(window, GW_OWNER) == nullptr) unowned.push_back(window);
  }
  Check(unowned.size() == 1 && GetWindow(w.main, GW_OWNER) == unowned.front(),
        "one taskbar button, of the window that owns the main window");
  if (unowned.size() == 1) CheckText(TextOf(unowned.front()), title, "the taskbar's text");
  // Mapped as data only, so none of the program's code runs in the driver.
  const HMODULE image = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  // Wine answers no other process's question for a window's icon: the resource it is made from.
  Check(image && FindResourceW(image, L"MAINICON", RT_GROUP_ICON), "the icon resource MAINICON");
  if (image) FreeLibrary(image);
}

// Enter opens the dialog, which starts empty in the start folder; cancelling it changes nothing.
void CancelWithEnter(const Window& w) {
  PressKey(w.button, VK_RETURN);
  const HWND dialog = WaitForDialog(w, "Enter");
  if (dialog == nullptr) return;
  CheckDialogSettings(dialog);
  CheckText(TextOf(FileNameBox(dialog)), L"", "the first dialog's file name");
  Press(GetDlgItem(dialog, IDCANCEL));
  Check(WaitUntil([&] { return !IsWindow(dialog) && IsWindowEnabled(w.main); }),
        "cancel closes the dialog");
  // The absence of a box cannot be polled for, so one that came up wrongly is given half a second
  // to appear.
  Sleep(500);
  Check(DialogOf(w.Id(), title) == nullptr, "after cancel no box comes up");
  CheckText(TextOf(w.status), kEightSpaces, "after cancel, the status line");
}

// Space presses the button too; a typed name of a missing file gives the error box.
void MissingFileWithSpace(const Window& w, const std::wstring& missing) {
  PressKey(w.button, VK_SPACE);
  const HWND dialog = WaitForDialog(w, "Space");
  if (dialog == nullptr) return;
  // Cancelling must not leave a path to offer: the dialog object stores one only when a choice
  // succeeds.
  CheckText(TextOf(FileNameBox(dialog)), L"", "after cancel, the dialog's file name");
  // The dialog is opened without the flag that demands an existing file, so it accepts this name
  // and the error comes from the program. The path still counts as chosen, and Extract expects it
  // to be offered next.
  TypeAndOpen(dialog, missing);
  const BoxSeen error = WaitForBox(w, "missing file");
  if (error.box == nullptr) return;
  CheckText(error.text, L"File not found.", "missing file: the error box");
  Check(error.icon, "missing file: the error box shows the stop icon");
  CheckOneOk(error, "missing file");
  CloseBox(w, error, false, "missing file");
  CheckText(TextOf(w.status), kEightSpaces, "after the error, the status line");
}

// The dialog offers the path typed last; the run ends in "Done!".
void Extract(const Window& w, const std::wstring& rom, const std::wstring& preFilled,
             const DesignFont& font) {
  Press(w.button);
  const HWND dialog = WaitForDialog(w, "click");
  if (dialog == nullptr) return;
  CheckPreFilled(dialog, preFilled, "the dialog offers the path chosen last");
  TypeAndOpen(dialog, rom);
  const BoxSeen done = WaitForBox(w, "extraction");
  if (done.box == nullptr) return;
  CheckText(done.text, L"Done!", "the completion box");
  Check(!done.icon, "the completion box has no icon");
  CheckOneOk(done, "done");
  // Read while the box is still up, because this is the text the run must leave behind it.
  CheckStatusLine(w, font, L"Extracting...", "behind the \"Done!\" box");
  // This box is closed with Escape and the error boxes with their button, so both ways are
  // covered.
  CloseBox(w, done, true, "done");
}

void CorruptBlock(const Window& w, const std::wstring& corrupt, const std::wstring& preFilled,
                  const std::wstring& expected) {
  Press(w.button);
  const HWND dialog = WaitForDialog(w, "corrupt");
  if (dialog == nullptr) return;
  CheckPreFilled(dialog, preFilled, "the second run's dialog offers the ROM");
  // By now the first run has written its blocks beside the ROM, so the listing has to include
  // them.
  CheckEveryFileListed(dialog, FolderOf(preFilled));
  TypeAndOpen(dialog, corrupt);
  const BoxSeen error = WaitForBox(w, "corrupt block");
  if (error.box == nullptr) return;
  CheckText(error.text, expected, "corrupt block: the error box");
  Check(error.icon, "corrupt block: the stop icon");
  CloseBox(w, error, false, "corrupt block");
  Check(w.Alive(), "the window stays after the error");
}

// Minimizing the main window minimizes the application, whose taskbar button brings it back.
void MinimizeAndRestore(const Window& w) {
  const HWND application = GetWindow(w.main, GW_OWNER);
  PostMessageW(w.main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  // The two windows behave differently: the owner becomes an icon, while the main window is hidden
  // rather than made an icon itself.
  Check(WaitUntil([&] { return IsIconic(application) && !IsWindowVisible(w.main); }),
        "minimizing the window minimizes the application and hides the window");
  PostMessageW(application, WM_SYSCOMMAND, SC_RESTORE, 0);
  Check(WaitUntil([&] { return !IsIconic(application) && IsWindowVisible(w.main); }),
        "the taskbar button restores the window");
}

void CloseWindow(const Window& w, bool fromTaskbar) {
  // Both windows must end the program on a close command, and one run tries one of them. Posting
  // it keeps the driver from waiting inside a window that is being destroyed.
  PostMessageW(fromTaskbar ? GetWindow(w.main, GW_OWNER) : w.main, WM_SYSCOMMAND, SC_CLOSE, 0);
  const bool ended = WaitForSingleObject(w.process.hProcess, kWaitMs) == WAIT_OBJECT_0;
  // Starts as a value other than zero, so a failed query cannot pass for a clean exit.
  DWORD status = STILL_ACTIVE;
  GetExitCodeProcess(w.process.hProcess, &status);
  Check(ended && status == 0, std::string(fromTaskbar ? "the taskbar's close" : "the close box") +
                                  " ends the process, status " + std::to_string(status));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The program's own name counts as an argument: six arguments make 7 and the flag makes 8. The
  // last one is looked at only when it is there, and anything but the flag leads to the usage
  // text.
  const bool fromTaskbar = argc == 8 && std::wstring(argv[7]) == L"--taskbar";
  if (argc != 7 && !fromTaskbar) {
    std::fprintf(stderr,
                 "usage: window_driver PIMBROOK.EXE START ROM MISSING CORRUPT TEXT [--taskbar]\n");
    // Distinct from 1, which means that checks failed.
    return 2;
  }
  const std::wstring exe = argv[1], start = argv[2], rom = argv[3], missing = argv[4];
  const std::wstring corrupt = argv[5], corruptText = argv[6];
  const std::wstring name = NameOf(exe);
  // "pimbrook.exe" gives "pimbrook"; a name without a dot is kept whole.
  title = name.substr(0, name.rfind(L'.'));
  const DesignFont font;
  std::printf("at %d dpi\n", dpi);
  // Checked first, because with a substitute face the text sizes measured later would mean little.
  CheckText(font.Face(), L"MS Sans Serif", "the prefix has the design's font");
  std::optional<Window> w = Start(exe, start);
  if (w) {
    CheckMainWindow(*w, exe, font);
    // The order is fixed by what each dialog must offer: nothing at first, nothing after the
    // cancel, then the missing path, then the ROM. Moving or dropping a step breaks the
    // expectation of the next one.
    CancelWithEnter(*w);
    MissingFileWithSpace(*w, missing);
    Extract(*w, rom, missing, font);
    CorruptBlock(*w, corrupt, rom, corruptText);
    MinimizeAndRestore(*w);
    CloseWindow(*w, fromTaskbar);
    // If closing failed, the process is ended by force, so that its window is not left on the
    // screen for a later run to find.
    if (w->Alive()) TerminateProcess(w->process.hProcess, 1);
  }
  std::printf("window: %d passed, %d failed\n", passed, failed);
  // A program that did not start has already been counted as a failed check, so that case ends
  // with 1 as well.
  return failed == 0 ? 0 : 1;
}
