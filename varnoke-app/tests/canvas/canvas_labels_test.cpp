/*
 * Pins the order in which survey_label_place tries four places around a point: the first that
 * overlaps no taken label wins, and the first is used if all are blocked.
 */
#include <varnoke/app/canvas/canvas_labels.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace varnoke {
namespace {

TEST(SurveyLabelPlace, StepsAroundAccessPointLabels) {
  const Vec2 point{100, 100};
  // With a gap of 5, above right starts at x = 100 + 5 and y = 100 - 5 - 16 = 79; above left at x
  // = 100 - 5 - 30 = 65.
  const Vec2 size{30, 16};
  // The places: above right, below right, above left, below left.
  const Vec2 above_right{105, 79}, below_right{105, 105}, above_left{65, 79}, below_left{65, 105};
  struct Case {
    const char* what;
    std::vector<ScreenRect> taken;
    Vec2 want;
  };
  const Case cases[] = {
      {"nothing near", {}, above_right},
      {"label far away", {{300, 300, 80, 18}}, above_right},
      {"label above right", {{110, 85, 80, 18}}, below_right},
      {"label across the right", {{102, 70, 80, 60}}, above_left},
      {"label across the top and right", {{60, 70, 140, 20}, {102, 100, 80, 30}}, below_left},
      {"touching edges only", {{135, 79, 40, 16}}, above_right},
      {"every place taken", {{0, 0, 300, 300}}, above_right},
  };
  for (const Case& c : cases) {
    const Vec2 got = survey_label_place(point, size, 5, c.taken);
    EXPECT_EQ(got, c.want) << c.what;
  }
}

}  // namespace
}  // namespace varnoke
