/*
 * Formats into a fixed buffer; a 64-bit offset needs at most 16 digits.
 */
#include "base/BlockFileName.h"

#include <cstdio>

namespace pimbrook {

std::string BlockFileName(std::uint64_t offset) {
  char name[32];
  std::snprintf(name, sizeof name, "%08llX", static_cast<unsigned long long>(offset));
  return name;
}

}  // namespace pimbrook
