#include <varnoke/core/walldetect.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "walldetect_reference.hpp"

namespace varnoke {
namespace {

using reference::mask_of;

// The mask as a scanner sees the plan turned `deg` clockwise about its
// centre: each pixel takes the ink of the nearest point it comes from.
InkMask turned(const InkMask& m, double deg) {
  const double a = deg * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
  const double cx = m.width / 2.0, cy = m.height / 2.0;
  InkMask out{MaskBytes(m.data.size(), 0), m.width, m.height};
  for (uint64_t y = 0; y < m.height; ++y)
    for (uint64_t x = 0; x < m.width; ++x) {
      const double u = x + 0.5 - cx, v = y + 0.5 - cy;
      const auto sx = static_cast<int64_t>(std::floor(c * u + s * v + cx));
      const auto sy = static_cast<int64_t>(std::floor(-s * u + c * v + cy));
      if (sx >= 0 && sy >= 0 && sx < static_cast<int64_t>(m.width) && sy < static_cast<int64_t>(m.height))
        out.data[y * m.width + x] = m.data[static_cast<uint64_t>(sy) * m.width + static_cast<uint64_t>(sx)];
    }
  return out;
}

TEST(LineSkew, TurnedPlansReadTheirTurn) {
  struct Plan {
    const char* name;
    std::function<test::GeneratedPlan()> make;
  };
  const std::vector<Plan> plans = {
      {"office", [] { return test::generate_office_plan(900, 600); }},
      {"axis plan", [] { return test::generate_axis_plan(3); }},
      {"flat", [] { return test::generate_flat_plan(4); }},
      {"walls alone, 2 px", [] { return test::generate_walls_only_plan(900, 600, 2, 2, 0, false); }},
  };
  for (const Plan& p : plans) {
    const InkMask square = mask_of(p.make());
    EXPECT_EQ(line_skew_deg(square), 0.0) << p.name;
    // Near enough that turning back leaves no point of the plan half a
    // pixel off.
    const double within = std::atan(0.5 / static_cast<double>(std::max(square.width, square.height))) * 180 /
                          3.14159265358979323846;
    for (double deg : {0.3, -0.7, 1.2, -1.9}) {
      SCOPED_TRACE(std::string(p.name) + " turned " + std::to_string(deg));
      EXPECT_NEAR(line_skew_deg(turned(square, deg)), deg, within);
    }
  }
}

TEST(LineSkew, NothingTheLinesCannotTell) {
  const InkMask office = mask_of(test::generate_office_plan(600, 400));
  // A turn that moves no point by a pixel and a half is no turn.
  EXPECT_EQ(line_skew_deg(turned(office, 0.1)), 0.0);
  // Walls all far off the axes, a page with no ink, one too small.
  EXPECT_EQ(line_skew_deg(mask_of(test::generate_lone_diagonal_plan(30, 8))), 0.0);
  EXPECT_EQ(line_skew_deg(InkMask{MaskBytes(400 * 300, 0), 400, 300}), 0.0);
  EXPECT_EQ(line_skew_deg(InkMask{MaskBytes(8 * 8, 1), 8, 8}), 0.0);
  EXPECT_EQ(line_skew_deg(InkMask{}), 0.0);
}

TEST(LineSkew, ProposalsTurnBackOntoThePlan) {
  // A mask read from the plan turned back by 90 degrees about (50, 50): its
  // horizontal piece lies vertical on the plan, after scale and offset.
  WallMask m;
  m.scale = m.scale_y = 2;
  m.offset_x = 10;
  m.skew_deg = 90;
  m.skew_cx = m.skew_cy = 50;
  const std::vector<DetectedSegment> plan = to_plan_pixels(m, {{10, 20, 30, 20, 3}});
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_NEAR(plan[0].x1, 60, 1e-4);
  EXPECT_NEAR(plan[0].y1, 30, 1e-4);
  EXPECT_NEAR(plan[0].x2, 60, 1e-4);
  EXPECT_NEAR(plan[0].y2, 70, 1e-4);
  EXPECT_FLOAT_EQ(plan[0].thickness, 6);
}

}  // namespace
}  // namespace varnoke
