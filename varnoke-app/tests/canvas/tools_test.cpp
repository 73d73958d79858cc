#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <varnoke/app/canvas/canvas_tools.hpp>

namespace varnoke {
namespace {

// An 800 x 600 px plan without calibration (20 px/m) shown at zoom 1 with
// pan 0, so screen points are plan pixels and 1 m is 20 points.
class Tools : public ::testing::Test {
 protected:
  void SetUp() override {
    Project project = new_project("plan.png", {PlanSize{800, 600}});
    state_ = std::make_unique<AppState>();
    state_->document = new_document(std::move(project), std::nullopt, std::nullopt);
    view_.zoom = 1;
  }
  Project& project() { return state_->document->project; }
  std::size_t undo_steps() const { return state_->document->undo_stack.size(); }
  CanvasTransform transform() const { return CanvasTransform{view_.pan, view_.zoom, 20}; }

  CanvasToolOutcome run(const CanvasInput& in) { return run_canvas_tools(*state_, view_, in, transform()); }
  void click(Vec2 at, bool shift = false) {
    CanvasInput in;
    in.primary_click = true;
    in.click_pos = at;
    in.pointer = at;
    in.shift = shift;
    run(in);
  }
  // A primary drag from `from` through `path`, one frame per point.
  void drag(Vec2 from, std::initializer_list<Vec2> path, bool shift = false) {
    CanvasInput start;
    start.drag_started = start.dragging = start.primary_down = true;
    start.press_pos = from;
    start.pointer = from;
    start.shift = shift;
    run(start);
    Vec2 last = from;
    for (Vec2 p : path) {
      CanvasInput in;
      in.dragging = in.primary_down = true;
      in.pointer = p;
      in.drag_delta = {p.x - last.x, p.y - last.y};
      in.shift = shift;
      run(in);
      last = p;
    }
    CanvasInput end;
    end.drag_stopped = true;
    end.pointer = last;
    run(end);
  }

