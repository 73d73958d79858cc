#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <varnoke/app/heatmap/heatmap.hpp>
#include <varnoke/app/heatmap/heatmap_worker.hpp>
#include <varnoke/core/colormap.hpp>
#include <varnoke/core/numeric.hpp>
#include <varnoke/core/parallel.hpp>

#include "special_floats.hpp"

namespace varnoke {
namespace {

using test::kNaN;

AccessPoint make_ap(uint32_t id, float x, float y) {
  AccessPoint ap;
  ap.id = id;
  ap.position = {x, y};
  ap.height_m = 2.5f;
  ap.radios = {{{Band::G2_4, 6, ChannelWidth::Mhz20}, 17.0f, 3.0f, true},
               {{Band::G5, 36, ChannelWidth::Mhz40}, 20.0f, 4.0f, true},
               {{Band::G6, 37, ChannelWidth::Mhz80}, 20.0f, 4.0f, false}};
  return ap;
}

Measurement make_point(uint32_t id, float x, float y, float rssi) {
  return {id, {x, y}, 1000 + id, {{"aa:bb:cc:dd:ee:01", "office", rssi, 5180, SecurityKind::Wpa2Personal}}};
}

// A small floor: three access points with two enabled radios each, a few
// walls and a survey of three points.
HeatmapRequest base_request() {
  HeatmapRequest r;
  r.materials = default_materials();
  r.walls = {{{{5, 0}, {5, 8}}, 1, std::nullopt}, {{{0, 4}, {12, 4}}, 3, 12.0f}};
  r.access_points = {make_ap(1, 2, 2), make_ap(2, 9, 2), make_ap(3, 6, 7)};
  r.grid = GridSpec::for_plan(12, 8, 0.5f);
  Survey s;
  s.measurements = {make_point(1, 1.2f, 1.3f, -48), make_point(2, 7.7f, 6.1f, -61),
                    make_point(3, 40.0f, 2.0f, -70)};
  r.survey = s;
  return r;
}

HeatmapResult run(HeatmapWorkerCache& cache, const HeatmapRequest& r, uint64_t generation = 1) {
  return compute_job(cache, HeatmapJob{generation, r});
}

// [SECTION] Incremental recomputation

struct ChangeCase {
  std::string name;
  std::function<void(HeatmapRequest&)> change;
  uint64_t recomputed;
};

TEST(ComputeJob, RecomputesOnlyWhatAChangeConcerns) {
  const std::vector<ChangeCase> cases = {
      {"nothing", [](HeatmapRequest&) {}, 0},
      {"metric", [](HeatmapRequest& r) { r.metric = HeatmapMetric::Overlap; }, 0},
      {"band", [](HeatmapRequest& r) { r.band = Band::G2_4; }, 0},
      {"source", [](HeatmapRequest& r) { r.source = HeatmapSource::Difference; }, 0},
      {"hide threshold", [](HeatmapRequest& r) { r.diff_hide_db = 4.0f; }, 0},
      {"requirements", [](HeatmapRequest& r) { r.requirements.min_rssi = -70.0f; }, 0},
      {"survey point", [](HeatmapRequest& r) { r.survey->measurements[0].readings[0].rssi = -40; }, 0},
      {"one AP moved", [](HeatmapRequest& r) { r.access_points[1].position.x += 0.5f; }, 2},
      {"one radio power", [](HeatmapRequest& r) { r.access_points[2].radios[0].tx_power = 11; }, 1},
      {"disabled radio enabled", [](HeatmapRequest& r) { r.access_points[0].radios[2].enabled = true; }, 1},
      {"AP name only", [](HeatmapRequest& r) { r.access_points[0].name = "Lobby"; }, 0},
      {"material attenuation", [](HeatmapRequest& r) { r.materials.materials[0].attenuation[Band::G5] += 1; },
       6},
      {"wall added",
       [](HeatmapRequest& r) {
         r.walls.push_back({{{1, 1}, {2, 1}}, 2, std::nullopt});
       },
       6},
      {"receiver height", [](HeatmapRequest& r) { r.propagation.receiver_height_m = 1.5f; }, 6},
      {"cell size", [](HeatmapRequest& r) { r.grid = GridSpec::for_plan(12, 8, 0.25f); }, 6},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    HeatmapWorkerCache cache;
    HeatmapRequest r = base_request();
    EXPECT_EQ(run(cache, r).recomputed, 6u);
    c.change(r);
    EXPECT_EQ(run(cache, r).recomputed, c.recomputed);
  }
}

void expect_same_result(const HeatmapResult& a, const HeatmapResult& b) {
  ASSERT_EQ(a.raster->values.size(), b.raster->values.size());
  for (std::size_t i = 0; i < a.raster->values.size(); ++i)
    ASSERT_TRUE(same_float(a.raster->values[i], b.raster->values[i])) << "cell " << i;
  EXPECT_EQ(a.raster->coverage, b.raster->coverage);
  EXPECT_EQ(a.image.pixels, b.image.pixels);
  EXPECT_EQ(a.variogram, b.variogram);
  EXPECT_EQ(a.measured_networks, b.measured_networks);
  ASSERT_EQ(a.comparison != nullptr, b.comparison != nullptr);
  if (a.comparison) {
    EXPECT_EQ(a.comparison->deltas, b.comparison->deltas);
    EXPECT_TRUE(same_float(a.comparison->mean_db, b.comparison->mean_db));
    EXPECT_TRUE(same_float(a.comparison->rms_db, b.comparison->rms_db));
  }
}

template <typename T>
bool same_bytes(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

bool same_grids(const MetricGrids& a, const MetricGrids& b) {
  return same_bytes(a.best_rssi, b.best_rssi) && same_bytes(a.snr, b.snr) && same_bytes(a.sinr, b.sinr) &&
         same_bytes(a.ap_count, b.ap_count) && same_bytes(a.overlap, b.overlap) &&
         same_bytes(a.best_raster, b.best_raster) && a.grid == b.grid && a.band == b.band;
}

// Whatever a kept cache reuses (rasters, metric grids and their storage, the
// measured map's buffers, the other bands' grids built while idle), each job
// must show what a fresh cache shows.
TEST(ComputeJob, KeptCacheMatchesAFreshOneThroughASequenceOfEdits) {
  const std::vector<ChangeCase> steps = {
      {"band", [](HeatmapRequest& r) { r.band = Band::G2_4; }, 0},
      {"band back", [](HeatmapRequest& r) { r.band = Band::G5; }, 0},
      {"difference", [](HeatmapRequest& r) { r.source = HeatmapSource::Difference; }, 0},
      {"AP removed", [](HeatmapRequest& r) { r.access_points.pop_back(); }, 0},
      {"band again", [](HeatmapRequest& r) { r.band = Band::G2_4; }, 0},
      {"requirements", [](HeatmapRequest& r) { r.requirements.min_snr = 10; }, 0},
      {"noise figure", [](HeatmapRequest& r) { r.propagation.noise_figure = 9; }, 0},
      {"survey point moved", [](HeatmapRequest& r) { r.survey->measurements[1].position.x = 3; }, 0},
      {"measured", [](HeatmapRequest& r) { r.source = HeatmapSource::Measured; }, 0},
      {"back to 5 GHz", [](HeatmapRequest& r) { r.band = Band::G5; }, 0},
      {"finer cells", [](HeatmapRequest& r) { r.grid = GridSpec::for_plan(12, 8, 0.25f); }, 0},
      {"survey point added",
       [](HeatmapRequest& r) {
         Measurement m = make_point(4, 10.5f, 1.5f, -55);
         m.readings.push_back({"aa:bb:cc:dd:ee:21", "office", -67, 2437, SecurityKind::Wpa2Personal});
         r.survey->measurements.push_back(m);
       },
       0},
      {"measured 2.4 GHz", [](HeatmapRequest& r) { r.band = Band::G2_4; }, 0},
      {"kriging",
       [](HeatmapRequest& r) { r.survey_settings.interpolation.method = InterpolationMethod::Kriging; }, 0},
      {"coarser cells", [](HeatmapRequest& r) { r.grid = GridSpec::for_plan(12, 8, 0.5f); }, 0},
      {"AP moved", [](HeatmapRequest& r) { r.access_points[0].position.y = 6; }, 0},
      {"predicted SINR",
       [](HeatmapRequest& r) {
         r.source = HeatmapSource::Predicted;
         r.metric = HeatmapMetric::Sinr;
       },
       0},
      {"5 GHz SINR", [](HeatmapRequest& r) { r.band = Band::G5; }, 0},
  };
  for (const bool idle : {false, true}) {
    SCOPED_TRACE(idle ? "idle work between jobs" : "no idle work");
    HeatmapWorkerCache kept;
    HeatmapRequest r = base_request();
    run(kept, r);
    for (const ChangeCase& step : steps) {
      SCOPED_TRACE(step.name);
      if (idle) {
        ASSERT_TRUE(prepare_other_bands(kept, r, [] { return false; }));
      }
      step.change(r);
      HeatmapWorkerCache fresh;
      expect_same_result(run(kept, r), run(fresh, r));
    }
  }
}

// Grids built while idle are those a band switch would build on demand, and
// with them the switch is a view-only change.
TEST(ComputeJob, IdleBandGridsEqualGridsBuiltOnDemand) {
  HeatmapWorkerCache cache;
  const HeatmapRequest r = base_request();  // 5 GHz; 2.4 GHz radios too, 6 GHz ones disabled
  run(cache, r);
  ASSERT_TRUE(prepare_other_bands(cache, r, [] { return false; }));
  const std::vector<const RadioRaster*> rasters = sorted_rasters(*cache.coverage_cache);
  ASSERT_EQ(cache.predicted_grids.size(), 2u);  // no 6 GHz grids: no enabled radio there
  for (const auto& e : cache.predicted_grids) {
    SCOPED_TRACE(static_cast<int>(e.band));
    EXPECT_TRUE(same_grids(e.grids, build_metric_grids(r.grid, rasters, static_cast<uint8_t>(e.band),
                                                       r.propagation, r.requirements)));
  }
  std::vector<const RadioRaster*> measured;
  for (const RadioRaster& m : cache.measured->rasters) measured.push_back(&m);
  for (const auto& e : cache.measured_metric_grids) {
    EXPECT_TRUE(same_grids(e.grids, build_metric_grids(r.grid, measured, static_cast<uint8_t>(e.band),
                                                       r.propagation, r.requirements)));
  }

  HeatmapRequest other = r;
  other.band = Band::G2_4;
  const auto before = cache.predicted_grids.size();
  const MetricGrids* kept = &cache.predicted_grids.front().grids;
  for (const auto& e : cache.predicted_grids)
    if (e.band == Band::G2_4) kept = &e.grids;
  const std::vector<float> kept_best = kept->best_rssi;
  const HeatmapResult switched = run(cache, other);
  EXPECT_EQ(switched.recomputed, 0u);
  EXPECT_EQ(cache.predicted_grids.size(), before);  // nothing built on demand
  EXPECT_TRUE(same_bytes(kept->best_rssi, kept_best));
  HeatmapWorkerCache fresh;
  expect_same_result(switched, run(fresh, other));
}

// A newer job goes first: idle work stops at the first block boundary after
// the stop answers true (counted here, no clock), keeps no half-built band,
// and later results are unchanged.
TEST(ComputeJob, NewerJobPreemptsIdleWork) {
  struct StopCase {
    const char* name;
    int stop_after;  // answers of "go on" before "stop"
  };
  const StopCase cases[] = {{"at once", 0}, {"after one block", 1}, {"after a few blocks", 3}};
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    HeatmapWorkerCache cache;
    HeatmapRequest r = base_request();
    r.grid = GridSpec::for_plan(60, 40, 0.25f);  // 38,400 cells: ten blocks
    run(cache, r);
    std::atomic<int> asked{0};
    {
      const ThreadLimit one(1);  // blocks in order, so the count of asks is exact
      EXPECT_FALSE(prepare_other_bands(cache, r, [&] { return asked.fetch_add(1) >= c.stop_after; }));
    }
    EXPECT_EQ(asked.load(), c.stop_after + 1);
    for (const auto& e : cache.predicted_grids) EXPECT_EQ(e.band, Band::G5) << "half-built band kept";
    HeatmapRequest other = r;
    other.band = Band::G2_4;
    HeatmapWorkerCache fresh;
    expect_same_result(run(cache, other), run(fresh, other));
  }
}

TEST(ComputeJob, NaNInputRebuildsEveryJob) {
  HeatmapWorkerCache cache;
  HeatmapRequest r = base_request();
  r.walls[0].segment.a.x = kNaN;
  EXPECT_EQ(run(cache, r).recomputed, 6u);
  EXPECT_EQ(run(cache, r).recomputed, 6u);
}

TEST(ComputeJob, MeasuredMapIsKeptWhileTheSurveyIsAway) {
  HeatmapWorkerCache cache;
  HeatmapRequest r = base_request();
  HeatmapResult first = run(cache, r);
  ASSERT_TRUE(cache.measured);
  const float* map = cache.measured->rasters.at(0).values.data();
  ASSERT_TRUE(first.comparison);
  EXPECT_EQ(first.measured_networks, 1u);

  HeatmapRequest without = r;
  without.survey.reset();
  HeatmapResult second = run(cache, without);
  EXPECT_FALSE(second.comparison);
  EXPECT_EQ(second.measured_networks, 0u);

  run(cache, r);
  EXPECT_EQ(cache.measured->rasters.at(0).values.data(), map) << "the measured map was rebuilt";
}

// [SECTION] Survey comparison and sources

TEST(ComputeJob, ComparesSurveyPointsInsideTheGridWithThePrediction) {
  HeatmapWorkerCache cache;
  HeatmapRequest r = base_request();
  r.metric = HeatmapMetric::ApCount;  // the comparison always uses the signal
  HeatmapResult res = run(cache, r);
  ASSERT_TRUE(res.comparison);
  const SurveyComparison& c = *res.comparison;
  ASSERT_EQ(c.deltas.size(), 2u) << "the point at x = 40 m lies outside the grid";
  EXPECT_EQ(c.deltas[0].id, 1u);
  EXPECT_EQ(c.deltas[1].id, 2u);

  HeatmapRequest sig = r;
  sig.metric = HeatmapMetric::Signal;
  HeatmapResult pred = run(cache, sig);
  const GridSpec& g = pred.raster->grid;
  const float p1 = pred.raster->values[2 * g.cols + 2];  // cell of (1.2, 1.3)
  EXPECT_FLOAT_EQ(c.deltas[0].delta_db, -48.0f - p1);
  const float mean = (c.deltas[0].delta_db + c.deltas[1].delta_db) / 2.0f;
  EXPECT_FLOAT_EQ(c.mean_db, mean);
  EXPECT_FLOAT_EQ(c.rms_db, std::sqrt((c.deltas[0].delta_db * c.deltas[0].delta_db +
                                       c.deltas[1].delta_db * c.deltas[1].delta_db) /
                                      2.0f));
}

TEST(ComputeJob, SurveyWithoutUsablePointsGivesAnEmptyComparison) {
  HeatmapWorkerCache cache;
  HeatmapRequest r = base_request();
  r.band = Band::G6;  // the only reading is at 5 GHz
  HeatmapResult res = run(cache, r);
  ASSERT_TRUE(res.comparison);
  EXPECT_TRUE(res.comparison->deltas.empty());
  EXPECT_TRUE(std::signbit(res.comparison->mean_db));
  EXPECT_EQ(res.comparison->mean_db, 0.0f);
  EXPECT_TRUE(std::signbit(res.comparison->rms_db));
}

TEST(ComputeJob, SourcesWithoutMeasurementsAreAllNoData) {
  struct Case {
    HeatmapSource source;
    uint8_t kind;
  };
  for (const Case& c : {Case{HeatmapSource::Measured, 2}, Case{HeatmapSource::Difference, kDifferenceKind}}) {
    HeatmapWorkerCache cache;
    HeatmapRequest r = base_request();
    r.survey->measurements.clear();
    r.source = c.source;
    r.metric = HeatmapMetric::Sinr;
    HeatmapResult res = run(cache, r, 7);
    EXPECT_EQ(res.generation, 7u);
    EXPECT_FALSE(res.comparison);
    EXPECT_EQ(res.raster->kind, c.kind);
    EXPECT_EQ(res.raster->source, c.source);
    EXPECT_FALSE(res.raster->coverage);
    for (float v : res.raster->values) ASSERT_TRUE(std::isnan(v));
    ASSERT_EQ(res.image.pixels.size(), res.raster->values.size() * 4);
    for (uint8_t b : res.image.pixels) ASSERT_EQ(b, 0);
  }
}

TEST(ComputeJob, MeasuredSourceShowsOnlyCellsWithEstimates) {
  HeatmapWorkerCache cache;
  HeatmapRequest r = base_request();
  r.source = HeatmapSource::Measured;
  HeatmapResult res = run(cache, r);
  const std::vector<uint8_t>& mask = cache.measured->has_data;
  ASSERT_EQ(mask.size(), res.raster->values.size());
  std::size_t shown = 0;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] == 0) {
      ASSERT_TRUE(std::isnan(res.raster->values[i])) << i;
    }
    shown += std::isnan(res.raster->values[i]) ? 0 : 1;
  }
  EXPECT_GT(shown, 0u);
  EXPECT_LT(shown, mask.size());
}

