#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pimbrook {

struct Yay0Match {
  std::uint32_t length = 0;  // 0 when there is none
  std::uint32_t distance = 0;
};

// Finds, for a position of the input, the longest earlier match within the Yay0 window, taking
// the one farthest back among equal lengths. Positions must be asked for in ascending order.
class Yay0MatchFinder {
 public:
  static constexpr std::uint32_t kWindow = 4096;
  static constexpr std::uint32_t kMinMatch = 3;
  static constexpr std::uint32_t kMaxMatch = 273;

  // `input` must outlive the finder and hold fewer than 2^32 bytes.
  explicit Yay0MatchFinder(std::span<const std::uint8_t> input);

  // The best match at `pos` that is at least `minLength` long, or none.
  Yay0Match Find(std::uint32_t pos, std::uint32_t minLength);

 private:
  struct Best {
    std::uint32_t length;
    std::uint32_t from;  // position where the best match starts; valid when length was reached
    bool found;
  };

  void InsertBefore(std::uint32_t pos);
  std::uint32_t Hash(std::uint32_t pos) const;
  std::uint32_t CommonLength(std::uint32_t a, std::uint32_t b, std::uint32_t limit) const;
  // Handles every candidate of one earlier run of the byte that repeats at `pos`; returns the
  // next candidate below that run.
  std::uint32_t TakeRun(std::uint32_t pos, std::uint32_t cand, std::uint32_t low,
                        std::uint32_t limit, std::uint32_t runAtPos, Best& best) const;

  const std::uint8_t* in_;
  std::uint32_t size_;
  std::uint32_t inserted_ = 0;  // positions below this are in the chains
  std::vector<std::uint32_t> head_;
  std::vector<std::uint16_t> prevDistance_;  // by position modulo the window; 0 ends the chain
  std::vector<std::uint32_t> runStart_;      // by position modulo the window
};

}  // namespace pimbrook
