#include "OpenDialog.h"

#include <QFileDialog>
#include <QStringList>

#include "ScreenPlaced.h"

namespace pimbrook {

std::optional<QString> OpenDialog::Choose(const QString& title, const QString& nameFilter) {
  // A third of the free height above the dialog, two thirds below.
  ScreenPlaced<QFileDialog> dialog(1.0 / 3, owner_, title);
  // The toolkit's own dialog, so that it behaves the same on every desktop.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // One file, and a typed name is passed on whether it exists or not.
  dialog.setFileMode(QFileDialog::AnyFile);
  // The filter shows its description alone.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilter(nameFilter);
  dialog.setSizeGripEnabled(true);
  if (!lastChosen_.isEmpty()) dialog.selectFile(lastChosen_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  lastChosen_ = chosen.first();
  return lastChosen_;
}

}  // namespace pimbrook
