/*
 * Turns a RunError into one line on stderr and a failing exit status. ReportRunError picks the
 * subject, and DescribeError builds the message around the error's own text.
 */
#include "ErrorLine.h"

#include <cstdio>

#include "runs/WriteBlockFile.h"

namespace pimbrook::cli {

void PrintErrorLine(const std::filesystem::path& subject, std::string_view message) {
  // Built in full first, so that the line goes out in a single call.
  const std::string line =
      std::string(kProgramName) + ": " + subject.string() + ": " + std::string(message) + "\n";
  std::fputs(line.c_str(), stderr);
}

std::string DescribeError(const RunError& error) {
  std::string text = error.what();
  if (error.Block()) {
    const std::string name = BlockFileName(*error.Block());
    if (text.find(name) == std::string::npos) text = "block " + name + ": " + text;
  }
  if (!error.Cause().empty()) text += " (" + error.Cause() + ")";
  return text;
}

int ReportRunError(const RunError& error, const std::filesystem::path& inputPath) {
  PrintErrorLine(error.Path().empty() ? inputPath : error.Path(), DescribeError(error));
  return kExitFailure;
}

}  // namespace pimbrook::cli
