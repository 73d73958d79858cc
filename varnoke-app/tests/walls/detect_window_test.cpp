#include <varnoke/app/walls/detect_window.hpp>

#include <gtest/gtest.h>

#include <limits>

namespace varnoke {
namespace {

constexpr ScreenRect kMainArea{0, 0, 1400, 900};

bool inside(ScreenRect w, ScreenRect a) {
  return w.x >= a.x && w.y >= a.y && w.x + w.width <= a.x + a.width && w.y + w.height <= a.y + a.height;
}

TEST(DetectWindowPlace, FirstOverTheRightPanel) {
  const ScreenRect first = detect_window_first_place(kMainArea, 346, 620);
  EXPECT_EQ(first, (ScreenRect{1400 - 12 - 346, 70, 346, 620}));
  // The right panel is at least 300 wide: the window covers at most the
  // plan's last few points, never its right third.
  EXPECT_GE(first.x, 1400 - 300 - 60);
  EXPECT_TRUE(inside(first, kMainArea));
  // A short main window pulls it up so that its buttons stay visible.
  const ScreenRect low = detect_window_first_place({0, 0, 1000, 600}, 346, 560);
  EXPECT_EQ(low.y, 40);
  EXPECT_TRUE(inside(low, {0, 0, 1000, 600}));
}

TEST(DetectWindowPlace, KeptInsideTheMainWindow) {
  struct Case {
    const char* what;
    ScreenRect window, area, want;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"inside stays", {500, 200, 346, 600}, kMainArea, {500, 200, 346, 600}},
      {"below the bottom", {500, 700, 346, 600}, kMainArea, {500, 300, 346, 600}},
      {"past the right", {1300, 100, 346, 600}, kMainArea, {1054, 100, 346, 600}},
      {"past the top left", {-50, -20, 346, 600}, kMainArea, {0, 0, 346, 600}},
      {"taller than the area", {500, 300, 346, 1000}, kMainArea, {500, 0, 346, 1000}},
      {"area not at the origin", {0, 0, 100, 100}, {10, 30, 500, 400}, {10, 30, 100, 100}},
      {"position not a number", {nan, nan, 100, 100}, kMainArea, {0, 0, 100, 100}},
  };
  for (const Case& c : cases) EXPECT_EQ(keep_window_inside(c.window, c.area), c.want) << c.what;
}

}  // namespace
}  // namespace varnoke
