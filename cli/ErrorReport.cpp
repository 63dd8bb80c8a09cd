/*
 * Reports a failed run on stderr and, on request, as JSON on standard output.
 */
#include "ErrorReport.h"

#include <cstdio>
#include <string>

#include "StandardOutput.h"
#include "platform/OutputFile.h"

namespace pimbrook::cli {

void PrintErrorLine(const std::filesystem::path& subject, std::string_view message) {
  const std::string line =
      std::string(kProgramName) + ": " + subject.string() + ": " + std::string(message) + "\n";
  std::fputs(line.c_str(), stderr);
}

int ReportRunError(const RunError& error, const std::filesystem::path& inputPath, bool json,
                   std::string_view note) {
  std::string words = ErrorWords(error);
  if (!note.empty()) words += " (" + std::string(note) + ")";
  PrintErrorLine(ErrorSubject(error, inputPath), words);
  // If standard output is what failed, the JSON could not get through there either.
  if (!json || error.Path() == kStandardOutputName) return kExitFailure;
  try {
    Print(ErrorJson(error, inputPath));
    FlushOutput();
  } catch (const RunError& output) {
    // Reported and not rethrown: main calls this from a catch handler, where another exception
    // would end the program without its exit status.
    PrintErrorLine(ErrorSubject(output, inputPath), ErrorWords(output));
  }
  return kExitFailure;
}

}  // namespace pimbrook::cli