// [SECTION] Metric raster rules

// One cell per column: best signal, SNR, APs heard, overlap, best raster.
struct CellInput {
  float best, snr;
  uint8_t aps, overlap;
  int32_t raster;
};

MetricGrids grids_of(const std::vector<CellInput>& cells) {
  MetricGrids g;
  g.grid = GridSpec::for_plan(static_cast<float>(cells.size()), 1.0f, 1.0f);
  for (const CellInput& c : cells) {
    g.best_rssi.push_back(c.best);
    g.snr.push_back(c.snr);
    g.sinr.push_back(c.snr - 1.0f);
    g.ap_count.push_back(c.aps);
    g.overlap.push_back(c.overlap);
    g.best_raster.push_back(c.raster);
  }
  g.requirements = Requirements{};  // -67 dBm, 25 dB
  return g;
}

// Cells: none heard; -96 dBm; exactly -95 dBm; requirements met exactly;
// strong but noisy.
const std::vector<CellInput> kCells = {
    {-150, -40, 0, 0, -1}, {-96, 5, 0, 1, 0}, {-95, 6, 0, 1, 0}, {-67, 25, 1, 2, 1}, {-50, 10, 3, 0, 2},
};

TEST(MetricRaster, CellRulesPerMetric) {
  struct Case {
    HeatmapMetric metric;
    std::vector<float> values;  // NaN = no data
  };
  const std::vector<Case> cases = {
      {HeatmapMetric::Signal, {kNaN, kNaN, -95, -67, -50}},
      {HeatmapMetric::Snr, {kNaN, kNaN, 6, 25, 10}},
      {HeatmapMetric::Sinr, {kNaN, kNaN, 5, 24, 9}},
      {HeatmapMetric::ApCount, {0, 0, 0, 1, 3}},
      {HeatmapMetric::Overlap, {kNaN, kNaN, 1, 2, 0}},
      {HeatmapMetric::MeetsRequirements, {0, 0, 0, 1, 0}},
  };
  const MetricGrids g = grids_of(kCells);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.metric));
    MetricRaster r = build_metric_raster(g, c.metric, nullptr, HeatmapSource::Predicted);
    ASSERT_EQ(r.values.size(), c.values.size());
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      if (std::isnan(c.values[i])) {
        EXPECT_TRUE(std::isnan(r.values[i])) << "cell " << i;
      } else {
        EXPECT_EQ(r.values[i], c.values[i]) << "cell " << i;
      }
    }
    // Only the cell meeting both requirements exactly counts, whatever the metric.
    ASSERT_TRUE(r.coverage);
    EXPECT_FLOAT_EQ(*r.coverage, 0.2f);
    EXPECT_EQ(r.kind, static_cast<uint8_t>(c.metric));
  }
}

