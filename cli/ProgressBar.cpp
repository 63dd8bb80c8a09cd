/*
 * Draws a text progress bar over itself on one terminal line, using a carriage return and an erase
 * sequence.
 */
#include "ProgressBar.h"

#include <string>

namespace pimbrook::cli {
namespace {

constexpr std::size_t kWidth = 30;

int PercentOf(std::size_t done, std::size_t total) {
  return total == 0 ? 100 : static_cast<int>(done * 100 / total);
}

}  // namespace

void ProgressBar::Update(std::size_t done, std::size_t total) {
  if (!active_) return;
  // Redrawing only when the percentage moves keeps a ROM of many small blocks from flooding the
  // terminal.
  const int percent = PercentOf(done, total);
  // Clear resets drawn_, so the bar comes back at the next update even at the same percentage.
  if (drawn_ && percent == lastPercent_ && done != total) return;
  lastPercent_ = percent;
  Draw(done, total);
}

void ProgressBar::Draw(std::size_t done, std::size_t total) {
  // `done` must not exceed `total`, or the unsigned kWidth - filled would wrap. 45 of 90 fills 15
  // of the 30 places.
  const std::size_t filled = total == 0 ? kWidth : done * kWidth / total;
  std::string line = "\r\033[K[" + std::string(filled, '#') + std::string(kWidth - filled, '.') +
                     "] " + std::to_string(lastPercent_) + "% " + std::to_string(done) + "/" +
                     std::to_string(total) + " blocks";
  std::fputs(line.c_str(), to_);
  std::fflush(to_);
  drawn_ = true;
}

void ProgressBar::Clear() {
  if (!active_ || !drawn_) return;
  std::fputs("\r\033[K", to_);
  drawn_ = false;
}

void ProgressBar::Finish() {
  if (!active_ || !drawn_) return;
  std::fputs("\n", to_);
  drawn_ = false;
}

}  // namespace pimbrook::cli
