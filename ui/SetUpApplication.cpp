/*
 * Sets the icon application-wide, for windows that set none themselves.
 */
#include "SetUpApplication.h"

#include <QApplication>
#include <QIcon>

namespace pimbrook {

void SetUpApplication() {
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
}

}  // namespace pimbrook
