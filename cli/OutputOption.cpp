#include "OutputOption.h"

namespace pimbrook::cli {

CLI::Option* AddOutputOption(CLI::App& command, std::string& output, const std::string& help) {
  const CLI::Validator notEmpty(
      [](const std::string& name) { return name.empty() ? "The name is empty" : std::string(); },
      "");
  return command.add_option("-o,--output", output, help)->check(notEmpty);
}

}  // namespace pimbrook::cli
