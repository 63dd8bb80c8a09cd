#pragma once

#include <cstddef>
#include <optional>

namespace pimbrook {

// The bookkeeping of a ring of bytes lent out in order and given back in the same order: each
// lending is whole, after the one before or back at the ring's start, the gap left at the end
// counted as its own. No memory of its own and no lock: its owner holds both.
class ByteRing {
 public:
  struct Lent {
    std::size_t at = 0;    // where its bytes start
    std::size_t held = 0;  // what it holds, a gap before it included; what Return takes back
  };

  explicit ByteRing(std::size_t size) : size_(size) {}

  // `bytes` where they fit whole now; none when they do not, or never can.
  std::optional<Lent> Lend(std::size_t bytes);
  // Gives back the oldest lending, which held `held` bytes.
  void Return(std::size_t held);

  std::size_t Size() const { return size_; }
  std::size_t Held() const { return held_; }

 private:
  // The bytes held run from `start_` to `end_`, around the ring's end when `end_` is not past
  // `start_`.
  std::size_t size_, start_ = 0, end_ = 0, held_ = 0;
};

}  // namespace pimbrook
