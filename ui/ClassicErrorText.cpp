/*
 * Lets the fault catalogue's entry for the error's code word the text.
 */
#include "ClassicErrorText.h"

#include "FaultCatalogue.h"

namespace pimbrook {

std::string ClassicErrorText(const RunError& error) {
  return FaultEntry(error.Code()).classic(error);
}

}  // namespace pimbrook
