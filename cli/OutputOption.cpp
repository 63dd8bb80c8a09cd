#include "OutputOption.h"

#include "platform/OutputFile.h"

namespace pimbrook::cli {

CLI::Option* AddOutputOption(CLI::App& command, std::string& output, const std::string& help) {
  const CLI::Validator notEmpty(
      [](const std::string& name) { return name.empty() ? "The name is empty" : std::string(); },
      "");
  return command.add_option("-o,--output", output, help)->check(notEmpty);
}

std::filesystem::path ShownOutput(const std::filesystem::path& output) {
  return output == kStandardStream ? kStandardOutputName : output;
}

}  // namespace pimbrook::cli
