/*
 * Checks two computed results: the opacity of a status notice at a given age, and the RGBA bytes
 * of the rendered logo. Ages are passed in directly, so no test waits for a clock. Logo pixels are
 * looked up by column and row in a buffer of four bytes per pixel, stored row by row.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>

#include <varnoke/core/logo.hpp>
#include <varnoke/app/shell/status.hpp>

namespace varnoke {
namespace {

using namespace std::chrono_literals;

TEST(StatusNotice, OpacityOverTime) {
  struct Case {
    std::chrono::nanoseconds age;
    std::optional<float> opacity;
  };
  // Solid up to 5.4 s, then a straight fade to 6 s: at 5.7 s half of the last 0.6 s is left,
  // giving 0.5, and at 5.85 s a quarter, giving 0.25.
  const Case cases[] = {
      {-1s, 1.0f},  // a clock reading before the post counts as 0
      {0s, 1.0f},
      {5400ms, 1.0f},
      {5700ms, 0.5f},
      {5850ms, 0.25f},
      {6s, 0.0f},  // still drawn, invisible
      {6s + 1ns, std::nullopt},
      {1h, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age.count());
    const auto got = notice_opacity(c.age);
    // Has to be an ASSERT: the comparison below dereferences both optionals after testing only
    // got.
    ASSERT_EQ(got.has_value(), c.opacity.has_value());
    if (got) {
      EXPECT_NEAR(*got, *c.opacity, 1e-5f);
    }
  }
}

TEST(ProgramLogo, CornersAreClearAndTheDotIsWhite) {
  for (uint32_t n : {128u, 192u, 256u}) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> px = render_logo(n);
    ASSERT_EQ(px.size(), std::size_t{n} * n * 4);
    auto at = [&](uint32_t col, uint32_t row) {
      const std::size_t i = (std::size_t{row} * n + col) * 4;
      return std::array<uint8_t, 4>{px[i], px[i + 1], px[i + 2], px[i + 3]};
    };
    const std::array<uint8_t, 4> clear{0, 0, 0, 0};
    EXPECT_EQ(at(0, 0), clear);
    EXPECT_EQ(at(n - 1, 0), clear);
    EXPECT_EQ(at(0, n - 1), clear);
    EXPECT_EQ(at(n - 1, n - 1), clear);
    // The pixel centres nearest to (0.5, 0.68): the two middle columns tie.
    const auto row = static_cast<uint32_t>(std::lround(0.68 * n - 0.5));
    const std::array<uint8_t, 4> white{255, 255, 255, 255};
    // Pixel centres lie at (col + 0.5) / n, so with an even n both columns are equally far from
    // 0.5. For n = 128 the row is lround(86.54) = 87.
    EXPECT_EQ(at(n / 2 - 1, row), white);
    EXPECT_EQ(at(n / 2, row), white);
    // Inside the square, away from halo and arcs: the opaque gradient start.
    const auto top_left = at(n / 5, n / 5);
    EXPECT_EQ(top_left[3], 255);
    EXPECT_GT(top_left[2], top_left[0]);  // blue
  }
}

TEST(ProgramLogo, EmptyForSizeZeroAndTinySizesStayInRange) {
  EXPECT_TRUE(render_logo(0).empty());
  const auto one = render_logo(1);
  ASSERT_EQ(one.size(), 4u);
  EXPECT_GT(one[3], 0);
}

}  // namespace
}  // namespace varnoke
