#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <png.h>

#include "gui_harness.hpp"

// Drives the real program on a display of its own: import a plan from the
// command line, place two access points with the A tool, see the heat map,
// undo one placement.
namespace varnoke {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Image;

// A white 800 x 600 plan crossed by four dark lines 40 px inside its edges.
bool write_fixture_plan(const fs::path& path) {
  const uint32_t w = 800, h = 600;
  std::vector<uint8_t> rgb(std::size_t{w} * h * 3, 255);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const bool frame =
          (x >= 40 && x < 46) || (x >= 754 && x < 760) || (y >= 40 && y < 46) || (y >= 554 && y < 560);
      if (frame) std::memset(&rgb[(std::size_t{y} * w + x) * 3], 20, 3);
    }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

bool is_ap_blue(std::array<int, 3> c) {
  return c[2] > 170 && c[0] < 110 && c[2] - c[0] > 100;
}

TEST(CanvasEndToEnd, PlaceTwoAccessPointsSeeTheHeatMapAndUndoOne) {
  if (!test::have_tools({"Xvfb", "xdotool", "import"})) GTEST_SKIP() << "Xvfb, xdotool or ImageMagick missing";
  test::PrivateDisplay display;
  ASSERT_FALSE(display.name().empty()) << "no private X display could start";
  // xdotool and import run by this test talk to the private display.
  setenv("DISPLAY", display.name().c_str(), 1);

  char tmpl[] = "/tmp/varnoke-canvas-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const fs::path plan = dir / "plan.png";
  ASSERT_TRUE(write_fixture_plan(plan));

  test::Program program({VARNOKE_PROGRAM, plan.string()},
                        {"XDG_CONFIG_HOME=" + (dir / "config").string(), "DISPLAY=" + display.name()});
  ASSERT_TRUE(program.started());

  // The imported plan gives the window the project's title.
  const bool titled = !test::wait_for_window(program, display.name(), "^plan .*Varnoke Heatmap$").empty();
  ASSERT_TRUE(titled) << "the plan was not imported";

  using test::press_keys;
  using test::shoot;
  using test::wait_for;

  // The window is 1400 x 900 at the top left; the plan fills the middle of
  // the central panel. Points well inside the plan, away from its frame.
  const std::array<uint32_t, 2> first{480, 420}, second{880, 640};
  const std::array<std::array<uint32_t, 2>, 3> plan_points = {{{600, 300}, {700, 560}, {820, 420}}};
  ASSERT_TRUE(wait_for([&](const Image& im) {
    for (auto p : plan_points)
      if (im.at(p[0], p[1]) != std::array<int, 3>{255, 255, 255}) return false;
    return true;
  })) << "the plain plan was not shown";

  run_and_capture({"xdotool", "mousemove", "640", "480"});
  press_keys("a");
  for (auto p : {first, second}) {
    std::this_thread::sleep_for(300ms);
    run_and_capture({"xdotool", "mousemove", std::to_string(p[0]), std::to_string(p[1]), "click", "1"});
  }
  // Both markers show, and the heat map covers the plan: no point of it is
  // the plain plan's white any more.
  EXPECT_TRUE(wait_for([&](const Image& im) {
    if (!is_ap_blue(im.at(first[0], first[1])) || !is_ap_blue(im.at(second[0], second[1]))) return false;
    for (auto p : plan_points)
      if (im.at(p[0], p[1]) == std::array<int, 3>{255, 255, 255}) return false;
    return true;
  })) << "two access points and the heat map were expected";

  run_and_capture({"xdotool", "mousemove", "640", "480"});
  // A press the program did not see (released within one of its frames) is
  // sent again; a second undo would show as both markers gone.
  bool undone = false;
  for (int attempt = 0; attempt < 3 && !undone; ++attempt) {
    press_keys("ctrl+z");
    undone = wait_for([&](const Image& im) { return !is_ap_blue(im.at(second[0], second[1])); }, 5s);
  }
  EXPECT_TRUE(undone) << "undo should remove the second access point";
  EXPECT_TRUE(is_ap_blue(shoot().at(first[0], first[1]))) << "undo should keep the first access point";
  EXPECT_TRUE(program.running());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace varnoke
