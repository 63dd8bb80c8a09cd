#pragma once

#include <string>

namespace pimbrook {

// The error box's text for an error message: a full stop is added unless the message is empty or
// already ends in a character at or below ".".
std::string ErrorBoxText(const std::string& message);

}  // namespace pimbrook
