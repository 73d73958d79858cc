#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <varnoke/io/project_file.hpp>

#include "gui_harness.hpp"
#include "plan_files.hpp"

// Drives the real program on a display of its own, in both interface
// languages: File > Export > "PDF report…" opens the report window (the
// save dialog and the job behind "Save PDF…" are tested headless).
// Places are found in screenshots by the light theme's colours; the window
// is 1400 x 900 at the top left and a new tool window opens at (60, 60).
namespace varnoke {
namespace {

namespace fs = std::filesystem;
using test::Image;
using Rgb = std::array<int, 3>;

constexpr Rgb kWhite{255, 255, 255};

void click(int x, int y) {
  // A press and its release in one batch of events can be missed: hold it.
  run_and_capture({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "sleep", "0.3", "mousedown",
                   "1", "sleep", "0.15", "mouseup", "1"});
}

int white_rows(const Image& im, uint32_t x, uint32_t y0, uint32_t y1) {
  int n = 0;
  for (uint32_t y = y0; y < y1; ++y) n += im.at(x, y) == kWhite;
  return n;
}

// The File menu's popup covers the canvas' top left.
bool file_menu_open(const Image& im) {
  return white_rows(im, 300, 110, 180) >= 60;
}

// The report window's white body right of its text, where the canvas would
// show the heat map.
bool report_window_open(const Image& im) {
  return white_rows(im, 480, 250, 272) == 22;
}

ProjectFile sample_project(const fs::path& scratch) {
  ProjectFile file;
  file.project = new_project("site.png", {{test::kFramedPlanW, test::kFramedPlanH}});
  AccessPoint ap;
  ap.id = 1;
  ap.name = "AP 1";
  ap.position = {20.0f, 15.0f};
  ap.height_m = 2.5f;
  ap.radios = {Radio{Channel{Band::G5, 36, ChannelWidth::Mhz20}, 20.0f, 3.0f, true}};
  file.project.aps = {ap};
  EXPECT_TRUE(test::write_framed_plan(scratch));
  std::ifstream in(scratch, std::ios::binary);
  file.plans = {StoredPlan{RasterBytes{"png", std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})},
                           std::nullopt, 0}};
  return file;
}

using ReportWindowEndToEnd = test::GuiTest;

TEST_F(ReportWindowEndToEnd, ExportSubmenuOpensTheWindowInBothLanguages) {
  test::TempDir dir;
  const fs::path project = dir.path() / "site.vnk";
  ASSERT_TRUE(save_project_file(sample_project(dir.path() / "plan.png"), project));

  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "Spanish");
    const fs::path config = dir.path() / (english ? "config-en" : "config-es");
    fs::create_directories(config / "varnoke");
    std::ofstream(config / "varnoke" / "ui.json")
        << (english ? R"({"check_updates": false, "english": true})" : R"({"check_updates": false})");
    test::Program program({VARNOKE_PROGRAM, project.string()},
                          {"XDG_CONFIG_HOME=" + config.string(), "DISPLAY=" + display_->name()});
    ASSERT_TRUE(program.started());
    ASSERT_FALSE(test::wait_for_window(program, display_->name(), "site").empty());

    // The heat map over the (white) plan first: before it, the plan's white
    // would pass for the report window's.
    ASSERT_TRUE(test::wait_for([](const Image& im) { return white_rows(im, 480, 250, 272) == 0; }))
        << "no heat map";
    // File, then Export, then the submenu's first item, reached sideways so
    // the submenu stays open; whatever the program missed is sent again.
    ASSERT_TRUE(test::wait_for([&](const Image& im) {
      if (report_window_open(im)) return true;
      if (!file_menu_open(im)) {
        click(195, 24);
        return false;
      }
      run_and_capture(
          {"xdotool", "mousemove", "250", "159", "sleep", "0.5", "mousemove", "400", "160", "sleep", "0.3"});
      click(540, 160);
      return false;
    })) << "the report window did not open";
  }
}

}  // namespace
}  // namespace varnoke
