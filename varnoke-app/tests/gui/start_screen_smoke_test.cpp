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
#include <string>
#include <thread>
#include <vector>

#include <png.h>

#include <varnoke/app/process.hpp>

extern char** environ;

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

// The program, started with its own settings folder and without a desktop
// theme, ended when the test is done.
class Program {
 public:
  explicit Program(const fs::path& config) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      if (entry.starts_with("XDG_CONFIG_HOME=") || entry.starts_with("GTK_THEME=")) continue;
      env.push_back(entry);
    }
    env.push_back("XDG_CONFIG_HOME=" + config.string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = VARNOKE_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) pid_ = -1;
  }
  ~Program() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

TEST(ProgramWindow, OpensOnTheStartScreenAndWritesNothing) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no display";
  if (!run_and_capture({"xdotool", "version"}) || !run_and_capture({"import", "-version"}))
    GTEST_SKIP() << "xdotool or ImageMagick missing";

  char tmpl[] = "/tmp/varnoke-smoke-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path config = tmpl;
  {
    Program program(config);
    std::string window;
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
      ASSERT_TRUE(program.running()) << "the program ended early";
      auto found = run_and_capture({"xdotool", "search", "--name", "^Varnoke Heatmap$"});
      if (found && found->exit_code == 0 && !found->standard_output.empty()) {
        window = trimmed(found->standard_output.substr(0, found->standard_output.find('\n')));
        break;
      }
      std::this_thread::sleep_for(200ms);
    }
    ASSERT_FALSE(window.empty()) << "no window titled Varnoke Heatmap";
    auto name = run_and_capture({"xdotool", "getwindowname", window});
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(trimmed(name->standard_output), "Varnoke Heatmap");

    // Let the first frames reach the screen.
    std::this_thread::sleep_for(1500ms);
    const fs::path shot = fs::path(VARNOKE_SHOT_DIR) / "start_screen.png";
    // Grabbing by window id fails or blocks under a loaded X server; the root
    // window is always there, so grab it and crop to the window's geometry.
    auto geometry = run_and_capture({"xdotool", "getwindowgeometry", "--shell", window});
    ASSERT_TRUE(geometry && geometry->exit_code == 0);
    auto field = [&](const char* name) {
      const std::string key = std::string(name) + "=";
      const std::size_t at = geometry->standard_output.find(key);
      return at == std::string::npos ? std::string("0")
                                     : trimmed(geometry->standard_output.substr(
                                           at + key.size(),
                                           geometry->standard_output.find('\n', at) - at - key.size()));
    };
    const std::string crop = field("WIDTH") + "x" + field("HEIGHT") + "+" + field("X") + "+" + field("Y");
    bool grabbed = false;
    for (int attempt = 0; attempt < 3 && !grabbed; ++attempt) {
      auto r = run_and_capture({"timeout", "20", "import", "-window", "root", "-crop", crop, "+repage",
                                shot.string()});
      grabbed = r && r->exit_code == 0;
    }
    ASSERT_TRUE(grabbed) << "no screenshot of the window";
    auto image = read_png(shot);
    ASSERT_TRUE(image.has_value());
    EXPECT_GE(image->width, 800u);
    EXPECT_GE(image->height, 500u);
    // Light theme: a white top bar over the canvas colour of the start screen.
    EXPECT_EQ(image->at(image->width / 2, 8), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(image->at(8, image->height - 8), (std::array<int, 3>{233, 236, 241}));
    EXPECT_TRUE(program.running());
  }
  // Neither start-up nor the frames wrote settings.
  EXPECT_TRUE(fs::is_empty(config));
  fs::remove_all(config);
}

}  // namespace
}  // namespace varnoke
