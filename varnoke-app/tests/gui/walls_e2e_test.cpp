#include <gtest/gtest.h>

#include <png.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <varnoke/io/image_encode.hpp>
#include <varnoke/io/project_file.hpp>

#include "gui_harness.hpp"
#include "plan_files.hpp"
#include "wall_plan_fixture.hpp"

// Drives the real program on a display of its own with the generated office
// plan (thick outer walls, thin partitions, a 30° wing, round rooms): wall
// detection opened by an import, then from the Edit menu of a saved project,
// adding the proposals, undoing, cancelling, and a material's loss dragged.
// Everything is found in the screenshots by the light theme's fixed colours.
namespace varnoke {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Image;
using Rgb = std::array<int, 3>;
using Point = std::array<uint32_t, 2>;

constexpr uint32_t kPlanW = 1200, kPlanH = 800;
// The program's window is 1400 x 900 at the top left. The Detect walls window
// opens over the right panel, 12 px inside the right edge; the canvas left of
// it shows the plan.
constexpr uint32_t kDetectLeft = 1400 - 12 - 360;
constexpr uint32_t kDetectRight = 1400;
constexpr uint32_t kCanvasLeft = 240, kCanvasRight = kDetectLeft - 20;
// Below the canvas's hint bar (its bulb is amber) and above the notice.
constexpr uint32_t kCanvasTop = 170, kCanvasBottom = 740;
// The Edit menu of the top bar ("Editar", the interface is Spanish).
// With the clean title "office.vnk" in the top bar.
constexpr Point kEditMenu{270, 24};
constexpr Point kWallMaterialsEntry{320, 137};
constexpr Point kDetectWallsEntry{320, 159};
// The Wall materials window: the first row's 2.4 GHz loss field and the
// swatch of the second row (Wood).
constexpr Point kFirstLoss{318, 189};
constexpr Rgb kWood{160, 110, 60};
constexpr Point kMaterialsClose{639, 75};

std::vector<uint8_t> office_png() {
  test::GeneratedPlan plan = test::generate_office_plan(kPlanW, kPlanH);
  auto png = encode_png_rgba(Rgba8Image{plan.width, plan.height, std::move(plan.rgba)});
  return png.ok() ? std::move(png).value() : std::vector<uint8_t>{};
}

// Thick proposals are orange, thin ones blue, at 75 % over the plan.
bool is_orange(Rgb c) {
  return c[0] > 170 && c[1] >= 60 && c[1] <= 175 && c[2] < 110 && c[0] - c[2] > 110;
}
bool is_blue(Rgb c) {
  return c[2] > 150 && c[0] < 110 && c[1] >= 115 && c[2] - c[0] > 90;
}

struct Preview {
  uint64_t orange = 0, blue = 0;
};
Preview preview_on_canvas(const Image& im) {
  Preview p;
  for (uint32_t y = kCanvasTop; y < kCanvasBottom && y < im.height; ++y)
    for (uint32_t x = kCanvasLeft; x < kCanvasRight && x < im.width; ++x) {
      const Rgb c = im.at(x, y);
      p.orange += is_orange(c);
      p.blue += is_blue(c);
    }
  return p;
}
bool preview_shown(const Image& im) {
  const Preview p = preview_on_canvas(im);
  return p.orange >= 30 && p.blue >= 30;
}
bool preview_gone(const Image& im) {
  const Preview p = preview_on_canvas(im);
  return p.orange == 0 && p.blue == 0;
}

struct Button {
  Point centre;
  uint32_t right = 0;
};

// The accent-filled "Add" button in the Detect walls window: rows holding a
// long run of the accent colour. A disabled button is faded, so it is found
// only once detection has settled.
std::optional<Button> add_button(const Image& im) {
  uint64_t sy = 0, n = 0;
  uint32_t left = 0, right = 0;
  for (uint32_t y = 60; y < 900 && y < im.height; ++y) {
    uint32_t run = 0;
    for (uint32_t x = kDetectLeft; x < kDetectRight && x < im.width; ++x) {
      run = im.at(x, y) == test::kLightAccent ? run + 1 : 0;
      if (run == 120) {
        sy += y;
        ++n;
        left = x - 119;
        right = x;
        while (right + 1 < im.width && im.at(right + 1, y) == test::kLightAccent) ++right;
        break;
      }
    }
  }
  if (n < 10) return std::nullopt;
  return Button{{(left + right) / 2, static_cast<uint32_t>(sy / n)}, right};
}

// The pointer rests on the point before a click held briefly, so the
// toolkit sees the hover and the press in frames of their own.
void click_at(Point p) {
  run_and_capture({"xdotool", "mousemove", std::to_string(p[0]), std::to_string(p[1]), "sleep", "0.3",
                   "mousedown", "1", "sleep", "0.05", "mouseup", "1"});
}

// Presses at the point, moves right by `dx` in two steps and lets go.
void drag_right(Point from, int dx) {
  run_and_capture({"xdotool",
                   "mousemove",
                   std::to_string(from[0]),
                   std::to_string(from[1]),
                   "sleep",
                   "0.3",
                   "mousedown",
                   "1",
                   "sleep",
                   "0.2",
                   "mousemove_relative",
                   "--",
                   std::to_string(dx / 2),
                   "0",
                   "sleep",
                   "0.2",
                   "mousemove_relative",
                   "--",
                   std::to_string(dx - dx / 2),
                   "0",
                   "sleep",
                   "0.2",
                   "mouseup",
                   "1"});
}

// The Edit menu's popup: white right of its entries' texts, where the
// canvas shows its grey dotted background.
bool edit_menu_open(const Image& im) {
  for (uint32_t y = 155; y < 210; ++y)
    for (uint32_t x = 485; x < 550; ++x)
      if (im.at(x, y) != Rgb{255, 255, 255}) return false;
  return true;
}

// Clicks the Edit menu, then its entry, once each: the menu shows on the
// frames of its click, and the entry's click is taken.
bool edit_menu_command(Point entry, const std::function<bool(const Image&)>& shown) {
  click_at(kEditMenu);
  if (!test::wait_for(edit_menu_open)) return false;
  click_at(entry);
  return test::wait_for(shown);
}

// Settings with the daily check off and, when asked, detection at import.
fs::path settings_folder(const fs::path& dir, bool auto_detect) {
  const fs::path folder = dir / "config";
  fs::create_directories(folder / "varnoke");
  std::ofstream(folder / "varnoke" / "ui.json")
      << (auto_detect ? R"({"check_updates": false, "auto_detect_walls": true})"
                      : R"({"check_updates": false})");
  return folder;
}

class WallsEndToEnd : public test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    png_ = office_png();
    ASSERT_FALSE(png_.empty());
    // The plan also as a file, for the import test.
    std::ofstream(dir_.path() / "office.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png_.data()), static_cast<std::streamsize>(png_.size()));
  }

