#pragma once

// What the tests that drive the real program share: an X server of each
// test's own (so no other test's window can be found, clicked or closed under
// it), the program started with a clean environment, screenshots read back.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "screen_capture.hpp"

#include <varnoke/app/platform/process.hpp>
#include <varnoke/io/project_file.hpp>

extern char** environ;

namespace varnoke::test {

namespace gui_fs = std::filesystem;

// Starts argv[0] from PATH with this process's environment, less any desktop
// theme, with extra_env's entries replacing those of the same name.
inline pid_t spawn(std::vector<std::string> argv, const std::vector<std::string>& extra_env,
                   const posix_spawn_file_actions_t* actions = nullptr) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    bool replaced = entry.starts_with("GTK_THEME=");
    for (const std::string& x : extra_env)
      if (entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp, args;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], actions, nullptr, args.data(), envp.data()) != 0) return -1;
  return pid;
}

inline void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

inline bool have_tools(std::initializer_list<const char*> tools) {
  for (const char* tool : tools) {
    const auto found = run_and_capture({"sh", "-c", std::string("command -v ") + tool});
    if (!found || found->exit_code != 0) return false;
  }
  return true;
}

// Starting and stopping private X servers take turns across the test
// programs that run at once. A server on its way out still holds its socket
// after its display number is free again, so a server started on that number
// in the meantime loses its socket and no client can reach it.
class ServerTurn {
 public:
  ServerTurn()
      : fd_(open("/tmp/varnoke-gui-x-servers.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~ServerTurn() {
    if (fd_ >= 0) close(fd_);
  }
  ServerTurn(const ServerTurn&) = delete;
  ServerTurn& operator=(const ServerTurn&) = delete;

 private:
  int fd_;
};

// A private X server. The server picks a free display itself and writes its
// number to a pipe only once it accepts clients, so neither a lock race with
// another test nor a half-started server can get in the way. It does not
// reset when its last client leaves (between two programs, or between two
// screenshots): a reset drops whatever connection the server holds then, one
// a program is just opening included, and costs a tenth of a second each.
class PrivateDisplay {
 public:
  PrivateDisplay() {
    const ServerTurn turn;
    int fds[2];
    if (pipe(fds) != 0) return;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end keeps its number in the child; only the read end closes.
    pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1000x24", "-nolisten",
                  "tcp", "-noreset"},
                 {}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pid_ > 0 && std::chrono::steady_clock::now() < until) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char c;
      if (read(fds[0], &c, 1) != 1) break;  // the server ended
      if (c == '\n') {
        if (!number.empty()) name_ = ":" + number;
        break;
      }
      number += c;
    }
    close(fds[0]);
    if (name_.empty()) {
      stop(pid_);
      pid_ = -1;
    }
  }
  ~PrivateDisplay() {
    const ServerTurn turn;
    stop(pid_);
  }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Starts the test's private X display into `display` and points $DISPLAY at
// it, for xdotool and the screenshots. A loaded machine can fail to start a
// server, so it is tried three times. For SetUp: a missing tool skips the
// test, no server fails it.
inline void open_private_display(std::optional<PrivateDisplay>& display) {
  if (!have_tools({"Xvfb", "xdotool"})) GTEST_SKIP() << "Xvfb or xdotool missing";
  for (int attempt = 0; attempt < 3 && (!display || display->name().empty()); ++attempt) display.emplace();
  ASSERT_FALSE(display->name().empty()) << "no private X display could start";
  setenv("DISPLAY", display->name().c_str(), 1);
}

// A stand-in for the file dialog's zenity, for a program started with `bin`
// first on its PATH: it logs "title|proposed name" to `log` and answers
// out/<proposed name>.
inline bool write_fake_zenity(const gui_fs::path& bin, const gui_fs::path& log, const gui_fs::path& out) {
  gui_fs::create_directories(bin);
  gui_fs::create_directories(out);
  const gui_fs::path script = bin / "zenity";
  std::ofstream f(script);
  f << "#!/bin/sh\n"
       "title=''; name=''\n"
       "for a in \"$@\"; do\n"
       "  case \"$a\" in\n"
       "    --title=*) title=\"${a#--title=}\" ;;\n"
       "    --filename=*) name=\"${a#--filename=}\" ;;\n"
       "  esac\n"
       "done\n"
       "printf '%s|%s\\n' \"$title\" \"$name\" >> '"
    << log.string()
    << "'\n"
       "printf '%s/%s\\n' '"
    << out.string() << "' \"$name\"\n";
  f.close();
  gui_fs::permissions(script, gui_fs::perms::owner_all);
  return static_cast<bool>(f);
}

