/*
 * Keeps the table of the three formats' constants and looks rows up by enum value or by name.
 */
#include "PlainFormat.h"

#include <stdexcept>
#include <string>

namespace pimbrook::plain {
namespace {

// Rows stand in the order of the Format enum, whose value is the index into them.
const FormatFacts kFacts[] = {
    {"Yay0", {'Y', 'a', 'y', '0'}, 273, 2, true, 32, 4},
    {"MIO0", {'M', 'I', 'O', '0'}, 18, 3, false, 32, 4},
    {"Yaz0", {'Y', 'a', 'z', '0'}, 273, 2, true, 8, 1},
};

}  // namespace

const FormatFacts& Facts(Format format) {
  return kFacts[static_cast<std::size_t>(format)];
}

Format FormatNamed(std::string_view name) {
  for (const Format format : {Format::kYay0, Format::kMio0, Format::kYaz0}) {
    if (Facts(format).name == name) return format;
  }
  throw std::invalid_argument("no plain codec for " + std::string(name));
}

}  // namespace pimbrook::plain