  test::TempDir dir_;
  std::vector<uint8_t> png_;
};

TEST_F(WallsEndToEnd, ImportWithAutomaticDetectionOpensTheWindow) {
  const fs::path config = settings_folder(dir_.path(), true);
  test::Program program({VARNOKE_PROGRAM, (dir_.path() / "office.png").string()},
                        {"XDG_CONFIG_HOME=" + config.string(), "DISPLAY=" + display_->name()});
  ASSERT_TRUE(program.started());
  ASSERT_FALSE(test::wait_for_window(program, display_->name(), "Varnoke Heatmap$").empty());
  EXPECT_TRUE(test::wait_for(preview_shown)) << "the import should show the proposals by itself";
  EXPECT_TRUE(test::wait_for([](const Image& im) { return add_button(im).has_value(); }))
      << "the Add button should be enabled once detection settles";
  EXPECT_TRUE(program.running());
}

bool materials_window_shown(const Image& im) {
  for (uint32_t y = 205; y < 245 && y < im.height; ++y)
    for (uint32_t x = 245; x < 300 && x < im.width; ++x)
      if (im.at(x, y) == kWood) return true;
  return false;
}

TEST_F(WallsEndToEnd, EditAMaterialThenDetectAddUndoAndCancel) {
  const fs::path config = settings_folder(dir_.path(), false);
  ProjectFile file;
  file.project = new_project("office.png", {{kPlanW, kPlanH}});
  file.plans = {StoredPlan{RasterBytes{"png", png_}, std::nullopt, 0}};
  const fs::path path = dir_.path() / "office.vnk";
  ASSERT_TRUE(save_project_file(file, path));
  test::Program program({VARNOKE_PROGRAM, path.string()},
                        {"XDG_CONFIG_HOME=" + config.string(), "DISPLAY=" + display_->name()});
  ASSERT_TRUE(program.started());
  const std::string clean_title = "^office\\.vnk \u2014 Varnoke Heatmap$";
  const std::string dirty_title = "^office\\.vnk \u2022 \u2014 Varnoke Heatmap$";
  ASSERT_FALSE(test::wait_for_window(program, display_->name(), clean_title).empty());
  // Saving waits for the unsaved marker the edit set, then for it to go.
  auto save = [&] {
    EXPECT_FALSE(test::wait_for_window(program, display_->name(), dirty_title).empty()) << "no unsaved edit";
    bool saved = false;
    for (int attempt = 0; attempt < 3 && !saved; ++attempt) {
      test::press_keys("ctrl+s");
      saved = !test::wait_for_window(program, display_->name(), clean_title, 10s).empty();
    }
    EXPECT_TRUE(saved) << "Ctrl+S should save to the opened file";

    auto reread = open_project_file(path);
    EXPECT_TRUE(reread.ok());
    return reread.ok() ? std::move(reread).value() : ProjectFile{};
  };

  // A dragged loss is saved.
  ASSERT_TRUE(edit_menu_command(kWallMaterialsEntry, materials_window_shown)) << "no Wall materials window";
  drag_right(kFirstLoss, 50);
  ProjectFile saved = save();
  ASSERT_FALSE(saved.project.materials.materials.empty());
  EXPECT_GT(saved.project.materials.materials[0].attenuation[Band::G2_4], 3.0f);
  EXPECT_EQ(saved.project.materials.materials[1], default_materials().materials[1]);
  // Its close button, so the canvas shows again.
  click_at(kMaterialsClose);
  ASSERT_TRUE(test::wait_for([](const Image& im) { return !materials_window_shown(im); }));

  // Detect walls from the Edit menu: once the count settles, the preview
  // shows thick and thin proposals and "Add" is enabled.
  std::optional<Button> add;
  ASSERT_TRUE(edit_menu_command(kDetectWallsEntry, [&](const Image& im) {
    add = add_button(im);
    return add && preview_shown(im);
  })) << "Detect walls should open with an enabled Add and its preview";
  click_at(add->centre);
  saved = save();
  ASSERT_FALSE(saved.project.walls.empty());
  std::set<uint32_t> materials;
  for (const Wall& w : saved.project.walls) materials.insert(w.material);
  EXPECT_EQ(materials, (std::set<uint32_t>{1, 5}));
  EXPECT_TRUE(test::wait_for(preview_gone)) << "adding closes the window and its preview";

  // One undo removes them all.
  run_and_capture({"xdotool", "mousemove", "300", "700"});
  test::press_keys("ctrl+z");
  saved = save();
  EXPECT_TRUE(saved.project.walls.empty());

  // Cancel drops the proposals and their preview.
  ASSERT_TRUE(edit_menu_command(kDetectWallsEntry, [&](const Image& im) {
    add = add_button(im);
    return add && preview_shown(im);
  }));
  click_at({add->right + 8 + 50, add->centre[1]});
  EXPECT_TRUE(test::wait_for(preview_gone)) << "Cancel should remove the preview";
  // The menu's first click right after Cancel is taken.
  EXPECT_TRUE(edit_menu_command(kWallMaterialsEntry, materials_window_shown)) << "no Wall materials window";

  EXPECT_TRUE(program.running());
}

}  // namespace
}  // namespace varnoke
