#include "TOpenDialog.h"

#include <QFileDialog>
#include <QStringList>

#include "NameFilters.h"
#include "ScreenPlaced.h"

namespace pimbrook {
namespace {

QStringList QtNameFilters(const QString& filter) {
  QStringList filters;
  for (const std::string& entry : NameFilters(filter.toStdString())) {
    filters << QString::fromStdString(entry);
  }
  return filters;
}

}  // namespace

bool TOpenDialog::Execute() {
  // A third of the free height above the dialog, two thirds below.
  ScreenPlaced<QFileDialog> dialog(1.0 / 3, owner_, Title);
  // The toolkit's own dialog, so that it behaves the same on every desktop.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // One file, and a typed name is passed on whether it exists or not.
  dialog.setFileMode(QFileDialog::AnyFile);
  // Each filter entry shows its description alone.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(QtNameFilters(Filter));
  dialog.setSizeGripEnabled(true);
  if (!FileName.isEmpty()) dialog.selectFile(FileName);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  FileName = chosen.first();
  return true;
}

}  // namespace pimbrook
