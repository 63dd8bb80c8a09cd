/*
 * Passes decoded bytes on to a file and drops those that follow a failure, which Commit then
 * throws.
 */
#include "runs/OutputSink.h"

namespace pimbrook {

OutputSink::OutputSink(std::filesystem::path path, std::optional<FileIdentity> input,
                       OutputName chosenBy)
    : path_(std::move(path)), input_(input), chosenBy_(chosenBy) {}

void OutputSink::Put(std::span<const std::uint8_t> bytes) {
  if (failure_) return;
  try {
    if (!file_) file_.emplace(path_, input_, chosenBy_);
    file_->Write(bytes);
  } catch (const RunError& error) {
    failure_ = error;
    file_.reset();  // removes the temporary file
  }
}

void OutputSink::Commit() {
  // After a failure file_ is empty too; Put then returns at once.
  if (!file_) Put({});  // an empty block's file
  if (failure_) throw *failure_;
  file_->Commit();
}

}  // namespace pimbrook