TEST(MetricRaster, CoverageIsTakenOverMaskedCells) {
  struct Case {
    std::string name;
    std::vector<uint8_t> mask;
    std::optional<float> coverage;
  };
  const std::vector<Case> cases = {
      {"no-signal cell masked", {0, 1, 1, 1, 1}, 0.25f},
      {"only the covered cell", {0, 0, 0, 7, 0}, 1.0f},
      {"evaluated but none covered", {1, 1, 1, 0, 1}, 0.0f},
      {"all masked", {0, 0, 0, 0, 0}, std::nullopt},
  };
  const MetricGrids g = grids_of(kCells);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MetricRaster r = build_metric_raster(g, HeatmapMetric::ApCount, &c.mask, HeatmapSource::Measured);
    EXPECT_EQ(r.coverage, c.coverage);
    for (std::size_t i = 0; i < c.mask.size(); ++i) {
      if (c.mask[i] == 0) {
        EXPECT_TRUE(std::isnan(r.values[i])) << i;
      }
    }
  }
}

TEST(MetricRaster, DifferenceHidesSmallDifferencesAndMissingSides) {
  struct Case {
    float measured, predicted, hide;
    uint8_t mask;
    float expected;  // NaN = hidden
  };
  const std::vector<Case> cases = {
      {-60, -63, 3, 1, 3},        // exactly the threshold is shown
      {-63, -60, 3, 1, -3},       // on both sides
      {-60.1f, -63, 3, 1, kNaN},  // 2.9 dB hidden
      {-60, -60, 0, 1, 0},        // threshold 0 shows exact zeros
      {-60, -60, -2, 1, 0},       // negative threshold hides nothing
      {-60, -63, 0, 0, kNaN},     // no estimate at the cell
      {-60, -96, 0, 1, kNaN},     // predicted side below the floor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.measured << " vs " << c.predicted << " hide " << c.hide);
    const MetricGrids m = grids_of({{c.measured, 30, 1, 0, 0}});
    const MetricGrids p = grids_of({{c.predicted, 30, 1, 0, 0}});
    MetricRaster d = difference_raster(m, {c.mask}, p, HeatmapMetric::Signal, c.hide);
    ASSERT_EQ(d.values.size(), 1u);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(d.values[0]));
    } else {
      EXPECT_NEAR(d.values[0], c.expected, 1e-4f);
    }
    EXPECT_EQ(d.kind, kDifferenceKind);
    EXPECT_EQ(d.source, HeatmapSource::Difference);
    EXPECT_FALSE(d.coverage);
  }
}

