#include <varnoke/core/walldetect.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "walldetect_reference.hpp"

namespace varnoke {
namespace {

using reference::bar;
using reference::blank;

bool by_position(const DetectedSegment& a, const DetectedSegment& b) {
  return std::tie(a.y1, a.x1, a.x2, a.thickness) < std::tie(b.y1, b.x1, b.x2, b.thickness);
}

std::vector<DetectedSegment> sorted(std::vector<DetectedSegment> s) {
  std::sort(s.begin(), s.end(), by_position);
  return s;
}

const DetectParams kParams{30, 2.5f, 20, 0};

TEST(HorizontalWallBands, Thresholds) {
  struct Case {
    const char* name;
    DetectParams params;
    std::vector<std::array<uint64_t, 4>> bars;  // x0, x1, y0, y1
    std::vector<DetectedSegment> expected;
  };
  const std::vector<Case> cases = {
      {"solid bar", kParams, {{50, 250, 100, 106}}, {{50, 103, 250, 103, 6}}},
      {"2 px: too thin", kParams, {{50, 250, 100, 102}}, {}},
      {"21 px: too thick", kParams, {{50, 250, 100, 121}}, {}},
      {"3 px", kParams, {{50, 250, 100, 103}}, {{50, 101.5f, 250, 101.5f, 3}}},
      // A line under the bar's right end: its pixels qualify (vertical run 7)
      // only below the bar, so row 106 holds one qualifying run of that
      // length. Kept or not, it is far shorter than the bar's runs and does
      // not join their band.
      {"run of 5 dropped", kParams, {{50, 250, 100, 106}, {245, 300, 106, 107}}, {{50, 103, 250, 103, 6}}},
      {"run of 6 stays out", kParams, {{50, 250, 100, 106}, {244, 300, 106, 107}}, {{50, 103, 250, 103, 6}}},
      {"shorter than min_length", kParams, {{50, 75, 100, 106}}, {}},
      // With min_thickness 8, Rmin is 16: a 10-row block whose rows run on
      // into a column too thick to qualify gives runs as wide as the block.
      {"Rmin 16 drops 15", {30, 8, 20, 0}, {{101, 116, 100, 110}, {116, 141, 90, 131}}, {}},
      {"Rmin 16 keeps 16",
       {30, 8, 20, 0},
       {{100, 116, 100, 110}, {116, 141, 90, 131}},
       {{100, 105, 116, 105, 10}}},
  };
  for (const auto& c : cases) {
    InkMask m = blank(300, 200);
    for (const auto& b : c.bars) bar(m, b[0], b[1], b[2], b[3]);
    EXPECT_EQ(sorted(find_horizontal_wall_bands(m, c.params)), c.expected) << c.name;
  }
}

TEST(HorizontalWallBands, RaggedEdgeRowsKeepTheBandsThickness) {
  // A 3 px line as a noisy threshold leaves it: two whole rows, and edge rows
  // above and below broken into pieces shorter than min_length, their gaps
  // at different places. Every pixel of the whole rows runs 3 or 4 across.
  InkMask line = blank(300, 200);
  bar(line, 50, 250, 100, 102);
  for (uint64_t x = 50; x < 250; ++x) {
    if (x % 10 > 1) bar(line, x, x + 1, 99, 100);
    if (x % 10 != 5 && x % 10 != 6) bar(line, x, x + 1, 102, 103);
  }
  // A 2 px line with specks of noise on a tenth of its edge: most of its
  // pixels run 2 across, and it stays too thin.
  InkMask specks = blank(300, 200);
  bar(specks, 50, 250, 100, 102);
  for (uint64_t x = 50; x < 250; x += 10) bar(specks, x, x + 1, x % 20 ? 99 : 102, x % 20 ? 100 : 103);
  struct Case {
    const char* name;
    const InkMask* mask;
    DetectParams params;
    std::vector<DetectedSegment> expected;
  };
  const std::vector<Case> cases = {
      {"ragged edge rows", &line, kParams, {{50, 101, 250, 101, 3}}},
      {"specks beside a 2 px line", &specks, kParams, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sorted(find_horizontal_wall_bands(*c.mask, c.params)), c.expected) << c.name;
    EXPECT_EQ(sorted(reference::bands(*c.mask, c.params)), c.expected) << c.name;
  }
}

TEST(HorizontalWallBands, HalfOverlapJoins) {
  // Two 40 px runs stacked with a shift: overlap 20 (half) joins, 19 does not.
  for (const auto& [shift, bands] : {std::pair{20u, 1u}, std::pair{21u, 2u}}) {
    InkMask m = blank(200, 50);
    bar(m, 50, 90, 10, 14);
    bar(m, 50 + shift, 90 + shift, 14, 18);
    // Every pixel's vertical run is 4 or 8: both bars qualify on their own.
    const auto found = find_horizontal_wall_bands(m, {30, 2.5f, 20, 0});
    EXPECT_EQ(found.size(), bands) << shift;
  }
  // A shorter run under a longer one joins only when it covers half the
  // longer: a block under a wall stays a band of its own.
  for (const auto& [width, bands] : {std::pair{50u, 1u}, std::pair{49u, 2u}, std::pair{40u, 2u}}) {
    InkMask m = blank(200, 50);
    bar(m, 50, 150, 10, 14);
    bar(m, 70, 70 + width, 14, 18);
    const auto found = find_horizontal_wall_bands(m, {30, 2.5f, 20, 0});
    EXPECT_EQ(found.size(), bands) << width;
  }
}

TEST(MergeCollinear, Cases) {
  struct Case {
    const char* name;
    std::vector<DetectedSegment> in, out;
  };
  const std::vector<Case> cases = {
      {"gap 7 merges", {{0, 10, 100, 10, 6}, {107, 10, 200, 10, 6}}, {{0, 10, 200, 10, 6}}},
      {"gap 8 stays",
       {{0, 10, 100, 10, 6}, {108, 10, 200, 10, 6}},
       {{0, 10, 100, 10, 6}, {108, 10, 200, 10, 6}}},
      {"dy 3 merges", {{0, 10, 100, 10, 6}, {50, 13, 150, 13, 6}}, {{0, 11.5f, 150, 11.5f, 6}}},
      {"dy 4 stays",
       {{0, 10, 100, 10, 6}, {50, 14, 150, 14, 6}},
       {{0, 10, 100, 10, 6}, {50, 14, 150, 14, 6}}},
      {"weighted y", {{0, 10, 100, 10, 6}, {50, 12, 350, 12, 6}}, {{0, 11.5f, 350, 11.5f, 6}}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(merge_collinear_segments(c.in), c.out) << c.name;
}

TEST(MergeCollinear, IndexedMatchesPlainPasses) {
  std::mt19937 rng(3);
  for (int k = 0; k < 40; ++k) {
    std::vector<DetectedSegment> s;
    const int n = 1 + static_cast<int>(rng() % 400);
    std::uniform_real_distribution<float> x(0, 2000), y(0, k % 2 ? 60 : 1500), t(1, 14), len(5, 300);
    for (int i = 0; i < n; ++i) {
      const float x1 = std::round(x(rng)), yy = std::round(y(rng) * 2) / 2;
      s.push_back({x1, yy, x1 + std::round(len(rng)), yy, std::round(t(rng))});
    }
    EXPECT_EQ(merge_collinear_segments(s), reference::merge(s)) << k;
  }
}

TEST(ExtractAxisSegments, SnapsEndsOntoPerpendicularAxis) {
  // A horizontal wall 6 thick ending 12 px (or 17 px) short of the axis of a
  // vertical wall 10 thick: limit 0.5 * 10 + 9 + 2 = 16.
  for (const auto& [gap, snapped] : {std::pair{12u, true}, std::pair{17u, false}}) {
    InkMask m = blank(400, 300);
    bar(m, 295, 305, 50, 250);         // vertical, axis x = 300
    bar(m, 100, 300 - gap, 100, 106);  // horizontal, ends at 300 - gap
    const auto segs = extract_axis_segments(m, kParams);
    ASSERT_EQ(segs.size(), 2u) << gap;
    EXPECT_EQ(segs[0].y1, segs[0].y2);
    EXPECT_EQ(segs[0].x2, snapped ? 300.0f : static_cast<float>(300 - gap)) << gap;
    EXPECT_EQ(segs[1].x1, 300.0f);
  }
}

TEST(ExtractAxisSegments, MatchesPlainTranscription) {
  std::mt19937 rng(17);
  for (int k = 0; k < 12; ++k) {
    const uint64_t w = 100 + rng() % 500, h = 100 + rng() % 400;
    InkMask m = blank(w, h);
    for (int i = 0; i < 40; ++i) {
      const uint64_t x0 = rng() % w, y0 = rng() % h, t = 1 + rng() % 12, len = 10 + rng() % 300;
      if (rng() % 2)
        bar(m, x0, std::min(w, x0 + len), y0, std::min(h, y0 + t));
      else
        bar(m, x0, std::min(w, x0 + t), y0, std::min(h, y0 + len));
    }
    const DetectParams p{static_cast<float>(15 + rng() % 30), k % 3 ? 2.5f : 4.0f, 20,
                         static_cast<float>(k % 4 * 3)};
    EXPECT_EQ(extract_axis_segments(m, p), reference::axis(m, p)) << k;
  }
}

TEST(ExtractAxisSegments, NothingToFind) {
  EXPECT_TRUE(extract_axis_segments(blank(200, 100), kParams).empty());
  InkMask m = blank(200, 100);
  bar(m, 10, 30, 10, 16);  // 20 px: shorter than min_length
  EXPECT_TRUE(extract_axis_segments(m, kParams).empty());
  EXPECT_TRUE(extract_axis_segments(blank(0, 0), kParams).empty());
}

}  // namespace
}  // namespace varnoke
