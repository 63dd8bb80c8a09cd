#pragma once

#include <QWidget>
#include <functional>

namespace pimbrook {

// Runs an event handler as the application's top level does: an error that leaves the handler is
// shown in the error box, and the program goes on.
void RunHandler(QWidget* owner, const std::function<void()>& handler);

}  // namespace pimbrook
