#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <varnoke/io/image_encode.hpp>
#include <varnoke/io/project_file.hpp>

#include "gui_harness.hpp"
#include "plan_files.hpp"

// Drives the real program on a display of its own: open a project with one
// access point, select it, type a power into its first radio and see the
// heat map follow, undo, type again and save. Widgets are found in the
// screenshots by the light theme's fixed colours.
namespace varnoke {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Image;
using Rgb = std::array<int, 3>;

// The window is 1400 x 900 at the top left; the right panel keeps its
// default 340 points.
constexpr uint32_t kPanelLeft = 1400 - 340;
constexpr uint32_t kPanelRight = 1400;
constexpr Rgb kWhite{255, 255, 255};

std::vector<uint8_t> white_png(uint32_t w, uint32_t h) {
  auto png = encode_png_rgba(Rgba8Image{w, h, std::vector<uint8_t>(std::size_t{w} * h * 4, 255)});
  return png.ok() ? std::move(png).value() : std::vector<uint8_t>{};
}

bool is_ap_blue(Rgb c) {
  return c[2] > 170 && c[0] < 110 && c[2] - c[0] > 100;
}

// The centre of the access point's marker in the central panel.
std::optional<std::array<uint32_t, 2>> find_marker(const Image& im) {
  uint64_t sx = 0, sy = 0, n = 0;
  for (uint32_t y = 130; y < 740 && y < im.height; y += 2)
    for (uint32_t x = 240; x < kPanelLeft - 4 && x < im.width; x += 2)
      if (is_ap_blue(im.at(x, y))) {
        sx += x;
        sy += y;
        ++n;
      }
  if (n < 4) return std::nullopt;
  return std::array<uint32_t, 2>{static_cast<uint32_t>(sx / n), static_cast<uint32_t>(sy / n)};
}

bool editor_badge_shown(const Image& im) {
  for (uint32_t y = 50; y < 220; ++y)
    for (uint32_t x = kPanelLeft + 10; x < kPanelLeft + 80; ++x)
      if (im.at(x, y) == test::kLightAccentBg) return true;
  return false;
}

// The top edge of the first radio box: a border-coloured line across most of
// the panel, where the grid's fields (which start right of the labels) have
// none.
std::optional<uint32_t> first_card_top(const Image& im) {
  for (uint32_t y = 80; y < 880; ++y) {
    bool line = true;
    for (uint32_t x = kPanelLeft + 30; x < kPanelRight - 40 && line; x += 10) line = im.at(x, y) == test::kLightBorder;
    if (line) return y;
  }
  return std::nullopt;
}

// The power field of the box: the first outline below the box's top at a
// point right of the channel menus.
std::optional<std::array<uint32_t, 2>> power_field(const Image& im) {
  const auto top = first_card_top(im);
  if (!top) return std::nullopt;
  const uint32_t x = kPanelRight - 14 - 24;
  for (uint32_t y = *top + 3; y < *top + 200 && y < im.height; ++y)
    if (im.at(x, y) == test::kLightBorder) return std::array<uint32_t, 2>{x - 20, y + 14};
  return std::nullopt;
}

bool text_selected_in_field(const Image& im, std::array<uint32_t, 2> field) {
  for (uint32_t y = field[1] - 10; y < field[1] + 10; ++y)
    for (uint32_t x = kPanelLeft + 60; x < kPanelRight - 14; ++x)
      if (im.at(x, y) == test::kLightAccentBg) return true;
  return false;
}

std::string window_name(const std::string& window) {
  auto r = run_and_capture({"xdotool", "getwindowname", window});
  return r && r->exit_code == 0 ? test::trimmed(r->standard_output) : std::string();
}

using PropertiesEndToEnd = test::GuiTest;

TEST_F(PropertiesEndToEnd, TypeARadioPowerSeeTheHeatMapUndoAndSave) {
  test::TempDir dir;
  ProjectFile file;
  file.project = new_project("site.png", {{800, 600}});
  AccessPoint ap;
  ap.id = 1;
  ap.name = "AP 1";
  ap.position = {20.0f, 15.0f};
  ap.height_m = 2.5f;
  ap.radios = {Radio{Channel{Band::G5, 36, ChannelWidth::Mhz20}, 20.0f, 3.0f, true},
               Radio{Channel{Band::G2_4, 1, ChannelWidth::Mhz20}, 20.0f, 3.0f, true}};
  file.project.aps = {ap};
  const std::vector<uint8_t> png = white_png(800, 600);
  ASSERT_FALSE(png.empty());
  file.plans = {StoredPlan{RasterBytes{"png", png}, std::nullopt, 0}};
  const fs::path path = dir.path() / "site.vnk";
  ASSERT_TRUE(save_project_file(file, path));

  test::Program program({VARNOKE_PROGRAM, path.string()},
                        {"XDG_CONFIG_HOME=" + (dir.path() / "config").string(), "DISPLAY=" + display_->name()});
  ASSERT_TRUE(program.started());
  const std::string clean_title = "^site\\.vnk \u2014 Varnoke Heatmap$";
  const std::string window = test::wait_for_window(program, display_->name(), clean_title);
  ASSERT_FALSE(window.empty()) << "the project did not open";

  // The marker and the heat map around it.
  std::array<uint32_t, 2> marker{};
  std::array<uint32_t, 2> probe{};
  ASSERT_TRUE(test::wait_for([&](const Image& im) {
    const auto found = find_marker(im);
    if (!found) return false;
    marker = *found;
    probe = {marker[0] + 150, marker[1]};
    return im.at(probe[0], probe[1]) != kWhite;
  })) << "the access point and its heat map were expected";
  const Rgb before = test::shoot().at(probe[0], probe[1]);

  auto select_and_type_lowest_power = [&](bool clean_before) {
    // The pointer rests on the marker before the click, so the canvas sees
    // it hovered; a click the program missed is sent again.
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
      run_and_capture({"xdotool", "mousemove", std::to_string(marker[0]), std::to_string(marker[1]), "sleep",
                       "0.3", "click", "1"});
      shown = test::wait_for(editor_badge_shown, 5s);
    }
    EXPECT_TRUE(shown) << "the access-point editor did not show";
    // Selecting and showing the editor is no edit.
    if (clean_before) {
      EXPECT_EQ(window_name(window).find("\u2022"), std::string::npos);
    }
    std::array<uint32_t, 2> field{};
    EXPECT_TRUE(test::wait_for([&](const Image& im) {
      const auto found = power_field(im);
      if (found) field = *found;
      return found.has_value();
    })) << "no radio box with a power field";
    // Ctrl+click turns the drag field into a text field with its text
    // selected; a click the program missed is sent again.
    bool typing = false;
    for (int attempt = 0; attempt < 3 && !typing; ++attempt) {
      run_and_capture({"xdotool", "mousemove", std::to_string(field[0]), std::to_string(field[1]), "sleep",
                       "0.3", "keydown", "ctrl", "click", "1", "keyup", "ctrl"});
      typing = test::wait_for([&](const Image& im) { return text_selected_in_field(im, field); }, 5s);
    }
    EXPECT_TRUE(typing) << "the power field did not take typing";
    run_and_capture({"xdotool", "type", "--delay", "60", "--", "-10"});
    test::press_keys("Return");
  };

