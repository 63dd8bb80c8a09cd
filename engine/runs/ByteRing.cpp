/*
 * Lend places bytes at end_, wrapping to 0 when the tail is too short; Return moves start_ past
 * the oldest lending.
 */
#include "runs/ByteRing.h"

namespace pimbrook {

std::optional<ByteRing::Lent> ByteRing::Lend(std::size_t bytes) {
  std::size_t gap = 0;
  if (bytes > size_) return std::nullopt;
  if (held_ != 0 && end_ > start_) {
    if (size_ - end_ < bytes) {
      if (start_ < bytes) return std::nullopt;
      // Size 100, held 40 to 90, 30 wanted: gap 10, lent at 0, held 40.
      gap = size_ - end_;
      end_ = 0;
    }
  } else if (held_ != 0 && start_ - end_ < bytes) {
    return std::nullopt;
  }
  const Lent lent{end_, gap + bytes};
  end_ += bytes;
  held_ += lent.held;
  return lent;
}

void ByteRing::Return(std::size_t held) {
  held_ -= held;
  start_ = held_ == 0 ? 0 : (start_ + held) % size_;
  if (held_ == 0) end_ = 0;
}

}  // namespace pimbrook
