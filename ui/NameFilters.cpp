/*
 * Splits the filter at its bars and rebuilds each pair's pattern list with the spaces that Qt's
 * name filters expect.
 */
#include "NameFilters.h"

#include <sstream>

namespace pimbrook {
namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream stream(text);
  // getline yields no empty part after a final separator: "a|" gives one part, "" none.
  for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
  return parts;
}

// Here "*.*" would only match names that contain a dot.
std::string PatternList(const std::string& patterns) {
  std::string list;
  for (const std::string& pattern : Split(patterns, ';')) {
    if (pattern.empty()) continue;
    if (!list.empty()) list += ' ';
    list += pattern == "*.*" ? "*" : pattern;
  }
  return list;
}

}  // namespace

std::vector<std::string> NameFilters(const std::string& filter) {
  const std::vector<std::string> parts = Split(filter, '|');
  std::vector<std::string> filters;
  // A description left without a pattern is dropped: three parts give one filter.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    filters.push_back(parts[i] + " (" + PatternList(parts[i + 1]) + ")");
  }
  return filters;
}

}  // namespace pimbrook