TEST(MetricRaster, ColoursRowsFromTheGridOriginAndLeavesNoDataTransparent) {
  MetricRaster r;
  r.grid = GridSpec::for_plan(3, 2, 1);
  r.kind = static_cast<uint8_t>(HeatmapMetric::Signal);
  r.values = {-50, kNaN, -50, -80, -90, kNaN};
  RgbaImage img = colorize_raster(r);
  ASSERT_EQ(img.width, 3u);
  ASSERT_EQ(img.height, 2u);
  ASSERT_EQ(img.pixels.size(), 24u);
  for (std::size_t i = 0; i < r.values.size(); ++i) {
    const uint8_t* px = &img.pixels[i * 4];
    if (std::isnan(r.values[i])) {
      EXPECT_EQ(px[0] | px[1] | px[2] | px[3], 0) << i;
      continue;
    }
    const Rgb want = color_for_metric(r.kind, r.values[i]);
    EXPECT_EQ(px[0], want.r) << i;
    EXPECT_EQ(px[1], want.g) << i;
    EXPECT_EQ(px[2], want.b) << i;
    EXPECT_EQ(px[3], 255) << i;
  }
  const Rgb at80 = color_for_metric(r.kind, -80);
  EXPECT_EQ(img.pixels[12], at80.r) << "second image row is grid row 1";
}

