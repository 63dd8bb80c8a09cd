#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "StatusReport.h"
#include "TOpenDialog.h"

namespace Ui {
class TForm1;
}

namespace pimbrook {

// The main window. Its button runs the whole extraction inside the click, with the window's
// status line as the run's status sink.
class TForm1 : public QWidget, public StatusLine {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  void RepaintStatus() override;
  void SetStatus(const std::string& text) override;
  void ReportDone() override;

  // Button1's click: asks for the ROM and extracts every block beside it.
  void Button1Click();

 private:
  std::unique_ptr<::Ui::TForm1> form_;  // Button1, Label1
  TOpenDialog OpenDialog1{this};
};

}  // namespace pimbrook