  std::unique_ptr<AppState> state_;
  CanvasView view_;
};

TEST_F(Tools, AccessPointDragIsOneUndoStepAndStaysOnThePlan) {
  state_->tool = Tool::AccessPoints;
  click({100, 100});
  ASSERT_EQ(project().aps.size(), 1u);
  state_->tool = Tool::Select;
  state_->selection = std::monostate{};
  const std::size_t before = undo_steps();

  // Grabbed 3 points right of the centre; dragged over several frames and far
  // past the plan's lower right corner (40 x 30 m).
  drag({103, 100}, {{200, 150}, {400, 300}, {2000, 2000}});
  EXPECT_EQ(undo_steps(), before + 1);
  EXPECT_EQ(state_->selection, Selection{SelectAccessPoint{project().aps[0].id}});
  EXPECT_EQ(project().aps[0].position, (Vec2{40, 30}));
  EXPECT_FALSE(state_->drag.has_value());

  // Undo restores the position from before the drag.
  ASSERT_TRUE(undo_document(*state_->document));
  EXPECT_EQ(project().aps[0].position, (Vec2{5, 5}));
}

TEST_F(Tools, WallEndDragIsNotClampedAndSnapsWithShift) {
  project().walls.push_back(Wall{Segment{{5, 5}, {10, 5}}, 1, std::nullopt});
  state_->tool = Tool::Select;
  const std::size_t before = undo_steps();
  // B end at (200, 100); dragged beyond the plan's right edge (x > 40 m).
  drag({200, 100}, {{500, 100}, {1000, 110}});
  EXPECT_EQ(undo_steps(), before + 1);
  EXPECT_EQ(state_->selection, Selection{SelectWall{0}});
  EXPECT_NEAR(project().walls[0].segment.b.x, 50, 1e-4);
  EXPECT_NEAR(project().walls[0].segment.b.y, 5.5f, 1e-4);

  // With Shift the moved end keeps its distance and turns to 0 degrees.
  drag({1000, 110}, {{1000, 150}}, true);
  const Vec2 b = project().walls[0].segment.b;
  EXPECT_NEAR(b.y, 5, 1e-4);
  EXPECT_NEAR(b.x, 5 + std::hypot(45.0f, 2.5f), 1e-3);
}

TEST_F(Tools, SelectDragPriorities) {
  project().walls.push_back(Wall{Segment{{5, 5}, {10, 5}}, 1, std::nullopt});
  project().walls.push_back(Wall{Segment{{20, 20}, {25, 20}}, 1, std::nullopt});
  state_->tool = Tool::Select;
  // With wall 0 selected, pressing on wall 1's end pans instead of moving it.
  state_->selection = SelectWall{0};
  const std::size_t before = undo_steps();
  drag({400, 400}, {{430, 410}});
  EXPECT_EQ(undo_steps(), before);
  EXPECT_EQ(project().walls[1].segment.a, (Vec2{20, 20}));
  EXPECT_EQ(view_.pan, (Vec2{30, 10}));
  EXPECT_EQ(state_->selection, Selection{SelectWall{0}});
}

TEST_F(Tools, AimingAWallMountedAccessPoint) {
  AccessPoint ap;
  ap.id = 3;
  ap.position = {10, 10};  // (200, 200)
  ap.mount = Mount::Wall;
  ap.orientation_deg = 0;
  project().aps.push_back(ap);
  state_->tool = Tool::Select;
  state_->selection = SelectAccessPoint{3};
  struct Case {
    Vec2 pointer;
    bool shift;
    float degrees;
  };
  const Case cases[] = {
      {{200, 100}, false, 270},                                                   // straight up on screen
      {{300, 200}, false, 0},   {{200, 300}, false, 90}, {{300, 240}, true, 15},  // 21.8 degrees snaps to 15
      {{300, 160}, true, 345},  // -21.8 snaps to -15, i.e. 345
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    const float o = project().aps[0].orientation_deg * 0.017453292f;
    const Vec2 handle{200 + 38 * std::cos(o), 200 + 38 * std::sin(o)};
    drag(handle, {c.pointer}, c.shift);
    EXPECT_NEAR(project().aps[0].orientation_deg, c.degrees, 1e-3);
    EXPECT_EQ(project().aps[0].position, (Vec2{10, 10}));
  }
}

TEST_F(Tools, WallChain) {
  state_->tool = Tool::Walls;
  state_->wall_material = 4;
  state_->new_wall_thickness = 12.5f;
  click({100, 100});
  EXPECT_TRUE(project().walls.empty());
  // A second click on the same spot adds no wall and no undo step.
  click({100, 100});
  EXPECT_TRUE(project().walls.empty());
  EXPECT_EQ(undo_steps(), 0u);
  EXPECT_EQ(state_->wall_anchor, (Vec2{5, 5}));

  click({300, 100});
  ASSERT_EQ(project().walls.size(), 1u);
  EXPECT_EQ(project().walls[0], (Wall{Segment{{5, 5}, {15, 5}}, 4, 12.5f}));
  // The next click continues from the last point and snaps onto the first end.
  click({104, 96});
  ASSERT_EQ(project().walls.size(), 2u);
  EXPECT_EQ(project().walls[1].segment, (Segment{{15, 5}, {5, 5}}));
  EXPECT_EQ(undo_steps(), 2u);

  // The second click of a double click ends the chain without a wall.
  CanvasInput dbl;
  dbl.primary_click = dbl.double_click = true;
  dbl.click_pos = Vec2{500, 500};
  run(dbl);
  EXPECT_FALSE(state_->wall_anchor);
  EXPECT_EQ(project().walls.size(), 2u);
}

TEST_F(Tools, FirstAccessPointsGetSpreadChannelsAndNames) {
  state_->tool = Tool::AccessPoints;
  click({-50, 100});  // left of the plan: clamped to x = 0
  click({200, 100});
  click({300, 100});
  ASSERT_EQ(project().aps.size(), 3u);
  EXPECT_EQ(undo_steps(), 3u);
  EXPECT_EQ(project().aps[0].position, (Vec2{0, 5}));
  const uint16_t ch24[] = {1, 6, 11}, ch5[] = {36, 52, 100}, ch6[] = {5, 21, 37};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const AccessPoint& ap = project().aps[i];
    EXPECT_EQ(ap.id, i + 1);
    EXPECT_EQ(ap.name, "AP-" + std::to_string(i + 1));
    EXPECT_EQ(ap.model, "Generic");
    EXPECT_EQ(ap.height_m, 3.0f);
    ASSERT_EQ(ap.radios.size(), 3u);
    EXPECT_EQ(ap.radios[0].channel, (Channel{Band::G2_4, ch24[i], ChannelWidth::Mhz20}));
    EXPECT_EQ(ap.radios[1].channel, (Channel{Band::G5, ch5[i], ChannelWidth::Mhz40}));
    EXPECT_EQ(ap.radios[2].channel, (Channel{Band::G6, ch6[i], ChannelWidth::Mhz80}));
    EXPECT_TRUE(ap.radios[0].enabled && ap.radios[1].enabled);
    EXPECT_FALSE(ap.radios[2].enabled);
  }
  EXPECT_EQ(state_->selection, Selection{SelectAccessPoint{3}});
  EXPECT_EQ(state_->tool, Tool::AccessPoints);
}

TEST_F(Tools, PlacedAccessPointTakesTheChosenModel) {
  state_->catalog_window.catalog = load_builtin_catalog();
  ASSERT_FALSE(state_->catalog_window.catalog.entries.empty());
  const ApModel& model = state_->catalog_window.catalog.entries.front().ap_model;
  state_->tool = Tool::AccessPoints;
  click({100, 100});  // defaults, no model chosen
  state_->catalog_window.new_ap_model = ModelKey{model.vendor, model.model};
  click({200, 100});
  state_->catalog_window.new_ap_model = ModelKey{"Nobody", "No such model"};
  click({300, 100});
  ASSERT_EQ(project().aps.size(), 3u);

  // The model's radios replace the defaults, spread as the second AP's.
  AccessPoint expected;
  apply_model_to_ap(model, expected, 1);
  const AccessPoint& chosen = project().aps[1];
  EXPECT_EQ(chosen.vendor, model.vendor);
  EXPECT_EQ(chosen.model, model.model);
  EXPECT_EQ(chosen.name, "AP-2");
  EXPECT_EQ(chosen.radios, expected.radios);

  const AccessPoint& unknown = project().aps[2];
  EXPECT_EQ(unknown.model, "Generic");
  EXPECT_EQ(unknown.radios, default_radios(2)) << "a key gone from the catalog keeps the defaults";
}

TEST(ToolsIds, NextIdAcrossFloorsAndAtTheTop) {
  auto with_ids = [](std::vector<uint32_t> current, std::vector<uint32_t> other) {
    Project p = new_project("p.png", {PlanSize{10, 10}});
    auto ap = [](uint32_t id) {
      AccessPoint a;
      a.id = id;
      return a;
    };
    for (uint32_t id : current) p.aps.push_back(ap(id));
    if (!other.empty()) {
      Floor f;
      for (uint32_t id : other) f.aps.push_back(ap(id));
      p.other_floors.push_back(f);
    }
    return p;
  };
  struct Case {
    std::vector<uint32_t> current, other;
    uint32_t next;
  };
  const Case cases[] = {
      {{}, {}, 1},
      {{3, 1}, {}, 4},
      {{}, {7, 2}, 8},               // another floor's ids count too
      {{UINT32_MAX, 1, 2}, {4}, 3},  // at the top: the smallest free id
      {{UINT32_MAX}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    EXPECT_EQ(next_access_point_id(with_ids(c.current, c.other)), c.next);
  }
}

TEST_F(Tools, ScaleToolTakesTwoDistinctPoints) {
  state_->tool = Tool::Scale;
  view_.zoom = 2;  // screen to plan pixels halves
  click({100, 60});
  EXPECT_EQ(state_->scale_first_point, (Vec2{50, 30}));
  // The same point again gives no distance: it is not the second point.
  click({100, 60});
  EXPECT_EQ(state_->scale_first_point, (Vec2{50, 30}));
  EXPECT_FALSE(state_->pending_calibration);
  click({300, 60});
  EXPECT_FALSE(state_->scale_first_point);
  ASSERT_TRUE(state_->pending_calibration);
  EXPECT_EQ(state_->pending_calibration->point_a, (Vec2{50, 30}));
  EXPECT_EQ(state_->pending_calibration->point_b, (Vec2{150, 30}));
  EXPECT_EQ(undo_steps(), 0u);
}

TEST_F(Tools, MeasureClickIsClampedAndRefusedWhileScanning) {
  state_->tool = Tool::Measure;
  CanvasInput in;
  in.primary_click = true;
  in.click_pos = Vec2{900, -20};
  auto out = run(in);
  EXPECT_EQ(out.scan_at, (Vec2{40, 0}));
  state_->scan_job.emplace();
  out = run(in);
  EXPECT_FALSE(out.scan_at);
  ASSERT_TRUE(state_->status);
  EXPECT_TRUE(state_->status->is_error);
}

TEST_F(Tools, OtherToolsPanWithThePrimaryButton) {
  for (Tool tool : {Tool::Walls, Tool::AccessPoints, Tool::Scale, Tool::Measure}) {
    view_.pan = {};
    state_->tool = tool;
    drag({10, 10}, {{15, 12}, {25, 20}});
    EXPECT_EQ(view_.pan, (Vec2{15, 10}));
  }
  EXPECT_EQ(undo_steps(), 0u);
}

// From the Survey tab, whatever is chosen on the plan brings its editor up on
// the Properties tab; a click on nothing leaves the tab as it is.
TEST_F(Tools, ChoosingOnThePlanShowsTheEditor) {
  project().surveys.push_back(Survey{"s", "", {Measurement{7, {10, 10}, 0, {}}}});
  state_->active_survey = 0;
  project().walls.push_back(Wall{Segment{{20, 5}, {30, 5}}, 1, std::nullopt});
  state_->tool = Tool::AccessPoints;
  click({100, 400});
  state_->tool = Tool::Select;
  const uint32_t ap = project().aps[0].id;
  struct Case {
    const char* name;
    bool drag;
    Vec2 at;
    Selection chosen;
  };
  const Case cases[] = {
      {"survey point clicked", false, {200, 200}, SelectSurveyPoint{7}},
      {"survey point dragged", true, {200, 200}, SelectSurveyPoint{7}},
      {"access point clicked", false, {100, 400}, SelectAccessPoint{ap}},
      {"wall clicked", false, {500, 100}, SelectWall{0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_->right_tab = RightPanelTab::Survey;
    state_->selection = std::monostate{};
    if (c.drag)
      drag(c.at, {{c.at.x + 5, c.at.y}});
    else
      click(c.at);
    EXPECT_EQ(state_->selection, c.chosen);
    EXPECT_EQ(state_->right_tab, RightPanelTab::Properties);
  }
  state_->right_tab = RightPanelTab::Survey;
  click({700, 550});
  EXPECT_EQ(state_->selection, Selection{std::monostate{}});
  EXPECT_EQ(state_->right_tab, RightPanelTab::Survey);
}

}  // namespace
}  // namespace varnoke
