#include <varnoke/core/analysis.hpp>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <varnoke/core/predict.hpp>

#include "special_floats.hpp"

namespace varnoke {
namespace {

using F = DesignFinding;
using test::kNaN;

// Metric grids of a cols x rows grid where every cell meets the default
// requirements (-67 dBm, 25 dB) and hears no overlapping radio.
MetricGrids good_grids(uint64_t cols, uint64_t rows, float cell_m) {
  MetricGrids g;
  g.grid = {{0.0f, 0.0f}, cols, rows, cell_m};
  const std::size_t n = cols * rows;
  g.best_rssi.assign(n, -50.0f);
  g.snr.assign(n, 40.0f);
  g.sinr.assign(n, 40.0f);
  g.ap_count.assign(n, 1);
  g.overlap.assign(n, 0);
  g.best_raster.assign(n, 0);
  return g;
}

// Marks a rectangle of cells as failing (no radio heard).
void fail_block(MetricGrids& g, uint64_t col, uint64_t row, uint64_t w, uint64_t h) {
  for (uint64_t r = row; r < row + h; ++r) {
    for (uint64_t c = col; c < col + w; ++c) {
      const std::size_t i = r * g.grid.cols + c;
      g.best_raster[i] = -1;
      g.best_rssi[i] = -150.0f;
    }
  }
}

AccessPoint ap(uint32_t id, std::string name, Vec2 pos, std::vector<Radio> radios) {
  AccessPoint a;
  a.id = id;
  a.name = std::move(name);
  a.position = pos;
  a.height_m = 3.0f;
  a.radios = std::move(radios);
  return a;
}

Radio radio(Band b, uint16_t number, ChannelWidth w = ChannelWidth::Mhz20, float tx = 20.0f,
            bool enabled = true) {
  return {{b, number, w}, tx, 4.0f, enabled};
}

// Three 2.4 GHz access points on 1, 6 and 11, far apart: nothing to report.
Project clean_24_project() {
  Project p;
  p.aps = {ap(1, "AP1", {0, 0}, {radio(Band::G2_4, 1)}), ap(2, "AP2", {50, 0}, {radio(Band::G2_4, 6)}),
           ap(3, "AP3", {0, 50}, {radio(Band::G2_4, 11)})};
  return p;
}

template <typename T>
std::vector<T> all_of(const BandAnalysis& a) {
  std::vector<T> out;
  for (const auto& f : a.findings) {
    if (const T* t = std::get_if<T>(&f.value)) out.push_back(*t);
  }
  return out;
}

std::vector<std::size_t> kinds(const BandAnalysis& a) {
  std::vector<std::size_t> k;
  for (const auto& f : a.findings) k.push_back(f.value.index());
  return k;
}

TEST(DesignFindings, CleanDesignMeetsRequirements) {
  const Project p = clean_24_project();
  const auto a = design_findings(p, Band::G2_4, good_grids(10, 10, 1.0f), WallIndex{});
  EXPECT_EQ(a.findings, (std::vector<DesignFinding>{{F::BandMeetsRequirements{}}}));
  EXPECT_EQ(a.coverage, 1.0f);
  EXPECT_EQ(a.overlap, 0.0f);
  EXPECT_EQ(a.analysed_cells, 100u);
  EXPECT_TRUE(a.zones.empty());
  EXPECT_EQ(a.band, Band::G2_4);
}

TEST(DesignFindings, BandWithoutEnabledRadiosStillMeasuresCoverage) {
  Project p;
  p.aps = {
      ap(1, "AP1", {0, 0}, {radio(Band::G2_4, 6, ChannelWidth::Mhz20, 20.0f, false), radio(Band::G5, 36)})};
  auto g = good_grids(10, 10, 1.0f);
  fail_block(g, 2, 2, 4, 4);
  const auto a = design_findings(p, Band::G2_4, g, WallIndex{});
  EXPECT_EQ(a.findings, (std::vector<DesignFinding>{{F::NoEnabledRadios{}}}));
  EXPECT_FLOAT_EQ(a.coverage, 0.84f);
  ASSERT_EQ(a.zones.size(), 1u);
  EXPECT_EQ(a.zones[0].area_m2, 16.0f);
}

TEST(DesignFindings, WallsBoundTheAnalysedArea) {
  struct Case {
    const char* name;
    std::vector<Segment> walls;
    uint64_t analysed;
  };
  const Case cases[] = {
      {"no walls", {}, 100},
      // Centres at 0.5 .. 9.5: the box [2.5, 4.5] x [0.5, 0.5] holds three, borders included.
      {"thin box on centres", {{{2.5f, 0.5f}, {4.5f, 0.5f}}}, 3},
      {"nan ends ignored", {{{2.5f, 0.5f}, {kNaN, 0.5f}}, {{4.5f, kNaN}, {4.5f, 0.5f}}}, 3},
      {"box between centres", {{{0.1f, 0.1f}, {0.2f, 0.2f}}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project p = clean_24_project();
    for (const Segment& s : c.walls) p.walls.push_back({s, 1, std::nullopt});
    auto g = good_grids(10, 10, 1.0f);
    fail_block(g, 0, 0, 10, 10);
    const auto mask = analysis_area_mask(p, g.grid);
    EXPECT_EQ(static_cast<uint64_t>(std::count(mask.begin(), mask.end(), 1)), c.analysed);
    const auto a = design_findings(p, Band::G2_4, g, WallIndex::build(p.walls, p.materials));
    EXPECT_EQ(a.analysed_cells, c.analysed);
    EXPECT_EQ(a.coverage, 0.0f);
    ASSERT_FALSE(a.findings.empty());
    EXPECT_EQ(a.findings[0], (DesignFinding{F::CoverageBelowTarget{0.0f}}));
    EXPECT_EQ(all_of<F::CoverageGap>(a).size(), c.analysed >= 1 ? 1u : 0u);
  }
}

TEST(DesignFindings, GapsNeedOneSquareMetreAndSideNeighbours) {
  struct Case {
    const char* name;
    float cell_m;
    std::vector<std::array<uint64_t, 4>> blocks;  // col, row, width, height
    std::vector<float> areas;                     // kept zones, largest first
  };
  const Case cases[] = {
      {"16 cells of 0.25 m", 0.25f, {{2, 2, 4, 4}}, {1.0f}},
      {"15 cells of 0.25 m", 0.25f, {{2, 2, 3, 5}}, {}},
      {"touching corners", 1.0f, {{1, 1, 2, 2}, {3, 3, 1, 1}}, {4.0f, 1.0f}},
      {"row end and next row start", 1.0f, {{9, 0, 1, 1}, {0, 1, 1, 1}}, {1.0f, 1.0f}},
      {"side neighbours join", 1.0f, {{1, 1, 2, 1}, {2, 2, 1, 2}}, {4.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = good_grids(10, 10, c.cell_m);
    for (const auto& b : c.blocks) fail_block(g, b[0], b[1], b[2], b[3]);
    const auto a = design_findings(clean_24_project(), Band::G2_4, g, WallIndex{});
    ASSERT_EQ(a.zones.size(), c.areas.size());
    for (std::size_t i = 0; i < c.areas.size(); ++i) {
      EXPECT_EQ(a.zones[i].area_m2, c.areas[i]);
      EXPECT_EQ(a.zones[i].number, i + 1);
    }
    // Labels: the zone's number on its cells, 0 elsewhere (dropped gaps included).
    ASSERT_EQ(a.zone_labels.size(), 100u);
    for (std::size_t i = 0; i < 100; ++i) {
      if (g.best_raster[i] == 0) {
        EXPECT_EQ(a.zone_labels[i], 0u);
      }
    }
    uint64_t labelled =
        std::count_if(a.zone_labels.begin(), a.zone_labels.end(), [](uint32_t l) { return l; });
    float area = 0.0f;
    for (float x : c.areas) area += x;
    EXPECT_EQ(static_cast<float>(labelled) * c.cell_m * c.cell_m, area);
  }
}

TEST(DesignFindings, ZoneGeometryAndStrongestSignal) {
  auto g = good_grids(10, 10, 0.5f);
  fail_block(g, 4, 2, 3, 2);  // cells with centres x 2.25..3.25, y 1.25..1.75
  const std::size_t weak = 2 * 10 + 5, nan_cell = 3 * 10 + 6;
  g.best_raster[weak] = 1;
  g.best_rssi[weak] = -80.0f;
  g.best_raster[nan_cell] = 2;
  g.best_rssi[nan_cell] = kNaN;
  const auto a = design_findings(clean_24_project(), Band::G2_4, g, WallIndex{});
  ASSERT_EQ(a.zones.size(), 1u);
  const CoverageZone& z = a.zones[0];
  EXPECT_EQ(z.strongest_dbm, std::optional<float>(-80.0f));
  EXPECT_FLOAT_EQ(z.centroid.x, 2.75f);
  EXPECT_FLOAT_EQ(z.centroid.y, 1.5f);
  EXPECT_EQ(z.bbox_min, (Vec2{2.0f, 1.0f}));
  EXPECT_EQ(z.bbox_max, (Vec2{3.5f, 2.0f}));
  EXPECT_EQ(z.area_m2, 1.5f);
}

TEST(DesignFindings, CoverageAndOverlapThresholds) {
  struct Case {
    const char* name;
    uint64_t failing;      // cells in a row of the first rows, left to right
    uint64_t overlapping;  // covered cells hearing two overlapping radios
    std::vector<std::size_t> kinds;
  };
  const Case cases[] = {
      {"95 % with a zone", 5, 0, {9}},
      {"94 %", 6, 0, {1, 2}},
      {"overlap of exactly 0.2", 0, 20, {10}},
      {"overlap above 0.2", 0, 21, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = good_grids(10, 10, 1.0f);
    fail_block(g, 0, 0, c.failing, 1);
    for (uint64_t i = 0; i < c.overlapping; ++i) g.overlap[50 + i] = 2;
    const auto a = design_findings(clean_24_project(), Band::G2_4, g, WallIndex{});
    EXPECT_EQ(kinds(a), c.kinds);
    if (c.failing == 5) {
      EXPECT_EQ(a.coverage, 0.95f);
      EXPECT_EQ(all_of<F::SmallGaps>(a), (std::vector<F::SmallGaps>{{1, 5.0f}}));
    }
    if (c.overlapping == 21) {
      EXPECT_EQ(all_of<F::HighOverlap>(a)[0].overlap, 0.21f);
    }
  }
}

TEST(DesignFindings, OnlyTheThreeLargestOfFiveZonesAreReported) {
  auto g = good_grids(20, 10, 1.0f);
  // Areas 2, 5, 3, 5, 4 in index order of their first cells; coverage 181 / 200.
  fail_block(g, 0, 0, 2, 1);
  fail_block(g, 5, 0, 5, 1);
  fail_block(g, 12, 0, 3, 1);
  fail_block(g, 0, 5, 5, 1);
  fail_block(g, 10, 7, 2, 2);
  const auto a = design_findings(clean_24_project(), Band::G2_4, g, WallIndex{});
  ASSERT_EQ(a.zones.size(), 5u);
  std::vector<float> areas;
  for (const auto& z : a.zones) areas.push_back(z.area_m2);
  EXPECT_EQ(areas, (std::vector<float>{5, 5, 4, 3, 2}));
  EXPECT_EQ(a.zones[0].centroid.y, 0.5f);  // equal areas keep the order of their first cell
  EXPECT_EQ(a.zones[1].centroid.y, 5.5f);
  const auto gaps = all_of<F::CoverageGap>(a);
  ASSERT_EQ(gaps.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(gaps[i].zone, i + 1);
    EXPECT_EQ(gaps[i].area_m2, a.zones[i].area_m2);
    EXPECT_EQ(gaps[i].centroid, a.zones[i].centroid);
  }
  EXPECT_EQ(a.findings[0].value.index(), 1u);
  EXPECT_EQ(a.zone_labels[7 * 20 + 10], 3u);
}

TEST(DesignFindings, CoChannelPairsOverlapInFrequencyAndAreHeardAtTheOther) {
  struct Case {
    const char* name;
    std::vector<AccessPoint> aps;
    std::size_t pairs;
  };
  const Case cases[] = {
      {"same channel",
       {ap(1, "A", {0, 0}, {radio(Band::G2_4, 6)}), ap(2, "B", {10, 0}, {radio(Band::G2_4, 6)})},
       1},
      {"one access point's radios", {ap(1, "A", {0, 0}, {radio(Band::G2_4, 6), radio(Band::G2_4, 6)})}, 0},
      {"channels 1 and 5 only touch",
       {ap(1, "A", {0, 0}, {radio(Band::G2_4, 1)}), ap(2, "B", {10, 0}, {radio(Band::G2_4, 5)})},
       0},
      {"channels 1 and 4 share 5 MHz",
       {ap(1, "A", {0, 0}, {radio(Band::G2_4, 1)}), ap(2, "B", {10, 0}, {radio(Band::G2_4, 4)})},
       1},
      {"too far to hear",
       {ap(1, "A", {0, 0}, {radio(Band::G2_4, 6, ChannelWidth::Mhz20, -20.0f)}),
        ap(2, "B", {2000, 0}, {radio(Band::G2_4, 6)})},
       0},
      {"disabled radio",
       {ap(1, "A", {0, 0}, {radio(Band::G2_4, 6)}),
        ap(2, "B", {10, 0}, {radio(Band::G2_4, 6, ChannelWidth::Mhz20, 20.0f, false)})},
       0},
      {"same id on two entries",
       {ap(1, "A", {0, 0}, {radio(Band::G2_4, 6)}), ap(1, "B", {10, 0}, {radio(Band::G2_4, 6)})},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project p;
    p.aps = c.aps;
    const WallIndex walls;
    const auto a = design_findings(p, Band::G2_4, good_grids(4, 4, 1.0f), walls);
    const auto pairs = all_of<F::CoChannelPair>(a);
    ASSERT_EQ(pairs.size(), c.pairs);
    if (c.pairs == 1) {
      WallStamps stamps;
      const float expected = received_power_at(p.aps[0], p.aps[0].radios[0], p.aps[1].position.x,
                                               p.aps[1].position.y, walls, p.settings, stamps);
      EXPECT_EQ(pairs[0], (F::CoChannelPair{"A", "B", p.aps[0].radios[0].channel.number, expected}));
    }
  }

  // Only the first-listed radio is evaluated: a loud first one pairs, a quiet one does not.
  Project p;
  p.aps = {ap(1, "Quiet", {0, 0}, {radio(Band::G2_4, 6, ChannelWidth::Mhz20, -30.0f)}),
           ap(2, "Loud", {60, 0}, {radio(Band::G2_4, 6, ChannelWidth::Mhz20, 30.0f)})};
  EXPECT_TRUE(
      all_of<F::CoChannelPair>(design_findings(p, Band::G2_4, good_grids(4, 4, 1.0f), WallIndex{})).empty());
  std::swap(p.aps[0], p.aps[1]);
  const auto pairs =
      all_of<F::CoChannelPair>(design_findings(p, Band::G2_4, good_grids(4, 4, 1.0f), WallIndex{}));
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].first, "Loud");
}

TEST(DesignFindings, ChannelPracticeNamesEachAccessPointOnce) {
  using W = ChannelWidth;
  struct Case {
    const char* name;
    Band band;
    std::vector<AccessPoint> aps;
    float overlap_share;  // of the 100 covered cells, hearing two overlapping radios
    std::vector<DesignFinding> practice;
  };
  // Access points 5 km apart never hear each other.
  const Case cases[] = {
      {"channel 3 at 40 MHz",
       Band::G2_4,
       {ap(1, "AP2", {0, 0}, {radio(Band::G2_4, 3, W::Mhz40), radio(Band::G2_4, 3, W::Mhz40)}),
        ap(2, "AP10", {5000, 0}, {radio(Band::G2_4, 11, W::Mhz40)}),
        ap(3, "AP2", {0, 5000}, {radio(Band::G2_4, 6)})},
       0.0f,
       {{F::Outside1611{{"AP2"}}}, {F::Wide24{{"AP10", "AP2"}}}}},
      {"three at 80 MHz",
       Band::G5,
       {ap(1, "A", {0, 0}, {radio(Band::G5, 36, W::Mhz80)}),
        ap(2, "B", {5000, 0}, {radio(Band::G5, 52, W::Mhz80)}),
        ap(3, "C", {0, 5000}, {radio(Band::G5, 100, W::Mhz80)})},
       0.5f,
       {}},
      {"fourth at 40 MHz",
       Band::G5,
       {ap(1, "A", {0, 0}, {radio(Band::G5, 36, W::Mhz80)}),
        ap(2, "B", {5000, 0}, {radio(Band::G5, 52, W::Mhz80)}),
        ap(3, "C", {0, 5000}, {radio(Band::G5, 100, W::Mhz80)}),
        ap(4, "D", {5000, 5000}, {radio(Band::G5, 149, W::Mhz40)})},
       0.5f,
       {{F::WideChannelsDense{W::Mhz80, {"A", "B", "C"}}}}},
      {"dense but overlap at 0.2",
       Band::G6,
       {ap(1, "A", {0, 0}, {radio(Band::G6, 1, W::Mhz160)}),
        ap(2, "B", {5000, 0}, {radio(Band::G6, 33, W::Mhz80)}),
        ap(3, "C", {0, 5000}, {radio(Band::G6, 65, W::Mhz160)}),
        ap(4, "D", {5000, 5000}, {radio(Band::G6, 97, W::Mhz20)})},
       0.2f,
       {}},
      {"widest of 6 GHz",
       Band::G6,
       {ap(1, "A", {0, 0}, {radio(Band::G6, 1, W::Mhz160)}),
        ap(2, "B", {5000, 0}, {radio(Band::G6, 33, W::Mhz80)}),
        ap(3, "C", {0, 5000}, {radio(Band::G6, 65, W::Mhz160)}),
        ap(4, "D", {5000, 5000}, {radio(Band::G6, 97, W::Mhz20)})},
       0.3f,
       {{F::WideChannelsDense{W::Mhz160, {"A", "C"}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project p;
    p.aps = c.aps;
    auto g = good_grids(10, 10, 1.0f);
    const auto overlapping = static_cast<std::size_t>(std::lround(c.overlap_share * 100.0f));
    for (std::size_t i = 0; i < overlapping; ++i) g.overlap[i] = 3;
    const auto a = design_findings(p, c.band, g, WallIndex{});
    std::vector<DesignFinding> practice;
    for (const auto& f : a.findings) {
      const auto k = f.value.index();
      if (k == 5 || k == 6 || k == 7) practice.push_back(f);
    }
    EXPECT_EQ(practice, c.practice);
    EXPECT_TRUE(all_of<F::CoChannelPair>(a).empty());
  }
}

TEST(DesignFindings, GapSpanningAMillionAndAHalfCells) {
  auto g = good_grids(1500, 1000, 0.25f);
  std::fill(g.best_raster.begin(), g.best_raster.end(), -1);
  const auto a = design_findings(clean_24_project(), Band::G2_4, g, WallIndex{});
  ASSERT_EQ(a.zones.size(), 1u);
  const CoverageZone& z = a.zones[0];
  EXPECT_EQ(z.area_m2, 93750.0f);
  EXPECT_FALSE(z.strongest_dbm.has_value());
  EXPECT_EQ(z.bbox_min, (Vec2{0.0f, 0.0f}));
  EXPECT_EQ(z.bbox_max, (Vec2{375.0f, 250.0f}));
  EXPECT_NEAR(z.centroid.x, 187.5f, 1e-3f);
  EXPECT_NEAR(z.centroid.y, 125.0f, 1e-3f);
  EXPECT_EQ(std::count(a.zone_labels.begin(), a.zone_labels.end(), 1u), 1500000);
  EXPECT_EQ(kinds(a), (std::vector<std::size_t>{1, 2}));
}

TEST(SortedApNames, ByteOrderWithoutRepeats) {
  std::vector<AccessPoint> aps;
  for (const char* n : {"AP2", "AP10", "ap1", "AP2", "", "Äp"}) aps.push_back(ap(1, n, {}, {}));
  EXPECT_EQ(sorted_ap_names(aps), (std::vector<std::string>{"", "AP10", "AP2", "ap1", "Äp"}));
}

}  // namespace
}  // namespace varnoke
