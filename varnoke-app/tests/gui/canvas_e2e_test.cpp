#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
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

#include <varnoke/app/process.hpp>

extern char** environ;

// Drives the real program on a display of its own: import a plan from the
// command line, place two access points with the A tool, see the heat map,
// undo one placement.
namespace varnoke {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::array<int, 3> at(uint32_t x, uint32_t y) const {
    const std::size_t i = (std::size_t{y} * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

std::optional<Image> read_png(const fs::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  Image out;
  out.width = image.width;
  out.height = image.height;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return std::nullopt;
  return out;
}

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

pid_t spawn(std::vector<std::string> argv, const std::vector<std::string>& extra_env) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    bool replaced = false;
    for (const std::string& x : extra_env)
      if (entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
    if (!replaced && !entry.starts_with("GTK_THEME=")) env.push_back(entry);
  }
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp, args;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return -1;
  return pid;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

bool running(pid_t pid) {
  return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0;
}

// A private X server, so that pointer clicks cannot reach another test's window.
class PrivateDisplay {
 public:
  PrivateDisplay() {
    for (int n = 140; n < 240; ++n) {
      const std::string number = std::to_string(n);
      std::string display = ":";
      display += number;
      if (fs::exists(fs::path("/tmp") / (".X" + number + "-lock"))) continue;
      pid_ = spawn({"Xvfb", display, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"}, {});
      if (pid_ <= 0) return;
      const fs::path socket = fs::path("/tmp/.X11-unix") / ("X" + number);
      for (int i = 0; i < 100 && running(pid_); ++i) {
        if (fs::exists(socket)) {
          // The socket appears a moment before the server accepts clients.
          std::this_thread::sleep_for(300ms);
          name_ = display;
          return;
        }
        std::this_thread::sleep_for(50ms);
      }
      stop(pid_);
      pid_ = -1;
    }
  }
  ~PrivateDisplay() { stop(pid_); }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

bool is_ap_blue(std::array<int, 3> c) {
  return c[2] > 170 && c[0] < 110 && c[2] - c[0] > 100;
}

TEST(CanvasEndToEnd, PlaceTwoAccessPointsSeeTheHeatMapAndUndoOne) {
  for (const char* tool : {"Xvfb", "xdotool", "import"}) {
    std::string check = "command -v ";
    check += tool;
    const auto found = run_and_capture({"sh", "-c", check});
    if (!found || found->exit_code != 0) GTEST_SKIP() << tool << " missing";
  }
  PrivateDisplay display;
  ASSERT_FALSE(display.name().empty()) << "no private X display could start";
  setenv("DISPLAY", display.name().c_str(), 1);

  char tmpl[] = "/tmp/varnoke-canvas-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const fs::path plan = dir / "plan.png";
  ASSERT_TRUE(write_fixture_plan(plan));

  const pid_t program = spawn({VARNOKE_PROGRAM, plan.string()},
                              {"XDG_CONFIG_HOME=" + (dir / "config").string(), "DISPLAY=" + display.name()});
  ASSERT_GT(program, 0);
  struct Stop {
    pid_t pid;
    ~Stop() { stop(pid); }
  } stop_program{program};

  // The imported plan gives the window the project's title.
  bool titled = false;
  for (auto until = std::chrono::steady_clock::now() + 30s;
       std::chrono::steady_clock::now() < until && !titled;) {
    ASSERT_TRUE(running(program)) << "the program ended early";
    auto found = run_and_capture({"xdotool", "search", "--name", "^plan .*Varnoke Heatmap$"});
    titled = found && found->exit_code == 0 && !found->standard_output.empty();
    if (!titled) std::this_thread::sleep_for(200ms);
  }
  ASSERT_TRUE(titled) << "the plan was not imported";

  // Held briefly: a press and release that reach the program together are
  // never seen as down by the toolkit, and a long hold repeats the command.
  auto press_keys = [](const std::string& keys) {
    run_and_capture({"xdotool", "keydown", keys, "sleep", "0.03", "keyup", keys});
  };
  int shot_index = 0;
  auto shoot = [&]() -> Image {
    const fs::path shot =
        fs::path(VARNOKE_SHOT_DIR) / ("canvas_e2e_" + std::to_string(shot_index++) + ".png");
    auto grabbed = run_and_capture({"timeout", "20", "import", "-window", "root", shot.string()});
    EXPECT_TRUE(grabbed && grabbed->exit_code == 0);
    auto image = read_png(shot);
    EXPECT_TRUE(image.has_value());
    return image ? *image : Image{};
  };
  auto wait_for = [&](const std::function<bool(const Image&)>& ok,
                      std::chrono::seconds limit = std::chrono::seconds(20)) {
    for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
      const Image image = shoot();
      if (image.width > 0 && ok(image)) return true;
      std::this_thread::sleep_for(300ms);
    }
    return false;
  };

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
  EXPECT_TRUE(running(program));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace varnoke
