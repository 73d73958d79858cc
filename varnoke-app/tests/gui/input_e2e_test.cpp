#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <varnoke/io/project_file.hpp>

#include "gui_harness.hpp"
#include "plan_files.hpp"

// The keyboard and the mouse as a new user meets them, on the real program:
// a click on a number field opens typing and the digits typed stay in it,
// Esc cancels the typing and Enter keeps it; a drop-down shows on its click
// with the pointer left still, and Esc closes it before it does anything
// else; keys typed and a Shift click sent faster than a frame is drawn keep
// their order. Found in the screenshots by the light theme's fixed colours and
// fixed places of the 1400 x 900 window (the interface is Spanish).
namespace varnoke {
namespace {

namespace fs = std::filesystem;
using test::Image;
using test::Point;
using test::Rgb;

// The survey panel's drop-down of the active survey, and a point inside the
// first row of its list once open.
constexpr Point kSurveyCombo{1150, 209};
constexpr uint32_t kListTop = 232, kListBottom = 262, kListLeft = 1080, kListRight = 1200;
// The left panel's tool rows: their accent bar (x 14 to 16) marks the
// selected tool.
constexpr uint32_t kSelectRowY = 124, kWallsRowY = 167;
// The right panel's survey tab.
constexpr Point kSurveyTab{1307, 79};
// The Requirements window opens at the top left; its first number field
// (the minimum signal) lies on this row.
constexpr Point kRequirementsButton{1335, 447};
constexpr Point kMinSignalField{320, 167};
constexpr uint32_t kFieldLeft = 199;
// Two points of the plan canvas below the Requirements window: a wall from
// the first to the second, a little off the horizontal.
constexpr Point kWallStart{520, 700}, kWallEnd{780, 722};
// The metric drop-down of the top overlay bar: what it shows names the metric.
constexpr uint32_t kMetricLeft = 481, kMetricRight = 654, kMetricTop = 69, kMetricBottom = 97;

// "plan.vnk": the framed plan and one empty survey.
fs::path write_project(const fs::path& dir) {
  const fs::path png = dir / "plan.png";
  if (!test::write_framed_plan(png)) return {};
  std::ifstream in(png, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ProjectFile file;
  file.project = new_project("plan.png", {{test::kFramedPlanW, test::kFramedPlanH}});
  file.project.surveys.push_back(Survey{"Recorrido", "", {}});
  file.plans = {StoredPlan{RasterBytes{"png", bytes}, std::nullopt, 0}};
  const fs::path path = dir / "plan.vnk";
  return save_project_file(file, path).ok() ? path : fs::path();
}

// The pointer rests on the point before a click held briefly; nothing moves
// after it.
void click_at(Point p) {
  run_and_capture({"xdotool", "mousemove", std::to_string(p[0]), std::to_string(p[1]), "sleep", "0.3",
                   "mousedown", "1", "sleep", "0.05", "mouseup", "1"});
}

bool tool_selected(const Image& im, uint32_t row_y) {
  for (uint32_t x = 14; x <= 16; ++x)
    if (im.at(x, row_y) != test::kLightAccent) return false;
  return true;
}

// The open list's selected row: a light blue band.
bool survey_list_shown(const Image& im) {
  int blue = 0;
  for (uint32_t y = kListTop; y < kListBottom; ++y)
    for (uint32_t x = kListLeft; x < kListRight; ++x) {
      const Rgb c = im.at(x, y);
      blue += c[0] > 200 && c[2] > c[0] + 15;
    }
  return blue > 500;
}

// The survey tab: its drop-down's fill, with the drop-down's dark arrow at
// its right.
bool survey_tab_shown(const Image& im) {
  const Rgb arrow = im.at(kSurveyCombo[0] + 60, kSurveyCombo[1]);
  return test::is_frame_fill(im.at(kSurveyCombo[0], kSurveyCombo[1])) && arrow[0] + arrow[1] + arrow[2] < 200;
}

// A number field at rest shows its number centred; typing shows the text
// from its left edge, where the field is otherwise bare.
bool dark_left_in_field(const Image& im) {
  for (uint32_t y = kMinSignalField[1] - 9; y <= kMinSignalField[1] + 9; ++y)
    for (uint32_t x = kFieldLeft + 6; x < kFieldLeft + 70; ++x) {
      const Rgb c = im.at(x, y);
      if (c[0] + c[1] + c[2] < 400) return true;
    }
  return false;
}
bool field_typing(const Image& im) {
  return dark_left_in_field(im);
}
bool field_at_rest(const Image& im) {
  return test::is_frame_fill(im.at(kFieldLeft + 30, kMinSignalField[1])) && !dark_left_in_field(im);
}

std::vector<Rgb> metric_pixels(const Image& im) {
  std::vector<Rgb> out;
  for (uint32_t y = kMetricTop; y < kMetricBottom; ++y)
    for (uint32_t x = kMetricLeft; x < kMetricRight; ++x) out.push_back(im.at(x, y));
  return out;
}

class InputEndToEnd : public test::GuiTest {
 protected:
  // What the program's environment adds to the display and settings.
  virtual std::vector<std::string> extra_env() const { return {}; }

  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    path_ = write_project(dir_.path());
    ASSERT_FALSE(path_.empty());
    std::vector<std::string> env{"XDG_CONFIG_HOME=" + (dir_.path() / "config").string(),
                                 "DISPLAY=" + display_->name()};
    for (const std::string& e : extra_env()) env.push_back(e);
    program_.emplace(std::vector<std::string>{VARNOKE_PROGRAM, path_.string()}, env);
    ASSERT_TRUE(program_->started());
    window_ = test::wait_for_window(*program_, display_->name(), kCleanTitle);
    ASSERT_FALSE(window_.empty()) << "the project did not open";
  }

  static constexpr const char* kCleanTitle = "^plan\\.vnk \u2014 Varnoke Heatmap$";
  test::TempDir dir_;
  fs::path path_;
  std::optional<test::Program> program_;
  std::string window_;
};

TEST_F(InputEndToEnd, AClickOnANumberFieldTypesEscCancelsEnterKeeps) {
  click_at(kRequirementsButton);
  ASSERT_TRUE(test::wait_for([](const Image& im) { return field_at_rest(im); }))
      << "the Requirements window did not open";
  const std::vector<Rgb> metric = metric_pixels(test::shoot());

  // "-55" holds 5, the Overlap metric's key: typed into the field, it must
  // stay there.
  auto type_into_field = [&] {
    click_at(kMinSignalField);
    EXPECT_TRUE(test::wait_for([](const Image& im) { return field_typing(im); }))
        << "one click should open typing";
    run_and_capture({"xdotool", "type", "--delay", "60", "--", "-55"});
  };

  type_into_field();
  test::press_keys("Escape");
  const auto rest = test::wait_for_image([](const Image& im) { return field_at_rest(im); });
  ASSERT_TRUE(rest) << "Esc should end the typing";
  EXPECT_EQ(test::window_title(window_).find("\u2022"), std::string::npos) << "a cancelled value is no edit";
  EXPECT_TRUE(metric_pixels(*rest) == metric) << "the digits typed reached the metric keys";
  EXPECT_TRUE(tool_selected(*rest, kSelectRowY)) << "Esc in the field also acted on the tool";

  type_into_field();
  test::press_keys("Return");
  EXPECT_FALSE(test::wait_for_window(*program_, display_->name(), "^plan\\.vnk \u2022").empty())
      << "Enter should keep the typed value";
  EXPECT_TRUE(metric_pixels(test::shoot()) == metric) << "the digits typed reached the metric keys";
  test::press_keys("ctrl+s");
  ASSERT_FALSE(test::wait_for_window(*program_, display_->name(), kCleanTitle).empty()) << "no save";
  auto reread = open_project_file(path_);
  ASSERT_TRUE(reread.ok());
  EXPECT_FLOAT_EQ(reread->project.requirements.min_rssi, -55.0f);
}

TEST_F(InputEndToEnd, ASurveyDropDownShowsOnItsClickAndEscClosesItFirst) {
  // A key tapped (down and up together) while the program waits for input.
  run_and_capture({"xdotool", "key", "w"});
  ASSERT_TRUE(test::wait_for([](const Image& im) { return tool_selected(im, kWallsRowY); }))
      << "W should choose the Walls tool";
  click_at(kSurveyTab);
  const auto tab = test::wait_for_image(survey_tab_shown);
  ASSERT_TRUE(tab) << "no survey tab";
  ASSERT_FALSE(survey_list_shown(*tab));

  click_at(kSurveyCombo);
  EXPECT_TRUE(test::wait_for(survey_list_shown)) << "the list should show with the pointer left still";

  test::press_keys("Escape");
  const auto closed = test::wait_for_image([](const Image& im) { return !survey_list_shown(im); });
  ASSERT_TRUE(closed) << "Esc should close the list";
  EXPECT_TRUE(tool_selected(*closed, kWallsRowY)) << "Esc also switched the tool";

  test::press_keys("Escape");
  EXPECT_TRUE(test::wait_for([](const Image& im) { return tool_selected(im, kSelectRowY); }))
      << "with nothing open Esc should go back to Select";
}

// The program drawn by Mesa's slowest software renderer, so that a frame
// takes far longer than the events below take to come, as a person typing at
// normal speed meets a loaded machine: the frame that takes them must still
// see Ctrl+A before the digits and Shift around the click.
class InputOnSlowFrames : public InputEndToEnd {
 protected:
  std::vector<std::string> extra_env() const override {
    return {"LIBGL_ALWAYS_SOFTWARE=1", "GALLIUM_DRIVER=softpipe"};
  }
};

TEST_F(InputOnSlowFrames, FastTypingAfterCtrlAAndAShiftClickKeepTheirOrder) {
  click_at(kRequirementsButton);
  ASSERT_TRUE(test::wait_for([](const Image& im) { return field_at_rest(im); }))
      << "the Requirements window did not open";
  click_at(kMinSignalField);
  ASSERT_TRUE(test::wait_for([](const Image& im) { return field_typing(im); }))
      << "one click should open typing";
  run_and_capture({"xdotool", "key", "--delay", "5", "ctrl+a", "type", "--delay", "5", "--", "-72"});
  test::press_keys("Return");
  ASSERT_FALSE(test::wait_for_window(*program_, display_->name(), "^plan\\.vnk \u2022").empty())
      << "the typed value was lost";

  run_and_capture({"xdotool", "key", "w"});
  ASSERT_TRUE(test::wait_for([](const Image& im) { return tool_selected(im, kWallsRowY); }))
      << "W should choose the Walls tool";
  click_at(kWallStart);
  // Shift down, the click, Shift up: one batch.
  test::click_at(kWallEnd, "shift");
  const auto saved = test::save_and_read(*program_, display_->name(), kCleanTitle, path_,
                                         [](const ProjectFile& f) { return !f.project.walls.empty(); });
  ASSERT_TRUE(saved) << "no wall was drawn";
  EXPECT_FLOAT_EQ(saved->project.requirements.min_rssi, -72.0f)
      << "the digits typed after Ctrl+A were dropped";
  ASSERT_EQ(saved->project.walls.size(), 1u);
  const Segment& wall = saved->project.walls[0].segment;
  EXPECT_NEAR(wall.a.y, wall.b.y, 1e-3f) << "the click was taken without Shift: the wall is not held level";
  EXPECT_GT(wall.b.x - wall.a.x, 1.0f);
}

}  // namespace
}  // namespace varnoke
