/*
 * Turns an exception from the handler into one message. Other exception types, and whatever
 * `showError` itself throws, pass on to the caller.
 */
#include "TopLevelErrors.h"

#include <exception>

#include "ClassicErrorText.h"

namespace pimbrook {

void RunShowingErrors(const std::function<void()>& handler,
                      const std::function<void(const std::string& message)>& showError) {
  try {
    handler();
  } catch (const RunError& error) {
    showError(ClassicErrorText(error));
  } catch (const std::exception& error) {
    showError(error.what());
  }
}

}  // namespace pimbrook
