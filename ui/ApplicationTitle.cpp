/*
 * Returns Qt's application name as it stands at each call.
 */
#include "ApplicationTitle.h"

#include <QCoreApplication>

namespace pimbrook {

QString ApplicationTitle() {
  return QCoreApplication::applicationName();
}

}  // namespace pimbrook
