#include "FormatOption.h"

#include <vector>

namespace pimbrook::cli {

CLI::Option* AddFormatOption(CLI::App& command, std::string& value, bool allowAll,
                             const std::string& description) {
  std::vector<std::string> names = {"yay0", "mio0", "yaz0"};
  if (allowAll) names.push_back("all");
  return command.add_option("--format", value, description)
      ->transform(CLI::IsMember(names, CLI::ignore_case))
      ->default_str("yay0");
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