  select_and_type_lowest_power(true);
  EXPECT_TRUE(test::wait_for([&](const Image& im) { return im.at(probe[0], probe[1]) != before; }))
      << "the heat map did not follow the new power";
  EXPECT_NE(window_name(window).find("\u2022"), std::string::npos)
      << "the edit should mark the project unsaved";

  run_and_capture({"xdotool", "mousemove", "300", "120"});
  bool undone = false;
  for (int attempt = 0; attempt < 3 && !undone; ++attempt) {
    test::press_keys("ctrl+z");
    undone = test::wait_for([&](const Image& im) { return im.at(probe[0], probe[1]) == before; }, 5s);
  }
  EXPECT_TRUE(undone) << "undo should bring the heat map back";

  select_and_type_lowest_power(false);
  EXPECT_TRUE(test::wait_for([&](const Image& im) { return im.at(probe[0], probe[1]) != before; }));
  run_and_capture({"xdotool", "mousemove", "300", "120"});
  bool saved = false;
  for (int attempt = 0; attempt < 3 && !saved; ++attempt) {
    test::press_keys("ctrl+s");
    saved = !test::wait_for_window(program, display_->name(), clean_title, 5s).empty();
  }
  ASSERT_TRUE(saved) << "Ctrl+S should save to the opened file";

  auto reread = open_project_file(path);
  ASSERT_TRUE(reread.ok());
  ASSERT_EQ(reread->project.aps.size(), 1u);
  ASSERT_EQ(reread->project.aps[0].radios.size(), 2u);
  EXPECT_FLOAT_EQ(reread->project.aps[0].radios[0].tx_power, -10.0f);
  EXPECT_FLOAT_EQ(reread->project.aps[0].radios[1].tx_power, 20.0f);
  EXPECT_TRUE(program.running());
}

}  // namespace
}  // namespace varnoke
