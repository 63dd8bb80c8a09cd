/*
 * Joins the error catching of RunShowingErrors to the error box, shown over `owner`.
 */
#include "TopLevelErrorHandler.h"

#include "MessageBoxes.h"
#include "TopLevelErrors.h"

namespace pimbrook {

void RunHandler(QWidget* owner, const std::function<void()>& handler) {
  RunShowingErrors(handler, [owner](const std::string& message) { ShowErrorBox(owner, message); });
}

}  // namespace pimbrook
