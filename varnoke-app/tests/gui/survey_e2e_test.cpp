#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "gui_harness.hpp"

// Drives the real program on a display of its own: import a plan, place an
// access point, press S, choose the simulated scanner, record two survey
// points, see the measured map around them, undo the second; then, with the
// computer's own Wi-Fi and no adapter, a click reports the error and records
// nothing. Widgets are found in the screenshots by the light theme's colours.
namespace varnoke {
namespace {

namespace fs = std::filesystem;
using test::Image;
using Rgb = std::array<int, 3>;
using Point = std::array<uint32_t, 2>;

// The window is 1400 x 900 at the top left; the right panel keeps its
// default 340 points.
constexpr uint32_t kPanelLeft = 1400 - 340;
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kText{15, 23, 42};         // also the selected radio button's dot
constexpr Rgb kHint{59, 130, 246};
// How long a click is given to show before it is sent again.
constexpr std::chrono::seconds kRetryWait{10};  // "Click on the plan where you are standing."

bool is_error_red(Rgb c) {
  return c[0] > 200 && c[1] < 45 && c[2] < 45;
}

// The centre of the selected radio button's dot: a solid disc of the text
// colour at the panel's left edge (glyph strokes are thinner than 5 px).
std::optional<Point> radio_dot(const Image& im) {
  auto solid = [&](uint32_t cx, uint32_t cy) {
    for (uint32_t y = cy - 2; y <= cy + 2; ++y)
      for (uint32_t x = cx - 2; x <= cx + 2; ++x)
        if (im.at(x, y) != kText) return false;
    return true;
  };
  uint64_t sx = 0, sy = 0, n = 0;
  for (uint32_t y = 150; y < 600; ++y)
    for (uint32_t x = kPanelLeft + 8; x < kPanelLeft + 50; ++x)
      if (solid(x, y)) {
        sx += x;
        sy += y;
        ++n;
      }
  if (n == 0) return std::nullopt;
  return Point{static_cast<uint32_t>(sx / n), static_cast<uint32_t>(sy / n)};
}

bool hint_shown(const Image& im) {
  for (uint32_t y = 200; y < 600; ++y)
    for (uint32_t x = kPanelLeft + 10; x < 1390; ++x) {
      const Rgb c = im.at(x, y);
      if (std::abs(c[0] - kHint[0]) + std::abs(c[1] - kHint[1]) + std::abs(c[2] - kHint[2]) <= 6) return true;
    }
  return false;
}

// The selected label of the source row: the first short run of the selected
// colour in the panel (the collapsing header below it spans the panel). Its
// right end and its row.
std::optional<Point> selected_source_end(const Image& im) {
  for (uint32_t y = 300; y < 700; ++y) {
    uint32_t run = 0, end = 0;
    for (uint32_t x = kPanelLeft + 4; x < 1396; ++x) {
      if (im.at(x, y) == test::kLightAccentBg) {
        ++run;
        end = x;
      } else if (run > 0) {
        break;
      }
    }
    if (run > 30 && run < 150) return Point{end, y};
  }
  return std::nullopt;
}

// The Properties tab's button in the right panel's tab strip.
constexpr Point kPropertiesTab{kPanelLeft + 85, 79};

// The badge of an editor's header at the top left of the Properties tab.
bool editor_badge_shown(const Image& im) {
  for (uint32_t y = 50; y < 220; ++y)
    for (uint32_t x = kPanelLeft + 10; x < kPanelLeft + 80; ++x)
      if (im.at(x, y) == test::kLightAccentBg) return true;
  return false;
}

bool error_notice(const Image& im) {
  for (uint32_t y = 760; y < 890; ++y)
    for (uint32_t x = 300; x < 1100; ++x)
      if (is_error_red(im.at(x, y))) return true;
  return false;
}

using SurveyEndToEnd = test::GuiTest;

TEST_F(SurveyEndToEnd, RecordTwoSimulatedPointsSeeTheMeasuredMapUndoOneAndMissTheAdapter) {
  char tmpl[] = "/tmp/varnoke-survey-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const fs::path plan = dir / "plan.png";
  ASSERT_TRUE(test::write_framed_plan(plan));
  test::Program program({VARNOKE_PROGRAM, plan.string()},
                        {"XDG_CONFIG_HOME=" + (dir / "config").string(), "DISPLAY=" + display_->name()});
  ASSERT_TRUE(program.started());
  ASSERT_FALSE(test::wait_for_window(program, display_->name(), "^plan .*Varnoke Heatmap$").empty())
      << "the plan was not imported";

  int shot_index = 0;
  auto wait_for = [&](const std::function<bool(const Image&)>& ok) {
    const fs::path shot =
        fs::path(VARNOKE_SHOT_DIR) / ("survey_e2e_" + std::to_string(shot_index++) + ".png");
    return test::wait_for_screen(display_->name(), shot, ok);
  };
  auto seen = [](const test::ScreenWait& w, std::initializer_list<Point> points) {
    if (!w.last) return std::string("no screenshot");
    std::string out;
    for (Point p : points) {
      out += " (";
      out += std::to_string(p[0]);
      out += ",";
      out += std::to_string(p[1]);
      out += ") ";
      out += test::rgb_text(w.last->at(p[0], p[1]));
    }
    return out;
  };
  auto click = [](Point p) {
    run_and_capture(
        {"xdotool", "mousemove", std::to_string(p[0]), std::to_string(p[1]), "sleep", "0.3", "click", "1"});
  };

  // Plan points: the access point; two survey points 3 m apart; a point
  // between them; one far (over 6 m) from both.
  const Point ap{480, 420}, first{700, 500}, second{760, 520}, near{730, 545}, far{560, 280};
  const auto plain = wait_for([&](const Image& im) { return im.at(far[0], far[1]) == kWhite; });
  ASSERT_TRUE(plain) << "the plain plan was not shown;" << seen(plain, {far});

  run_and_capture({"xdotool", "mousemove", "640", "480"});
  test::press_keys("a");
  click(ap);
  const auto heat = wait_for([&](const Image& im) {
    return test::is_ap_blue(im.at(ap[0], ap[1])) && im.at(far[0], far[1]) != kWhite &&
           im.at(first[0], first[1]) != kWhite;
  });
  ASSERT_TRUE(heat) << "an access point and its predicted map were expected;" << seen(heat, {ap, far, first});

  // S: the Measure tool and the Survey tab, with the computer's Wi-Fi chosen.
  test::press_keys("s");
  Point wlan_dot{};
  const auto tab = wait_for([&](const Image& im) {
    const auto dot = radio_dot(im);
    if (dot) wlan_dot = *dot;
    return dot && hint_shown(im);
  });
  ASSERT_TRUE(tab) << "the survey panel with its scanner choice was expected";

  // "Simulated (demo)" is the radio button one row below; its label takes
  // the click too.
  const uint32_t row = 38;
  const Point simulated{wlan_dot[0] + 40, wlan_dot[1] + row};
  bool chosen = false;
  for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
    click(simulated);
    chosen = test::wait_for(
        [&](const Image& im) {
          const auto dot = radio_dot(im);
          return dot && (*dot)[1] > wlan_dot[1] + row / 2;
        },
        kRetryWait);
  }
  ASSERT_TRUE(chosen) << "the simulated scanner was not chosen";

