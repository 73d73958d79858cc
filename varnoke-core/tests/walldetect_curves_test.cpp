/*
 * Checks the steps that turn leftover ink into curved wall segments: chamfer distance, thinning,
 * polyline simplification and the trace built on them. Small hand-worked masks pin down exact
 * values, and seeded random inputs are compared for exact equality with slower plain versions. The
 * plain trace takes its thinning and simplification from the reference header but its distances
 * from the library's own chamfer_distance, so an error there shows only in the distance tests.
 * Results must match in order as well as in value, so visiting order is part of what is tested.
 */
#include <varnoke/core/walldetect.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "walldetect_reference.hpp"

namespace varnoke {
namespace {

using reference::bar;
using reference::blank;

// Sets pixels whose centre lies within w / 2 of the circle of radius r, and clears none, so shapes
// can be drawn over each other. With w = 2r the hole closes: r = 20, w = 40 fills a disc of radius
// 40.
void ring(InkMask& m, double cx, double cy, double r, double w) {
  for (uint64_t y = 0; y < m.height; ++y)
    for (uint64_t x = 0; x < m.width; ++x)
      if (std::fabs(std::hypot(x + 0.5 - cx, y + 0.5 - cy) - r) <= w / 2) m.data[y * m.width + x] = 1;
}

// The distance expected where a mask has no background at all; the plain trace also starts its
// bounding boxes from it.
constexpr float kMax = std::numeric_limits<float>::max();

TEST(ChamferDistance, Values) {
  {
    InkMask m = blank(5, 5);
    // Index 12 is row 2, column 2. Ink touching background is at distance 1, not 0; only
    // background reads 0.
    m.data[12] = 1;
    const auto d = chamfer_distance(m);
    EXPECT_EQ(d[12], 1.0f);
    EXPECT_EQ(d[0], 0.0f);
  }
  {
    InkMask m = blank(40, 9);
    bar(m, 0, 40, 3, 6);
    const auto d = chamfer_distance(m);
    EXPECT_EQ(d[3 * 40 + 20], 1.0f);
    EXPECT_EQ(d[4 * 40 + 20], 2.0f);
    EXPECT_EQ(d[5 * 40 + 20], 1.0f);
  }
  {
    InkMask m{MaskBytes(25, 1), 5, 5};
    for (float v : chamfer_distance(m)) EXPECT_EQ(v, kMax);
    // With one background corner, a direct step costs 1 and a diagonal one 4/3, so the opposite
    // corner of the 5 x 5 mask is four diagonals away: 16/3.
    m.data[0] = 0;
    const auto d = chamfer_distance(m);
    EXPECT_EQ(d[1], 1.0f);
    EXPECT_EQ(d[5], 1.0f);
    EXPECT_EQ(d[6], 4.0f / 3.0f);
    EXPECT_EQ(d[24], 16.0f / 3.0f);
  }
  {
    // The border is not background: row 3 is 2 px from rows 1 and 5.
    InkMask m = blank(7, 7);
    bar(m, 0, 7, 2, 5);
    const auto d = chamfer_distance(m);
    for (int x = 0; x < 7; ++x) EXPECT_EQ(d[3 * 7 + x], 2.0f) << x;
  }
  EXPECT_TRUE(chamfer_distance(blank(0, 0)).empty());
  InkMask one{{1}, 1, 1};
  EXPECT_EQ(chamfer_distance(one)[0], kMax);
}

TEST(SimplifyPolyline, Cases) {
  const std::vector<Vec2> two{{0, 0}, {5, 5}};
  EXPECT_EQ(simplify_polyline(two, 1), two);
  EXPECT_TRUE(simplify_polyline({}, 1).empty());
  // The middle point lies 0.1 off the chord between the ends, so a tolerance of 1.5 drops it and
  // 0.05 keeps it.
  const std::vector<Vec2> bend{{0, 0}, {1, 0.1f}, {2, 0}};
  EXPECT_EQ(simplify_polyline(bend, 1.5f), (std::vector<Vec2>{{0, 0}, {2, 0}}));
  EXPECT_EQ(simplify_polyline(bend, 0.05f), bend);
  // A closed loop measures from its first point: the farthest point splits.
  const std::vector<Vec2> loop{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}};
  EXPECT_EQ(simplify_polyline(loop, 1), (std::vector<Vec2>{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}));
}

TEST(SimplifyPolyline, MatchesRecursionAndTakesLongPaths) {
  std::mt19937 rng(9);
  std::normal_distribution<float> step(0, 1.5f);
  for (int k = 0; k < 30; ++k) {
    std::vector<Vec2> pts{{0, 0}};
    const int n = 2 + static_cast<int>(rng() % 300);
    for (int i = 1; i < n; ++i)
      pts.push_back({pts.back().x + 1 + step(rng) * 0.2f, pts.back().y + step(rng)});
    // Tolerances run from 0.3 to 4.3, from keeping small wiggles to flattening them.
    const float tol = 0.3f + static_cast<float>(k % 5);
    EXPECT_EQ(simplify_polyline(pts, tol), reference::simplify(pts, tol)) << k;
  }
  // 10^5 points of a spiral would nest the recursion as deep as the path.
  std::vector<Vec2> spiral;
  for (int i = 0; i < 100000; ++i) {
    const float a = i * 0.001f, r = 10 + i * 0.01f;
    spiral.push_back({r * std::cos(a), r * std::sin(a)});
  }
  const auto q = simplify_polyline(spiral, 0.5f);
  EXPECT_GT(q.size(), 10u);
  EXPECT_EQ(q.front(), spiral.front());
  EXPECT_EQ(q.back(), spiral.back());
}

TEST(ThinMask, Cases) {
  InkMask m = blank(30, 8);
  // Two rows thin to one: row 3 survives, and the line loses a pixel at each end, leaving columns
  // 6 to 23.
  bar(m, 5, 25, 3, 5);
  thin_mask(m.data, m.width, m.height);
  InkMask expected = blank(30, 8);
  bar(expected, 6, 24, 3, 4);
  EXPECT_EQ(m, expected);

  // A 2 x 2 block has no line to leave and vanishes altogether.
  InkMask sq = blank(6, 6);
  bar(sq, 2, 4, 2, 4);
  thin_mask(sq.data, 6, 6);
  EXPECT_EQ(sq, blank(6, 6));

  // Border pixels stay.
  InkMask full{MaskBytes(16, 1), 4, 4};
  thin_mask(full.data, 4, 4);
  EXPECT_EQ(full.data[0], 1);
  EXPECT_EQ(full.data[15], 1);
}

TEST(ThinMask, MatchesFullScans) {
  std::mt19937 rng(21);
  for (int k = 0; k < 25; ++k) {
    const uint64_t w = 3 + rng() % 150, h = 3 + rng() % 120;
    InkMask m = k % 2 ? reference::random_plan(rng, w, h, 12) : reference::random_mask(rng, w, h, 0.6);
    // Copied before thinning, since both versions work in place.
    MaskBytes plain = m.data;
    reference::thin(plain, w, h);
    thin_mask(m.data, w, h);
    EXPECT_EQ(m.data, plain) << k;
  }
}

// Step by step with plain loops: the erase measures every pixel of every box.
std::vector<DetectedSegment> plain_trace(const InkMask& mask, const DetectParams& p,
                                         const std::vector<DetectedSegment>& straight) {
  const uint64_t W = mask.width, H = mask.height, n = W * H;
  const auto D = chamfer_distance(mask);
  InkMask nb{MaskBytes(n), W, H};
  // Zero marks the cores of ink too thick to be a wall, so the second distance transform measures
  // how far each pixel is from such a core. With max_thickness 12 a core pixel has 2 * D above
  // 15.4. Without any core D2 is the float maximum and no ink is dropped.
  for (uint64_t i = 0; i < n; ++i) nb.data[i] = !(mask.data[i] && 2 * D[i] > 1.2f * p.max_thickness + 1);
  const auto D2 = chamfer_distance(nb);
  MaskBytes res(n);
  // Ink near a core goes too; otherwise the rim of a filled shape, thin by its own distance, would
  // be left as a false curve.
  for (uint64_t i = 0; i < n; ++i) res[i] = mask.data[i] && D2[i] > p.max_thickness + 1;
  for (const auto& s : straight) {
    const float m = 0.5f * s.thickness + 2;
    // Segments may lie outside the mask, and converting a negative float to an unsigned integer is
    // undefined, so such values become 0 first.
    auto u = [](float v) { return v <= 0 ? uint64_t{0} : static_cast<uint64_t>(v); };
    const uint64_t c0 = u(std::max(0.0f, std::min(s.x1, s.x2) - m));
    const uint64_t c1 = u(std::min(static_cast<float>(W - 1), std::max(s.x1, s.x2) + m));
    const uint64_t r0 = u(std::max(0.0f, std::min(s.y1, s.y2) - m));
    const uint64_t r1 = u(std::min(static_cast<float>(H - 1), std::max(s.y1, s.y2) + m));
    for (uint64_t y = r0; y <= r1 && c0 <= c1; ++y)
      for (uint64_t x = c0; x <= c1; ++x)
        if (reference::seg_dist(s, x + 0.5f, y + 0.5f) <= m) res[y * W + x] = 0;
  }
  if (std::count(res.begin(), res.end(), 1) == 0) return {};
  reference::thin(res, W, H);
  // D still holds the widths of the original ink, not of the thinned line. With limits 2.5 and 12,
  // widths from 2.25 to 14.4 stay; a 1 px line reads 2 and is removed.
  for (uint64_t i = 0; i < n; ++i)
    if (res[i] && !(0.9f * p.min_thickness <= 2 * D[i] && 2 * D[i] <= 1.2f * p.max_thickness)) res[i] = 0;
  // Pixels with exactly one neighbour are line ends and are used as starts first, so that an open
  // stroke is walked from its tip and not split by a start in its middle. The rest follow in row
  // order.
  std::vector<uint64_t> ends, rest;
  for (uint64_t y = 0; y < H; ++y)
    for (uint64_t x = 0; x < W; ++x) {
      if (!res[y * W + x]) continue;
      int c = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int64_t xx = static_cast<int64_t>(x) + dx, yy = static_cast<int64_t>(y) + dy;
          if ((dx || dy) && xx >= 0 && yy >= 0 && xx < static_cast<int64_t>(W) &&
              yy < static_cast<int64_t>(H))
            c += res[yy * W + xx] != 0;
        }
      (c == 1 ? ends : rest).push_back(y * W + x);
    }
  ends.insert(ends.end(), rest.begin(), rest.end());
  MaskBytes seen(n, 0);
  std::vector<DetectedSegment> out;
  // Direct neighbours come before diagonal ones. The first unseen one is taken, so this order
  // decides the path at corners and branches.
  const int ox[8] = {0, 1, 0, -1, 1, 1, -1, -1}, oy[8] = {-1, 0, 1, 0, -1, 1, 1, -1};
  for (uint64_t s : ends) {
    if (seen[s]) continue;
    seen[s] = 1;
    std::vector<uint64_t> path{s};
    // Walks until no unseen neighbour is left. The seen marks are shared by all walks, so a branch
    // passed by is left for a later start and no pixel is in two paths.
    for (bool moved = true; moved;) {
      moved = false;
      const int64_t x = path.back() % W, y = path.back() / W;
      for (int k = 0; k < 8 && !moved; ++k) {
        const int64_t xx = x + ox[k], yy = y + oy[k];
        if (xx < 0 || yy < 0 || xx >= static_cast<int64_t>(W) || yy >= static_cast<int64_t>(H)) continue;
        if (res[yy * W + xx] && !seen[yy * W + xx]) {
          seen[yy * W + xx] = 1;
          path.push_back(yy * W + xx);
          moved = true;
        }
      }
    }
    std::vector<Vec2> pts;
    float len = 0, x0 = kMax, y0 = kMax, x1 = -kMax, y1 = -kMax;
    for (uint64_t q : path) {
      const Vec2 v{q % W + 0.5f, q / W + 0.5f};
      if (!pts.empty()) len += std::hypot(v.x - pts.back().x, v.y - pts.back().y);
      x0 = std::min(x0, v.x), y0 = std::min(y0, v.y), x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
      pts.push_back(v);
    }
    // Both the walked length and the diagonal of the bounding box must reach three times
    // min_length, so a long path curled up in a small area is dropped.
    if (!(len >= 3 * p.min_length && std::hypot(x1 - x0, y1 - y0) >= 3 * p.min_length)) continue;
    std::vector<float> widths;
    for (uint64_t q : path) widths.push_back(2 * D[q]);
    std::sort(widths.begin(), widths.end());
    // The median keeps a few wide or narrow spots from setting the thickness of the whole path.
    // Half of it, but at least 1.5 px, is then the tolerance for simplifying.
    const float t = std::max(widths[widths.size() / 2], p.min_thickness);
    const auto q = reference::simplify(pts, std::max(t * 0.5f, 1.5f));
    for (std::size_t k = 0; k + 1 < q.size(); ++k)
      if (std::hypot(q[k + 1].x - q[k].x, q[k + 1].y - q[k].y) >= 1)
        out.push_back({q[k].x, q[k].y, q[k + 1].x, q[k + 1].y, t});
  }
  return out;
}

