#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <varnoke/app/heatmap/heatmap_request.hpp>
#include <varnoke/app/canvas/plan_texture.hpp>
#include <varnoke/app/shell/shell.hpp>

#include "special_floats.hpp"

namespace varnoke {
namespace {

using test::kNaN;

// [SECTION] Grid rule and cap

TEST(HeatmapGrid, FollowsThePlanAndClampsTheCellSize) {
  struct Case {
    std::string name;
    FloorPlan plan;
    float cell;
    uint64_t cols, rows;
    float used_cell;
  };
  const Calibration ten_px_per_m{{0, 0}, {100, 0}, 10.0f};
  const std::vector<Case> cases = {
      {"uncalibrated", {2000, 1000, std::nullopt}, 0.25f, 400, 200, 0.25f},
      {"calibrated", {2000, 1000, ten_px_per_m}, 0.5f, 400, 200, 0.5f},
      {"too fine", {200, 100, std::nullopt}, 0.01f, 200, 100, 0.05f},
      {"too coarse", {2000, 1000, std::nullopt}, 10.0f, 20, 10, 5.0f},
      {"NaN cell", {200, 100, std::nullopt}, kNaN, 200, 100, 0.05f},
      {"empty plan", {0, 0, std::nullopt}, 0.25f, 1, 1, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GridSpec g = heatmap_grid(c.plan, c.cell, 16384);
    EXPECT_EQ(g.cols, c.cols);
    EXPECT_EQ(g.rows, c.rows);
    EXPECT_EQ(g.cell_m, c.used_cell);
    EXPECT_EQ(g.origin, (Vec2{0, 0}));
  }
}

TEST(HeatmapGrid, LargeGridsTakeTheSmallestCellThatFits) {
  struct Case {
    std::string name;
    FloorPlan plan;
    float cell;
    uint32_t max_side;
  };
  const std::vector<Case> cases = {
      {"8192 px square at 0.05 m", {8192, 8192, std::nullopt}, 0.05f, 16384},
      {"wide plan", {8192, 4000, std::nullopt}, 0.05f, 16384},
      {"small GPU", {8192, 600, std::nullopt}, 0.25f, 1024},
      {"huge calibrated distance", {8192, 8192, Calibration{{0, 0}, {2, 0}, 1e30f}}, 0.25f, 16384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GridSpec g = heatmap_grid(c.plan, c.cell, c.max_side);
    ASSERT_TRUE(g.checked_cell_count());
    EXPECT_LE(*g.checked_cell_count(), kMaxHeatmapCells);
    EXPECT_LE(g.cols, c.max_side);
    EXPECT_LE(g.rows, c.max_side);
    EXPECT_GT(g.cell_m, c.cell);
    // One step finer no longer fits.
    const SizeM size = plan_size_m(c.plan);
    const GridSpec finer = GridSpec::for_plan(size.width, size.height, std::nextafter(g.cell_m, 0.0f));
    const bool finer_fits = finer.cols <= c.max_side && finer.rows <= c.max_side &&
                            finer.checked_cell_count() && *finer.checked_cell_count() <= kMaxHeatmapCells;
    EXPECT_FALSE(finer_fits);
  }
  const GridSpec square = heatmap_grid({8192, 8192, std::nullopt}, 0.05f, 16384);
  EXPECT_EQ(square.cols, 2048u);
  EXPECT_EQ(square.rows, 2048u);
}

// [SECTION] Request comparison

TEST(SameRequest, ComparesEveryFieldWithNaNsEqual) {
  HeatmapRequest base;
  base.walls = {{{{0, 0}, {1, 1}}, 1, std::nullopt}};
  base.materials = default_materials();
  AccessPoint ap;
  ap.radios = {Radio{}};
  base.access_points = {ap};
  base.survey = Survey{"s", "sim", {{1, {1, 1}, 5, {{"b", "n", -50, 2412, SecurityKind::Open}}}}};
  struct Case {
    std::string name;
    std::function<void(HeatmapRequest&)> change;
    bool same;
  };
  const std::vector<Case> cases = {
      {"unchanged", [](HeatmapRequest&) {}, true},
      {"minus zero", [](HeatmapRequest& r) { r.walls[0].segment.a.x = -0.0f; }, true},
      {"wall thickness set", [](HeatmapRequest& r) { r.walls[0].thickness_cm = 10; }, false},
      {"material name", [](HeatmapRequest& r) { r.materials.materials[2].name += "x"; }, false},
      {"AP name", [](HeatmapRequest& r) { r.access_points[0].name = "x"; }, false},
      {"radio enabled", [](HeatmapRequest& r) { r.access_points[0].radios[0].enabled = false; }, false},
      {"reading rssi", [](HeatmapRequest& r) { r.survey->measurements[0].readings[0].rssi = -51; }, false},
      {"survey removed", [](HeatmapRequest& r) { r.survey.reset(); }, false},
      {"ssid filter", [](HeatmapRequest& r) { r.survey_settings.ssids = {"n"}; }, false},
      {"free space", [](HeatmapRequest& r) { r.propagation.model = FreeSpace{}; }, false},
      {"grid", [](HeatmapRequest& r) { r.grid.cols += 1; }, false},
      {"requirements", [](HeatmapRequest& r) { r.requirements.cca_threshold = -80; }, false},
      {"hide threshold", [](HeatmapRequest& r) { r.diff_hide_db = 1; }, false},
      {"band", [](HeatmapRequest& r) { r.band = Band::G6; }, false},
      {"source", [](HeatmapRequest& r) { r.source = HeatmapSource::Measured; }, false},
      {"metric", [](HeatmapRequest& r) { r.metric = HeatmapMetric::Snr; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeatmapRequest changed = base;
    c.change(changed);
    EXPECT_EQ(same_request(base, changed), c.same);
    EXPECT_EQ(same_request(changed, base), c.same);
  }
  // NaN equals NaN in every kind of field, so a NaN from a file is stable.
  const std::vector<std::function<void(HeatmapRequest&)>> nans = {
      [](HeatmapRequest& r) { r.walls[0].segment.b.y = kNaN; },
      [](HeatmapRequest& r) { r.access_points[0].radios[0].tx_power = kNaN; },
      [](HeatmapRequest& r) { r.survey->measurements[0].position.x = kNaN; },
      [](HeatmapRequest& r) { r.propagation.noise_figure = kNaN; },
      [](HeatmapRequest& r) { r.diff_hide_db = kNaN; },
  };
  for (std::size_t i = 0; i < nans.size(); ++i) {
    SCOPED_TRACE(i);
    HeatmapRequest a = base, b = base;
    nans[i](a);
    nans[i](b);
    EXPECT_TRUE(same_request(a, b));
    EXPECT_FALSE(same_request(a, base));
  }
}

// [SECTION] Frames: requests sent and results taken

Project test_project() {
  Project p;
  p.materials = default_materials();
  p.plan = {400, 200, std::nullopt};
  AccessPoint ap;
  ap.id = 1;
  ap.position = {5, 5};
  ap.radios = {Radio{{Band::G5, 36, ChannelWidth::Mhz20}, 18, 3, true}};
  p.aps = {ap};
  insert_floor(p, 1, Floor{});
  return p;
}

class HeatmapFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    state_.heatmap_jobs = std::move(jobs_.sender);
    state_.heatmap_results = std::move(results_.receiver);
  }
  void open() { set_document(state_, gui_, new_document(test_project(), std::nullopt, std::nullopt)); }
  // The last step of one frame; returns the number of jobs it sent.
  int frame() {
    send_heatmap_request(state_, gui_.max_texture_side());
    int sent = 0;
    while (jobs_.receiver.try_recv().status == RecvStatus::Value) ++sent;
    return sent;
  }
  HeatmapResult result(uint64_t generation) {
    HeatmapResult r;
    r.generation = generation;
    r.image = {2, 1, std::vector<uint8_t>(8, 255)};
    r.raster = std::make_shared<const MetricRaster>();
    return r;
  }

  ChannelEnds<HeatmapJob> jobs_ = make_channel<HeatmapJob>();
  ChannelEnds<HeatmapResult> results_ = make_channel<HeatmapResult>();
  FakeGui gui_;
  AppState state_;
};

TEST_F(HeatmapFrames, SendsOnlyWhenTheRequestChanges) {
  EXPECT_EQ(frame(), 0) << "no document, no job";
  open();
  struct Step {
    std::string name;
    std::function<void(AppState&)> action;
    int jobs;
  };
  const std::vector<Step> steps = {
      {"first frame of the document", [](AppState&) {}, 1},
      {"idle", [](AppState&) {}, 0},
      {"idle again", [](AppState&) {}, 0},
      {"opacity", [](AppState& s) { s.heatmap_opacity = 0.9f; }, 0},
      {"overlay hidden", [](AppState& s) { s.show_heatmap = false; }, 0},
      {"zoom and 3D view",
       [](AppState& s) {
         s.zoom = 3;
         s.view_3d = true;
       },
       0},
      {"edit while hidden", [](AppState& s) { s.document->project.aps[0].position.x = 6; }, 1},
      {"band", [](AppState& s) { s.heatmap_band = Band::G2_4; }, 1},
      {"band back", [](AppState& s) { s.heatmap_band = Band::G5; }, 1},
      {"NaN wall from a file",
       [](AppState& s) {
         s.document->project.walls.push_back({{{kNaN, 0}, {1, 1}}, 1, {}});
       },
       1},
      {"idle with NaN", [](AppState&) {}, 0},
      {"survey past the end", [](AppState& s) { s.active_survey = 3; }, 0},
      {"first survey",
       [](AppState& s) {
         s.document->project.surveys.push_back(Survey{});
         s.active_survey = 0;
       },
       1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.action(state_);
    EXPECT_EQ(frame(), s.jobs);
  }
  EXPECT_EQ(state_.request_generation, 6u);
  ASSERT_TRUE(state_.last_request);
  EXPECT_EQ(state_.last_request->grid.cols, 80u);
  EXPECT_EQ(state_.last_request->grid.rows, 40u);
}

TEST_F(HeatmapFrames, ResultsOfAnEarlierDocumentOrFloorAreDropped) {
  open();
  frame();  // generation 1
  accept_heatmap_result(state_, gui_, result(1));
  EXPECT_EQ(state_.result_generation, 1u);
  ASSERT_TRUE(state_.heatmap_view.heatmap_texture);

  open();  // another document
  EXPECT_FALSE(state_.heatmap_view.heatmap_texture);
  accept_heatmap_result(state_, gui_, result(1));
  EXPECT_FALSE(state_.heatmap_view.heatmap_texture) << "taken before the new document's first request";
  frame();  // generation 2
  accept_heatmap_result(state_, gui_, result(1));
  EXPECT_EQ(state_.result_generation, 1u);
  EXPECT_FALSE(state_.heatmap_view.heatmap_raster);
  accept_heatmap_result(state_, gui_, result(2));
  EXPECT_EQ(state_.result_generation, 2u);
  EXPECT_TRUE(state_.heatmap_view.heatmap_raster);
  EXPECT_EQ(gui_.textures_created - gui_.textures_freed, 1);

  set_active_floor(state_.document->project, 1);
  frame();  // generation 3, for the other floor
  EXPECT_FALSE(state_.heatmap_view.heatmap_raster) << "the map of the floor left behind is not shown";
  accept_heatmap_result(state_, gui_, result(2));
  EXPECT_EQ(state_.result_generation, 2u) << "a late result of the floor left behind";
  accept_heatmap_result(state_, gui_, result(3));
  EXPECT_EQ(state_.result_generation, 3u);
  EXPECT_EQ(gui_.textures_created - gui_.textures_freed, 1) << "the texture is replaced, not added";

  // An empty floor inserted under named floors moves the active index but
  // not the floor: nothing is sent, and the next edit keeps the map and the
  // late results.
  Project& project = state_.document->project;
  project.other_floors[0].info.name = "Ground";
  EXPECT_EQ(frame(), 1);  // the label of the access point heard from below
  accept_heatmap_result(state_, gui_, result(4));
  insert_floor(project, 0, Floor{});
  EXPECT_EQ(frame(), 0);
  project.walls.push_back({{{1, 1}, {2, 2}}, 1, {}});
  EXPECT_EQ(frame(), 1);  // generation 5
  EXPECT_TRUE(state_.heatmap_view.heatmap_raster);
  accept_heatmap_result(state_, gui_, result(4));
  EXPECT_EQ(state_.result_generation, 4u) << "a result of the same floor is still shown";
}

TEST_F(HeatmapFrames, AFloorSwitchSendsAJobEvenForAnIdenticalRequest) {
  // Two empty floors of one size ask for the same map.
  Project p;
  p.materials = default_materials();
  p.plan = {400, 200, std::nullopt};
  Floor same;
  same.plan = p.plan;
  insert_floor(p, 1, same);
  set_document(state_, gui_, new_document(std::move(p), std::nullopt, std::nullopt));
  EXPECT_EQ(frame(), 1);
  accept_heatmap_result(state_, gui_, result(1));
  ASSERT_TRUE(state_.heatmap_view.heatmap_raster);

  for (uint64_t floor : {1u, 0u}) {
    SCOPED_TRACE(floor);
    set_active_floor(state_.document->project, floor);
    sync_plan_texture(state_, gui_);
    EXPECT_FALSE(state_.heatmap_view.heatmap_raster) << "the other floor's map is off the screen";
    EXPECT_EQ(frame(), 1) << "the new floor gets a map of its own";
    accept_heatmap_result(state_, gui_, result(state_.request_generation));
    EXPECT_TRUE(state_.heatmap_view.heatmap_raster);
    EXPECT_EQ(frame(), 0);
  }
}

TEST_F(HeatmapFrames, OneTextureUpdatedInPlaceUntilTheGridChangesSize) {
  open();
  frame();
  auto sized = [&](uint64_t generation, uint32_t w, uint32_t h) {
    HeatmapResult r = result(generation);
    r.image = {w, h, std::vector<uint8_t>(std::size_t{w} * h * 4, 200)};
    return r;
  };
  accept_heatmap_result(state_, gui_, sized(1, 2, 1));
  ASSERT_TRUE(state_.heatmap_view.heatmap_texture);
  const TextureHandle first = *state_.heatmap_view.heatmap_texture;
  accept_heatmap_result(state_, gui_, sized(1, 2, 1));
  accept_heatmap_result(state_, gui_, sized(1, 2, 1));
  EXPECT_EQ(*state_.heatmap_view.heatmap_texture, first);
  EXPECT_EQ(gui_.textures_created, 1);
  EXPECT_EQ(gui_.textures_updated, 2);

  accept_heatmap_result(state_, gui_, sized(1, 4, 3));  // another cell size
  ASSERT_TRUE(state_.heatmap_view.heatmap_texture);
  EXPECT_EQ(state_.heatmap_view.heatmap_texture->width, 4u);
  EXPECT_EQ(gui_.textures_created, 2);
  EXPECT_EQ(gui_.textures_freed, 1);
  EXPECT_EQ(gui_.textures_updated, 2);
}

}  // namespace
}  // namespace varnoke
