/*
 * Builds a JSON string byte by byte, escaping quotes, backslashes and control bytes, and copying
 * the rest, so UTF-8 passes through unchanged.
 */
#include "JsonText.h"

#include <cstdio>

namespace pimbrook::cli {

std::string JsonString(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

}  // namespace pimbrook::cli
