#include "FormatOption.h"

#include <cctype>
#include <vector>

namespace pimbrook::cli {
namespace {

constexpr BlockFormat kDefaultFormat = BlockFormat::kYay0;
constexpr std::string_view kAll = "all";

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::string> OptionNames(bool allowAll) {
  std::vector<std::string> names;
  for (BlockFormat format : kBlockFormats) names.push_back(FormatOptionName(format));
  if (allowAll) names.emplace_back(kAll);
  return names;
}

// "a, b or c".
std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace

std::string FormatOptionName(BlockFormat format) {
  return Lower(std::string(FormatName(format)));
}

std::string DefaultFormatOption() {
  return FormatOptionName(kDefaultFormat);
}

CLI::Option* AddFormatOption(CLI::App& command, std::string& value, bool allowAll,
                             const std::string& description) {
  const std::vector<std::string> names = OptionNames(allowAll);
  const CLI::Validator known(
      [names](std::string& name) {
        const std::string lower = Lower(name);
        for (const std::string& known : names) {
          if (lower == known) {
            name = known;
            return std::string();
          }
        }
        return "Unknown format " + name + " (use " + Listed(names) + ")";
      },
      "");
  return command.add_option("--format", value, description)
      ->transform(known)
      ->default_str(DefaultFormatOption());
}

void AddScanOptions(CLI::App& command, PathArgument& rom, std::string& format) {
  command.add_option("ROM", rom, "The ROM image; - for standard input")->required();
  AddFormatOption(
      command, format, true,
      "Which blocks: " + Listed(OptionNames(true)) + " (default: " + DefaultFormatOption() + ")");
}

BlockFormat FormatNamed(const std::string& name) {
  for (BlockFormat format : kBlockFormats) {
    if (name == FormatOptionName(format)) return format;
  }
  return kDefaultFormat;
}

FormatSet FormatsNamed(const std::string& name) {
  if (name == kAll) return FormatSet::All();
  return {FormatNamed(name)};
}

}  // namespace pimbrook::cli
