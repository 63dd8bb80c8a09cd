#pragma once

#include <functional>
#include <string>

namespace pimbrook {

// Runs an event handler as the application's top level does: the message of an error that leaves
// the handler (the classic text of a run's error) goes to `showError`, and the program goes on.
void RunShowingErrors(const std::function<void()>& handler,
                      const std::function<void(const std::string& message)>& showError);

}  // namespace pimbrook