TEST(TraceCurvedWalls, MatchesPlainTranscription) {
  std::mt19937 rng(33);
  std::size_t pieces = 0;
  for (int k = 0; k < 12; ++k) {
    const uint64_t w = 60 + rng() % 260, h = 60 + rng() % 200;
    InkMask m = reference::random_plan(rng, w, h, 10);
    ring(m, w * 0.5, h * 0.5, std::min(w, h) * 0.3, 3 + k % 3);
    // Straight segments are drawn from a range 20 px wider than the mask on each side, to exercise
    // the clipping of their boxes.
    std::vector<DetectedSegment> straight;
    std::uniform_real_distribution<float> ux(-20, static_cast<float>(w) + 20),
        uy(-20, static_cast<float>(h) + 20);
    for (int i = 0; i < 15; ++i)
      straight.push_back({ux(rng), uy(rng), ux(rng), uy(rng), 1.0f + static_cast<float>(rng() % 9)});
    straight.push_back({30, 30, 30, 30, 5});  // a point
    const DetectParams p{10, 2.5f, 12, 0};
    const auto fast = trace_curved_walls(m, p, straight);
    EXPECT_EQ(fast, plain_trace(m, p, straight)) << k;
    pieces += fast.size();
  }
  // Guards against a run in which both versions agree only because they find next to nothing.
  EXPECT_GT(pieces, 20u);
}

