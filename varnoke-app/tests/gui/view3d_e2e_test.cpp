#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <png.h>

#include <varnoke/app/canvas/canvas_view.hpp>
#include <varnoke/app/look/palette.hpp>
#include <varnoke/app/view3d/view3d.hpp>

#include "gui_harness.hpp"

// Drives the real program on a display of its own: import a plan, place an
// access point, switch to the 3D view, turn it with a drag, reset it with a
// double click and switch back.
namespace varnoke {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Image;

constexpr uint32_t kPlanW = test::kFramedPlanW, kPlanH = test::kFramedPlanH;

using test::is_ap_blue;

// Blue at the point or next to it (the disc is a few points wide in 3D).
bool blue_near(const Image& im, float x, float y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int px = static_cast<int>(x) + dx, py = static_cast<int>(y) + dy;
      if (px >= 0 && py >= 0 && px < static_cast<int>(im.width) && py < static_cast<int>(im.height) &&
          is_ap_blue(im.at(px, py)))
        return true;
    }
  return false;
}

bool is(std::array<int, 3> c, Color want) {
  return c == std::array<int, 3>{want.r, want.g, want.b};
}

// The central panel's rectangle on a 3D frame: the background-coloured run
// of a row just under the top bar, from there down to the window's bottom.
std::optional<ScreenRect> find_view_rect(const Image& im, Color bg, uint32_t window_height) {
  const uint32_t row = 54;
  int left = -1, right = -1;
  for (uint32_t x = 0; x < im.width; ++x)
    if (is(im.at(x, row), bg)) {
      if (left < 0) left = static_cast<int>(x);
      right = static_cast<int>(x);
    }
  if (left < 0) return std::nullopt;
  int top = static_cast<int>(row);
  while (top > 0 && is(im.at(left, top - 1), bg)) --top;
  return ScreenRect{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right - left + 1),
                    static_cast<float>(window_height) - static_cast<float>(top)};
}

// Share of the rectangle's pixels that differ by more than a few levels.
double changed_share(const Image& a, const Image& b, const ScreenRect& r) {
  if (a.width != b.width || a.height != b.height) return 1;
  std::size_t changed = 0, total = 0;
  for (auto y = static_cast<uint32_t>(r.y); y < static_cast<uint32_t>(r.y + r.height); ++y)
    for (auto x = static_cast<uint32_t>(r.x); x < static_cast<uint32_t>(r.x + r.width); ++x) {
      const auto p = a.at(x, y), q = b.at(x, y);
      ++total;
      for (int i = 0; i < 3; ++i)
        if (std::abs(p[i] - q[i]) > 8) {
          ++changed;
          break;
        }
    }
  return total ? static_cast<double>(changed) / static_cast<double>(total) : 1;
}

using View3dEndToEnd = test::GuiTest;

