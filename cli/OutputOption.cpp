/*
 * Declares the output option with its check for an empty name, and lets a command find out before
 * its run whether the chosen path may be written, by a throw when it may not.
 */
#include "OutputOption.h"

#include "base/RunError.h"
#include "platform/InputFile.h"
#include "platform/OutputFile.h"

namespace pimbrook::cli {

CLI::Validator NonEmptyName() {
  // The parser takes an empty result as a pass and any other text as the complaint to show.
  return CLI::Validator(
      [](const std::string& name) { return name.empty() ? "The name is empty" : std::string(); },
      "");
}

CLI::Option* AddOutputOption(CLI::App& command, PathArgument& output, const std::string& help) {
  return command.add_option("-o,--output", output, help)->check(NonEmptyName());
}

void CheckOutput(const std::filesystem::path& input, const std::filesystem::path& output,
                 bool force) {
  if (output == kStandardStream) {
    if (StandardOutputIs(input)) throw RunError(Fault::kOutputIsInput).About(kStandardOutputName);
    return;
  }
  // Tested without a look at `force`, so --force never lets the output replace its own input.
  if (SameFile(input, output)) throw RunError(Fault::kOutputIsInput).About(output);
  // A folder is no file to replace, --force or not.
  if (IsFolder(output)) throw RunError(Fault::kIsADirectory).About(output);
  if (!force && OutputReplacesFile(output)) throw RunError(Fault::kOutputExists).About(output);
}

std::filesystem::path ShownOutput(const std::filesystem::path& output) {
  return output == kStandardStream ? kStandardOutputName : output;
}

}  // namespace pimbrook::cli
