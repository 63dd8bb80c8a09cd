#include "FormatOption.h"

#include <cctype>
#include <vector>

namespace pimbrook::cli {
namespace {

// "a, b or c".
std::string ChoiceWords(const std::vector<std::string>& names) {
  std::string words;
  for (std::size_t k = 0; k < names.size(); ++k) {
    words += (k == 0 ? "" : k + 1 == names.size() ? " or " : ", ") + names[k];
  }
  return words;
}

}  // namespace

CLI::Option* AddFormatOption(CLI::App& command, std::string& value, bool allowAll,
                             const std::string& description) {
  std::vector<std::string> names = {"yay0", "mio0", "yaz0"};
  if (allowAll) names.push_back("all");
  const CLI::Validator known(
      [names](std::string& name) {
        std::string lower;
        for (const char c : name)
          lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const std::string& known : names) {
          if (lower == known) {
            name = known;
            return std::string();
          }
        }
        return "Unknown format " + name + " (use " + ChoiceWords(names) + ")";
      },
      "");
  return command.add_option("--format", value, description)->transform(known)->default_str("yay0");
}

void AddScanOptions(CLI::App& command, PathArgument& rom, std::string& format) {
  command.add_option("ROM", rom, "The ROM image; - for standard input")->required();
  AddFormatOption(command, format, true, "Which blocks: yay0, mio0, yaz0 or all (default: yay0)");
}

BlockFormat FormatNamed(const std::string& name) {
  if (name == "mio0") return BlockFormat::kMio0;
  if (name == "yaz0") return BlockFormat::kYaz0;
  return BlockFormat::kYay0;
}

FormatSet FormatsNamed(const std::string& name) {
  if (name == "all") return FormatSet::All();
  return {FormatNamed(name)};
}

}  // namespace pimbrook::cli
