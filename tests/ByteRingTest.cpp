#include "runs/ByteRing.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace pimbrook {
namespace {

// Steps on a ring of 100 bytes: lend n bytes (expecting where, with the gap it holds, or a
// refusal), or return the oldest lending (n = 0).
struct Step {
  std::size_t bytes;
  std::optional<std::size_t> at;  // none: refused
  std::size_t held = 0;           // what the lending holds, the gap before it included
};

TEST(ByteRing, LendsWholeRunsInOrderAroundItsEnd) {
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"in turn, then full", {{40, 0, 40}, {40, 40, 40}, {30, std::nullopt}, {20, 80, 20}}},
      {"wraps to the start once the first is back, the gap its own",
       {{40, 0, 40}, {40, 40, 40}, {0, {}}, {30, 0, 50}, {10, 30, 10}, {5, std::nullopt}}},
      {"never wraps over bytes still held",
       {{60, 0, 60}, {30, 60, 30}, {0, {}}, {61, std::nullopt}}},
      {"larger than the ring, even when empty", {{101, std::nullopt}, {100, 0, 100}}},
      {"empty again starts over", {{70, 0, 70}, {0, {}}, {70, 0, 70}}},
      {"between the start and the end after a wrap",
       {{50, 0, 50}, {40, 50, 40}, {0, {}}, {20, 0, 30}, {30, 20, 30}, {1, std::nullopt}}},
  };
  for (const auto& c : cases) {
    ByteRing ring(100);
    std::deque<std::size_t> lent;
    std::size_t held = 0;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      const std::string where = std::string(c.name) + ", step " + std::to_string(i);
      if (step.bytes == 0) {
        ASSERT_FALSE(lent.empty()) << where;
        ring.Return(lent.front());
        held -= lent.front();
        lent.pop_front();
      } else if (const auto got = ring.Lend(step.bytes)) {
        ASSERT_TRUE(step.at) << where << ": lent at " << got->at;
        EXPECT_EQ(got->at, *step.at) << where;
        EXPECT_EQ(got->held, step.held) << where;
        lent.push_back(got->held);
        held += got->held;
      } else {
        EXPECT_FALSE(step.at) << where << ": refused";
      }
      EXPECT_EQ(ring.Held(), held) << where;
    }
  }
}

}  // namespace
}  // namespace pimbrook