  // Each point's white marker is seen before the next click.
  for (Point p : {first, second}) {
    click(p);
    const auto marked = wait_for([&](const Image& im) { return im.at(p[0], p[1]) == kWhite; });
    ASSERT_TRUE(marked) << "no survey point marker;" << seen(marked, {p});
  }

  // The Measurement source: the label right of the selected "Prediction".
  Point source_end{};
  const auto row_seen = wait_for([&](const Image& im) {
    const auto end = selected_source_end(im);
    if (end) source_end = *end;
    return end.has_value();
  });
  ASSERT_TRUE(row_seen) << "the source row was not found";
  // The measured map colours the area around the points and leaves the plan
  // plain farther than 6 m from them.
  auto measured_map = [&](const Image& im) {
    return im.at(far[0], far[1]) == kWhite && im.at(near[0], near[1]) != kWhite &&
           im.at(first[0], first[1]) == kWhite && im.at(second[0], second[1]) == kWhite;
  };
  bool measured = false;
  for (int attempt = 0; attempt < 3 && !measured; ++attempt) {
    click({source_end[0] + 40, source_end[1]});
    measured = test::wait_for(measured_map, kRetryWait);
  }
  const auto measured_wait = wait_for(measured_map);
  ASSERT_TRUE(measured_wait) << "the measured map around the points was expected;"
                             << seen(measured_wait, {far, near, first, second});
  if (measured_wait.last) {
    // Kept for the record: the two points and the measured map around them.
    std::error_code ec;
    fs::copy_file(fs::path(VARNOKE_SHOT_DIR) / ("survey_e2e_" + std::to_string(shot_index - 1) + ".png"),
                  fs::path(VARNOKE_SHOT_DIR) / "survey_e2e_measured.png",
                  fs::copy_options::overwrite_existing, ec);
  }

