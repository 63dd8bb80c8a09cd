/*
 * Clauses are tried in order, so a RunError gets its classic text before what() is considered;
 * other thrown types pass through.
 */
#include "TopLevelErrorHandler.h"

#include <exception>

#include "ClassicErrorText.h"
#include "MessageBoxes.h"

namespace pimbrook {

void RunHandler(QWidget* owner, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const RunError& error) {
    ShowErrorBox(owner, ClassicErrorText(error));
  } catch (const std::exception& error) {
    ShowErrorBox(owner, error.what());
  }
}

}  // namespace pimbrook
