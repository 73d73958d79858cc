#include <varnoke/core/walldetect.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

#include "wall_plan_fixture.hpp"
#include "walldetect_reference.hpp"

namespace varnoke {
namespace {

using reference::bar;
using reference::blank;

// The area of middle grey that reads as an enlargement `soft` times on ink
// `m`: soft / 2.75 pixels of it for each pixel of the ink's edges.
double soft_edge_area_of(const InkMask& m, double soft) {
  uint64_t edges = 0;
  for (uint64_t y = 0; y < m.height; ++y)
    for (uint64_t x = 0; x < m.width; ++x) {
      const uint8_t v = m.data[y * m.width + x];
      if (x + 1 < m.width) edges += v != m.data[y * m.width + x + 1];
      if (y + 1 < m.height) edges += v != m.data[(y + 1) * m.width + x];
    }
  return soft / 2.75 * static_cast<double>(edges);
}

TEST(MaskPrimitives, EdgeCases) {
  InkMask m = blank(5, 5);
  m.data[4 * 5 + 4] = 1;
  EXPECT_EQ(downsample_mask(m, 1), m);
  EXPECT_EQ(downsample_mask(m, 0), m);
  const InkMask d = downsample_mask(m, 2);
  ASSERT_EQ(d.width, 3u);
  ASSERT_EQ(d.height, 3u);
  EXPECT_EQ(d.data, (MaskBytes{0, 0, 0, 0, 0, 0, 0, 0, 1}));

  const InkMask row{{1, 1, 0, 1, 1, 1}, 6, 1};
  EXPECT_EQ(horizontal_run_lengths(row), (RunLengths{2, 2, 0, 3, 3, 3}));
  const InkMask col{{1, 1, 0, 1, 1, 1}, 1, 6};
  EXPECT_EQ(vertical_run_lengths(col), (RunLengths{2, 2, 0, 3, 3, 3}));

  const InkMask t{{1, 0, 0, 0, 1, 1}, 3, 2};
  const InkMask tt = transpose_mask(t);
  EXPECT_EQ(tt.width, 2u);
  EXPECT_EQ(tt.height, 3u);
  EXPECT_EQ(tt.data, (MaskBytes{1, 0, 0, 1, 0, 1}));
  EXPECT_EQ(transpose_mask(tt), t);
}

// Bytes other than 0 and 1 continue a run but never start one, across a
// row and down a column alike.
TEST(MaskPrimitives, OtherInkValuesOnlyContinueRuns) {
  struct Case {
    MaskBytes line;
    RunLengths runs;
  };
  const Case cases[] = {
      {{1, 2, 1}, {3, 3, 3}},
      {{0, 2, 1}, {0, 0, 1}},
      {{2, 1, 1}, {0, 2, 2}},
      {{1, 1, 255}, {3, 3, 3}},
      {{2, 2, 0, 1, 2}, {0, 0, 0, 2, 2}},
      {{2}, {0}},
      {{1, 0, 7, 1, 0}, {1, 0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    const uint64_t n = c.line.size();
    EXPECT_EQ(horizontal_run_lengths(InkMask{c.line, n, 1}), c.runs);
    EXPECT_EQ(vertical_run_lengths(InkMask{c.line, 1, n}), c.runs);
  }
}

TEST(MaskPrimitives, RunsSaturateAt65535) {
  InkMask m{MaskBytes(70000, 1), 70000, 1};
  EXPECT_EQ(horizontal_run_lengths(m)[123], 65535);
  EXPECT_EQ(vertical_run_lengths(transpose_mask(m))[69999], 65535);
}

TEST(MaskPrimitives, MatchPlainLoopsOnRandomMasks) {
  std::mt19937 rng(11);
  for (int k = 0; k < 30; ++k) {
    const uint64_t w = 1 + rng() % 600, h = 1 + rng() % 300;
    InkMask m = reference::random_mask(rng, w, h, k % 2 ? 0.7 : 0.3);
    // Bytes other than 0 and 1 continue a run but never start one.
    if (k % 3 == 0)
      for (auto& b : m.data)
        if (b && rng() % 7 == 0) b = 2;
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    EXPECT_EQ(horizontal_run_lengths(m), reference::hruns(m));
    EXPECT_EQ(vertical_run_lengths(m), reference::vruns(m));
    EXPECT_EQ(transpose_mask(m), reference::transpose(m));
    const uint64_t f = 1 + rng() % 7;
    const InkMask d = downsample_mask(m, f);
    if (f >= 2) {
      InkMask plain{MaskBytes(((w + f - 1) / f) * ((h + f - 1) / f), 0), (w + f - 1) / f, (h + f - 1) / f};
      for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x)
          if (m.data[y * w + x]) plain.data[(y / f) * plain.width + x / f] = 1;
      EXPECT_EQ(d, plain);
    }
  }
}

TEST(DoubleLines, CountAndFillMatchPlainLoops) {
  std::mt19937 rng(5);
  for (int k = 0; k < 20; ++k) {
    const uint64_t w = 50 + rng() % 400, h = 50 + rng() % 300;
    // Horizontal lines 1-4 px thick with gaps of 1-8 rows: many pairs.
    InkMask m = blank(w, h);
    uint64_t y = rng() % 5;
    while (y + 4 < h) {
      const uint64_t t = 1 + rng() % 4, x0 = rng() % (w / 2), x1 = x0 + 10 + rng() % (w - x0 - 10 + 1);
      bar(m, x0, std::min(x1, w), y, y + t);
      y += t + 1 + rng() % 8;
    }
    const uint16_t K = static_cast<uint16_t>(8 + rng() % 20);
    std::vector<uint64_t> fast(9, 0), plain(9, 0);
    count_double_line_gaps(m, K, fast);
    reference::column_pairs(m, reference::hruns(m), K, 8,
                            [&](uint64_t, uint64_t, uint64_t g) { ++plain[g]; });
    EXPECT_EQ(fast, plain);
    for (uint64_t limit : {0u, 3u, 6u, 8u}) {
      EXPECT_EQ(fill_between_parallel_lines(m, horizontal_run_lengths(m), K, limit),
                reference::fill_between(m, reference::hruns(m), K, limit));
      EXPECT_EQ(close_double_lines(m, K, limit), reference::close_lines(m, K, limit));
    }
    // Background is never long: threshold 0 finds the pairs of threshold 1.
    const InkMask at_one = close_double_lines(m, 1, 8);
    EXPECT_EQ(close_double_lines(m, 0, 8), at_one);
    EXPECT_EQ(at_one, reference::close_lines(m, 1, 8));
  }
}

TEST(DoubleLines, PairRules) {
  struct Case {
    const char* name;
    uint64_t ta, gap, tb;
    int64_t counted_gap;  // -1: not a pair
  };
  const Case cases[] = {
      {"1 px lines 5 apart", 1, 5, 1, 5},    {"3 and 8 px, gap 9: too unequal", 3, 9, 8, -1},
      {"gap of 1 row", 1, 1, 1, -1},         {"gap 2", 1, 2, 1, 2},
      {"thicker than the gap", 4, 3, 4, -1}, {"7 px lines", 7, 6, 7, -1},
      {"gap past the limit", 2, 7, 2, -1},
  };
  for (const auto& c : cases) {
    InkMask m = blank(40, 40);
    bar(m, 0, 40, 2, 2 + c.ta);
    bar(m, 0, 40, 2 + c.ta + c.gap, 2 + c.ta + c.gap + c.tb);
    std::vector<uint64_t> hist(7, 0);
    count_double_line_gaps(m, 12, hist);
    for (uint64_t g = 0; g < hist.size(); ++g)
      EXPECT_EQ(hist[g], static_cast<int64_t>(g) == c.counted_gap ? 40u : 0u) << c.name << " gap " << g;
  }
}

TEST(EstimateDetectParams, WidthClassesGapsAndSizes) {
  struct Case {
    const char* name;
    uint64_t w, h;
    std::vector<std::array<uint64_t, 4>> bars;  // x0, x1, y0, y1
    DetectParams expected;
  };
  std::vector<Case> cases = {
      // L = 400: K 12, G 6, R 16; no counts from d = 3 on gives I = R.
      {"empty", 400, 300, {}, {15, 2.5f, 48, 0}},
      // Lines of one class alone are the plan's walls: the minimum thickness
      // takes them (the length still follows the class).
      {"1 px lines", 400, 300, {{0, 100, 50, 51}, {0, 100, 150, 151}, {0, 100, 250, 251}}, {15, 1.0f, 48, 0}},
      {"2 px lines", 400, 300, {{0, 100, 50, 52}, {0, 100, 150, 152}}, {24, 1.5f, 48, 0}},
      {"3 px lines", 400, 300, {{0, 100, 50, 53}, {0, 100, 150, 153}}, {15, 2.5f, 9, 0}},
      // 2 px lines that run long beside one class of walls are partitions
      // (a plan drawn in two weights, its thin walls read 2 px wide); beside
      // 4 px partitions and walls they are line work, as before.
      {"2 px lines beside a wall",
       400,
       300,
       {{0, 100, 50, 52}, {0, 100, 150, 152}, {0, 300, 200, 210}},
       {24, 1.5f, 30, 0}},
      {"2 px lines beside 4 px partitions and a wall",
       400,
       300,
       {{0, 100, 50, 52}, {0, 100, 150, 152}, {0, 300, 100, 104}, {0, 300, 250, 254}, {0, 300, 200, 210}},
       {24, 4.0f, 30, 0}},
      // 3 px strokes shorter than a twentieth of the plan are line work;
      // a 3 px line that runs long beside a thicker wall is a partition.
      {"3 px strokes beside a wall",
       400,
       300,
       {{20, 35, 40, 43},
        {20, 35, 70, 73},
        {20, 35, 100, 103},
        {60, 75, 40, 43},
        {60, 75, 70, 73},
        {60, 75, 100, 103},
        {0, 300, 200, 208}},
       {33, 5.5f, 24, 0}},
      {"a 3 px line beside a wall", 400, 300, {{0, 100, 50, 53}, {0, 300, 200, 208}}, {15, 2.5f, 24, 0}},
      // 1 px lines a fifth as long as the 3 px ones but over a quarter of
      // the plan are still its line work: the 3 px lines are walls.
      {"1 px lines beside many 3 px ones",
       400,
       300,
       {{0, 60, 50, 51}, {0, 60, 100, 101}, {0, 300, 150, 153}, {0, 300, 170, 173}, {0, 300, 200, 210}},
       {15, 2.5f, 30, 0}},
      // One short 3 px stroke (a letter's) is no class of line work: the
      // wall is the thinnest line, and no wall is much thinner, nor shorter
      // than six times its width.
      {"a short 3 px stroke beside a wall", 400, 300, {{0, 15, 50, 53}, {0, 300, 200, 210}}, {54, 9.0f, 30, 0}},
      // Nor where the line work is 4 px strokes (an enlargement read as it
      // is): they stay out of the walls.
      {"4 px strokes and a 3 px one beside a wall",
       400,
       300,
       {{20, 35, 40, 44},
        {20, 35, 70, 74},
        {20, 35, 100, 104},
        {60, 75, 40, 44},
        {60, 75, 70, 74},
        {60, 75, 100, 104},
        {20, 35, 250, 253},
        {0, 300, 200, 210}},
       {33, 5.5f, 30, 0}},
      // Walls drawn alone, 6 px thick, with letters' 4 px strokes between
      // them: nothing much thinner than the walls is one, nor shorter than
      // six times their width.
      {"walls 6 px with 4 px letters",
       400,
       300,
       {{0, 400, 20, 26},
        {0, 400, 270, 276},
        {200, 206, 0, 300},
        {50, 54, 100, 112},
        {60, 64, 100, 112},
        {70, 82, 120, 124}},
       {30, 5.0f, 18, 0}},
      // Two 1 px lines 5 rows apart: gap 5 counted in all 300 columns.
      {"double line closed", 300, 300, {{0, 300, 100, 101}, {0, 300, 106, 107}}, {15, 2.5f, 21, 7}},
      {"double line in a tall mask", 300, 1000, {{0, 300, 100, 101}, {0, 300, 106, 107}}, {15, 1.0f, 120, 0}},
  };
  for (const auto& c : cases) {
    InkMask m = blank(c.w, c.h);
    for (const auto& b : c.bars) bar(m, b[0], b[1], b[2], b[3]);
    EXPECT_EQ(estimate_detect_params(m), c.expected) << c.name;
  }
  // The closed pair is one 7-row band.
  InkMask m = blank(300, 300);
  bar(m, 0, 300, 100, 101);
  bar(m, 0, 300, 106, 107);
  InkMask band = blank(300, 300);
  bar(band, 0, 300, 100, 107);
  EXPECT_EQ(close_double_lines(m, 12, 7), band);
  EXPECT_EQ(close_double_lines(m, 12, 0), m);
}

TEST(EstimateDetectParams, WorkedSizes) {
  const InkMask m = blank(3000, 2000);
  const DetectParams p = estimate_detect_params(m);
  EXPECT_EQ(p.min_length, 30.0f);
  EXPECT_EQ(p.max_thickness, 360.0f);  // 3 x R, R = 120
}

TEST(WorkingResolution, ThinnestLineAndFactor) {
  // Each case: an 800 x 600 mask holding solid walls 14 px thick around it,
  // lines of `width` (a horizontal and a vertical one of `length`) with
  // `strokes` short ones beside them (30 px, as text and furniture are
  // drawn), and what the mask's line weight and reduction factor are.
  struct Case {
    const char* name;
    uint64_t width, strokes, length;
    uint64_t weight, factor;
  };
  const std::vector<Case> cases = {
      {"1 px lines", 1, 12, 300, 1, 1},
      {"3 px lines", 3, 12, 300, 3, 1},
      {"4 px lines", 4, 12, 300, 4, 2},
      {"5 px lines", 5, 12, 300, 5, 3},
      {"8 px lines", 8, 12, 300, 8, 4},
      {"9 px lines", 9, 12, 300, 9, 5},
      // Long lines alone: walls, not line work, whatever their width.
      {"4 px long lines alone", 4, 0, 300, 4, 1},
      {"9 px long lines alone", 9, 0, 300, 9, 1},
      // Thin lines too short to count: the walls are the thinnest lines, and
      // a plan of walls alone stays as it is.
      {"a few 1 px strokes", 1, 0, 30, 14, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InkMask m = blank(800, 600);
    bar(m, 0, 800, 0, 14);
    bar(m, 0, 800, 586, 600);
    bar(m, 0, 14, 0, 600);
    bar(m, 786, 800, 0, 600);
    for (uint64_t i = 0; i < c.strokes; ++i) {
      const uint64_t x = 60 + (i % 6) * 110, y = 150 + (i / 6) * 200;
      bar(m, x, x + 30, y, y + c.width);
    }
    if (c.length > 0) {
      bar(m, 100, 100 + c.length, 200, 200 + c.width);
      bar(m, 600, 600 + c.width, 100, 100 + c.length);
    }
    EXPECT_EQ(thinnest_line_weight(m), c.weight);
    EXPECT_EQ(working_reduction(m), c.factor);
  }
  // A thick wall whose edge the threshold's noise leaves ragged (single
  // pixels of its last row, three apart: no sliver) holds no hairlines: the
  // 6 px lines and strokes are the thinnest, and the mask is reduced by 3.
  {
    InkMask m = blank(800, 600);
    bar(m, 0, 800, 0, 40);
    for (uint64_t x = 0; x < 800; x += 4) m.data[40 * 800 + x] = 1;
    bar(m, 100, 400, 200, 206);
    bar(m, 600, 606, 100, 400);
    for (uint64_t i = 0; i < 12; ++i) bar(m, 60 + 55 * i, 90 + 55 * i, 500, 506);
    EXPECT_EQ(thinnest_line_weight(m), 6u);
    EXPECT_EQ(working_reduction(m), 3u);
  }
  // No strokes at all: nothing to reduce.
  EXPECT_EQ(thinnest_line_weight(blank(300, 200)), 0u);
  EXPECT_EQ(working_reduction(blank(300, 200)), 1u);
  InkMask full = blank(50, 40);
  std::fill(full.data.begin(), full.data.end(), 1);
  EXPECT_EQ(working_reduction(full), 1u);
  EXPECT_EQ(working_reduction(blank(0, 0)), 1u);
}

TEST(WorkingResolution, WallMaskFromInk) {
  // Plans drawn at their published size keep their mask and parameters.
  using reference::mask_of;
  for (const InkMask& m : {mask_of(test::generate_office_plan(600, 400)),
                           mask_of(test::generate_axis_plan(3)), mask_of(test::generate_axis_plan(4))}) {
    const WallMask w = wall_mask_from_ink(m, 2 * m.width);
    EXPECT_EQ(w.mask, m);
    EXPECT_EQ(w.params, estimate_detect_params(m));
    EXPECT_EQ(w.scale, 2.0f);
    EXPECT_TRUE(w.from_raster);
  }
  // A plan whose thinnest lines are 6 px strokes of line work (short, like
  // text) is reduced by 3 with its lines in proportion: 6 px become 2, 15 px
  // become 5 (an OR-reduction gives 3 and 6 where a line starts off the
  // block grid).
  InkMask m = blank(1201, 900);
  bar(m, 100, 1100, 601, 616);
  bar(m, 100, 1100, 151, 166);
  for (uint64_t i = 0; i < 12; ++i) {
    bar(m, 100 + 80 * i, 140 + 80 * i, 301, 307);
    bar(m, 400 + 40 * (i % 2), 406 + 40 * (i % 2), 350 + 60 * (i / 2), 390 + 60 * (i / 2));
  }
  const WallMask w = wall_mask_from_ink(m, 2402);
  ASSERT_EQ(w.mask.width, 401u);
  ASSERT_EQ(w.mask.height, 300u);
  EXPECT_EQ(w.scale, 6.0f);
  EXPECT_EQ(w.scale_y, 6.0f);
  EXPECT_EQ(w.params, estimate_detect_params(w.mask));
  auto column_ink = [&](uint64_t x) {
    uint64_t n = 0;
    for (uint64_t y = 0; y < w.mask.height; ++y) n += w.mask.data[y * w.mask.width + x];
    return n;
  };
  EXPECT_EQ(column_ink(40), 2u + 5u + 5u);
  uint64_t row = 0;
  for (uint64_t x = 0; x < w.mask.width; ++x) row += w.mask.data[125 * w.mask.width + x];
  EXPECT_EQ(row, 2u + 2u);  // two strokes side by side
  // The same 6 px lines drawn long are walls beside the 15 px ones, however
  // soft the image's edges: the plan keeps its resolution.
  InkMask walls = blank(1201, 900);
  bar(walls, 100, 1100, 301, 307);
  bar(walls, 100, 1100, 601, 616);
  bar(walls, 400, 406, 100, 800);
  for (double soft : {0.0, 3.0, 12.0}) {
    const WallMask kept = wall_mask_from_ink(walls, 2402, soft_edge_area_of(walls, soft));
    EXPECT_EQ(kept.mask, walls) << soft;
    EXPECT_EQ(kept.scale, 2.0f) << soft;
    EXPECT_EQ(kept.params, estimate_detect_params(walls)) << soft;
  }
  // With short 6 px strokes beside them the 6 px lines may be line work.
  // Reduced, the long ones would fall below the reduced mask's thinnest
  // wall, so a crisp plan keeps its resolution; where the image's soft
  // edges show it enlarged, its thin lines are the published plan's line
  // work, reduced all the same, by the lines' own factor however soft.
  InkMask mixed = walls;
  for (uint64_t i = 0; i < 12; ++i) bar(mixed, 100 + 80 * i, 140 + 80 * i, 451, 457);
  EXPECT_EQ(wall_mask_from_ink(mixed, 2402).mask, mixed);
  for (double soft : {3.0, 6.0, 12.0}) {
    const WallMask enlarged = wall_mask_from_ink(mixed, 2402, soft_edge_area_of(mixed, soft));
    EXPECT_EQ(enlarged.mask.width, 401u) << soft;
    EXPECT_EQ(enlarged.scale, 6.0f) << soft;
  }
  EXPECT_EQ(wall_mask_from_ink(blank(0, 0), 0).scale, 1.0f);
}

TEST(WorkingResolution, ThinLinesWithSoftEdgesAreReducedToHairlines) {
  // Walls 8 px thick with line work 2 px wide: hairlines enlarged twice
  // where the image's edges are soft, a plan drawn so where they are crisp.
  // Walls 2 px thick drawn alone beside them are walls, however soft.
  struct Case {
    const char* name;
    bool thin_walls;
    double soft;
    uint64_t factor;
  };
  const Case cases[] = {
      {"crisp", false, 0, 1},
      {"soft edges", false, 3, 2},
      {"softer edges", false, 6, 2},
      {"walls of 2 px, soft edges", true, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InkMask m = blank(1200, 900);
    bar(m, 100, 1100, 150, 158);
    bar(m, 100, 1100, 600, 608);
    bar(m, 400, 408, 100, 800);
    if (c.thin_walls) {
      bar(m, 100, 1100, 300, 302);
      bar(m, 800, 802, 100, 800);
    }
    for (uint64_t i = 0; i < 12 && !c.thin_walls; ++i) {
      bar(m, 100 + 80 * i, 140 + 80 * i, 400, 402);
      bar(m, 450 + 24 * i, 452 + 24 * i, 450, 490);
    }
    const WallMask w = wall_mask_from_ink(m, 2400, soft_edge_area_of(m, c.soft));
    EXPECT_EQ(w.mask.width, 1200u / c.factor);
    EXPECT_EQ(w.scale, 2.0f * static_cast<float>(c.factor));
    EXPECT_EQ(w.params, estimate_detect_params(w.mask));
  }
}

TEST(ScaleDetectParams, SensitivityTable) {
  const DetectParams base{40, 4, 30, 7};
  struct Case {
    float s;
    float min_length, min_thickness;
  };
  const Case cases[] = {
      {0.0f, 80, 4 * std::sqrt(2.0f)},
      {0.5f, 40, 4},
      {1.0f, 20, 4 * std::sqrt(0.5f)},
      {-3.0f, 80, 4 * std::sqrt(2.0f)},
      {7.0f, 20, 4 * std::sqrt(0.5f)},
      {std::nanf(""), 40, 4},
      {std::numeric_limits<float>::infinity(), 40, 4},
  };
  for (const auto& c : cases) {
    const DetectParams p = scale_detect_params(base, c.s);
    EXPECT_FLOAT_EQ(p.min_length, c.min_length) << c.s;
    EXPECT_FLOAT_EQ(p.min_thickness, c.min_thickness) << c.s;
    EXPECT_EQ(p.max_thickness, 30);
    EXPECT_EQ(p.gap_fill, 7);
  }
  EXPECT_EQ(scale_detect_params({40, 1.2f, 30, 0}, 1.0f).min_thickness, 1.0f);
}

}  // namespace
}  // namespace varnoke