TEST_F(View3dEndToEnd, ShowTurnResetAndLeaveThe3dView) {
  char tmpl[] = "/tmp/varnoke-view3d-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const fs::path plan = dir / "plan.png";
  ASSERT_TRUE(test::write_framed_plan(plan));

  test::Program program({VARNOKE_PROGRAM, plan.string()},
                        {"XDG_CONFIG_HOME=" + (dir / "config").string(), "DISPLAY=" + display_->name()});
  ASSERT_TRUE(program.started());
  const std::string window = test::wait_for_window(program, display_->name(), "^plan .*Varnoke Heatmap$");
  ASSERT_FALSE(window.empty()) << "the plan was not imported";
  // The window sits at the top left; its height bounds the view.
  uint32_t window_width = 1400, window_height = 900;
  if (auto g = run_and_capture({"xdotool", "getwindowgeometry", window}); g && g->exit_code == 0) {
    const auto at = g->standard_output.find("Geometry: ");
    if (at != std::string::npos) {
      const auto x = g->standard_output.find('x', at);
      if (x != std::string::npos) {
        window_width = static_cast<uint32_t>(std::atoi(g->standard_output.c_str() + at + 10));
        window_height = static_cast<uint32_t>(std::atoi(g->standard_output.c_str() + x + 1));
      }
    }
  }

  using test::press_keys;
  auto wait_for = [](const std::function<bool(const Image&)>& ok,
                     std::chrono::seconds limit = test::kGuiDeadline) {
    return test::wait_for_image(ok, limit);
  };
  auto move = [](float x, float y) {
    run_and_capture(
        {"xdotool", "mousemove", std::to_string(static_cast<int>(x)), std::to_string(static_cast<int>(y))});
  };

  // The plan shows; one access point is placed with the A tool.
  const std::array<uint32_t, 2> click{560, 520};
  // Where the fitted plan lies, for the access point's place in metres.
  const std::optional<test::PlanPlace> place = test::wait_for_fitted_plan(
      display_->name(), "view3d_plan", window_width, window_height, [&](const Image& im) {
        return im.at(click[0], click[1]) == std::array<int, 3>{255, 255, 255};
      });
  ASSERT_TRUE(place) << "the plain plan was not shown";
  move(640, 480);
  press_keys("a");
  run_and_capture({"xdotool", "mousemove", std::to_string(click[0]), std::to_string(click[1]), "click", "1"});
  ASSERT_TRUE(wait_for([&](const Image& im) { return is_ap_blue(im.at(click[0], click[1])); }))
      << "the access point was not placed";

  // Into the 3D view. The light theme's background fills its top corners.
  const Color bg = light_palette().canvas_bg;
  press_keys("d");
  std::optional<ScreenRect> r;
  std::optional<Image> first = wait_for([&](const Image& im) {
    r = find_view_rect(im, bg, window_height);
    return r && r->width > 400 && !is_ap_blue(im.at(click[0], click[1]));
  });
  ASSERT_TRUE(first && r) << "the 3D view did not show";
  const auto top_left = first->at(static_cast<uint32_t>(r->x) + 2, static_cast<uint32_t>(r->y) + 2);
  const auto top_right =
      first->at(static_cast<uint32_t>(r->x + r->width) - 3, static_cast<uint32_t>(r->y) + 2);
  EXPECT_TRUE(is(top_left, bg) && is(top_right, bg));

  // Where the logic puts the disc: the access point is where the fitted
  // plan canvas had the click, 3 m up; the first 3D frame's camera.
  Project project;
  project.plan = {kPlanW, kPlanH, std::nullopt};
  const CanvasTransform canvas{{place->left, place->top}, place->zoom, pixels_per_metre(project.plan)};
  const Vec2 at = screen_to_metres(canvas, {static_cast<float>(click[0]), static_cast<float>(click[1])});
  OrbitCamera orbit;
  const ViewCamera camera = step_orbit_camera(orbit, floor_values(project, 0), {}, *r);
  const auto disc = project_point(camera, {at.x, at.y, 3.0f});
  ASSERT_TRUE(disc.has_value());
  first = wait_for([&](const Image& im) { return blue_near(im, disc->x, disc->y); });
  ASSERT_TRUE(first) << "no blue disc at (" << disc->x << ", " << disc->y << ")";

  // The scene, clear of the heat-map panel (its busy indicator) above and
  // of the status notice, tool hint and legend below, which come and go.
  const ScreenRect scene{r->x, r->y + 80, r->width, r->height - 240};

  // A primary drag turns the view: the disc leaves its place.
  const float gx = r->x + 60, gy = r->y + r->height * 0.4f;
  // The drag is one xdotool command whose steps are paced, so the program
  // sees the moves as motion while the button is down; the result is then
  // waited for.
  std::vector<std::string> drag = {
      "xdotool",   "mousemove", std::to_string(static_cast<int>(gx)), std::to_string(static_cast<int>(gy)),
      "mousedown", "1"};
  for (int i = 1; i <= 6; ++i)
    drag.insert(drag.end(), {"sleep", "0.05", "mousemove",
                             std::to_string(static_cast<int>(gx + 20.0f * static_cast<float>(i))),
                             std::to_string(static_cast<int>(gy + 8.0f * static_cast<float>(i)))});
  drag.insert(drag.end(), {"sleep", "0.1", "mouseup", "1"});
  run_and_capture(drag);
  EXPECT_TRUE(wait_for([&](const Image& im) {
    return !blue_near(im, disc->x, disc->y) && changed_share(im, *first, scene) > 0.05;
  })) << "the drag did not turn the view";

  // A double click gives the first view back. The program sees each press
  // in a frame of its own and times them by when they came, so any spacing
  // within the double-click time counts however slow the frames are; a few
  // spacings are tried.
  bool reset = false;
  for (const char* delay : {"80", "140", "200", "110", "170"}) {
    move(gx, gy);
    run_and_capture({"xdotool", "click", "--repeat", "2", "--delay", delay, "1"});
    reset = wait_for(
                [&](const Image& im) {
                  return blue_near(im, disc->x, disc->y) && changed_share(im, *first, scene) < 0.005;
                },
                8s)
                .has_value();
    if (reset) break;
  }
  EXPECT_TRUE(reset) << "the double click did not reset the view";

  // D again: the plan canvas with the access point where it was placed.
  move(640, 480);
  press_keys("d");
  EXPECT_TRUE(wait_for([&](const Image& im) { return is_ap_blue(im.at(click[0], click[1])); }))
      << "the plan canvas did not come back";
  EXPECT_TRUE(program.running());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace varnoke