// A test that drives the real program on its private display.
class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override { open_private_display(display_); }
  std::optional<PrivateDisplay> display_;
};

// The settings every started program finds in its private settings folder
// (XDG_CONFIG_HOME): the daily update check off, so no test sends a request
// off the machine.
inline constexpr const char* kQuietSettings = R"({"check_updates": false})";

inline void write_quiet_settings(const std::vector<std::string>& env) {
  for (const std::string& entry : env) {
    if (!entry.starts_with("XDG_CONFIG_HOME=")) continue;
    const gui_fs::path folder = gui_fs::path(entry.substr(16)) / "varnoke";
    std::error_code ec;
    gui_fs::create_directories(folder, ec);
    if (FILE* f = std::fopen((folder / "ui.json").c_str(), "wbx")) {  // never over a test's own file
      std::fputs(kQuietSettings, f);
      std::fclose(f);
    }
  }
}

// The program under test, ended with the test. Its environment must name a
// private XDG_CONFIG_HOME, which gets the quiet settings first.
class Program {
 public:
  Program(std::vector<std::string> argv, const std::vector<std::string>& env)
      : pid_((write_quiet_settings(env), spawn(std::move(argv), env))), started_(pid_ > 0) {}
  ~Program() { stop(pid_); }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  bool started() const { return started_; }
  pid_t pid() const { return pid_; }
  // An ended program is reaped here, and its number is not signalled at the
  // end: by then it may belong to another process.
  bool running() const {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) != 0) pid_ = -1;
    return pid_ > 0;
  }

 private:
  mutable pid_t pid_ = -1;
  bool started_;
};

inline std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// How long a GUI check waits for what it checks before it fails: a slow,
// shared CI machine (or a sanitizer build) may make a test slower, never red.
inline constexpr std::chrono::seconds kGuiDeadline{60};

// The first window whose name matches the pattern, once it shows; empty when
// none does in time or the program ends first.
inline std::string wait_for_window(const Program& program, const std::string& display,
                                   const std::string& pattern, std::chrono::seconds limit = kGuiDeadline) {
  for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
    if (!program.running()) return {};
    auto found = run_and_capture({"env", "DISPLAY=" + display, "xdotool", "search", "--name", pattern});
    if (found && found->exit_code == 0 && !found->standard_output.empty())
      return trimmed(found->standard_output.substr(0, found->standard_output.find('\n')));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return {};
}

// A screenshot of the whole private screen; the program's window sits at its
// top left.
inline std::optional<Image> grab_screen(const std::string& display) {
  for (int attempt = 0; attempt < 3; ++attempt)
    if (auto image = capture_screen(display)) return image;
  return std::nullopt;
}

// "(r, g, b)"; appended piece by piece, as GCC 12 warns falsely on "literal" + string.
inline std::string rgb_text(std::array<int, 3> c) {
  std::string out = "(";
  out += std::to_string(c[0]);
  out += ", ";
  out += std::to_string(c[1]);
  out += ", ";
  out += std::to_string(c[2]);
  out += ")";
  return out;
}

// What a screen wait saw: whether the condition held, and the last
// screenshot taken, for the failure message.
struct ScreenWait {
  bool shown = false;
  std::optional<Image> last;
  explicit operator bool() const { return shown; }
};

// Takes screenshots of the private screen until one shows what `shows` looks
// for, or the deadline (never under 30 s) passes. The last one is written to
// `shot`.
inline ScreenWait wait_for_screen(const std::string& display, const gui_fs::path& shot,
                                  const std::function<bool(const Image&)>& shows,
                                  std::chrono::seconds limit = kGuiDeadline) {
  limit = std::max(limit, std::chrono::seconds(30));
  ScreenWait out;
  for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
    if (auto image = grab_screen(display)) {
      out.shown = image->width > 0 && shows(*image);
      out.last = std::move(image);
      if (out.shown) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  if (out.last) write_png(*out.last, shot.string());
  return out;
}

// Keys pressed with xdotool on $DISPLAY, held briefly: a press and release
// that reach the program together are never seen as down by the toolkit,
// and a long hold repeats the command.
inline void press_keys(const std::string& keys) {
  run_and_capture({"xdotool", "keydown", keys, "sleep", "0.03", "keyup", keys});
}

// The screenshot of $DISPLAY kept under the test's name in the build folder,
// for a failure's post-mortem.
inline gui_fs::path own_shot_path() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = info ? info->name() : "shot";
  return gui_fs::path(VARNOKE_SHOT_DIR) / (name + ".png");
}

