#include "MessageBoxes.h"

#include <QMessageBox>

#include "ApplicationTitle.h"
#include "ErrorBoxText.h"
#include "ScreenPlaced.h"

namespace pimbrook {
namespace {

void RunBox(QWidget* owner, QMessageBox::Icon icon, const QString& text) {
  // The window behind the box is drawn afresh, status line included, once the box runs.
  if (owner != nullptr) owner->window()->update();
  ScreenPlaced<QMessageBox> box(0.5, icon, ApplicationTitle(), text, QMessageBox::Ok, owner);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  // A caption and a close box only, where the window manager heeds the hint.
  box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                     Qt::WindowCloseButtonHint);
  box.exec();
}

}  // namespace

void ShowDoneBox(QWidget* owner) {
  RunBox(owner, QMessageBox::NoIcon, QStringLiteral("Done!"));
}

void ShowErrorBox(QWidget* owner, const std::string& message) {
  RunBox(owner, QMessageBox::Critical, QString::fromStdString(ErrorBoxText(message)));
}

}  // namespace pimbrook
