#pragma once

#include <QWidget>
#include <string>

namespace pimbrook {

// The modal completion box: "Done!", no icon, one OK button.
void ShowDoneBox(QWidget* owner);

// The modal error box: the message under the full-stop rule, the stop icon, one OK button.
void ShowErrorBox(QWidget* owner, const std::string& message);

}  // namespace pimbrook
