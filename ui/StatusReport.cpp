/*
 * Passes a run's events to the status line while the run is still going on. The repaint comes
 * before the new text, so a text set by one event reaches the screen at the next.
 */
#include "StatusReport.h"

#include "runs/ExtractAllBlocks.h"

namespace pimbrook {

void StatusReport::OnSignatureFound(const SignatureFound& found) {
  line_.RepaintStatus();
  line_.SetStatus(std::to_string(found.bytesChecked) + " from " + std::to_string(found.romSize) +
                  " bytes checked");
}

void StatusReport::OnScanFinished(std::size_t) {
  line_.RepaintStatus();
}

void StatusReport::OnBlockStarted(const BlockStarted&) {
  line_.RepaintStatus();
  line_.SetStatus("Extracting...");
}

void ExtractShowingStatus(const std::filesystem::path& romPath, StatusLine& line,
                          const std::filesystem::path& outputFolder) {
  // Lives on the stack for this one run.
  StatusReport report(line);
  ExtractOptions options;
  options.outputFolder = outputFolder;
  ExtractAllBlocks(romPath, options, &report);
}

}  // namespace pimbrook
