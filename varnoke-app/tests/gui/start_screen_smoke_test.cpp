/*
 * Starts the program on an empty settings folder of its own and checks its first screen from
 * outside: the title and size through xdotool, the look through two sampled pixels. The window's
 * geometry decides where those pixels lie. The program's scope closes before the settings folder
 * is inspected and removed.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gui_harness.hpp"

namespace varnoke {
namespace {

namespace fs = std::filesystem;
using test::trimmed;

using ProgramWindow = test::GuiTest;

TEST_F(ProgramWindow, OpensOnTheStartScreenAndWritesNothing) {
  char tmpl[] = "/tmp/varnoke-smoke-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  // mkdtemp fills in the X's in place, so the path is taken only after it.
  const fs::path config = tmpl;
  {
    test::Program program({VARNOKE_PROGRAM},
                          {"XDG_CONFIG_HOME=" + config.string(), "DISPLAY=" + display_->name()});
    ASSERT_TRUE(program.started());
    const std::string window = test::wait_for_window(program, display_->name(), "^Varnoke Heatmap$");
    ASSERT_FALSE(window.empty()) << "no window titled Varnoke Heatmap";
    auto name = run_and_capture({"env", "DISPLAY=" + display_->name(), "xdotool", "getwindowname", window});
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(trimmed(name->standard_output), "Varnoke Heatmap");

    auto geometry = run_and_capture(
        {"env", "DISPLAY=" + display_->name(), "xdotool", "getwindowgeometry", "--shell", window});
    ASSERT_TRUE(geometry && geometry->exit_code == 0);
    auto field = [&](const char* key_name) {
      // The newline ties the key to a line start, and the one put before the output lets its first
      // line match too. "WIDTH=1400" yields 1400, as the number ends at the line break; a missing
      // key yields 0, which fails the size checks below.
      const std::string key = std::string("\n") + key_name + "=";
      const std::string text = "\n" + geometry->standard_output;
      const std::size_t at = text.find(key);
      if (at == std::string::npos) return 0u;
      return static_cast<unsigned>(std::stoul(text.substr(at + key.size())));
    };
    const unsigned x = field("X"), y = field("Y"), width = field("WIDTH"), height = field("HEIGHT");
    EXPECT_GE(width, 800u);
    EXPECT_GE(height, 500u);
    // Light theme: a white top bar over the canvas colour of the start
    // screen, once the first frames reach the screen.
    const std::array<int, 3> top_bar{255, 255, 255}, canvas{233, 236, 241};
    const auto seen = test::wait_for_screen(
        display_->name(), fs::path(VARNOKE_SHOT_DIR) / "start_screen.png", [&](const test::Image& im) {
          // Image::at checks no bounds, so the size tests come first. A 1400 x 900 window at 0,0
          // is sampled at (700, 8) and (8, 892).
          return im.width >= x + width && im.height >= y + height && im.at(x + width / 2, y + 8) == top_bar &&
                 im.at(x + 8, y + height - 8) == canvas;
        });
    // The last screenshot may be absent or too small, and the message reads its pixels, hence the
    // same bounds again.
    if (seen.last && seen.last->width >= x + width && seen.last->height >= y + height) {
      EXPECT_TRUE(seen) << "the start screen did not show; last seen: top bar "
                        << test::rgb_text(seen.last->at(x + width / 2, y + 8)) << ", canvas "
                        << test::rgb_text(seen.last->at(x + 8, y + height - 8));
    } else {
      ADD_FAILURE() << "no screenshot of the screen";
    }
    EXPECT_TRUE(program.running());
  }
  // Neither start-up nor the frames wrote settings: only the quiet settings
  // the harness put there, unchanged.
  std::ifstream in(config / "varnoke" / "ui.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), test::kQuietSettings);
  // Two entries: the varnoke folder and ui.json inside it. Any further file or folder raises the
  // count.
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(config), fs::recursive_directory_iterator()), 2);
  fs::remove_all(config);
}

}  // namespace
}  // namespace varnoke