// [SECTION] Worker thread

class CountingRepaint final : public RepaintHandle {
 public:
  void request_repaint() override { ++count; }
  std::atomic<int> count{0};
};

TEST(HeatmapWorker, ComputesOnlyTheNewestOfWaitingJobs) {
  auto jobs = make_channel<HeatmapJob>();
  auto results = make_channel<HeatmapResult>();
  for (uint64_t g = 1; g <= 10; ++g) {
    HeatmapRequest r = base_request();
    r.access_points[0].position.x = static_cast<float>(g);
    jobs.sender.send({g, std::move(r)});
  }
  jobs.sender = Sender<HeatmapJob>();  // closed while the jobs still wait
  auto repaint = std::make_shared<CountingRepaint>();
  run_heatmap_worker(repaint, std::move(jobs.receiver), results.sender);

  TryRecv<HeatmapResult> got = results.receiver.try_recv();
  ASSERT_EQ(got.status, RecvStatus::Value);
  EXPECT_EQ(got.value->generation, 10u);
  EXPECT_EQ(got.value->recomputed, 6u);
  EXPECT_EQ(results.receiver.try_recv().status, RecvStatus::Empty);
  EXPECT_EQ(repaint->count, 1);
}

TEST(HeatmapWorker, EndsWithoutRepaintWhenNobodyReceives) {
  auto jobs = make_channel<HeatmapJob>();
  auto results = make_channel<HeatmapResult>();
  jobs.sender.send({1, base_request()});
  jobs.sender.send({2, base_request()});
  results.receiver = Receiver<HeatmapResult>();
  auto repaint = std::make_shared<CountingRepaint>();
  // Returns although the job channel still has a sender.
  run_heatmap_worker(repaint, std::move(jobs.receiver), results.sender);
  EXPECT_EQ(repaint->count, 0);
}

// The image export labels a raster by what it shows, not by the view.
TEST(ComputeJob, RasterCarriesTheRequestsBandAndMetric) {
  HeatmapWorkerCache cache;
  for (HeatmapSource source : {HeatmapSource::Predicted, HeatmapSource::Measured, HeatmapSource::Difference})
    for (Band band : kAllBands)
      for (HeatmapMetric metric : {HeatmapMetric::Sinr, HeatmapMetric::ApCount}) {
        HeatmapRequest r = base_request();
        r.source = source;
        r.band = band;
        r.metric = metric;
        const HeatmapResult res = run(cache, r);
        EXPECT_EQ(res.raster->source, source);
        EXPECT_EQ(res.raster->band, band);
        EXPECT_EQ(res.raster->metric, metric);
        EXPECT_EQ(res.raster->kind,
                  source == HeatmapSource::Difference ? kDifferenceKind : static_cast<uint8_t>(metric));
      }
}

}  // namespace
}  // namespace varnoke
