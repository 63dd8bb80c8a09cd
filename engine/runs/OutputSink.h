#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "base/RunError.h"
#include "formats/lz/BoundedDecode.h"
#include "platform/InputFile.h"
#include "platform/OutputFile.h"

namespace pimbrook {

// An OutputFile fed as a ByteSink, made at the first bytes. A failure to make or write the file
// is held until Commit while the decode goes on to its end, so that a block's own fault is told
// first, as when a block was decoded whole before its file was made.
class OutputSink : public ByteSink {
 public:
  explicit OutputSink(std::filesystem::path path, std::optional<FileIdentity> input = std::nullopt,
                      OutputName chosenBy = OutputName::kMadeByRun);

  void Put(std::span<const std::uint8_t> bytes) override;
  // The file under its name, or the failure held.
  void Commit();

 private:
  std::filesystem::path path_;
  std::optional<FileIdentity> input_;
  OutputName chosenBy_;
  std::optional<OutputFile> file_;
  std::optional<RunError> failure_;
};

}  // namespace pimbrook
