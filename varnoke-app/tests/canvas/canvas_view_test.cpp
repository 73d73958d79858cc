/*
 * Checks the arithmetic behind the canvas view: fitting, zooming, coordinate conversion and the
 * pointer test. A CanvasView carries pan, zoom and the fit flags, and nearly each test sets those
 * fields, calls one function and reads them back. The expected numbers rest on one mapping, screen
 * = pan + image pixel * zoom, with metres first multiplied by the plan's pixels per metre. Zoom
 * stays within 0.02 to 40, and a fit keeps 24 points free on each side.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <varnoke/app/canvas/canvas_view.hpp>

namespace varnoke {
namespace {

struct FitCase {
  const char* name;
  ScreenRect rect;
  float image_w, image_h;
  float zoom;
};

// The smaller of the two side ratios decides, after 48 points of margin: (1000 - 48) / 2000 =
// 0.476 beats (700 - 48) / 1000 = 0.652. A canvas 40 points wide would leave -8, so one point is
// used instead, and 1 / 100000 is then raised to the lower limit 0.02. A zero image side must not
// decide the zoom or cause a division by zero.
TEST(CanvasView, FitZoomAndCentring) {
  const FitCase cases[] = {
      {"wide plan in landscape canvas", {0, 0, 1000, 700}, 2000, 1000, 0.476f},
      {"height decides", {10, 20, 1000, 300}, 500, 500, 252.0f / 500.0f},
      {"canvas narrower than the margin fits one point", {0, 0, 40, 700}, 100000, 100, 0.02f},
      {"tiny image clamps to the largest zoom", {0, 0, 1000, 1000}, 2, 2, 40.0f},
      {"zero-sized plan", {5, 5, 300, 200}, 0, 0, 40.0f},
      {"zero width only: height decides", {0, 0, 1000, 548}, 0, 1000, 0.5f},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(fit_zoom(c.rect, c.image_w, c.image_h), c.zoom);
    CanvasView view;
    // Set beforehand so that the test shows fit_view consuming the request while it turns auto_fit
    // on.
    view.fit_requested = true;
    fit_view(view, c.rect, c.image_w, c.image_h);
    EXPECT_FALSE(view.fit_requested);
    EXPECT_TRUE(view.auto_fit);
    // The image's centre sits on the rectangle's centre.
    EXPECT_NEAR(view.pan.x + c.image_w * view.zoom / 2, c.rect.x + c.rect.width / 2, 1e-3);
    EXPECT_NEAR(view.pan.y + c.image_h * view.zoom / 2, c.rect.y + c.rect.height / 2, 1e-3);
  }
}

// Pan has to move with the zoom so that the image pixel under the pointer stays there. For zoom 1
// and factor 2, the point (400, 300) lies over pixel (300, 250), so pan goes from (100, 50) to
// (-200, -200).
TEST(CanvasView, ZoomAboutKeepsThePointAndClamps) {
  struct Case {
    float zoom, factor, expected;
  };
  const Case cases[] = {{1, 2, 2}, {0.5f, 0.8f, 0.4f}, {30, 2, 40}, {40, 1.5f, 40}, {0.03f, 0.1f, 0.02f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom * c.factor);
    CanvasView view;
    view.pan = {100, 50};
    view.zoom = c.zoom;
    const Vec2 point{400, 300};
    const CanvasTransform before{view.pan, view.zoom, 20};
    // Taken before the zoom, since zoom_about changes both pan and zoom in place.
    const Vec2 under = screen_to_plan_px(before, point);
    zoom_about(view, point, c.factor);
    EXPECT_FLOAT_EQ(view.zoom, c.expected);
    const Vec2 after = plan_px_to_screen(CanvasTransform{view.pan, view.zoom, 20}, under);
    EXPECT_NEAR(after.x, point.x, 1e-3);
    EXPECT_NEAR(after.y, point.y, 1e-3);
  }
  // At the largest zoom further zoom-in changes nothing at all.
  CanvasView top;
  top.pan = {-3, 7};
  top.zoom = 40;
  zoom_about(top, {500, 500}, std::exp(0.2f));
  // Compared exactly, not within a tolerance: repeated zoom-in at the limit must not let the plan
  // creep.
  EXPECT_EQ(top.pan, (Vec2{-3, 7}));
  EXPECT_EQ(top.zoom, 40.0f);
}

// The factor is exp(0.002 * scroll), so equal scrolls up and down cancel out. A pinch of 1 means
// no pinch, and nullopt tells the caller that there is nothing to apply.
TEST(CanvasView, WheelAndPinchFactor) {
  struct Case {
    float pinch, scroll;
    std::optional<float> factor;
  };
  const Case cases[] = {
      {1, 0, std::nullopt},                          // nothing moved
      {1, 100, std::exp(0.2f)},                      // away from the user zooms in
      {1, -50, std::exp(-0.1f)}, {1.5f, 100, 1.5f},  // a pinch wins over the wheel
      {0.5f, 0, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scroll);
    const auto f = wheel_zoom_factor(c.pinch, c.scroll);
    // Stops the test on a mismatch, because the dereference of c.factor below needs both to be
    // set.
    ASSERT_EQ(f.has_value(), c.factor.has_value());
    if (f) {
      EXPECT_FLOAT_EQ(*f, *c.factor);
    }
  }
  EXPECT_NEAR(*wheel_zoom_factor(1, 100), 1.2214f, 1e-4);
}

TEST(CanvasView, AutoFitFollowsTheRectangleUntilTheUserZooms) {
  CanvasView view;
  view.fit_requested = true;
  begin_canvas_view(view, {0, 0, 1000, 700}, 2000, 1000);
  EXPECT_FLOAT_EQ(view.zoom, 0.476f);
  ASSERT_TRUE(view.last_rect);

  // A resize refits in the same frame.
  begin_canvas_view(view, {0, 0, 548, 700}, 2000, 1000);
  // (548 - 48) / 2000 = 0.25, reached with no new fit request: auto_fit alone causes the refit.
  EXPECT_FLOAT_EQ(view.zoom, 0.25f);

  // After a user zoom (which clears auto_fit) a resize keeps the view.
  zoom_about(view, {100, 100}, 1.5f);
  // Cleared by hand here. With it still set, the next call would refit to (900 - 48) / 2000 =
  // 0.426 instead of keeping 0.375.
  view.auto_fit = false;
  const CanvasView zoomed = view;
  begin_canvas_view(view, {0, 0, 900, 700}, 2000, 1000);
  EXPECT_EQ(view.pan, zoomed.pan);
  EXPECT_EQ(view.zoom, zoomed.zoom);
  // The rectangle is recorded even when the view is kept.
  EXPECT_EQ(view.last_rect, (ScreenRect{0, 0, 900, 700}));
}

TEST(CanvasView, CoordinateRoundTrips) {
  FloorPlan plan;
  plan.width_px = 1000;
  plan.height_px = 500;
  // The two calibration points are 100 pixels and 2 metres apart. The point (2, 1) in metres is
  // thus pixel (100, 50), and lands at (80, 65) on screen.
  plan.calibration = Calibration{{0, 0}, {100, 0}, 2.0f};  // 50 px/m
  CanvasView view;
  view.pan = {30, 40};
  view.zoom = 0.5f;
  const CanvasTransform t = canvas_transform(plan, view);
  EXPECT_FLOAT_EQ(t.ppm, 50);
  const Vec2 s = metres_to_screen(t, {2, 1});
  EXPECT_FLOAT_EQ(s.x, 30 + 2 * 50 * 0.5f);
  EXPECT_FLOAT_EQ(s.y, 40 + 1 * 50 * 0.5f);
  const Vec2 m = screen_to_metres(t, s);
  EXPECT_FLOAT_EQ(m.x, 2);
  EXPECT_FLOAT_EQ(m.y, 1);
}

// The readout and hover follow the pointer over the canvas itself only, not
// over a window above it.
TEST(CanvasView, PointerCountsOnlyOverTheCanvasItself) {
  const ScreenRect canvas{100, 50, 800, 600};
  const std::vector<ScreenRect> windows = {{300, 200, 200, 100}, {870, 400, 300, 100}};
  struct Case {
    Vec2 pointer;
    bool on_canvas;
  };
  const Case cases[] = {
      {{120, 60}, true},   {{100, 50}, true},   {{900, 650}, true},  // edges count
      {{99, 60}, false},   {{120, 651}, false},                      // outside the canvas
      {{400, 250}, false}, {{300, 200}, false},                      // over a window above it
      {{880, 450}, false}, {{860, 450}, true},                       // a window hanging off its edge
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pointer_on_canvas(c.pointer, canvas, windows), c.on_canvas)
        << c.pointer.x << "," << c.pointer.y;
    // With no windows the answer is the closed rectangle alone, so (400, 250) turns from false to
    // true.
    EXPECT_EQ(pointer_on_canvas(c.pointer, canvas, {}),
              c.pointer.x >= 100 && c.pointer.x <= 900 && c.pointer.y >= 50 && c.pointer.y <= 650);
  }
}

}  // namespace
}  // namespace varnoke
