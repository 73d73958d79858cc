#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "gui_harness.hpp"

namespace varnoke {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::trimmed;

TEST(ProgramWindow, OpensOnTheStartScreenAndWritesNothing) {
  if (!test::have_tools({"Xvfb", "xdotool", "import"})) GTEST_SKIP() << "Xvfb, xdotool or ImageMagick missing";
  test::PrivateDisplay display;
  ASSERT_FALSE(display.name().empty()) << "no private X display could start";

  char tmpl[] = "/tmp/varnoke-smoke-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path config = tmpl;
  {
    test::Program program({VARNOKE_PROGRAM}, {"XDG_CONFIG_HOME=" + config.string(), "DISPLAY=" + display.name()});
    ASSERT_TRUE(program.started());
    const std::string window = test::wait_for_window(program, display.name(), "^Varnoke Heatmap$");
    ASSERT_FALSE(window.empty()) << "no window titled Varnoke Heatmap";
    auto name = run_and_capture({"env", "DISPLAY=" + display.name(), "xdotool", "getwindowname", window});
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(trimmed(name->standard_output), "Varnoke Heatmap");

    // Let the first frames reach the screen.
    std::this_thread::sleep_for(1500ms);
    auto geometry =
        run_and_capture({"env", "DISPLAY=" + display.name(), "xdotool", "getwindowgeometry", "--shell", window});
    ASSERT_TRUE(geometry && geometry->exit_code == 0);
    auto field = [&](const char* key_name) {
      const std::string key = std::string("\n") + key_name + "=";
      const std::string text = "\n" + geometry->standard_output;
      const std::size_t at = text.find(key);
      if (at == std::string::npos) return 0u;
      return static_cast<unsigned>(std::stoul(text.substr(at + key.size())));
    };
    const unsigned x = field("X"), y = field("Y"), width = field("WIDTH"), height = field("HEIGHT");
    EXPECT_GE(width, 800u);
    EXPECT_GE(height, 500u);
    const fs::path shot = fs::path(VARNOKE_SHOT_DIR) / "start_screen.png";
    auto image = test::grab_screen(display.name(), shot);
    ASSERT_TRUE(image.has_value()) << "no screenshot of the screen";
    ASSERT_GE(image->width, x + width);
    ASSERT_GE(image->height, y + height);
    // Light theme: a white top bar over the canvas colour of the start screen.
    EXPECT_EQ(image->at(x + width / 2, y + 8), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(image->at(x + 8, y + height - 8), (std::array<int, 3>{233, 236, 241}));
    EXPECT_TRUE(program.running());
  }
  // Neither start-up nor the frames wrote settings: only the quiet settings
  // the harness put there, unchanged.
  std::ifstream in(config / "varnoke" / "ui.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), test::kQuietSettings);
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(config), fs::recursive_directory_iterator()), 2);
  fs::remove_all(config);
}

}  // namespace
}  // namespace varnoke
