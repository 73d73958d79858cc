/*
 * Checks build_metric_grids, which reduces a list of radio rasters to per-cell grids of best
 * signal, SNR, SINR, access point count, overlap and winning raster, and metric_value, which reads
 * one cell of them. One-cell grids with hand-computed numbers fix the rules. A plain per-cell loop
 * then serves as reference on random rasters and must agree bit for bit. The remaining tests
 * compare one thread with many and reused storage with fresh, and make sure bad sizes and indexes
 * stop the program. The rasters are passed as pointers, so they must outlive each build.
 */
#include <varnoke/core/metrics.hpp>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include <varnoke/core/parallel.hpp>

#include "special_floats.hpp"

namespace varnoke {
namespace {

using test::kNaN;

// One radio together with the level it delivers in the single cell of the test grid.
struct Source {
  uint32_t ap;
  Band band;
  uint16_t number;
  ChannelWidth width;
  float dbm;
};

// Holds exactly one value, so it fits a grid of one cell; the death test uses that to offer too
// few.
RadioRaster raster(const Source& s, uint64_t radio_index = 0) {
  RadioRaster r;
  r.ap_id = s.ap;
  r.radio_index = radio_index;
  r.channel = Channel{s.band, s.number, s.width};
  r.values = {s.dbm};
  return r;
}

// Metric grids of one cell from the given radios, in list order.
MetricGrids one_cell(const std::vector<Source>& sources, uint8_t band, Requirements req = {}) {
  std::vector<RadioRaster> rasters;
  for (std::size_t i = 0; i < sources.size(); ++i) rasters.push_back(raster(sources[i], i));
  // The pointers are collected in a second pass because push_back can move the rasters while the
  // first vector is still growing.
  std::vector<const RadioRaster*> refs;
  for (const RadioRaster& r : rasters) refs.push_back(&r);
  return build_metric_grids(GridSpec{{0, 0}, 1, 1, 1.0f}, refs, band, PropagationSettings{}, req);
}

constexpr auto W20 = ChannelWidth::Mhz20;
constexpr auto W40 = ChannelWidth::Mhz40;
// Band arguments as plain numbers: 1 picks the 5 GHz rasters and 0 the 2.4 GHz ones, while
// kEveryBand takes them all.
constexpr uint8_t k5 = 1, k24 = 0;

TEST(MetricGrids, CellExamples) {
  struct Case {
    const char* what;
    std::vector<Source> sources;
    uint8_t band;
    // With -60 dBm and an SNR of 34.9897 the noise floor is -94.9897 dBm. An equal interferer
    // brings the SINR to about 0 dB; one whose power falls into the channel by half leaves about 3
    // dB, as with a 40 MHz interferer, or with channels 1 and 3, which share 10 of 20 MHz.
    float best, snr, sinr;
    // The count takes access points at or above the required signal, so -70 drops out, while
    // overlap takes radios of other access points on shared spectrum down to -82. The raster is an
    // index into the list; on a tie the earlier one wins, and -1 means none.
    int ap_count, overlap, best_raster;
  };
  // A cell without signal counts as -150 dBm, and -150 + 94.9897 = -55.0103.
  const float empty = -55.0103f;
  const Case cases[] = {
      {"no raster", {}, k5, -150, empty, empty, 0, 0, -1},
      {"only other bands", {{1, Band::G2_4, 6, W20, -50}}, k5, -150, empty, empty, 0, 0, -1},
      {"only NaN", {{1, Band::G5, 36, W20, kNaN}}, k5, -150, empty, empty, 0, 0, -1},
      {"two equal co-channel",
       {{1, Band::G5, 36, W20, -60}, {2, Band::G5, 36, W20, -60}},
       k5,
       -60,
       34.9897f,
       -0.0014f,
       2,
       1,
       0},
      {"second 10 dB weaker",
       {{1, Band::G5, 36, W20, -60}, {2, Band::G5, 36, W20, -70}},
       k5,
       -60,
       34.9897f,
       9.986f,
       1,
       1,
       0},
      {"40 MHz interferer counts half",
       {{1, Band::G5, 36, W20, -60}, {2, Band::G5, 36, W40, -60}},
       k5,
       -60,
       34.9897f,
       3.0075f,
       2,
       1,
       0},
      {"stronger comes second",
       {{1, Band::G5, 36, W20, -70}, {2, Band::G5, 36, W20, -60}},
       k5,
       -60,
       34.9897f,
       9.986f,
       1,
       1,
       1},
      {"same access point never interferes",
       {{1, Band::G5, 36, W20, -60}, {1, Band::G5, 36, W20, -60}},
       k5,
       -60,
       34.9897f,
       34.9897f,
       1,
       0,
       0},
      {"2.4 GHz channels 1 and 6 apart",
       {{1, Band::G2_4, 1, W20, -60}, {2, Band::G2_4, 6, W20, -60}},
       k24,
       -60,
       34.9897f,
       34.9897f,
       2,
       0,
       0},
      {"channels 1 and 3 share half",
       {{1, Band::G2_4, 1, W20, -60}, {2, Band::G2_4, 3, W20, -60}},
       k24,
       -60,
       34.9897f,
       3.0075f,
       2,
       1,
       0},
      {"5 GHz 36 and 40 only touch",
       {{1, Band::G5, 36, W20, -60}, {2, Band::G5, 40, W20, -60}},
       k5,
       -60,
       34.9897f,
       34.9897f,
       2,
       0,
       0},
      {"every band: bands never interfere",
       {{1, Band::G2_4, 1, W20, -62}, {2, Band::G5, 36, W20, -60}},
       kEveryBand,
       -60,
       34.9897f,
       34.9897f,
       2,
       0,
       1},
      {"interferer exactly at cca counts",
       {{1, Band::G5, 36, W20, -60}, {2, Band::G5, 36, W20, -82}},
       k5,
       -60,
       34.9897f,
       21.787f,
       1,
       1,
       0},
      {"just below cca adds power only",
       {{1, Band::G5, 36, W20, -60}, {2, Band::G5, 36, W20, -82.01f}},
       k5,
       -60,
       34.9897f,
       21.797f,
       1,
       0,
       0},
      {"NaN interferer is skipped",
       {{1, Band::G5, 36, W20, -60}, {2, Band::G5, 36, W20, kNaN}},
       k5,
       -60,
       34.9897f,
       34.9897f,
       1,
       0,
       0},
      {"measured -150 still wins",
       {{1, Band::G5, 36, W20, -150}, {2, Band::G5, 36, W20, -150}},
       k5,
       -150,
       -55.0103f,
       -55.0103f,
       0,
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MetricGrids g = one_cell(c.sources, c.band);
    ASSERT_EQ(g.best_rssi.size(), 1u);
    // The best level is copied from a raster and can be compared exactly; the ratios are computed
    // and the table rounds them. The tolerance still separates 21.787 from 21.797, the two cases
    // around the -82 threshold.
    EXPECT_EQ(g.best_rssi[0], c.best);
    EXPECT_NEAR(g.snr[0], c.snr, 0.002f);
    EXPECT_NEAR(g.sinr[0], c.sinr, 0.002f);
    EXPECT_EQ(g.ap_count[0], c.ap_count);
    EXPECT_EQ(g.overlap[0], c.overlap);
    // Tells a measured -150, which gives index 0, from an empty cell, which gives -1 although
    // signal and ratios look the same.
    EXPECT_EQ(g.best_raster[0], c.best_raster);
    EXPECT_EQ(g.band, c.band);
  }
}

TEST(MetricGrids, CountsSaturateAndMetricValuesReadTheCell) {
  std::vector<Source> many;
  // 300 access points on one channel, from -60 down to -62.99 dBm, all strong enough to count. The
  // counters hold 8 bits: wrapping would give 300 - 256 = 44, so 255 proves that they stop at the
  // top.
  for (uint32_t i = 0; i < 300; ++i) many.push_back({i, Band::G5, 36, W20, -60.0f - 0.01f * i});
  const MetricGrids g = one_cell(many, k5);
  EXPECT_EQ(g.ap_count[0], 255);
  EXPECT_EQ(g.overlap[0], 255);

  struct Case {
    std::vector<Source> sources;
    Requirements req;
    float meets;
  };
  // The same radio is tried against different bars: -60 misses a required -59, and its 34.9897 dB
  // misses 35. A raster at -150 passes a bar of -200, so it is the presence of a raster that
  // separates the last two rows.
  const Case cases[] = {
      {{{1, Band::G5, 36, W20, -60}}, {-67, 25, -82}, 1},
      {{{1, Band::G5, 36, W20, -60}}, {-59, 25, -82}, 0},
      {{{1, Band::G5, 36, W20, -60}}, {-67, 35, -82}, 0},
      {{{1, Band::G5, 36, W20, -150}}, {-200, -100, -82}, 1},
      {{}, {-200, -100, -82}, 0},  // no raster: never met, however low the bar
  };
  for (const Case& c : cases) {
    const MetricGrids m = one_cell(c.sources, k5, c.req);
    EXPECT_EQ(metric_value(m, HeatmapMetric::MeetsRequirements, 0), c.meets);
    EXPECT_EQ(metric_value(m, HeatmapMetric::Signal, 0), m.best_rssi[0]);
    EXPECT_EQ(metric_value(m, HeatmapMetric::Snr, 0), m.snr[0]);
    EXPECT_EQ(metric_value(m, HeatmapMetric::Sinr, 0), m.sinr[0]);
    EXPECT_EQ(metric_value(m, HeatmapMetric::ApCount, 0), m.ap_count[0]);
    EXPECT_EQ(metric_value(m, HeatmapMetric::Overlap, 0), m.overlap[0]);
    // The requirements travel with the grids, since metric_value gets no others when it decides
    // whether a cell meets them.
    EXPECT_EQ(m.requirements, c.req);
  }
}

// 24 radios of 12 access points on overlapping 5 GHz channels, random levels.
std::vector<RadioRaster> random_rasters(const GridSpec& grid) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> dbm(-100, -30);
  std::uniform_int_distribution<int> ch(0, 3);
  const uint16_t numbers[] = {36, 40, 44, 48};
  std::vector<RadioRaster> rasters;
  for (uint32_t i = 0; i < 24; ++i) {
    RadioRaster r;
    // Two neighbouring radios share an access point. The reference count in the bit-for-bit test
    // depends on this order.
    r.ap_id = i / 2;
    r.radio_index = i % 2;
    // Every third radio, starting with the first, is 40 MHz wide, so spans overlap partly as well
    // as fully.
    r.channel = Channel{Band::G5, numbers[ch(rng)], i % 3 ? W20 : W40};
    r.values.resize(grid.cell_count());
    // Channels and levels come from one generator, so a different grid size also changes the
    // channels of all radios after the first.
    for (float& v : r.values) v = dbm(rng);
    rasters.push_back(std::move(r));
  }
  return rasters;
}

// The cell rules written out plainly, one cell at a time, with 10^(x / 10)
// as pow; the engine must give the same bits.
TEST(MetricGrids, MatchesThePlainPerCellFormBitForBit) {
  const GridSpec grid{{0, 0}, 40, 30, 0.25f};
  const std::vector<RadioRaster> rasters = random_rasters(grid);
  std::vector<const RadioRaster*> refs;
  for (const RadioRaster& r : rasters) refs.push_back(&r);
  const PropagationSettings settings;
  // Both thresholds lie inside the random range of -100 to -30, so cells fall on either side of
  // them.
  const Requirements req{-70, 25, -75};
  const MetricGrids g = build_metric_grids(grid, refs, k5, settings, req);

  // Float arguments keep pow in single precision; going through double would round differently and
  // break the bit comparison.
  auto mw = [](float dbm) { return std::pow(10.0f, dbm / 10.0f); };
  auto db = [](float n) { return n > 0.0f ? std::fmax(10.0f * std::log10(n), -150.0f) : -150.0f; };
  auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
  for (uint64_t cell = 0; cell < grid.cell_count(); ++cell) {
    // Starting below any real level lets even -150 win, as the cell rules ask.
    float best = -INFINITY;
    int b = -1, count = 0, last = -1;
    for (std::size_t i = 0; i < rasters.size(); ++i) {
      const float v = rasters[i].values[cell];
      // The strict comparison keeps the first raster on a tie and never accepts NaN.
      if (v > best) best = v, b = static_cast<int>(i);
      if (v >= req.min_rssi) {
        // Counts an access point once by comparing with the last radio that was strong enough. If
        // radios 0 and 1 both pass, the count stays 1. This works because radios of one access
        // point stand next to each other in the list; with another one between them it would count
        // twice.
        if (last < 0 || rasters[static_cast<std::size_t>(last)].ap_id != rasters[i].ap_id) ++count;
        last = static_cast<int>(i);
      }
    }
    ASSERT_GE(b, 0);
    const RadioRaster& rb = rasters[static_cast<std::size_t>(b)];
    const SpanMhz sb = channel_span_mhz(rb.channel);
    // The noise depends on the width of the winning radio, and the noise figure is added in dB
    // before the change to milliwatts.
    const float nb = mw(kThermalNoiseDbm[static_cast<int>(rb.channel.width)] + settings.noise_figure);
    float interference = 0.0f;
    int overlap = 0;
    // Interference must be summed in list order, because float addition in another order can
    // change the last bits.
    for (const RadioRaster& rj : rasters) {
      if (rj.ap_id == rb.ap_id) continue;
      const SpanMhz sj = channel_span_mhz(rj.channel);
      const float w = std::fmax(0.0f, std::fmin(sb.hi, sj.hi) - std::fmax(sb.lo, sj.lo));
      // Spans that merely touch, such as 20 MHz channels 36 and 40, share nothing and must not
      // raise the overlap count either.
      if (w == 0.0f) continue;
      const float v = rj.values[cell];
      if (v >= req.cca_threshold) ++overlap;
      // Takes the part of the interferer's power that lands in the winner's span: 20 MHz shared
      // with a 40 MHz signal gives half. Weak radios below the threshold still add their power.
      interference += (w / (sj.hi - sj.lo)) * mw(v);
    }
    SCOPED_TRACE(cell);
    ASSERT_EQ(g.best_raster[cell], b);
    ASSERT_EQ(g.ap_count[cell], count);
    ASSERT_EQ(g.overlap[cell], overlap);
    ASSERT_EQ(bits(g.snr[cell]), bits(best - db(nb)));
    ASSERT_EQ(bits(g.sinr[cell]), bits(best - db(nb + interference)));
  }
}

TEST(MetricGrids, SameBitsOnOneThreadAsOnMany) {
  const GridSpec grid{{0, 0}, 300, 200, 0.25f};
  const std::vector<RadioRaster> rasters = random_rasters(grid);
  std::vector<const RadioRaster*> refs;
  for (const RadioRaster& r : rasters) refs.push_back(&r);
  const MetricGrids many = build_metric_grids(grid, refs, k5, PropagationSettings{}, Requirements{});
  MetricGrids one;
  {
    ThreadLimit limit(1);
    one = build_metric_grids(grid, refs, k5, PropagationSettings{}, Requirements{});
  }
  // Compares raw bytes after the sizes, which is stricter than ==: zeros of different sign count
  // as different, and identical NaN values count as equal.
  auto same = [](const auto& a, const auto& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
  };
  EXPECT_TRUE(same(one.best_rssi, many.best_rssi));
  EXPECT_TRUE(same(one.snr, many.snr));
  EXPECT_TRUE(same(one.sinr, many.sinr));
  EXPECT_TRUE(same(one.ap_count, many.ap_count));
  EXPECT_TRUE(same(one.overlap, many.overlap));
  EXPECT_TRUE(same(one.best_raster, many.best_raster));
}

// Grids written over reused storage equal fresh ones, also where a band
// without rasters follows one whose cells all had a best raster.
TEST(MetricGrids, ReusedStorageEqualsAFreshBuild) {
  const GridSpec big{{0, 0}, 120, 80, 0.25f};
  // The rasters are built for the 9600 cells of the big grid and also serve this one with 1500,
  // since having more values than cells is accepted.
  const GridSpec small{{1, 2}, 50, 30, 0.5f};
  const std::vector<RadioRaster> rasters = random_rasters(big);
  std::vector<const RadioRaster*> refs;
  for (const RadioRaster& r : rasters) refs.push_back(&r);
  const Requirements req{-70, 25, -75};
  struct Step {
    const char* name;
    GridSpec grid;
    uint8_t band;
  };
  const Step steps[] = {{"5 GHz", big, k5},
                        {"no raster of the band", big, static_cast<uint8_t>(Band::G2_4)},
                        {"smaller grid", small, k5},
                        {"every band", big, kEveryBand}};
  auto same = [](const auto& a, const auto& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
  };
  // Lives across the steps, so each build meets the sizes and values of the one before.
  MetricGrids reused;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    build_metric_grids(step.grid, refs, step.band, PropagationSettings{}, req, reused);
    const MetricGrids fresh = build_metric_grids(step.grid, refs, step.band, PropagationSettings{}, req);
    EXPECT_TRUE(same(reused.best_rssi, fresh.best_rssi));
    EXPECT_TRUE(same(reused.snr, fresh.snr));
    EXPECT_TRUE(same(reused.sinr, fresh.sinr));
    EXPECT_TRUE(same(reused.ap_count, fresh.ap_count));
    EXPECT_TRUE(same(reused.overlap, fresh.overlap));
    EXPECT_TRUE(same(reused.best_raster, fresh.best_raster));
    EXPECT_EQ(reused.grid, fresh.grid);
    EXPECT_EQ(reused.band, fresh.band);
  }
}

// The DeathTest ending makes GoogleTest run this suite before the others, which matters because
// death tests are best started before other threads exist.
TEST(MetricGridsDeathTest, ShortRasterAndCellPastTheGridStop) {
  RadioRaster r = raster({1, Band::G5, 36, W20, -60});
  const std::vector<const RadioRaster*> refs = {&r};
  // Two cells but one value per raster: the build has to stop before it reads past the end.
  EXPECT_DEATH(build_metric_grids(GridSpec{{0, 0}, 2, 1, 1.0f}, refs, k5, {}, {}), "fewer values");
  const MetricGrids g = one_cell({}, k5);
  // The grid has one cell, so index 1 is the first one outside.
  EXPECT_DEATH(metric_value(g, HeatmapMetric::Signal, 1), "past the metric grid");
}

}  // namespace
}  // namespace varnoke
