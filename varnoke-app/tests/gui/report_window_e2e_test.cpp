#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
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
// languages: File > Export > "PDF report…" opens the report window, and
// "Save PDF…" writes the report through a stand-in save dialog (the name
// and option rules are tested headless).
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

TEST_F(ReportWindowEndToEnd, ExportSubmenuOpensTheWindowAndSavePdfWritesTheReport) {
  test::TempDir dir;
  const fs::path project = dir.path() / "site.vnk";
  ASSERT_TRUE(save_project_file(sample_project(dir.path() / "plan.png"), project));

  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "Spanish");
    const fs::path config = dir.path() / (english ? "config-en" : "config-es");
    fs::create_directories(config / "varnoke");
    std::ofstream(config / "varnoke" / "ui.json")
        << (english ? R"({"check_updates": false, "english": true})" : R"({"check_updates": false})");
    const fs::path log = dir.path() / (english ? "dialogs-en.log" : "dialogs-es.log");
    const fs::path out = dir.path() / (english ? "out-en" : "out-es");
    ASSERT_TRUE(test::write_fake_zenity(dir.path() / "bin", log, out));
    const char* path = std::getenv("PATH");
    test::Program program({VARNOKE_PROGRAM, project.string()},
                          {"XDG_CONFIG_HOME=" + config.string(), "DISPLAY=" + display_->name(),
                           "PATH=" + (dir.path() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")});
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
      // On slow frames the menu is gone a while before the window shows: File
      // clicked again then would open its menu over the window, and the menu
      // would take the click meant for "Save PDF…".
      return test::wait_for(report_window_open, std::chrono::seconds(20));
    })) << "the report window did not open";

    // "Save PDF…" is the first button below the description, whose length
    // differs between the languages; it is looked for left of its label. The stand-in dialog
    // answers a file in `out`; the report lands there whole, by one rename.
    std::optional<uint32_t> save_y;
    ASSERT_TRUE(test::wait_for([&](const Image& im) {
      const auto runs = test::vertical_runs(im, 80, 300, 520, test::is_frame_fill);
      for (const test::PixelRun& r : runs)
        if (r.length() >= 18 && r.length() <= 40) {
          save_y = (r.first + r.last) / 2;
          break;  // the left panel's cards below the window are filled alike
        }
      return save_y.has_value();
    })) << "no Save PDF button";
    // Every file in `out`, once one of them is the report: while it is being
    // written, only its temporary file is there.
    const auto written = [&] {
      std::vector<fs::path> files;
      bool pdf = false;
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(out, ec)) {
        files.push_back(e.path());
        pdf = pdf || e.path().extension() == ".pdf";
      }
      return pdf ? files : std::vector<fs::path>{};
    };
    // A click the program missed (or a menu left open took) is sent again
    // while the dialog was not asked; once it was, the report gets the whole
    // deadline.
    for (int attempt = 0; attempt < 3 && !fs::exists(log); ++attempt) {
      click(110, static_cast<int>(*save_y));
      test::wait_until([&] { return fs::exists(log); }, std::chrono::seconds(20));
    }
    std::vector<fs::path> files;
    test::wait_until([&] {
      files = written();
      return !files.empty();
    });
    ASSERT_EQ(files.size(), 1u) << "no report, or more files than it, was written; the dialog was "
                                << (fs::exists(log) ? "" : "not ") << "asked";
    std::ifstream pdf(files[0], std::ios::binary);
    std::string head(5, '\0');
    pdf.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
    std::ifstream dialogs(log);
    std::string line;
    std::getline(dialogs, line);
    EXPECT_NE(line.find(files[0].filename().string()), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace varnoke
