#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <varnoke/io/project_file.hpp>

#include "gui_harness.hpp"
#include "heavy_plans.hpp"
#include "plan_files.hpp"

// Drives the real program on a display of its own: add a floor above with
// the same plan from the left panel, rename it and set its height in the
// floor settings window, save, undo everything and save again. Widgets are
// found in the screenshots by the light theme's fixed colours: the accent
// bar of the selected rows, the fill and outline of buttons and fields.
namespace varnoke {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Image;
using test::Point;

// The left panel's fixed width (the window is 1400 x 900 at the top left).
constexpr uint32_t kLeftPanelRight = 236;

// The selected rows of the left panel (the tool's, then the floor's): the
// runs of the accent bar drawn at their left edge.
std::vector<test::PixelRun> selected_rows(const Image& im) {
  std::vector<test::PixelRun> rows;
  for (uint32_t x = 8; x < 40 && rows.empty(); ++x) {
    rows = test::vertical_runs(im, x, 40, im.height - 1, [](test::Rgb c) { return c == test::kLightAccent; });
    std::erase_if(rows, [](const test::PixelRun& r) { return r.length() < 12 || r.length() > 30; });
  }
  return rows;
}

// The left panel's "Add floor" button and the floor settings button on its
// line, found below the selected floor row: the first framed run under the
// floor rows, then the rightmost frame on that line.
struct BuildingButtons {
  Point add_floor;
  Point settings;
  uint32_t first_floor_row = 0;  // top of the selected floor row
};

std::optional<BuildingButtons> building_buttons(const Image& im) {
  const auto rows = selected_rows(im);
  if (rows.size() != 2) return std::nullopt;
  const uint32_t x = 40;
  // Floor rows are 38 points high with 4 between them; unselected ones have
  // no fill, so the button is the first frame fill below the selected row.
  for (uint32_t y = rows[1].last + 12; y + 8 < im.height; ++y) {
    if (!test::is_frame_fill(im.at(x, y))) continue;
    const uint32_t mid = y + 12;
    // A hovered row's fill spans the panel; the button line is white
    // between the two buttons.
    if (test::is_frame_fill(im.at(160, mid))) {
      y += 30;
      continue;
    }
    for (uint32_t sx = kLeftPanelRight - 4; sx > x; --sx)
      if (test::is_frame_fill(im.at(sx, mid)))
        return BuildingButtons{{x, mid}, {sx - 10, mid}, rows[1].first};
    return std::nullopt;
  }
  return std::nullopt;
}

// Dark enough to be text or an icon, not a fill or an outline.
bool is_ink(test::Rgb c) {
  return c[0] + c[1] + c[2] < 3 * 160;
}

// The first entry of the Add floor menu opened by a click at `at`: the menu
// starts at the pointer, and its first line of text lies a window padding
// inside it.
std::optional<Point> add_floor_menu_entry(const Image& im, Point at) {
  if (im.at(at[0] + 30, at[1] + 6) != test::kLightPanel) return std::nullopt;  // still the button
  for (uint32_t y = at[1] + 8; y < at[1] + 60; ++y)
    if (!test::horizontal_runs(im, y, at[0] + 10, at[0] + 120, is_ink).empty())
      return Point{at[0] + 40, y + 6};
  return std::nullopt;
}

// The floor settings window's name and height fields. The window opens at
// the toolkit's default place near the top left, over the left panel; the
// height field is its first framed box of a number field's width (the title
// bar and the buttons are wider), the name field the outlined box above it.
struct FloorFields {
  Point name;
  Point height;
  test::PixelRun height_x, height_y;
};

std::optional<FloorFields> floor_fields(const Image& im) {
  for (uint32_t y = 70; y < 400; ++y) {
    for (const test::PixelRun& r : test::horizontal_runs(im, y, 150, 700, test::is_frame_fill)) {
      // A whole box: its outline on both sides (a wider fill cut by the
      // scan's start has none).
      const auto outline = [&](uint32_t x) { return im.at(x, y) == test::kLightBorder; };
      if (r.length() < 70 || r.length() > 100 || !outline(r.first - 1) || !outline(r.last + 1)) continue;
      const uint32_t x = r.first + 20;
      const auto fill = test::vertical_runs(im, x, y, y + 40, test::is_frame_fill);
      if (fill.empty() || fill[0].length() < 20) continue;
      uint32_t top_fill = y;
      while (top_fill > 0 && test::is_frame_fill(im.at(x, top_fill - 1))) --top_fill;
      const auto borders = test::vertical_runs(im, x, top_fill - 60, top_fill - 2,
                                               [](test::Rgb c) { return c == test::kLightBorder; });
      if (borders.size() < 2) continue;
      const uint32_t top = borders[borders.size() - 2].last, bottom = borders.back().first;
      if (bottom < top + 16 || im.at(x, (top + bottom) / 2) != test::kLightPanel) continue;
      return FloorFields{{x, (top + bottom) / 2}, {x, (fill[0].first + fill[0].last) / 2}, r, fill[0]};
    }
  }
  return std::nullopt;
}

bool has_in(const Image& im, const test::PixelRun& xs, const test::PixelRun& ys,
            const std::function<bool(test::Rgb)>& want) {
  for (uint32_t y = ys.first; y <= ys.last; ++y)
    for (uint32_t x = xs.first; x <= xs.last; ++x)
      if (want(im.at(x, y))) return true;
  return false;
}

// The floor settings window's "Replace plan…" button: the first framed fill
// below the window's separator, the long line of the outline colour under
// the fields (the fields' own outlines are much shorter).
std::optional<Point> replace_plan_button(const Image& im, const FloorFields& fields) {
  const uint32_t x = fields.height_x.first + 10;
  for (uint32_t y = fields.height_y.last + 1; y + 60 < im.height; ++y) {
    if (im.at(x, y) != test::kLightBorder) continue;
    for (const test::PixelRun& line :
         test::horizontal_runs(im, y, 0, im.width - 1, [](test::Rgb c) { return c == test::kLightBorder; })) {
      if (line.first > x || line.last < x || line.length() < 250) continue;
      const uint32_t bx = line.first + 25;
      for (uint32_t by = y + 2; by < y + 60; ++by)
        if (test::is_frame_fill(im.at(bx, by))) return Point{bx, by + 10};
      return std::nullopt;
    }
  }
  return std::nullopt;
}

using FloorsEndToEnd = test::GuiTest;

TEST_F(FloorsEndToEnd, AddAFloorAboveEditItSaveUndoAllAndSaveAgain) {
  test::TempDir dir;
  ProjectFile file;
  file.project = new_project("site.png", {{800, 600}});
  // Calibrated, so the added floor keeps the Select tool and the panel keeps
  // its layout.
  file.project.plan.calibration = Calibration{{100, 100}, {350, 100}, 10.0f};
  file.project.floor_info.name = "Ground";
  const std::vector<uint8_t> png = test::make_png(800, 600);
  file.plans = {StoredPlan{RasterBytes{"png", png}, std::nullopt, 0}};
  const fs::path path = dir.path() / "site.vnk";
  ASSERT_TRUE(save_project_file(file, path));
  const auto original = open_project_file(path);
  ASSERT_TRUE(original.ok());

  test::Program program({VARNOKE_PROGRAM, path.string()},
                        {"XDG_CONFIG_HOME=" + (dir.path() / "config").string(), "DISPLAY=" + display_->name()});
  ASSERT_TRUE(program.started());
  const std::string clean_title = "^site\\.vnk \u2014 Varnoke Heatmap$";
  const std::string dirty_title = "^site\\.vnk \u2022 \u2014 Varnoke Heatmap$";
  const std::string window = test::wait_for_window(program, display_->name(), clean_title);
  ASSERT_FALSE(window.empty()) << "the project did not open";

  BuildingButtons one{};
  const auto shown = test::wait_for_shot(display_->name(), "floors_e2e_0", [&](const Image& im) {
    const auto found = building_buttons(im);
    if (found) one = *found;
    return found.has_value();
  });
  ASSERT_TRUE(shown) << "no selected floor row and Add floor button in the left panel";

  // The menu opens at the pointer; its first entry is "Above, same plan".
  // Both buttons toggle: a click is sent again only after a whole wait
  // showed nothing.
  Point above_same{};
  const auto menu = test::click_until(display_->name(), "floors_e2e_1", one.add_floor, [&](const Image& im) {
    const auto entry = add_floor_menu_entry(im, one.add_floor);
    if (entry) above_same = *entry;
    return entry.has_value();
  });
  ASSERT_TRUE(menu) << "the Add floor menu did not open";

  // Two rows, the new one on top and selected: the selected row keeps its
  // place and the button moves down by a row.
  BuildingButtons two{};
  const auto added = test::click_until(display_->name(), "floors_e2e_2", above_same, [&](const Image& im) {
    const auto found = building_buttons(im);
    if (found) two = *found;
    return found && found->add_floor[1] >= one.add_floor[1] + 38;
  });
  ASSERT_TRUE(added) << "no second floor row; last seen:" << test::pixels_seen(added, {one.add_floor});
  EXPECT_EQ(two.first_floor_row, one.first_floor_row) << "the new floor (on top) should be selected";
  FloorFields fields{};
  const auto settings = test::click_until(display_->name(), "floors_e2e_3", two.settings, [&](const Image& im) {
    const auto found = floor_fields(im);
    if (found) fields = *found;
    return found.has_value();
  });
  ASSERT_TRUE(settings) << "the floor settings window did not open";

  // The name: typed into the empty text field, seen drawn in it (no Ctrl+A
  // first: a character that comes while Ctrl is still seen down is
  // dropped).
  const test::PixelRun name_x{fields.name[0], fields.name[0] + 120},
      name_y{fields.name[1] - 6, fields.name[1] + 6};
  test::ScreenWait named;
  for (int attempt = 0; attempt < 3 && !named; ++attempt) {
    test::click_at(fields.name);
    test::type_text("Mezzanine");
    named = test::wait_for_shot(display_->name(), "floors_e2e_4",
                                [&](const Image& im) { return has_in(im, name_x, name_y, is_ink); });
  }
  ASSERT_TRUE(named) << "the name did not show in its field at"
                     << test::pixels_seen(named, {fields.name, fields.height});

  // The height: Ctrl+click turns the number into a text field with its text
  // selected; 15 is past the 12 m limit.
  const auto selected = [&](const Image& im) {
    return has_in(im, fields.height_x, fields.height_y,
                  [](test::Rgb c) { return c == test::kLightAccentBg; });
  };
  const auto typing = test::click_until(display_->name(), "floors_e2e_5", fields.height, selected, "ctrl");
  ASSERT_TRUE(typing) << "the height field did not take typing";
  test::type_text("15");
  test::press_keys("Return");
  // Back to a number field: the edit is applied in the frame that drew it.
  ASSERT_TRUE(
      test::wait_for_shot(display_->name(), "floors_e2e_6", [&](const Image& im) { return !selected(im); }));

  const auto saved = test::save_and_read(program, display_->name(), clean_title, path,
                                         [](const ProjectFile& f) { return f.project.floor_count() == 2; });
  ASSERT_TRUE(saved) << "Ctrl+S did not save two floors";
  {
    const std::vector<Floor> floors = all_floors(saved->project);
    ASSERT_EQ(floors.size(), 2u);
    EXPECT_EQ(saved->project.active_floor, 1u);
    EXPECT_EQ(floors[0].info, original->project.floor_info);
    EXPECT_EQ(floors[1].info.name, "Mezzanine");
    EXPECT_EQ(floors[1].info.height_m, 12.0f);
    EXPECT_EQ(floors[1].plan, original->project.plan);
    ASSERT_EQ(saved->plans.size(), 2u);
    EXPECT_EQ(saved->plans[1], original->plans[0]);
    EXPECT_EQ(saved->plans[0], original->plans[0]);
  }

  // Ctrl+Z until the file, saved after each step, holds the original again.
  std::optional<ProjectFile> undone;
  for (int step = 0; step < 8 && !undone; ++step) {
    bool stepped = false;
    for (int attempt = 0; attempt < 3 && !stepped; ++attempt) {
      test::press_keys("ctrl+z");
      stepped = test::wait_for_window(program, display_->name(), dirty_title, 5s).size() > 0;
    }
    ASSERT_TRUE(stepped) << "Ctrl+Z changed nothing before the original came back";
    // One save per step: any file read after it is this step's.
    const auto read = test::save_and_read(program, display_->name(), clean_title, path,
                                          [](const ProjectFile&) { return true; });
    ASSERT_TRUE(read) << "Ctrl+S did not save after an undo";
    if (*read == *original) undone = read;
  }
  ASSERT_TRUE(undone) << "undoing every step should give the original project back";
  EXPECT_TRUE(program.running());
}

// "Replace plan…" reads its file off the window's thread: while the file is
// slow to come (a pipe the test fills later, as a slow drive would) the
// window keeps drawing its import window; the PDF then drawn is cancelled,
// its worker ends, and the floor keeps its plan.
TEST_F(FloorsEndToEnd, ReplacePlanKeepsDrawingAndCancelLeavesTheFloor) {
  test::TempDir dir;
  // A white plan: the import window is found against the dimmed screen.
  const fs::path png = dir.path() / "site.png";
  ASSERT_TRUE(test::write_framed_plan(png));
  std::ifstream png_in(png, std::ios::binary);
  const std::vector<uint8_t> png_bytes{std::istreambuf_iterator<char>(png_in),
                                       std::istreambuf_iterator<char>()};
  ProjectFile file;
  file.project = new_project("site.png", {{test::kFramedPlanW, test::kFramedPlanH}});
  file.project.plan.calibration = Calibration{{100, 100}, {350, 100}, 10.0f};
  file.plans = {StoredPlan{RasterBytes{"png", png_bytes}, std::nullopt, 0}};
  const fs::path path = dir.path() / "site.vnk";
  ASSERT_TRUE(save_project_file(file, path));
  const auto original = open_project_file(path);
  ASSERT_TRUE(original.ok());
  const fs::path pdf = dir.path() / "sheet.pdf";
  ASSERT_EQ(mkfifo(pdf.c_str(), 0600), 0);
  // The file dialog's stand-in answers the pipe.
  const fs::path bin = dir.path() / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "zenity") << "#!/bin/sh\necho '" << pdf.string() << "'\n";
  fs::permissions(bin / "zenity", fs::perms::owner_all);
  const char* search = std::getenv("PATH");
  test::Program program({VARNOKE_PROGRAM, path.string()},
                        {"XDG_CONFIG_HOME=" + (dir.path() / "config").string(), "DISPLAY=" + display_->name(),
                         "PATH=" + bin.string() + ":" + (search ? search : "/usr/bin:/bin")});
  ASSERT_TRUE(program.started());
  const std::string clean_title = "^site\\.vnk \u2014 Varnoke Heatmap$";
  ASSERT_FALSE(test::wait_for_window(program, display_->name(), clean_title).empty())
      << "the project did not open";

