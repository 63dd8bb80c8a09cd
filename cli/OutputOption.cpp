/*
 * Declares the output option, checks the chosen path before a run, and names it for reports.
 */
#include "OutputOption.h"

#include "base/RunError.h"
#include "platform/InputFile.h"
#include "platform/OutputFile.h"

namespace pimbrook::cli {

CLI::Option* AddOutputOption(CLI::App& command, PathArgument& output, const std::string& help) {
  // For the parser, a non-empty result is the error message and an empty one means accepted.
  const CLI::Validator notEmpty(
      [](const std::string& name) { return name.empty() ? "The name is empty" : std::string(); },
      "");
  return command.add_option("-o,--output", output, help)->check(notEmpty);
}

void CheckOutput(const std::filesystem::path& input, const std::filesystem::path& output,
                 bool force) {
  if (output == kStandardStream) return;
  // Tested before `force` is looked at, so --force never permits replacing the input.
  if (SameFile(input, output)) throw RunError(Fault::kOutputIsInput).About(output);
  if (!force && OutputReplacesFile(output)) throw RunError(Fault::kOutputExists).About(output);
}

std::filesystem::path ShownOutput(const std::filesystem::path& output) {
  return output == kStandardStream ? kStandardOutputName : output;
}

}  // namespace pimbrook::cli