  // The new point is selected: the Properties tab shows its editor badge.
  bool inspected = false;
  for (int attempt = 0; attempt < 3 && !inspected; ++attempt) {
    click(kPropertiesTab);
    inspected = test::wait_for(editor_badge_shown, kRetryWait);
  }
  EXPECT_TRUE(inspected) << "the survey point's editor was expected in the Properties tab";
  run_and_capture({"xdotool", "mousemove", "640", "480"});
  test::press_keys("s");  // back to the Survey tab
  ASSERT_TRUE(wait_for(hint_shown)) << "the survey panel did not come back";

  test::press_keys("ctrl+z");
  const auto undone = wait_for([&](const Image& im) {
    return im.at(second[0], second[1]) != kWhite && im.at(first[0], first[1]) == kWhite;
  });
  EXPECT_TRUE(undone) << "undo should remove the second point only;" << seen(undone, {first, second});

  // The computer's Wi-Fi without an adapter: an error notice, no point.
  if (fs::exists("/sys/class/ieee80211") && !fs::is_empty("/sys/class/ieee80211")) {
    fs::remove_all(dir);
    GTEST_SKIP() << "a wireless device exists; the no-adapter case is not checked";
  }
  // The counts line of the new survey moved the choice down: found again.
  Point sim_dot{};
  const auto sim_seen = wait_for([&](const Image& im) {
    const auto dot = radio_dot(im);
    if (dot) sim_dot = *dot;
    return dot.has_value();
  });
  ASSERT_TRUE(sim_seen) << "the scanner choice was not found again";
  bool back = false;
  for (int attempt = 0; attempt < 3 && !back; ++attempt) {
    click({sim_dot[0] + 40, sim_dot[1] - row});
    back = test::wait_for(
        [&](const Image& im) {
          const auto dot = radio_dot(im);
          return dot && (*dot)[1] < sim_dot[1] - row / 2;
        },
        kRetryWait);
  }
  ASSERT_TRUE(back) << "the computer's Wi-Fi was not chosen again";
  const Point third{640, 560};
  const Rgb before = test::shoot().at(third[0], third[1]);
  click(third);
  const auto refused = wait_for(error_notice);
  EXPECT_TRUE(refused) << "the no-adapter error was expected";
  ASSERT_TRUE(refused.last.has_value());
  EXPECT_EQ(refused.last->at(third[0], third[1]), before) << "no point may be recorded";
  EXPECT_TRUE(program.running());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace varnoke