  BuildingButtons buttons{};
  ASSERT_TRUE(test::wait_for_shot(display_->name(), "floors_e2e_replace_0", [&](const Image& im) {
    const auto found = building_buttons(im);
    if (found) buttons = *found;
    return found.has_value();
  })) << "no floor settings button in the left panel";
  Point replace{};
  const auto settings =
      test::click_until(display_->name(), "floors_e2e_replace_1", buttons.settings, [&](const Image& im) {
        const auto fields = floor_fields(im);
        const auto found = fields ? replace_plan_button(im, *fields) : std::nullopt;
        if (found) replace = *found;
        return found.has_value();
      });
  ASSERT_TRUE(settings) << "the floor settings window did not open";

  const auto reading = test::click_until(
      display_->name(), "floors_e2e_replace_2", replace,
      [](const Image& im) { return test::dimmed(im) && test::file_job_cancel_button(im).has_value(); });
  ASSERT_TRUE(reading) << "no import window while the file is read";
  const Point cancel = *test::file_job_cancel_button(*reading.last);
  const auto before = reading.last->at(cancel[0], cancel[1]);
  run_and_capture({"xdotool", "mousemove", std::to_string(cancel[0]), std::to_string(cancel[1])});
  EXPECT_TRUE(test::wait_for_shot(display_->name(), "floors_e2e_replace_3", [&](const Image& im) {
    return test::dimmed(im) && im.at(cancel[0], cancel[1]) != before;
  })) << "no frame drawn while the file was read";

