#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <png.h>

#include "gui_harness.hpp"

// Drives the real program on a display of its own: import a plan from the
// command line, place two access points with the A tool, see the heat map,
// undo one placement.
namespace varnoke {
namespace {

namespace fs = std::filesystem;
using test::Image;

using test::is_ap_blue;

using CanvasEndToEnd = test::GuiTest;

TEST_F(CanvasEndToEnd, PlaceTwoAccessPointsSeeTheHeatMapAndUndoOne) {
  char tmpl[] = "/tmp/varnoke-canvas-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const fs::path plan = dir / "plan.png";
  ASSERT_TRUE(test::write_framed_plan(plan));

  test::Program program({VARNOKE_PROGRAM, plan.string()},
                        {"XDG_CONFIG_HOME=" + (dir / "config").string(), "DISPLAY=" + display_->name()});
  ASSERT_TRUE(program.started());

  // The imported plan gives the window the project's title.
  const bool titled = !test::wait_for_window(program, display_->name(), "^plan .*Varnoke Heatmap$").empty();
  ASSERT_TRUE(titled) << "the plan was not imported";

  // A tap the program gets while drawing a frame still counts (its event
  // loop keeps such taps for one frame), so one press is enough.
  auto press_keys = [](const std::string& keys) {
    run_and_capture({"xdotool", "keydown", keys, "sleep", "0.03", "keyup", keys});
  };
  int shot_index = 0;
  auto wait_for = [&](const std::function<bool(const Image&)>& ok) {
    const fs::path shot =
        fs::path(VARNOKE_SHOT_DIR) / ("canvas_e2e_" + std::to_string(shot_index++) + ".png");
    return test::wait_for_screen(display_->name(), shot, ok);
  };
  auto pixels_text = [](const test::ScreenWait& seen, std::initializer_list<std::array<uint32_t, 2>> points) {
    if (!seen.last) return std::string("no screenshot");
    std::string out;
    for (auto p : points) {
      out += " (";
      out += std::to_string(p[0]);
      out += ",";
      out += std::to_string(p[1]);
      out += ") ";
      out += test::rgb_text(seen.last->at(p[0], p[1]));
    }
    return out;
  };

  // The window is 1400 x 900 at the top left; the plan fills the middle of
  // the central panel. Points well inside the plan, away from its frame.
  const std::array<uint32_t, 2> first{480, 420}, second{880, 640};
  const std::array<std::array<uint32_t, 2>, 3> plan_points = {{{600, 300}, {700, 560}, {820, 420}}};
  const auto plain = wait_for([&](const Image& im) {
    for (auto p : plan_points)
      if (im.at(p[0], p[1]) != std::array<int, 3>{255, 255, 255}) return false;
    return true;
  });
  ASSERT_TRUE(plain) << "the plain plan was not shown; last seen:"
                     << pixels_text(plain, {plan_points[0], plan_points[1], plan_points[2]});

  run_and_capture({"xdotool", "mousemove", "640", "480"});
  press_keys("a");
  // Each marker is seen before the next click, so the tool is known to be on.
  for (auto p : {first, second}) {
    run_and_capture({"xdotool", "mousemove", std::to_string(p[0]), std::to_string(p[1]), "click", "1"});
    const auto placed = wait_for([&](const Image& im) { return is_ap_blue(im.at(p[0], p[1])); });
    ASSERT_TRUE(placed) << "no access point marker; last seen:" << pixels_text(placed, {p});
  }
  // The heat map covers the plan: no point of it is the plain plan's white
  // any more.
  const auto heat = wait_for([&](const Image& im) {
    if (!is_ap_blue(im.at(first[0], first[1])) || !is_ap_blue(im.at(second[0], second[1]))) return false;
    for (auto p : plan_points)
      if (im.at(p[0], p[1]) == std::array<int, 3>{255, 255, 255}) return false;
    return true;
  });
  EXPECT_TRUE(heat) << "two access points and the heat map were expected; last seen:"
                    << pixels_text(heat, {first, second, plan_points[0], plan_points[1], plan_points[2]});

  run_and_capture({"xdotool", "mousemove", "640", "480"});
  press_keys("ctrl+z");
  const auto undone = wait_for([&](const Image& im) { return !is_ap_blue(im.at(second[0], second[1])); });
  EXPECT_TRUE(undone) << "undo should remove the second access point; last seen:"
                      << pixels_text(undone, {second});
  ASSERT_TRUE(undone.last.has_value());
  EXPECT_TRUE(is_ap_blue(undone.last->at(first[0], first[1])))
      << "undo should keep the first access point; seen:" << pixels_text(undone, {first});
  EXPECT_TRUE(program.running());
  fs::remove_all(dir);
}

// No part of the plan view is dead: at several window sizes a click on each
// point of a grid over the whole plan places an access point there. An
// empty toolkit window at its default place (60, 60, 400 x 400) once kept
// the plan's top left from the pointer.
TEST_F(CanvasEndToEnd, EveryPointOfThePlanTakesAClickAtEveryWindowSize) {
  char tmpl[] = "/tmp/varnoke-canvas-grid-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const fs::path plan = dir / "plan.png";
  ASSERT_TRUE(test::write_framed_plan(plan));
  const float fractions_x[] = {0.03f, 0.26f, 0.5f, 0.74f, 0.95f};
  const float fractions_y[] = {0.03f, 0.32f, 0.61f, 0.9f};
  const std::pair<uint32_t, uint32_t> sizes[] = {{1400, 900}, {1000, 700}, {1600, 1000}};
  for (auto [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const fs::path config = dir / ("config-" + std::to_string(width));
    test::Program program({VARNOKE_PROGRAM, plan.string()},
                          {"XDG_CONFIG_HOME=" + config.string(), "DISPLAY=" + display_->name()});
    ASSERT_TRUE(program.started());
    const std::string window = test::wait_for_window(program, display_->name(), "^plan .*Varnoke Heatmap$");
    ASSERT_FALSE(window.empty()) << "the plan was not imported";
    run_and_capture({"xdotool", "windowsize", window, std::to_string(width), std::to_string(height)});
    const std::string name = "canvas_grid_" + std::to_string(width);
    const std::optional<test::PlanPlace> place =
        test::wait_for_fitted_plan(display_->name(), name, width, height);
    ASSERT_TRUE(place) << "the plan's frame was not found";
    std::vector<test::Point> points;
    for (float fy : fractions_y)
      for (float fx : fractions_x)
        points.push_back({static_cast<uint32_t>(place->left + fx * 800 * place->zoom),
                          static_cast<uint32_t>(place->top + fy * 600 * place->zoom)});
    run_and_capture({"xdotool", "mousemove", std::to_string(width / 2), std::to_string(height / 2)});
    test::press_keys("a");
    std::vector<std::string> clicks = {"xdotool"};
    for (const test::Point& p : points)
      clicks.insert(clicks.end(),
                    {"mousemove", std::to_string(p[0]), std::to_string(p[1]), "sleep", "0.1", "click", "1"});
    run_and_capture(clicks);
    const auto placed = test::wait_for_shot(display_->name(), name, [&](const Image& im) {
      for (const test::Point& p : points)
        if (!is_ap_blue(im.at(p[0], p[1]))) return false;
      return true;
    });
    std::string missing;
    if (placed.last)
      for (const test::Point& p : points)
        if (!is_ap_blue(placed.last->at(p[0], p[1])))
          missing += " (" + std::to_string(p[0]) + "," + std::to_string(p[1]) + ")";
    EXPECT_TRUE(placed) << "no access point where these points were clicked:" << missing;
    EXPECT_TRUE(program.running());
  }
  fs::remove_all(dir);
}

// At the smallest window (800 x 500, the side panels at their first widths)
// the heat-map toolbar fits the view: its box is narrower than the view,
// so nothing in it is cut or scrolled, and its last control, the opacity
// slider, is on screen. The zoom box leaves the legend's colour strip whole.
TEST_F(CanvasEndToEnd, EveryToolbarControlIsOnScreenInTheSmallestWindow) {
  char tmpl[] = "/tmp/varnoke-canvas-small-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const fs::path plan = dir / "plan.png";
  ASSERT_TRUE(test::write_framed_plan(plan));
  // The central view lies between the left panel (236) and the right one
  // (340), under the top bar (49).
  constexpr uint32_t kWidth = 800, kHeight = 500, kViewLeft = 236, kViewRight = 800 - 340, kTop = 49;
  // In Spanish, whose labels are the longer; the rows are laid out from the
  // measured widths whatever the language.
  {
    const fs::path config = dir / "config";
    test::Program program({VARNOKE_PROGRAM, plan.string()},
                          {"XDG_CONFIG_HOME=" + config.string(), "DISPLAY=" + display_->name()});
    ASSERT_TRUE(program.started());
    const std::string window = test::wait_for_window(program, display_->name(), "^plan .*Varnoke Heatmap$");
    ASSERT_FALSE(window.empty()) << "the plan was not imported";
    run_and_capture({"xdotool", "windowsize", window, std::to_string(kWidth), std::to_string(kHeight)});
    std::string seen;
    const auto fits = test::wait_for_shot(display_->name(), "toolbar_small", [&](const Image& im) {
      if (im.width < kWidth || im.height < kHeight) return false;
      // The toolbar's box by its outline, across its first row.
      const auto border = test::horizontal_runs(im, kTop + 12 + 16, kViewLeft, kViewRight - 1,
                                                [](test::Rgb c) { return c == test::kLightBorder; });
      if (border.empty()) return (seen = "no toolbar", false);
      const uint32_t left = border.front().first, right = border.back().last;
      seen = "toolbar from " + std::to_string(left) + " to " + std::to_string(right);
      if (left < kViewLeft + 4 || right > kViewRight - 4) return false;
      // The opacity slider's grab, inside the box.
      bool grab = false;
      for (uint32_t y = kTop + 12; y < kTop + 300 && !grab; ++y)
        grab = !test::horizontal_runs(im, y, left, right, [](test::Rgb c) {
                  return c == test::kLightAccent;
                }).empty();
      if (!grab) return (seen += ", no opacity slider", false);
      // The legend's colour strip, 43 points above the bottom, is whole
      // across the view (the zoom box stands above it).
      const uint32_t strip_y = kHeight - 43;
      for (uint32_t x = kViewLeft + 26; x < kViewRight - 4; ++x) {
        const test::Rgb c = im.at(x, strip_y);
        if (std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) < 60)
          return (seen += ", legend strip covered at x " + std::to_string(x), false);
      }
      return true;
    });
    EXPECT_TRUE(fits) << seen;
    EXPECT_TRUE(program.running());
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace varnoke
