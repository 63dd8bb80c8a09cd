#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/BlockFormat.h"

// Format names as the command line and the Python module show and take them, all from the format
// table.
namespace pimbrook::cli {

// What names every format where a format is asked for.
inline constexpr std::string_view kAllFormats = "all";

// The format a run takes when none is named.
inline constexpr BlockFormat kDefaultFormat = BlockFormat::kYay0;

// `name` in lower case: the key a format's name gives, "Yay0" gives "yay0".
std::string KeyOf(std::string_view name);

// The format's key, as options and arguments take it.
std::string FormatKey(BlockFormat format);

// The format whose key is `name` in any case ("YAZ0" names Yaz0), if any.
std::optional<BlockFormat> FormatOfKey(std::string_view name);

// Every format's key in the table's order, then kAllFormats when `withAll`.
std::vector<std::string> FormatKeys(bool withAll);

// "a, b or c".
std::string ChoiceWords(const std::vector<std::string>& names);

// Every format's own name as a choice: "Yay0, MIO0 or Yaz0".
std::string FormatNameChoices();

}  // namespace pimbrook::cli
