#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "OpenDialog.h"
#include "StatusReport.h"

namespace Ui {
class MainWindow;
}

namespace pimbrook {

// The main window. Its button runs the whole extraction inside the click, with the window's
// status line showing the run's progress.
class MainWindow : public QWidget, public StatusLine {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  void RepaintStatus() override;
  void SetStatus(const std::string& text) override;

  // The extract button's click: asks for the ROM, extracts every block beside it and says "Done!".
  void ExtractClicked();

 private:
  std::unique_ptr<::Ui::MainWindow> ui_;  // extractButton, statusLabel
  OpenDialog openDialog_{this};
};

}  // namespace pimbrook
