/*
 * Guards the input file from being overwritten and sends finished bytes to a file or to standard
 * output.
 */
#include "OutputFile.h"

#include <unistd.h>

#include <system_error>

#include "base/RunError.h"
#include "runs/WriteBlockFile.h"

namespace pimbrook::cli {

void RefuseToOverwrite(const std::filesystem::path& input, const std::filesystem::path& output) {
  if (output == kStandardOutput) return;
  std::error_code error;
  // An output that does not exist yet sets `error` and yields false, so it passes.
  if (std::filesystem::equivalent(input, output, error)) {
    throw RunError("Output would overwrite the input file", output);
  }
}

void WriteOutput(const std::filesystem::path& output, std::span<const std::uint8_t> bytes) {
  if (output == kStandardOutput) {
    WriteAllToDescriptor(STDOUT_FILENO, bytes, kStandardOutput);
  } else {
    WriteBytesToFile(output, bytes);
  }
}

}  // namespace pimbrook::cli
