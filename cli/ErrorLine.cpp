#include "ErrorLine.h"

#include <cstdio>
#include <string>

namespace pimbrook::cli {

void PrintErrorLine(const std::filesystem::path& subject, std::string_view message) {
  const std::string line =
      std::string(kProgramName) + ": " + subject.string() + ": " + std::string(message) + "\n";
  std::fputs(line.c_str(), stderr);
}

int ReportRunError(const RunError& error, const std::filesystem::path& inputPath) {
  PrintErrorLine(error.Path().empty() ? inputPath : error.Path(), error.what());
  return 1;
}

}  // namespace pimbrook::cli
