/*
 * Writes a run's error in two forms, a sentence and a one-line JSON object, both built on the
 * fault catalogue's words. ErrorJson takes its message from ErrorWords, which adds the block's
 * name to FaultWords where needed.
 */
#include "ErrorLine.h"

#include "FaultCatalogue.h"
#include "JsonText.h"
#include "base/BlockFileName.h"

namespace pimbrook::cli {

std::string FaultWords(const RunError& error) {
  return FaultEntry(error.Code()).words(error);
}

// The result can be a reference to `input` itself, so a temporary passed there must not be used
// after the call's full expression.
const std::filesystem::path& ErrorSubject(const RunError& error,
                                          const std::filesystem::path& input) {
  return error.Path().empty() ? input : error.Path();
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
                     ", \"path\": " + JsonString(ErrorSubject(error, inputPath).string());
  if (!error.Format().empty()) json += ", \"format\": " + JsonString(error.Format());
  if (error.Block()) json += ", \"offset\": " + std::to_string(*error.Block());
  // Part and flaw go together: without a flaw the part says nothing.
  if (error.Flaw() != Flaw::kNone) {
    json += ", \"part\": " + JsonString(BlockPartName(error.Part())) +
            ", \"flaw\": " + JsonString(FlawName(error.Flaw()));
  }
  // Presence is decided by these bits, since a zero can be real data: a bound of 0 means the field
  // was negative.
  const std::uint8_t data = FaultDataOf(error);
  if (data & kValue) json += ", \"value\": " + std::to_string(error.Value());
  if (data & kLimit) json += ", \"limit\": " + std::to_string(error.Limit());
  if (error.OsError() != 0) json += ", \"osError\": " + std::to_string(error.OsError());
  // The two braces close the inner object and the outer one.
  return json + "}}\n";
}

}  // namespace pimbrook::cli
