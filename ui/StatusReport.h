#pragma once

#include <filesystem>
#include <string>

#include "runs/RunObserver.h"

namespace pimbrook {

// The two things the window's status line does during a run.
class StatusLine {
 public:
  virtual ~StatusLine() = default;
  // Paints the line now with the text it holds.
  virtual void RepaintStatus() = 0;
  virtual void SetStatus(const std::string& text) = 0;
};

// Turns a run's events into the status line's calls: each update repaints the text the line
// already holds before it sets the new one.
class StatusReport : public RunObserver {
 public:
  explicit StatusReport(StatusLine& line) : line_(line) {}

  void OnSignatureFound(const SignatureFound& found) override;
  void OnScanFinished(std::size_t blockCount) override;
  void OnBlockStarted(const BlockStarted& started) override;

 private:
  StatusLine& line_;
};

// The window's run: extracts every Yay0 block of the ROM into `outputFolder` (empty: the current
// working directory) and shows its progress on `line`.
void ExtractShowingStatus(const std::filesystem::path& romPath, StatusLine& line,
                          const std::filesystem::path& outputFolder = {});

}  // namespace pimbrook
