#include "ErrorLine.h"

#include <cstdio>

#include "FaultCatalogue.h"
#include "JsonText.h"
#include "StandardOutput.h"
#include "base/BlockFileName.h"
#include "platform/OutputFile.h"

namespace pimbrook::cli {

std::string FaultWords(const RunError& error) {
  return FaultEntry(error.Code()).words(error);
}

namespace {

const std::filesystem::path& Subject(const RunError& error, const std::filesystem::path& input) {
  return error.Path().empty() ? input : error.Path();
}

}  // namespace

void PrintErrorLine(const std::filesystem::path& subject, std::string_view message) {
  const std::string line =
      std::string(kProgramName) + ": " + subject.string() + ": " + std::string(message) + "\n";
  std::fputs(line.c_str(), stderr);
}

std::string ErrorWords(const RunError& error) {
  std::string words = FaultWords(error);
  // A corrupt block's words name it, and so do the names of files that name the same block.
  const bool named =
      error.Code() == Fault::kCorruptBlock || error.Code() == Fault::kSameBlockNamedTwice;
  if (error.Block() && !named) {
    words = "block " + BlockFileName(*error.Block()) + ": " + words;
  }
  return words;
}

std::string ErrorJson(const RunError& error, const std::filesystem::path& inputPath) {
  std::string json = "{\"error\": {\"code\": " + JsonString(FaultName(error.Code())) +
                     ", \"message\": " + JsonString(ErrorWords(error)) +
                     ", \"path\": " + JsonString(Subject(error, inputPath).string());
  if (!error.Format().empty()) json += ", \"format\": " + JsonString(error.Format());
  if (error.Block()) json += ", \"offset\": " + std::to_string(*error.Block());
  if (error.Flaw() != Flaw::kNone) {
    json += ", \"part\": " + JsonString(BlockPartName(error.Part())) +
            ", \"flaw\": " + JsonString(FlawName(error.Flaw()));
  }
  const std::uint8_t data = FaultDataOf(error);
  if (data & kValue) json += ", \"value\": " + std::to_string(error.Value());
  if (data & kLimit) json += ", \"limit\": " + std::to_string(error.Limit());
  if (error.OsError() != 0) json += ", \"osError\": " + std::to_string(error.OsError());
  return json + "}}\n";
}

int ReportRunError(const RunError& error, const std::filesystem::path& inputPath, bool json,
                   std::string_view note) {
  std::string words = ErrorWords(error);
  if (!note.empty()) words += " (" + std::string(note) + ")";
  PrintErrorLine(Subject(error, inputPath), words);
  if (!json || error.Path() == kStandardOutputName) return kExitFailure;
  try {
    Print(ErrorJson(error, inputPath));
    FlushOutput();
  } catch (const RunError& output) {
    PrintErrorLine(Subject(output, inputPath), ErrorWords(output));
  }
  return kExitFailure;
}

}  // namespace pimbrook::cli
