/*
 * Checks how a floor's reports are built for each band, from the grid to the finished maps. Small
 * hand-made plans, metrics and access points go in, and the tests follow the stages in turn:
 * choosing a cell size that keeps the grid within kMaxReportCells, turning values a map should not
 * show into NaN, and rendering six maps per requested band. Expected sizes rest on a plan without
 * calibration counting 20 px per metre.
 */
#include <varnoke/report/band_report.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace varnoke {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

FloorPlan plan_of(uint32_t w, uint32_t h, std::optional<float> px_per_m = std::nullopt) {
  FloorPlan p;
  p.width_px = w;
  p.height_px = h;
  // Two points 2 px apart, declared to be 2 / px_per_m metres from each other. At 1e-38 px/m that
  // is 2e38 m, still a finite float, but a side of 1000 px then comes to 1e41 m and overflows, as
  // the "plan size not finite" case needs.
  if (px_per_m) p.calibration = Calibration{{0, 0}, {2, 0}, 2.0f / *px_per_m};
  return p;
}

TEST(ReportGrid, CellGrowsUntilTheRoundedCountsFit) {
  struct Case {
    const char* what;
    FloorPlan plan;
    float cell;
    float want_cell;
    uint64_t cols, rows;
  };
  // Worked through for one growth step: 10000 x 8000 px is 500 x 400 m, and 0.25 m cells would
  // make 2000 x 1600 = 3.2 million, over the cap. Growing the cell by 1.5 to 0.375 m gives 1333.3
  // and 1066.7, rounded up to 1334 x 1067, about 1.42 million.
  const Case cases[] = {
      {"no size", plan_of(0, 0), 0.25f, 0.25f, 1, 1},
      {"own resolution kept", plan_of(4096, 2896), 0.25f, 0.25f, 820, 580},
      {"one growth step", plan_of(10000, 8000), 0.25f, 0.375f, 1334, 1067},
      {"five growth steps", plan_of(8192, 8192), 0.05f, 0.05f * 1.5f * 1.5f * 1.5f * 1.5f * 1.5f, 1079, 1079},
      {"cell below the floor", plan_of(100, 100), 0.01f, 0.05f, 100, 100},
      {"NaN cell", plan_of(100, 100), kNaN, 0.05f, 100, 100},
      {"infinite cell", plan_of(100, 100), kInf, 0.05f, 100, 100},
      {"plan size not finite", plan_of(1000, 1000, 1e-38f), 0.25f, 0.25f, 1, 1},
      // 25.2 m / 0.2 m is 126 in float; in double the two roundings give 126.000002.
      {"quotient in float", plan_of(504, 504), 0.2f, 0.2f, 126, 126},
  };
  for (const auto& c : cases) {
    const GridSpec g = report_grid(c.plan, c.cell);
    EXPECT_FLOAT_EQ(g.cell_m, c.want_cell) << c.what;
    EXPECT_EQ(g.cols, c.cols) << c.what;
    EXPECT_EQ(g.rows, c.rows) << c.what;
    EXPECT_EQ(g.origin, (Vec2{0, 0})) << c.what;
    EXPECT_TRUE(std::isfinite(g.cell_m)) << c.what;
  }
}

TEST(ReportGrid, ThinRecordStaysWithinTheCap) {
  // 1 x 4e9 px: the unrounded product (w/c x h/c) is tiny, the rounded one not.
  for (const FloorPlan& plan : {plan_of(1, 4'000'000'000u), plan_of(4'000'000'000u, 1)}) {
    const GridSpec g = report_grid(plan, 0.25f);
    EXPECT_LE(static_cast<double>(g.cols) * static_cast<double>(g.rows), kMaxReportCells);
    // One growth step divides the count by about 1.5 x 1.5 at most. The grid one step earlier was
    // over the cap, so a result below this bound means the cell grew further than it had to.
    EXPECT_GE(static_cast<double>(g.cols) * static_cast<double>(g.rows), kMaxReportCells / 1.5 / 1.5);
  }
}

// Grids of three cells by hand: heard at -95, at -95.01, and heard by no radio.
MetricGrids three_cells() {
  MetricGrids g;
  g.grid = GridSpec{{0, 0}, 3, 1, 1.0f};
  // The first two cells sit on either side of the limits: -95 and 5 still count, -95.01 and 4.99
  // are already too weak. A limit that moves or turns exclusive changes which cells are shown.
  g.best_rssi = {-95.0f, -95.01f, kNoSignalDbm};
  g.snr = {5, 4.99f, -50};
  g.sinr = {5, 4.99f, -50};
  g.ap_count = {0, 0, 0};
  g.overlap = {1, 1, 0};
  g.best_raster = {0, 0, -1};
  return g;
}

