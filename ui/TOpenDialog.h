#pragma once

#include <QString>
#include <QWidget>

namespace pimbrook {

// The open-file dialog component: set Title and Filter ("description|pattern"), call Execute().
// FileName holds the chosen path and is offered again at the next Execute().
class TOpenDialog {
 public:
  explicit TOpenDialog(QWidget* owner) : owner_(owner) {}

  // Runs the dialog modally; false when the user cancels it.
  bool Execute();

  QString Title;
  QString Filter;
  QString FileName;

 private:
  QWidget* owner_;
};

}  // namespace pimbrook