  // The file comes: a CAD sheet of seconds of drawing in the worker.
  const int fd = ::open(pdf.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0) << "the program is not reading the chosen file";
  ASSERT_EQ(fcntl(fd, F_SETFL, 0), 0);
  const std::string sheet = test::cad_plan_pdf(1);
  for (std::size_t at = 0; at < sheet.size();) {
    const ssize_t n = ::write(fd, sheet.data() + at, sheet.size() - at);
    ASSERT_GT(n, 0);
    at += static_cast<std::size_t>(n);
  }
  ::close(fd);
  EXPECT_TRUE(test::wait_until([&] { return test::has_children(program.pid()); })) << "no PDF worker started";

  test::click_at(cancel);
  EXPECT_TRUE(test::wait_for_shot(display_->name(), "floors_e2e_replace_4", [](const Image& im) {
    return !test::dimmed(im);
  })) << "the import window stayed after Cancel";
  EXPECT_TRUE(test::wait_until([&] { return !test::has_children(program.pid()); }))
      << "the worker outlived Cancel";
  // Nothing changed: the title keeps no unsaved mark, and the saved floor is
  // the original.
  const auto saved = test::save_and_read(program, display_->name(), clean_title, path,
                                         [](const ProjectFile&) { return true; });
  ASSERT_TRUE(saved) << "Ctrl+S did not save";
  EXPECT_EQ(*saved, *original);
  EXPECT_TRUE(program.running());
}

}  // namespace
}  // namespace varnoke
