#pragma once

#include <QString>

namespace pimbrook {

// The application's title: the executable's file name, as the toolkit derives it. It is the
// caption of every message box.
QString ApplicationTitle();

}  // namespace pimbrook
