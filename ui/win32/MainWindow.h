#pragma once

#include <windows.h>

#include <string>

#include "OpenDialog.h"
#include "StatusReport.h"

namespace pimbrook {

class ApplicationWindow;

// The main window: a push button that runs the whole extraction inside its click, and a STATIC
// control, the status line, whose window text is the line's text.
class MainWindow : public StatusLine {
 public:
  MainWindow(HINSTANCE instance, ApplicationWindow& application);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND Handle() const { return window_; }

  void RepaintStatus() override;
  void SetStatus(const std::string& text) override;

  // The button's click: asks for the ROM, extracts every block beside it and says "Done!".
  void ExtractClicked();

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls(HINSTANCE instance, int dpi);
  void SizeStatusToText();

  ApplicationWindow& application_;
  HWND window_ = nullptr;
  HWND button_ = nullptr;
  HWND status_ = nullptr;
  HFONT font_ = nullptr;
  OpenDialog openDialog_;
};

}  // namespace pimbrook