inline std::optional<Image> grab_own_screen() {
  const char* display = std::getenv("DISPLAY");
  return display ? grab_screen(display) : std::nullopt;
}

// A screenshot of $DISPLAY, kept as the test's own.
inline Image shoot() {
  auto image = grab_own_screen();
  EXPECT_TRUE(image.has_value()) << "no screenshot of $DISPLAY";
  if (image) write_png(*image, own_shot_path().string());
  return image ? *image : Image{};
}

// Polls screenshots until one satisfies `ok` and gives that one; nothing when
// none does in time. The last one is kept as the test's own.
inline std::optional<Image> wait_for_image(const std::function<bool(const Image&)>& ok,
                                           std::chrono::seconds limit = kGuiDeadline) {
  std::optional<Image> last;
  bool shown = false;
  for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
    last = grab_own_screen();
    EXPECT_TRUE(last.has_value()) << "no screenshot of $DISPLAY";
    if (last && last->width > 0 && ok(*last)) {
      shown = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  if (last) write_png(*last, own_shot_path().string());
  return shown ? last : std::nullopt;
}

// Polls a condition off the screen (a file written, a log grown) until it
// holds; false when it does not in time.
inline bool wait_until(const std::function<bool()>& ok, std::chrono::seconds limit = kGuiDeadline) {
  for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
    if (ok()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return ok();
}

// wait_for_image when only the verdict matters.
inline bool wait_for(const std::function<bool(const Image&)>& ok, std::chrono::seconds limit = kGuiDeadline) {
  return wait_for_image(ok, limit).has_value();
}

// The GUI tests' plan: a white 800 x 600 image crossed by four dark lines
// 40 px inside its edges, written as a PNG.
inline constexpr uint32_t kFramedPlanW = 800, kFramedPlanH = 600;
inline bool write_framed_plan(const gui_fs::path& path) {
  const uint32_t w = kFramedPlanW, h = kFramedPlanH;
  Image plan{w, h, std::vector<uint8_t>(std::size_t{w} * h * 3, 255)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const bool frame =
          (x >= 40 && x < 46) || (x >= 754 && x < 760) || (y >= 40 && y < 46) || (y >= 554 && y < 560);
      if (frame) std::memset(&plan.rgb[(std::size_t{y} * w + x) * 3], 20, 3);
    }
  return write_png(plan, path.string());
}

// The blue of an access point's marker in the light theme.
inline bool is_ap_blue(std::array<int, 3> c) {
  return c[2] > 170 && c[0] < 110 && c[2] - c[0] > 100;
}

// [SECTION] Finding widgets by the light theme's colours and driving them

using Rgb = std::array<int, 3>;
using Point = std::array<uint32_t, 2>;

// The light theme's fixed colours (the palette's, as a screenshot shows them).
inline constexpr Rgb kLightPanel{255, 255, 255};        // panels, windows, text fields
inline constexpr Rgb kLightWidget{245, 246, 248};       // buttons and framed fields
inline constexpr Rgb kLightWidgetHover{234, 237, 241};  // hovered and open widgets
inline constexpr Rgb kLightBorder{223, 227, 233};       // outlines and separators
inline constexpr Rgb kLightAccent{37, 99, 235};         // selected rows' bar, links
inline constexpr Rgb kLightAccentBg{229, 238, 255};     // selected rows, active fields

// A button's or a framed field's fill, hovered or not.
inline bool is_frame_fill(Rgb c) {
  return c == kLightWidget || c == kLightWidgetHover;
}

// An inclusive run of pixels along a line.
struct PixelRun {
  uint32_t first = 0, last = 0;
  uint32_t length() const { return last - first + 1; }
};

// The runs of column x between rows y0 and y1 (inclusive) whose pixels match.
inline std::vector<PixelRun> vertical_runs(const Image& im, uint32_t x, uint32_t y0, uint32_t y1,
                                           const std::function<bool(Rgb)>& match) {
  std::vector<PixelRun> runs;
  if (x >= im.width) return runs;
  for (uint32_t y = y0; y <= y1 && y < im.height; ++y) {
    if (!match(im.at(x, y))) continue;
    if (!runs.empty() && runs.back().last + 1 == y)
      runs.back().last = y;
    else
      runs.push_back({y, y});
  }
  return runs;
}

// The runs of row y between columns x0 and x1 (inclusive) whose pixels match.
inline std::vector<PixelRun> horizontal_runs(const Image& im, uint32_t y, uint32_t x0, uint32_t x1,
                                             const std::function<bool(Rgb)>& match) {
  std::vector<PixelRun> runs;
  if (y >= im.height) return runs;
  for (uint32_t x = x0; x <= x1 && x < im.width; ++x) {
    if (!match(im.at(x, y))) continue;
    if (!runs.empty() && runs.back().last + 1 == x)
      runs.back().last = x;
    else
      runs.push_back({x, x});
  }
  return runs;
}

// The file job's window (a plan import or project open) sits at the centre
// of the 1400 x 900 window at the top left, over the dimmed screen.
inline constexpr uint32_t kFileJobX = 700, kFileJobY = 450;

// The dimming behind a modal window.
inline bool dim_at(const Image& im, uint32_t x, uint32_t y) {
  const auto c = im.at(x, y);
  const int sum = c[0] + c[1] + c[2];
  return sum < 3 * 200 && sum > 3 * 60;
}
inline bool dimmed(const Image& im) {
  return dim_at(im, 20, kFileJobY);
}

// The file job window's Cancel button: the first framed fill below the
// progress bar, just inside the window's left edge (where the dimming
// starts: a run of it, wider than the strokes of the bar's text).
inline std::optional<Point> file_job_cancel_button(const Image& im) {
  const auto outside = [&](uint32_t x) {
    for (uint32_t k = 0; k < 8; ++k)
      if (!dim_at(im, x - k, kFileJobY)) return false;
    return true;
  };
  uint32_t left = kFileJobX;
  while (left > 40 && !outside(left)) --left;
  if (left <= 40) return std::nullopt;
  const uint32_t x = left + 30;
  // The bar (its fill, text or accent), the window's white below it, then
  // the button inside its outline.
  uint32_t y = kFileJobY;
  while (y < kFileJobY + 200 && im.at(x, y) != kLightPanel) ++y;
  while (y < kFileJobY + 200 && im.at(x, y) == kLightPanel) ++y;
  for (const uint32_t end = y + 4; y < end && y < kFileJobY + 200; ++y)
    if (is_frame_fill(im.at(x, y))) return Point{x, y + 8};
  return std::nullopt;
}

// Whether the program still has a child process (its PDF worker).
inline bool has_children(pid_t pid) {
  std::error_code ec;
  for (const auto& task : gui_fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "children");
    std::string any;
    if (in >> any) return true;
  }
  return false;
}

// Where the framed plan is on screen in a window `width` x `height` at the
// screen's top left, from its dark lines 40 px inside its edges: plan pixel
// (0, 0) and the zoom. None until both pairs show.
struct PlanPlace {
  float left = 0, top = 0, zoom = 0;
};

inline std::optional<PlanPlace> find_framed_plan(const Image& im, uint32_t width, uint32_t height) {
  const auto dark = [](Rgb c) { return std::max({c[0], c[1], c[2]}) < 90; };
  // The central panel lies between the side panels (236 and at least 300
  // points wide) and under the top bar (49 high).
  const uint32_t mid_y = 49 + (height - 49) / 2;
  const auto across = horizontal_runs(im, mid_y, 240, width - 304, dark);
  if (across.size() != 2) return std::nullopt;
  const float zoom = static_cast<float>(across[1].first - across[0].first) / 714.0f;
  if (zoom <= 0.1f) return std::nullopt;
  const uint32_t mid_x = (across[0].first + across[1].last) / 2;
  const auto down = vertical_runs(im, mid_x, 50, height - 1, dark);
  for (std::size_t i = 0; i < down.size(); ++i)
    for (std::size_t j = i + 1; j < down.size(); ++j)
      if (std::abs(static_cast<float>(down[j].first - down[i].first) - 514.0f * zoom) <= 2.0f)
        return PlanPlace{across[0].first - 40.0f * zoom, down[i].first - 40.0f * zoom, zoom};
  return std::nullopt;
}

// wait_for_screen with the screenshot kept as `<name>.png` in the build
// folder, for a failure's post-mortem.
inline ScreenWait wait_for_shot(const std::string& display, const std::string& name,
                                const std::function<bool(const Image&)>& shows,
                                std::chrono::seconds limit = kGuiDeadline) {
  return wait_for_screen(display, gui_fs::path(VARNOKE_SHOT_DIR) / (name + ".png"), shows, limit);
}

// Where the framed plan settles once the program has fitted it to the view
// it keeps. The fit leaves out the heat-map toolbar's band, which the
// toolkit measures in a frame of its own, and a resized window is fitted
// again: a screenshot of an earlier frame shows the plan elsewhere than the
// program maps clicks to. So the place counts once the toolbar's box shows
// and two screenshots in a row agree on it. `also` adds the caller's checks.
inline std::optional<PlanPlace> wait_for_fitted_plan(const std::string& display, const std::string& name,
                                                     uint32_t width, uint32_t height,
                                                     const std::function<bool(const Image&)>& also = {}) {
  std::optional<PlanPlace> before, place;
  const auto settled = wait_for_shot(display, name, [&](const Image& im) {
    // The toolbar's box, by its outline across its first row.
    const bool toolbar =
        !horizontal_runs(im, 49 + 12 + 16, 240, width - 304, [](Rgb c) { return c == kLightBorder; }).empty();
    const auto found = toolbar && (!also || also(im)) ? find_framed_plan(im, width, height) : std::nullopt;
    const bool same = found && before && found->left == before->left && found->top == before->top &&
                      found->zoom == before->zoom;
    before = found;
    if (same) place = found;
    return same;
  });
  return settled ? place : std::nullopt;
}

// A left click on $DISPLAY with the pointer resting on the point first, so
// the toolkit sees the widget hovered before the press.
inline void click_at(Point p, const char* modifier = nullptr) {
  std::vector<std::string> argv = {"xdotool", "mousemove", std::to_string(p[0]), std::to_string(p[1]),
                                   "sleep",   "0.3"};
  if (modifier) argv.insert(argv.end(), {"keydown", modifier});
  argv.insert(argv.end(), {"click", "1"});
  if (modifier) argv.insert(argv.end(), {"keyup", modifier});
  run_and_capture(argv);
}

// Clicks at the point until a screenshot shows what `shows` looks for, the
// click sent again when nothing showed within `each` (a slow program may
// miss one). Only for clicks whose repetition does no harm once the first
// has been taken: the caller's `shows` must tell that the first was taken.
inline ScreenWait click_until(const std::string& display, const std::string& name, Point p,
                              const std::function<bool(const Image&)>& shows, const char* modifier = nullptr,
                              std::chrono::seconds each = std::chrono::seconds(20), int attempts = 3) {
  ScreenWait seen;
  for (int attempt = 0; attempt < attempts && !seen; ++attempt) {
    click_at(p, modifier);
    seen = wait_for_shot(display, name, shows, each);
  }
  return seen;
}

// Text typed on $DISPLAY key by key, slowly enough for a loaded machine.
inline void type_text(const std::string& text) {
  run_and_capture({"xdotool", "type", "--delay", "60", "--", text});
}

// The title of an X window on $DISPLAY; empty when it cannot be read.
inline std::string window_title(const std::string& window) {
  auto r = run_and_capture({"xdotool", "getwindowname", window});
  return r && r->exit_code == 0 ? trimmed(r->standard_output) : std::string();
}

// "(x, y) (r, g, b)" for each point, from the last screenshot a wait saw.
inline std::string pixels_seen(const ScreenWait& seen, std::initializer_list<Point> points) {
  if (!seen.last) return "no screenshot";
  std::string out;
  for (Point p : points) {
    out += " (";
    out += std::to_string(p[0]);
    out += ", ";
    out += std::to_string(p[1]);
    out += ") ";
    if (p[0] < seen.last->width && p[1] < seen.last->height) out += rgb_text(seen.last->at(p[0], p[1]));
  }
  return out;
}

// Presses Ctrl+S (again while the title keeps its unsaved mark) and reads
// the file back until it satisfies `ok`; nullopt when it never does in time.
inline std::optional<ProjectFile> save_and_read(const Program& program, const std::string& display,
                                                const std::string& clean_title, const gui_fs::path& path,
                                                const std::function<bool(const ProjectFile&)>& ok,
                                                std::chrono::seconds limit = kGuiDeadline) {
  for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
    press_keys("ctrl+s");
    if (wait_for_window(program, display, clean_title, std::chrono::seconds(5)).empty()) continue;
    auto read = open_project_file(path);
    if (read.ok() && ok(*read)) return *read;
  }
  return std::nullopt;
}

}  // namespace varnoke::test
