/*
 * Declares and reads the `--format` option. AddFormatOption checks the name while parsing and
 * stores it as a lower-case key; FormatNamed and FormatsNamed later turn that key into formats and
 * count on the check having been made.
 */
#include "FormatOption.h"

#include <vector>

namespace pimbrook::cli {

std::string DefaultFormatOption() {
  return FormatKey(kDefaultFormat);
}

CLI::Option* AddFormatOption(CLI::App& command, std::string& value, bool allowAll,
                             const std::string& description) {
  const std::vector<std::string> keys = FormatKeys(allowAll);
  const CLI::Validator known(
      [keys](std::string& name) {
        // CLI11 takes an empty result as acceptance and any other text as the error. Since this
        // runs as a transform, assigning to `name` changes what is stored: "YAY0" becomes "yay0".
        const std::string key = KeyOf(name);
        for (const std::string& known : keys) {
          if (key == known) {
            name = known;
            return std::string();
          }
        }
        return "Unknown format " + name + " (use " + ChoiceWords(keys) + ")";
      },
      "");
  return command.add_option("--format", value, description)
      ->transform(known)
      ->default_str(DefaultFormatOption());
}

std::string FormatOptionWords(std::string_view what, bool allowAll, const std::string& fallback) {
  return std::string(what) + ": " + ChoiceWords(FormatKeys(allowAll)) + " (default: " + fallback +
         ")";
}

void AddScanOptions(CLI::App& command, PathArgument& rom, std::string& format) {
  command.add_option("ROM", rom, "The ROM image; - for standard input")->required();
  AddFormatOption(command, format, true, FormatOptionWords("Which blocks", true));
}

BlockFormat FormatNamed(const std::string& name) {
  // An unknown name gives the default format without an error.
  return FormatOfKey(name).value_or(kDefaultFormat);
}

FormatSet FormatsNamed(const std::string& name) {
  // Compared as written, so "ALL" would miss this and end up as the default format.
  if (name == kAllFormats) return FormatSet::All();
  return {FormatNamed(name)};
}

}  // namespace pimbrook::cli