TEST(ReportMapValues, WeakAndUnheardCellsOnlyInCountAndRequirementMaps) {
  const MetricGrids g = three_cells();
  const std::vector<uint8_t> all = {1, 1, 1};
  struct Case {
    HeatmapMetric metric;
    bool shown[3];
  };
  const Case cases[] = {
      {HeatmapMetric::Signal, {true, false, false}}, {HeatmapMetric::Snr, {true, false, false}},
      {HeatmapMetric::Sinr, {true, false, false}},   {HeatmapMetric::Overlap, {true, false, false}},
      {HeatmapMetric::ApCount, {true, true, true}},  {HeatmapMetric::MeetsRequirements, {true, true, true}},
  };
  for (const auto& c : cases) {
    const auto v = report_map_values(g, all, c.metric);
    ASSERT_EQ(v.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      // Hidden cells are NaN, which is unequal even to itself, so visibility goes through isnan
      // and values are compared for shown cells alone.
      EXPECT_EQ(!std::isnan(v[i]), c.shown[i]) << int(c.metric) << " cell " << i;
      if (c.shown[i]) {
        EXPECT_EQ(v[i], metric_value(g, c.metric, i));
      }
    }
    // Outside the analysed area nothing is shown.
    const auto outside = report_map_values(g, {0, 0, 0}, c.metric);
    for (float x : outside) EXPECT_TRUE(std::isnan(x)) << int(c.metric);
  }
}

Project small_floor() {
  Project p;
  p.materials = default_materials();
  p.plan.width_px = 200;  // 10 x 6 m at 20 px/m
  p.plan.height_px = 120;
  // Gives 10 / 0.5 by 6 / 0.5, a grid of 20 x 12 = 240 cells.
  p.grid_cell_m = 0.5f;
  return p;
}

AccessPoint tri_band_ap(uint32_t id, std::string name, Vec2 at) {
  AccessPoint ap;
  ap.id = id;
  ap.name = std::move(name);
  ap.position = at;
  ap.height_m = 2.5f;
  ap.radios = {Radio{Channel{Band::G2_4, 1, ChannelWidth::Mhz20}, 20, 3, true},
               Radio{Channel{Band::G5, 36, ChannelWidth::Mhz20}, 20, 4, true},
               Radio{Channel{Band::G6, 1, ChannelWidth::Mhz20}, 20, 4, true}};
  return ap;
}

TEST(FloorBandReports, EmptyBandListBuildsNothing) {
  Project p = small_floor();
  // With an access point present, an empty result can only come from the empty band list.
  p.aps.push_back(tri_band_ap(1, "A", {5, 3}));
  EXPECT_TRUE(build_floor_band_reports(p, nullptr, {}, Lang::En, 1400).empty());
}

TEST(FloorBandReports, OneReportPerBandWithSixMapsInOrder) {
  Project p = small_floor();
  p.aps.push_back(tri_band_ap(1, "A", {5, 3}));
  // Highest band first and 5 GHz left out, the reverse of the access point's own radio list, so
  // the reports must follow the request.
  const std::vector<Band> bands = {Band::G6, Band::G2_4};
  const auto reports = build_floor_band_reports(p, nullptr, bands, Lang::Es, 300);
  ASSERT_EQ(reports.size(), 2u);
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const BandReport& r = reports[i];
    EXPECT_EQ(r.band, bands[i]);
    EXPECT_EQ(r.analysis.band, bands[i]);
    EXPECT_EQ(r.grids.grid, report_grid(p.plan, p.grid_cell_m));
    // No walls: every cell is analysed.
    EXPECT_EQ(r.analysis.analysed_cells, r.grids.grid.cell_count());
    ASSERT_EQ(r.maps.size(), 6u);
    for (std::size_t m = 0; m < 6; ++m) {
      EXPECT_EQ(static_cast<std::size_t>(r.maps[m].metric), m);
      EXPECT_EQ(r.maps[m].image.width, 300u);   // enlarged, within the map width
      EXPECT_EQ(r.maps[m].image.height, 180u);  // the plan's shape: the legend goes on the page
      EXPECT_FALSE(r.maps[m].image.data.empty());
      EXPECT_EQ(r.maps[m].legend.metric, m);
      EXPECT_TRUE(r.maps[m].legend.title.ends_with(" · " + std::string(band_label(bands[i]))));
      // Only the last metric, a yes or no map, names its two swatches; the others leave the labels
      // empty.
      EXPECT_EQ(r.maps[m].legend.labels.size(), m == 5 ? 2u : 0u);
    }
  }
}

TEST(FloorBandReports, AccessPointsOfNearbyFloorsCount) {
  // Floor 0 has no access point; floor 1 has one.
  Project p = small_floor();
  Floor above;
  above.plan = p.plan;
  above.aps.push_back(tri_band_ap(1, "Up", {5, 3}));
  p.other_floors.push_back(above);
  for (bool cross : {true, false}) {
    // The same project runs twice with nothing but this flag changed, so the difference in heard
    // cells is due to it alone.
    p.cross_floor = cross;
    const auto reports = build_floor_band_reports(p, nullptr, {Band::G5}, Lang::En, 200);
    ASSERT_EQ(reports.size(), 1u);
    uint64_t heard = 0;
    // A best_raster of -1 marks a cell that hears no radio; each comparison adds 0 or 1.
    for (int32_t b : reports[0].grids.best_raster) heard += b != -1;
    if (cross)
      EXPECT_EQ(heard, reports[0].grids.grid.cell_count());
    else
      EXPECT_EQ(heard, 0u);
  }
}

}  // namespace
}  // namespace varnoke
