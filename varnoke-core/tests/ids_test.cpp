#include <varnoke/core/ids.hpp>

#include <gtest/gtest.h>

namespace varnoke {
namespace {

TEST(NextFreeId, OnePastTheLargestUntilThatWouldWrap) {
  constexpr uint32_t kMax = 4294967295u;
  const struct {
    std::vector<uint32_t> used;
    uint32_t next;
  } cases[] = {
      {{}, 1},
      {{0}, 1},
      {{3, 1}, 4},                  // gaps below the largest stay free
      {{kMax - 1}, kMax},
      {{kMax}, 1},                  // would wrap to 0
      {{kMax, 1, 2, 2, 4}, 3},      // repeats and gaps: the first hole from 1
      {{kMax, 0, 1}, 2},            // 0 is never handed out
  };
  for (const auto& c : cases) EXPECT_EQ(next_free_id(c.used), c.next) << ::testing::PrintToString(c.used);
}

}  // namespace
}  // namespace varnoke
