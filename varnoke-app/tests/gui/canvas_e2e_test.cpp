#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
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

}  // namespace
}  // namespace varnoke
