#pragma once

#include <QString>
#include <QWidget>
#include <optional>

namespace pimbrook {

// The open-file dialog. It offers the path chosen last, for as long as the program runs.
class OpenDialog {
 public:
  explicit OpenDialog(QWidget* owner) : owner_(owner) {}

  // Runs the dialog modally with this title and name filter; the chosen path, or nothing when the
  // user cancels it.
  std::optional<QString> Choose(const QString& title, const QString& nameFilter);

 private:
  QWidget* owner_;
  QString lastChosen_;
};

}  // namespace pimbrook
