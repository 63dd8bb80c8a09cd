/*
 * Derives the lower-case keys and the choice lists from the format table, so a format added there
 * appears in each of them.
 */
#include "FormatWords.h"

#include <cctype>

namespace pimbrook::cli {

std::string KeyOf(std::string_view name) {
  std::string key(name);
  // std::tolower is undefined for negative values other than EOF, which a plain char above 0x7F
  // can be; hence the cast.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

std::string FormatKey(BlockFormat format) {
  return KeyOf(FormatName(format));
}

std::optional<BlockFormat> FormatOfKey(std::string_view name) {
  const std::string key = KeyOf(name);
  for (BlockFormat format : kBlockFormats) {
    // Both sides are lowered, so case never matters.
    if (key == FormatKey(format)) return format;
  }
  return std::nullopt;
}

std::vector<std::string> FormatKeys(bool withAll) {
  std::vector<std::string> keys;
  for (BlockFormat format : kBlockFormats) keys.push_back(FormatKey(format));
  if (withAll) keys.emplace_back(kAllFormats);
  return keys;
}

std::string ChoiceWords(const std::vector<std::string>& names) {
  std::string words;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Two names give "a or b", one stands alone, and none gives an empty text.
    if (i != 0) words += i + 1 == names.size() ? " or " : ", ";
    words += names[i];
  }
  return words;
}

std::string FormatNameChoices() {
  std::vector<std::string> names;
  for (BlockFormat format : kBlockFormats) names.emplace_back(FormatName(format));
  return ChoiceWords(names);
}

}  // namespace pimbrook::cli
