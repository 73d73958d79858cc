/*
 * Checks adding, switching, editing, deleting and replanning floors, along with the tool rows and
 * small labels around them. Each fixture test starts with open(), which builds a document and
 * fills the floor-bound view state with leftovers, so that expect_view_reset() can tell whether an
 * action cleared them. Most edits go through one FloorSettingsEdit: it is copied from the project,
 * changed, and handed to apply_floor_settings() with a time. Replacing a plan is the exception to
 * immediate changes, as it starts a file job whose answer the test must take itself.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

#include <varnoke/app/floors/floor_texts.hpp>
#include <varnoke/app/floors/floors.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/look/palette.hpp>
#include <varnoke/app/shell/shell.hpp>

#include "plan_files.hpp"

namespace varnoke {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// NaN is unequal even to itself, so a plain comparison of old and new values would always report a
// change.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A document of `floors` floors (100 x 80 px plans, the first calibrated at
// 10 px/m) with the floor-bound view state set, as a frame would leave it.
class FloorsTest : public ::testing::Test {
 protected:
  // `active` counts from zero, and `calibrated` affects the first floor only; the others never
  // have a calibration.
  void open(std::size_t floors, std::size_t active, bool calibrated = true) {
    Project project;
    project.materials = default_materials();
    project.plan = FloorPlan{100, 80, std::nullopt};
    if (calibrated) project.plan.calibration = Calibration{{0, 0}, {100, 0}, 10};
    // These values are copied to new floors, so the adding test can compare them with the floor
    // that was current.
    project.floor_info.height_m = 4.0f;
    project.floor_info.slab_loss_db = 20.0f;
    project.floor_info.offset_m = {1, 2};
    project.walls.push_back(Wall{{{0, 0}, {1, 0}}, 1, std::nullopt});
    // Starts at 1 because the project itself holds the first floor.
    for (std::size_t i = 1; i < floors; ++i) {
      Floor f;
      f.plan = FloorPlan{100, 80, std::nullopt};
      project.other_floors.push_back(f);
    }
    set_document(state_, gui_,
                 new_document(std::move(project), RasterBytes{"png", test::make_png(100, 80)}, std::nullopt));
    set_active_floor(state_.document->project, active);
    // Cleared after the setup, so that a later check sees only what the tested action did.
    state_.document->dirty = false;
    dirty_view();
  }
  // None of these values is the default, so a field that an action forgets to reset is noticed.
  // The survey index needs no survey behind it.
  void dirty_view() {
    state_.selection = SelectWall{0};
    state_.drag = CanvasDrag{};
    state_.wall_anchor = Vec2{1, 1};
    state_.scale_first_point = Vec2{2, 2};
    state_.pending_calibration = PendingCalibration{{0, 0}, {5, 5}, "3"};
    state_.active_survey = 3;
  }
  void expect_view_reset() {
    EXPECT_EQ(state_.selection, Selection{});
    EXPECT_FALSE(state_.drag);
    EXPECT_FALSE(state_.wall_anchor);
    EXPECT_FALSE(state_.scale_first_point);
    EXPECT_FALSE(state_.pending_calibration);
    EXPECT_EQ(state_.active_survey, 0u);
  }
  fs::path write_png(const char* name, uint32_t w, uint32_t h) {
    const fs::path p = dir_.path() / name;
    test::write_file(p, test::make_png(w, h));
    return p;
  }
  Document& doc() { return *state_.document; }

  test::TempDir dir_;
  FakeGui gui_;
  AppState state_;
};

// [SECTION] Adding floors

struct AddCase {
  // One row of the table: the starting floors, the choice made, the file the dialog returns, and
  // what must follow.
  const char* name;
  std::size_t floors, active;
  AddFloorChoice choice;
  enum File { None, Png100x80, Png50x50, Pdf5, PdfEmpty, Broken, Cancel } file;
  std::size_t added;
  // The first of the new floors and also the one that becomes current. When nothing is added it is
  // not checked.
  std::size_t new_active;
  bool calibrated;  // the new floors got the calibration
  // Select when the new floor already has its scale, Scale when the user still has to set it.
  Tool tool;
  bool error;
};

TEST_F(FloorsTest, AddingFloorsTable) {
  // The first flag of each choice places the floors above the current one, the second reuses its
  // plan. Adding below floor 0 puts the new floor at index 0 and moves the old one to 1. Five
  // pages above index 1 take indices 2 to 6, and the first page becomes current.
  const AddCase cases[] = {
      {"below same plan", 1, 0, {false, true}, AddCase::None, 1, 0, true, Tool::Select, false},
      {"five-page pdf above floor 1 of 2",
       2,
       1,
       {true, false},
       AddCase::Pdf5,
       5,
       2,
       false,
       Tool::Scale,
       false},
      {"same-size image", 1, 0, {true, false}, AddCase::Png100x80, 1, 1, true, Tool::Select, false},
      {"other size", 1, 0, {true, false}, AddCase::Png50x50, 1, 1, false, Tool::Scale, false},
      {"cancelled", 1, 0, {true, false}, AddCase::Cancel, 0, 0, true, Tool::Select, false},
      {"unreadable", 1, 0, {true, false}, AddCase::Broken, 0, 0, true, Tool::Select, true},
      {"pdf without pages", 1, 0, {false, false}, AddCase::PdfEmpty, 0, 0, true, Tool::Select, false},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.floors, c.active);
    state_.tool = Tool::Select;
    state_.status.reset();
    // Drops answers the previous row did not use, which would otherwise be given to this one.
    gui_.dialogs.answers.clear();
    switch (c.file) {
      case AddCase::None: break;
      case AddCase::Png100x80: gui_.dialogs.answers.push_back(write_png("same.png", 100, 80)); break;
      case AddCase::Png50x50: gui_.dialogs.answers.push_back(write_png("other.png", 50, 50)); break;
      case AddCase::Pdf5: {
        const fs::path p = dir_.path() / "five.pdf";
        // The pages are shaped 2 to 1, unlike the 100 by 80 plan, so its calibration must not
        // carry over to them.
        test::write_file(p, test::make_pdf({{200, 100}, {200, 100}, {200, 100}, {200, 100}, {200, 100}}));
        gui_.dialogs.answers.push_back(p);
        break;
      }
      // A readable PDF with no pages adds nothing and, unlike the broken image, sets no message.
      case AddCase::PdfEmpty: {
        const fs::path p = dir_.path() / "empty.pdf";
        test::write_file(p, test::make_pdf(std::vector<std::pair<int, int>>{}));
        gui_.dialogs.answers.push_back(p);
        break;
      }
      case AddCase::Broken: {
        const fs::path p = dir_.path() / "broken.png";
        test::write_file(p, std::string("not a png"));
        gui_.dialogs.answers.push_back(p);
        break;
      }
      case AddCase::Cancel: gui_.dialogs.answers.push_back(std::nullopt); break;
    }
    // A full copy, so that both a refused action and an undo can be compared field by field.
    const Project before = doc().project;
    EXPECT_EQ(add_floors(state_, gui_, c.choice), c.added);
    const Project& p = doc().project;
    EXPECT_EQ(p.floor_count(), c.floors + c.added);
    // Floors and plan images are matched by index, so the two lists must always have the same
    // length.
    EXPECT_EQ(doc().plans.size(), p.floor_count());
    EXPECT_EQ(state_.tool, c.tool);
    if (c.added == 0) {
      EXPECT_EQ(p, before);
      EXPECT_TRUE(doc().undo_stack.empty());
      EXPECT_FALSE(doc().dirty);
      EXPECT_EQ(state_.status.has_value(), c.error);
      if (c.error) {
        EXPECT_TRUE(state_.status->is_error);
      }
      // The remaining checks concern new floors, and this row has none.
      continue;
    }
    EXPECT_EQ(p.active_floor, c.new_active);
    // One step even for five pages, which is what lets a single undo remove them all.
    EXPECT_EQ(doc().undo_stack.size(), 1u);
    ASSERT_TRUE(state_.status);
    EXPECT_FALSE(state_.status->is_error);
    const std::vector<Floor> all = all_floors(p);
    for (std::size_t k = 0; k < c.added; ++k) {
      // New floors sit next to each other from new_active on, so k walks through them in page
      // order.
      const Floor& f = all[c.new_active + k];
      // Height, slab loss and offset come from the floor that was current; its name and walls do
      // not.
      EXPECT_TRUE(f.info.name.empty());
      EXPECT_EQ(f.info.height_m, before.floor_info.height_m);
      EXPECT_EQ(f.info.slab_loss_db, before.floor_info.slab_loss_db);
      EXPECT_EQ(f.info.offset_m, before.floor_info.offset_m);
      EXPECT_TRUE(f.walls.empty());
      EXPECT_EQ(f.plan.calibration.has_value(), c.calibrated);
      EXPECT_TRUE(doc().plans[c.new_active + k]->raster);
    }
    // Unnamed floors are labelled by their new places.
    ui_is_english = true;
    EXPECT_EQ(floor_labels(p, Lang::En).back(), "Floor " + std::to_string(p.floor_count()));
    // Spanish texts, because the message was made before the language flag was set above. Several
    // pages get the counting message, a single floor one of the two others.
    const std::string expected = c.added > 1    ? "5 pisos agregados, uno por página del PDF."
                                 : c.calibrated ? texts::kFloorAddedCalibrated.es
                                                : texts::kFloorAddedCalibrate.es;
    EXPECT_EQ(state_.status->text, expected);
    expect_view_reset();
    // One Ctrl+Z removes every floor added.
    undo(state_);
    // The equality covers the whole project, so undo must also bring back the floor that was
    // current.
    EXPECT_EQ(doc().project, before);
    EXPECT_EQ(doc().plans.size(), before.floor_count());
    ui_is_english = false;
  }
}

TEST_F(FloorsTest, AnUnusableCalibrationIsNotCopiedAsCalibrated) {
  open(1, 0, false);
  // Zero pixels for 10 m give no usable scale. Although the plan is reused and a calibration is
  // present, the user must be sent to the Scale tool.
  doc().project.plan.calibration = Calibration{{0, 0}, {0, 0}, 10};  // points together
  EXPECT_EQ(add_floors(state_, gui_, {true, true}), 1u);
  EXPECT_EQ(state_.tool, Tool::Scale);
  EXPECT_EQ(state_.status->text, texts::kFloorAddedCalibrate.es);
}

// [SECTION] Floor switch

TEST_F(FloorsTest, FloorSwitch) {
  open(3, 1);
  // Switching to the current floor or to an index equal to the floor count is refused, and the
  // view state must survive that untouched.
  EXPECT_FALSE(switch_floor(state_, gui_, 1));  // the active row
  EXPECT_FALSE(switch_floor(state_, gui_, 3));  // past the end
  EXPECT_FALSE(doc().dirty);
  EXPECT_EQ(state_.selection, Selection{SelectWall{0}});

  EXPECT_TRUE(switch_floor(state_, gui_, 2));
  EXPECT_EQ(doc().project.active_floor, 2u);
  // A switch marks the document as changed but is not an undo step.
  EXPECT_TRUE(doc().dirty);
  EXPECT_TRUE(doc().undo_stack.empty());
  expect_view_reset();
}

// [SECTION] Floor settings

TEST_F(FloorsTest, FieldEditsMergeWithinOneAndAHalfSeconds) {
  open(1, 0);
  // Times are passed in, so the merge window can be tested without waiting.
  const SteadyTime t0 = std::chrono::steady_clock::now();
  FloorSettingsEdit edit = floor_settings_edit(doc().project);
  edit.height_m = 5;
  apply_floor_settings(state_, gui_, edit, t0);
  edit.name = "Lobby";
  // One second after the first edit, and to another field: both still merge into one step.
  apply_floor_settings(state_, gui_, edit, t0 + 1s);
  EXPECT_EQ(doc().undo_stack.size(), 1u);
  edit.slab_loss_db = 6;
  // Two seconds after the previous edit, past the 1.5 s window, so a second step begins.
  apply_floor_settings(state_, gui_, edit, t0 + 3s);
  EXPECT_EQ(doc().undo_stack.size(), 2u);
  EXPECT_EQ(doc().project.floor_info.name, "Lobby");
  EXPECT_EQ(doc().project.floor_info.height_m, 5.0f);
  EXPECT_EQ(doc().project.floor_info.slab_loss_db, 6.0f);

  // Nothing changed: nothing recorded.
  apply_floor_settings(state_, gui_, floor_settings_edit(doc().project), t0 + 10s);
  EXPECT_EQ(doc().undo_stack.size(), 2u);

  // The checkbox twice is two steps, even within the merge window.
  for (int i = 0; i < 2; ++i) {
    // Taken afresh on each pass, so the second one sees the first toggle and flips it back.
    FloorSettingsEdit toggle = floor_settings_edit(doc().project);
    toggle.cross_floor = !toggle.cross_floor;
    apply_floor_settings(state_, gui_, toggle, t0 + 10s);
  }
  // The two earlier steps plus one for each toggle. If the toggles had merged, there would be 3.
  EXPECT_EQ(doc().undo_stack.size(), 4u);
  EXPECT_TRUE(doc().project.cross_floor);
}

TEST_F(FloorsTest, AStoredNaNCommitsNothingAndTypedNonFiniteValuesAreRefused) {
  open(1, 0);
  // The edit copied below carries the same NaN values, and the comparison must treat them as
  // unchanged.
  doc().project.floor_info.slab_loss_db = kNaN;
  doc().project.floor_info.offset_m.x = kNaN;
  apply_floor_settings(state_, gui_, floor_settings_edit(doc().project), std::chrono::steady_clock::now());
  EXPECT_FALSE(doc().dirty);
  EXPECT_TRUE(doc().undo_stack.empty());

  // "1e39" overflows to infinity and "*1e39" on 0 gives NaN: the field keeps
  // its value; 15 is clamped to 12 and a slab below 0 to 0.
  EXPECT_EQ(settle_numeric_edit(3.0f, std::numeric_limits<float>::infinity(), kFloorHeightRange), 3.0f);
  EXPECT_EQ(settle_numeric_edit(0.0f, kNaN, kSlabLossRange), 0.0f);
  EXPECT_EQ(settle_numeric_edit(3.0f, 15.0f, kFloorHeightRange), 12.0f);
  EXPECT_EQ(settle_numeric_edit(3.0f, -2.0f, kSlabLossRange), 0.0f);
}

TEST_F(FloorsTest, DeletingTheActiveFloor) {
  // When the first floor goes, the next one slides into index 0. When the last goes, the floor
  // below it becomes current, so 2 turns into 1.
  struct Case {
    std::size_t active, new_active;
    const char* status;
  } cases[] = {
      {0, 0, "Piso «Piso 1» eliminado (Ctrl+Z para deshacer)."},
      {2, 1, "Piso «Piso 3» eliminado (Ctrl+Z para deshacer)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.active);
    open(3, c.active);
    const PlanHandle kept = doc().plans[c.active == 0 ? 1 : 1];
    FloorSettingsEdit edit = floor_settings_edit(doc().project);
    edit.delete_floor = true;
    apply_floor_settings(state_, gui_, edit, std::chrono::steady_clock::now());
    EXPECT_EQ(doc().project.floor_count(), 2u);
    EXPECT_EQ(doc().plans.size(), 2u);
    EXPECT_EQ(doc().project.active_floor, c.new_active);
    // Plan images must move together with their floors: removing index 0 shifts this one from 1 to
    // 0, while removing index 2 leaves it at 1.
    EXPECT_EQ(doc().plans[c.active == 0 ? 0 : 1], kept);  // the former floor 1
    ASSERT_TRUE(state_.status);
    EXPECT_EQ(state_.status->text, c.status);
    // Unnamed floors are renumbered after the deletion, so the status message has to use the label
    // from before it.
    EXPECT_EQ(floor_labels(doc().project, Lang::Es), (std::vector<std::string>{"Piso 1", "Piso 2"}));
    EXPECT_EQ(doc().undo_stack.size(), 1u);
    expect_view_reset();
  }
  // The last floor cannot go.
  open(1, 0);
  // With a single floor, the request is ignored and no undo step is recorded.
  FloorSettingsEdit edit = floor_settings_edit(doc().project);
  edit.delete_floor = true;
  apply_floor_settings(state_, gui_, edit, std::chrono::steady_clock::now());
  EXPECT_EQ(doc().project.floor_count(), 1u);
  EXPECT_TRUE(doc().undo_stack.empty());
}

// The file is read off the window's thread; the floor changes only when its
// answer is taken, and never after Cancel or once another floor is current.
TEST_F(FloorsTest, ReplacingThePlan) {
  // What happens between starting the job and taking its answer: nothing, a cancel, or a change of
  // floor.
  enum class Then { Answer, Cancel, OtherFloor };
  struct Case {
    const char* name;
    int file;  // 0 same size, 1 other size, 2 failing, 3 dialog cancelled
    Then then;
    // `status` says whether a message is expected and `error` whether it is an error. A dropped
    // answer after a floor change sets none.
    bool replaced, calibrated, status, error;
    Tool tool;
  } cases[] = {
      {"same size", 0, Then::Answer, true, true, true, false, Tool::Select},
      {"other size", 1, Then::Answer, true, false, true, false, Tool::Scale},
      {"failing", 2, Then::Answer, false, true, true, true, Tool::Select},
      {"dialog cancelled", 3, Then::Answer, false, true, false, false, Tool::Select},
      {"import cancelled", 1, Then::Cancel, false, true, true, false, Tool::Select},
      {"another floor current", 1, Then::OtherFloor, false, true, false, false, Tool::Select},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(2, 0);
    state_.tool = Tool::Select;
    state_.status.reset();
    gui_.dialogs.answers.clear();
    if (c.file == 0) gui_.dialogs.answers.push_back(write_png("same.png", 100, 80));
    if (c.file == 1) gui_.dialogs.answers.push_back(write_png("other.png", 60, 40));
    // No such file is written, so the job starts and then reports its failure.
    if (c.file == 2) gui_.dialogs.answers.push_back(dir_.path() / "plan.gif");
    if (c.file == 3) gui_.dialogs.answers.push_back(std::nullopt);
    const PlanHandle old = doc().plans[0];
    FloorSettingsEdit edit = floor_settings_edit(doc().project);
    edit.replace_plan = true;
    apply_floor_settings(state_, gui_, edit, std::chrono::steady_clock::now());
    // A job exists once a path was chosen; a cancelled dialog starts none.
    EXPECT_EQ(state_.file_job.has_value(), c.file != 3);
    EXPECT_EQ(doc().plans[0], old) << "nothing changes before the answer";
    if (c.then == Then::Cancel) cancel_file_job(state_);
    // Whenever its thread answers, the answer is taken only below.
    if (c.then == Then::OtherFloor) set_active_floor(doc().project, 1);
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (state_.file_job && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(2ms);
      // The only place where an answer can change the floor, as the frame would do it. It runs
      // until the job is gone or a minute has passed.
      take_file_job_answer(state_, gui_);
    }
    ASSERT_FALSE(state_.file_job);
    // The project's `plan` is that of the current floor, so the row that moved to floor 1 has to
    // return before the checks below.
    set_active_floor(doc().project, 0);
    EXPECT_EQ(doc().plans[0] != old, c.replaced);
    // A replacement is one undo step; failures and cancels record nothing.
    EXPECT_EQ(doc().undo_stack.size(), c.replaced ? 1u : 0u);
    EXPECT_EQ(doc().project.plan.calibration.has_value(), c.calibrated);
    // 60 is the width of other.png. In all other rows the plan stays 100 wide.
    EXPECT_EQ(doc().project.plan.width_px, c.replaced && c.file == 1 ? 60u : 100u);
    EXPECT_EQ(state_.tool, c.tool);
    // Walls stay when the plan changes, even if its size does.
    EXPECT_EQ(doc().project.walls.size(), 1u);
    ASSERT_EQ(state_.status.has_value(), c.status);
    if (c.status) {
      EXPECT_EQ(state_.status->is_error, c.error);
    }
    if (c.then == Then::Cancel) {
      EXPECT_EQ(state_.status->text, "Importación cancelada.");
    }
  }
}

TEST_F(FloorsTest, WindowTitleAndSlabPresets) {
  open(2, 1);
  // The outer spaces are trimmed, while the percent and hash signs must come out exactly as typed.
  doc().project.floor_info.name = "  50% ##x  ";
  EXPECT_EQ(floor_settings_title(doc().project, Lang::En), with_icon(Icon::Floor, "50% ##x"));
  EXPECT_EQ(slab_preset_label(slab_presets()[3], Lang::En), "Wooden floor  ·  6 dB");
  EXPECT_EQ(slab_preset_label(slab_presets()[0], Lang::Es), "Losa de concreto  ·  15 dB");
}

// [SECTION] Tools, badge, chip, thickness

TEST_F(FloorsTest, ToolRowClicks) {
  open(1, 0);
  // open() has left a wall anchor, a scale point and a drag, which the click below must clear.
  state_.tool = Tool::Walls;
  click_tool_row(state_, Tool::Walls);  // the active tool's row ends the chain
  EXPECT_FALSE(state_.wall_anchor);
  EXPECT_FALSE(state_.scale_first_point);
  EXPECT_FALSE(state_.drag);
  EXPECT_EQ(state_.right_tab, RightPanelTab::Properties);
  click_tool_row(state_, Tool::Measure);
  EXPECT_EQ(state_.tool, Tool::Measure);
  EXPECT_EQ(state_.right_tab, RightPanelTab::Survey);
  // The table must list the tools in the order of their enum values, which the loop checks one by
  // one.
  ASSERT_EQ(tool_rows().size(), 5u);
  for (std::size_t i = 0; i < tool_rows().size(); ++i)
    EXPECT_EQ(static_cast<std::size_t>(tool_rows()[i].tool), i);
}

TEST(CalibrationBadge, Texts) {
  // The points lie 250 px apart, as a 150 by 200 right triangle has that diagonal. Over 10 m this
  // gives 25.0 px/m.
  FloorPlan plan{800, 600, Calibration{{0, 0}, {150, 200}, 10}};
  EXPECT_EQ(calibration_badge(plan, Lang::En).text, "Calibrated · 25.0 px/m");
  EXPECT_TRUE(calibration_badge(plan, Lang::En).calibrated);
  EXPECT_EQ(calibration_badge(plan, Lang::Es).text, "Calibrada · 25.0 px/m");
  plan.calibration.reset();
  EXPECT_EQ(calibration_badge(plan, Lang::Es).text, "Sin calibrar");
  plan.calibration = Calibration{{0, 0}, {250, 0}, 0};  // would read "inf px/m"
  EXPECT_EQ(calibration_badge(plan, Lang::En).text, "Not calibrated");
  EXPECT_FALSE(calibration_badge(plan, Lang::En).calibrated);
}

TEST(CoverageChip, ValueAndTone) {
  // The text is rounded, but the tone is judged on the exact value: 0.9499 reads "95%" and is
  // still amber, as green starts at 0.95, and 0.7999 reads "80%" in red. NaN meets neither
  // threshold and ends up red. Without access points, without a coverage value or for a difference
  // map, the chip shows a weak dash.
  struct Case {
    std::optional<float> coverage;
    HeatmapSource source;
    std::size_t aps;
    const char* value;
    ChipTone tone;
  } cases[] = {
      {0.95f, HeatmapSource::Predicted, 1, "95%", ChipTone::Green},
      {0.9499f, HeatmapSource::Predicted, 1, "95%", ChipTone::Amber},
      {0.80f, HeatmapSource::Predicted, 1, "80%", ChipTone::Amber},
      {0.7999f, HeatmapSource::Predicted, 1, "80%", ChipTone::Red},
      {kNaN, HeatmapSource::Predicted, 1, "nan%", ChipTone::Red},
      {0.99f, HeatmapSource::Predicted, 0, "—", ChipTone::Weak},
      {0.99f, HeatmapSource::Difference, 2, "—", ChipTone::Weak},
      {std::nullopt, HeatmapSource::Measured, 2, "—", ChipTone::Weak},
  };
  for (const Case& c : cases) {
    MetricRaster raster;
    raster.coverage = c.coverage;
    raster.source = c.source;
    const SummaryChip chip = coverage_chip(&raster, c.aps);
    EXPECT_EQ(chip.value, c.value);
    EXPECT_EQ(chip.tone, c.tone);
  }
  // No raster at all gives the same dash.
  EXPECT_EQ(coverage_chip(nullptr, 3).value, "—");
}

TEST(ReferenceThickness, MaterialsAndTheMissingOne) {
  MaterialLibrary lib = default_materials();
  ASSERT_TRUE(lib.materials[0].thickness_cm);
  EXPECT_EQ(reference_thickness_cm(lib, lib.materials[0].id), *lib.materials[0].thickness_cm);
  // An unknown material and a known one without a thickness both fall back to 10 cm.
  EXPECT_EQ(reference_thickness_cm(lib, 999), 10.0f);
  lib.materials[0].thickness_cm.reset();
  EXPECT_EQ(reference_thickness_cm(lib, lib.materials[0].id), 10.0f);
}

TEST(BadgeFill, StraightAlpha) {
  // Only alpha changes, to about 16 percent: 255 × 0.16 = 40.8 gives 41, and 128 × 0.16 = 20.48
  // gives 20. The colour channels are not multiplied by alpha.
  EXPECT_EQ(badge_fill(Color{217, 119, 6, 255}), (Color{217, 119, 6, 41}));
  EXPECT_EQ(badge_fill(Color{217, 119, 6, 128}).a, 20);
}

}  // namespace
}  // namespace varnoke
