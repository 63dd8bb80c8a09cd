#pragma once

#include <cstddef>
#include <cstdio>

namespace pimbrook::cli {

// A one-line bar redrawn in place; inactive ones draw nothing, so callers need not check.
class ProgressBar {
 public:
  ProgressBar(std::FILE* to, bool active) : to_(to), active_(active) {}

  void Update(std::size_t done, std::size_t total);
  // Erases the bar so that a line of other text can be printed; the next update redraws it.
  void Clear();
  // Leaves the last drawn state on a line of its own.
  void Finish();

 private:
  void Draw(std::size_t done, std::size_t total);

  std::FILE* to_;
  bool active_;
  bool drawn_ = false;
  int lastPercent_ = -1;
};

}  // namespace pimbrook::cli
