#include "OutputFile.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "IoError.h"
#include "RunError.h"
#include "WriteBlockFile.h"

namespace pimbrook::cli {
namespace {

void WriteToStandardOutput(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) ThrowIoError(errno, kStandardOutput);
    if (put == 0) throw RunError(kDiskFull, kStandardOutput);
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
}

}  // namespace

void RefuseToOverwrite(const std::filesystem::path& input, const std::filesystem::path& output) {
  if (output == kStandardOutput) return;
  std::error_code error;
  if (std::filesystem::equivalent(input, output, error)) {
    throw RunError("Output would overwrite the input file", output);
  }
}

void WriteOutput(const std::filesystem::path& output, std::span<const std::uint8_t> bytes) {
  if (output == kStandardOutput) {
    WriteToStandardOutput(bytes);
  } else {
    WriteBytesToFile(output, bytes);
  }
}

}  // namespace pimbrook::cli