TEST(TraceCurvedWalls, Cases) {
  const DetectParams p{15, 2.5f, 12, 0};
  {
    // A ring 4 px wide is cut into pieces along it; a closed ring starts at
    // its first pixel.
    InkMask m = blank(200, 200);
    ring(m, 100, 100, 60, 4);
    const auto pieces = trace_curved_walls(m, p, {});
    ASSERT_GT(pieces.size(), 6u);
    for (const auto& s : pieces) {
      // Ends may stray up to 3 px from the radius, as thinning and pixel centres do not fall
      // exactly on the circle.
      EXPECT_NEAR(std::hypot(s.x1 - 100, s.y1 - 100), 60, 3);
      EXPECT_NEAR(std::hypot(s.x2 - 100, s.y2 - 100), 60, 3);
      EXPECT_GE(s.thickness, 2.5f);
    }
  }
  {
    // A filled disc and the ink around it give nothing.
    InkMask m = blank(200, 200);
    ring(m, 100, 100, 20, 40);
    ring(m, 100, 100, 30, 3);
    EXPECT_TRUE(trace_curved_walls(m, p, {}).empty());
  }
  {
    // A straight wall covering the ring's left half erases that half only.
    InkMask m = blank(200, 200);
    ring(m, 100, 100, 60, 4);
    const auto all = trace_curved_walls(m, p, {});
    const auto cut = trace_curved_walls(m, p, {{40, 0, 40, 200, 100}});
    EXPECT_LT(cut.size(), all.size());
    // The erased strip reaches half the thickness plus 2 px from the wall's axis: 50 + 2 = 52, so
    // what remains lies right of x = 92.
    for (const auto& s : cut) EXPECT_GT(std::min(s.x1, s.x2), 40 + 52);
  }
  {
    // A scribble: long but tight.
    InkMask m = blank(100, 100);
    for (int i = 0; i < 6; ++i) bar(m, 40, 60, 40 + i * 4, 42 + i * 4);
    EXPECT_TRUE(trace_curved_walls(m, p, {}).empty());
  }
  EXPECT_TRUE(trace_curved_walls(blank(50, 50), p, {}).empty());
}

}  // namespace
}  // namespace varnoke
