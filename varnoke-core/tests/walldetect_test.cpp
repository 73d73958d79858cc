/*
 * Tests wall detection from small hand-counted masks up to whole generated plans. A plan is turned
 * into an ink mask, parameters are estimated from that mask, and the found segments are held
 * against the walls, openings and areas the plan itself lists. The function plain_detect repeats
 * the full detection by plain scans, but takes axis extraction, rotation, scoring and curve
 * tracing from the library, so it checks how these are combined and not the parts themselves. The
 * cache tests compare WallDetectCache with fresh detect_walls calls, exactly and in order.
 */
#include <varnoke/core/walldetect.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <varnoke/core/parallel.hpp>

#include "walldetect_reference.hpp"
#include "wall_plan_fixture.hpp"

namespace varnoke {
namespace {

using reference::blank;
using reference::mask_of;

// The angle between two lines without regard to which end comes first, from 0 to 90: 179 and 1
// differ by 178, which folds to 2.
float fold_deg(float a, float b) {
  float d = std::fmod(std::fabs(a - b), 180.0f);
  return std::min(d, 180.0f - d);
}

// Rows count downwards, so a positive angle turns clockwise as the plan is seen.
float angle_deg(const DetectedSegment& s) {
  return std::atan2(s.y2 - s.y1, s.x2 - s.x1) * 57.29578f;
}

TEST(RotateMask, SizesAndIdentity) {
  std::mt19937 rng(1);
  const InkMask m = reference::random_mask(rng, 100, 60, 0.4);
  const RotatedMask r0 = rotate_mask(m, 0.0f);
  EXPECT_EQ(r0.mask, m);
  EXPECT_EQ(r0.src_cx, 50.0f);
  EXPECT_EQ(r0.dst_cy, 30.0f);
  // The turned mask must hold the whole source: 100 cos 45 + 100 sin 45 is 141.4, rounded up to
  // 142.
  const RotatedMask r45 = rotate_mask(blank(100, 100), 45 * 0.017453292f);
  EXPECT_EQ(r45.mask.width, 142u);
  EXPECT_EQ(r45.mask.height, 142u);
  EXPECT_EQ(rotate_mask(blank(0, 0), 0.3f).mask.width, 1u);
  // A horizontal bar turned by 90 degrees stands upright.
  InkMask bar = blank(40, 10);
  for (uint64_t x = 5; x < 35; ++x) bar.data[4 * 40 + x] = 1;
  const RotatedMask r90 = rotate_mask(bar, 90 * 0.017453292f);
  // cos(90 degrees) as a float is not 0: the width rounds up to 11.
  EXPECT_EQ(r90.mask.width, 11u);
  EXPECT_EQ(r90.mask.height, 40u);
  uint64_t ink = 0, rows = 0;
  for (uint64_t y = 0; y < 40; ++y) {
    uint64_t in_row = 0;
    for (uint64_t x = 0; x < 11; ++x) in_row += r90.mask.data[y * 11 + x];
    ink += in_row;
    rows += in_row > 0;
  }
  // Equal counts mean that a row with ink has exactly one pixel of it, so the bar is still one
  // pixel thick. Of its 30 pixels one may be lost to rounding.
  EXPECT_EQ(ink, rows);
  EXPECT_GE(rows, 29u);
}

TEST(RotationScore, LongHorizontalWallsDominate) {
  InkMask m = blank(200, 100);
  for (uint64_t y = 40; y < 43; ++y)
    for (uint64_t x = 20; x < 180; ++x) m.data[y * 200 + x] = 1;
  const ScoreParams limits{6, 1, 5};
  // The bar has 3 rows of 160 pixels, and a row adds the square of its run. The two calls below
  // set a limit just out of its reach: a least run of 200 against 160, a least band of 4 against
  // 3.
  EXPECT_EQ(rotation_score(m, limits, 0), 3u * 160 * 160);
  EXPECT_EQ(rotation_score(m, {200, 1, 5}, 0), 0u);
  EXPECT_EQ(rotation_score(m, {6, 4, 5}, 0), 0u);
  EXPECT_LT(rotation_score(m, limits, 30), rotation_score(m, limits, 0) / 10);
}

// detect_walls with every index replaced by a scan over all segments.
std::vector<DetectedSegment> plain_detect(const InkMask& mask, const DetectParams& p) {
  // The same folding as fold_deg, in radians, for a single angle that may be negative: -0.1
  // becomes 3.04 and then 0.1.
  auto fold = [](float x) {
    float r = std::fmod(x, 3.1415927f);
    if (r < 0) r += 3.1415927f;
    return std::min(r, 3.1415927f - r);
  };
  auto dir = [](const DetectedSegment& s) { return std::atan2(s.y2 - s.y1, s.x2 - s.x1); };
  auto len = [](const DetectedSegment& s) { return std::hypot(s.x1 - s.x2, s.y1 - s.y2); };
  std::vector<DetectedSegment> res = extract_axis_segments(mask, p);
  // The shrink factor that brings the longer side to 700 pixels or fewer: 1400 gives 2 and 1401
  // gives 3. The floor of 1 covers an empty mask, where the division gives 0.
  const uint64_t r = std::max<uint64_t>((std::max(mask.width, mask.height) + 699) / 700, 1);
  const InkMask work = downsample_mask(mask, r);
  // These limits count pixels of the shrunken mask. With a max_thickness of 15 and r = 2 the
  // widest band is ceil(7.5) + 1 = 9.
  ScoreParams lim{reference::u16(std::max(p.min_length / r, 6.0f)),
                  reference::u16(std::max(p.min_thickness / r, 1.0f)),
                  reference::u16(std::ceil(p.max_thickness / r))};
  ++lim.max_band;
  const uint64_t s0 = rotation_score(work, lim, 0);
  std::vector<AnglePeak> table;
  for (int a = 10; a <= 84; a += 2)
    table.push_back({static_cast<float>(a), rotation_score(work, lim, static_cast<float>(a))});
  // A peak needs a fortieth of the unturned score, and no less than a floor set by the limits: a
  // least run of 6 and a least band of 1 give 72. The 2ull keeps the product in 64 bits.
  const uint64_t T = std::max<uint64_t>(s0 / 40, 2ull * lim.min_run * lim.min_run * lim.min_band);
  // Stands out: falls to 0.75 of its score on both sides before a higher one.
  auto side_falls = [&](std::size_t j, int step) {
    // For a score of 100, neighbours of 90, 80 and 74 pass, while 90 and then 101 fail. Reaching
    // the end of the table without such a fall fails too.
    for (int k = static_cast<int>(j) + step; k >= 0 && k < static_cast<int>(table.size()); k += step) {
      if (table[k].score > table[j].score) return false;
      if (table[k].score <= 0.75 * table[j].score) return true;
    }
    return false;
  };
  std::vector<AnglePeak> peaks;
  // The table runs from 10 to 84 degrees in 38 entries; its first and last are left out so that
  // both neighbours exist. With > on the left and >= on the right, two equal scores side by side
  // give one peak.
  for (std::size_t j = 1; j <= 36; ++j)
    if (table[j].score >= T && table[j].score > table[j - 1].score && table[j].score >= table[j + 1].score &&
        side_falls(j, -1) && side_falls(j, 1)) {
      AnglePeak best{0, 0};
      bool first = true;
      // Refines the peak in half-degree steps. Because of the >=, equal scores go to the larger
      // angle, so the order of these offsets matters.
      for (float d : {-1.5f, -1.0f, -0.5f, 0.0f, 0.5f, 1.0f, 1.5f}) {
        const uint64_t sc = rotation_score(work, lim, table[j].angle_deg + d);
        if (first || sc >= best.score) best = {table[j].angle_deg + d, sc};
        first = false;
      }
      peaks.push_back(best);
    }
  // Strongest first, and at equal scores the smaller angle first. The order counts twice: four
  // peaks are kept, and pieces of an earlier peak push out duplicates from a later one.
  std::stable_sort(peaks.begin(), peaks.end(), [](auto& a, auto& b) { return a.score > b.score; });
  if (peaks.size() > 4) peaks.resize(4);
  // Fixed before turned pieces are added, so that within_axis_wall goes on looking at the axis
  // pieces alone while the list grows.
  const std::size_t axis_count = res.size();
  auto within_axis_wall = [&](float px, float py) {
    for (std::size_t i = 0; i < axis_count; ++i)
      if (reference::seg_dist(res[i], px, py) <= res[i].thickness * 0.5f + 1.0f) return true;
    return false;
  };
  for (const auto& pk : peaks) {
    const float th = pk.angle_deg * 0.017453292f;
    const RotatedMask rm = rotate_mask(mask, th);
    const float c = std::cos(th), s = std::sin(th);
    for (const auto& f : extract_axis_segments(rm.mask, p)) {
      // Takes a piece from the turned mask back: rotate by th about the turned centre, then move
      // to the source centre. A point 10 to the right of the turned centre lands at src_cx + 10c,
      // src_cy + 10s.
      DetectedSegment g{(f.x1 - rm.dst_cx) * c - (f.y1 - rm.dst_cy) * s + rm.src_cx,
                        (f.x1 - rm.dst_cx) * s + (f.y1 - rm.dst_cy) * c + rm.src_cy,
                        (f.x2 - rm.dst_cx) * c - (f.y2 - rm.dst_cy) * s + rm.src_cx,
                        (f.x2 - rm.dst_cx) * s + (f.y2 - rm.dst_cy) * c + rm.src_cy, f.thickness};
      const float phi = dir(g);
      // Keeps pieces within 4 degrees of the peak's direction or of its perpendicular, as the
      // turned mask yields both. Written as a negated test, it drops a NaN angle as well.
      if (!(std::min(fold(phi - th), fold(phi - (th + 1.5707964f))) < 0.06981317f)) continue;
      if (!(len(g) >= 2 * g.thickness)) continue;
      const float mx = (g.x1 + g.x2) * 0.5f, my = (g.y1 + g.y2) * 0.5f;
      bool dup = false;
      // A duplicate runs within 6 degrees of a piece already held and has its midpoint no farther
      // from it than the larger thickness.
      for (const auto& e : res)
        if (fold(dir(e) - phi) <= 0.10471976f &&
            reference::seg_dist(e, mx, my) <= std::max(e.thickness, g.thickness))
          dup = true;
      if (!dup && !reference::all_along(g, within_axis_wall)) res.push_back(g);
    }
  }
  // Short pieces go only now, so they have still held back duplicates above. Curve pieces are
  // added afterwards and are not cut by min_length.
  std::erase_if(res, [&](auto& s) { return len(s) < p.min_length; });
  if (mask.width >= 3 && mask.height >= 3) {
    auto cv = trace_curved_walls(mask, p, res);
    res.insert(res.end(), cv.begin(), cv.end());
  }
  // Ends are moved towards this unmoved copy, so the result does not depend on which segment is
  // handled first.
  const auto snap = res;
  for (std::size_t i = 0; i < res.size(); ++i) {
    auto& s = res[i];
    if (std::fabs(s.x1 - s.x2) < 0.5f || std::fabs(s.y1 - s.y2) < 0.5f) continue;
    for (int end = 0; end < 2; ++end) {
      float& ex = end ? s.x2 : s.x1;
      float& ey = end ? s.y2 : s.y1;
      int best = -1;
      float bd = 0, bx = 0, by = 0;
      for (std::size_t j = 0; j < snap.size(); ++j) {
        if (j == i) continue;
        float cx, cy;
        reference::closest(snap[j].x1, snap[j].y1, snap[j].x2, snap[j].y2, ex, ey, cx, cy);
        const float d = std::hypot(ex - cx, ey - cy);
        // For a thickness of 4 and a neighbour of 6 the reach is 4 + 3 + 2 = 9. On a tie the
        // earlier segment wins.
        if (d <= s.thickness + 0.5f * snap[j].thickness + 2 && (best < 0 || d < bd)) {
          best = static_cast<int>(j);
          bd = d;
          bx = cx;
          by = cy;
        }
      }
      if (best >= 0 && bd > 0.01f) ex = bx, ey = by;
    }
  }
  // A mostly horizontal piece runs left to right, any other top to bottom: (50, 10)-(10, 20) is
  // turned round.
  for (auto& s : res)
    if (std::fabs(s.x1 - s.x2) > std::fabs(s.y1 - s.y2) ? s.x1 > s.x2 : s.y1 > s.y2) {
      std::swap(s.x1, s.x2);
      std::swap(s.y1, s.y2);
    }
  return res;
}

TEST(DetectWalls, GeneratedPlanFindsItsWalls) {
  const test::GeneratedPlan plan = test::generate_office_plan(600, 400);
  const InkMask m = mask_of(plan);
  const DetectParams p = estimate_detect_params(m);
  const auto found = detect_walls(m, p);
  ASSERT_FALSE(found.empty());

  // Every axis wall of the plan has a proposal along its centre line.
  auto near_wall = [&](const test::PlanLine& w, const DetectedSegment& s) {
    // The midpoint is tested and not the ends, since a proposal may cover just a part of the wall.
    // The angle test keeps out walls that cross there.
    const float mx = (s.x1 + s.x2) / 2, my = (s.y1 + s.y2) / 2;
    const DetectedSegment ws{w.x1, w.y1, w.x2, w.y2, w.width};
    return reference::seg_dist(ws, mx, my) <= w.width / 2 + 3 && fold_deg(angle_deg(s), angle_deg(ws)) < 4;
  };
  int axis_walls = 0;
  for (const auto& w : plan.walls) {
    const bool axis = w.x1 == w.x2 || w.y1 == w.y2;
    if (!axis || std::hypot(w.x2 - w.x1, w.y2 - w.y1) < 2 * p.min_length) continue;
    ++axis_walls;
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](auto& s) { return near_wall(w, s); }))
        << w.x1 << "," << w.y1 << " " << w.x2 << "," << w.y2;
  }
  // Guards the loop above: if most walls were skipped as too short, it would pass without having
  // checked much.
  EXPECT_GT(axis_walls, 10);
  // The 30- and 45-degree wings give diagonal proposals along them (the 45
  // degree peak stands on the flank of the stronger 30 degree one).
  for (float wing : {30.0f, 45.0f})
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](auto& s) {
      return fold_deg(angle_deg(s), wing) < 4 && std::hypot(s.x2 - s.x1, s.y2 - s.y1) > 40;
    })) << wing;
  // Pieces along the larger ring.
  const auto& ring = plan.rings[0];
  // Both ends must lie within 4 pixels of the circle, which lets straight pieces that follow the
  // ring count as chords.
  const auto on_ring = std::count_if(found.begin(), found.end(), [&](auto& s) {
    return std::fabs(std::hypot(s.x1 - ring.cx, s.y1 - ring.cy) - ring.r) < 4 &&
           std::fabs(std::hypot(s.x2 - ring.cx, s.y2 - ring.cy) - ring.r) < 4;
  });
  EXPECT_GE(on_ring, 4);
  // Nothing in the hatching or the text.
  for (const auto& s : found)
    for (const auto& a : plan.hatch_areas) {
      EXPECT_FALSE(a.contains(s.x1, s.y1) && a.contains(s.x2, s.y2))
          << s.x1 << "," << s.y1 << " " << s.x2 << "," << s.y2 << " t " << s.thickness;
    }
  for (const auto& s : found)
    for (const auto& a : plan.text_areas) EXPECT_FALSE(a.contains(s.x1, s.y1) && a.contains(s.x2, s.y2));
}

// What a plan must give: every true wall found with about its own thickness,
// openings left open, and where asked only axis pieces, or a number of pieces
// in an area.
struct PlanCase {
  const char* name;
  test::GeneratedPlan plan;
  bool axis_only = false;
  test::PlanArea area{0, 0, 0, 0};
  // At -1 the count is not checked and area is not read.
  int pieces_in_area = -1;  // horizontal pieces with their midpoint in `area`
};

bool along(const test::PlanLine& w, const DetectedSegment& s) {
  const float mx = (s.x1 + s.x2) / 2, my = (s.y1 + s.y2) / 2;
  const DetectedSegment ws{w.x1, w.y1, w.x2, w.y2, w.width};
  return reference::seg_dist(ws, mx, my) <= w.width / 2 + 3 && fold_deg(angle_deg(s), angle_deg(ws)) < 4;
}

TEST(DetectWalls, GeneratedPlansGiveTheirWalls) {
  std::vector<PlanCase> cases;
  cases.push_back({"axis plan, 3 px lines", test::generate_axis_plan(3), true});
  cases.push_back({"axis plan, 4 px lines", test::generate_axis_plan(4), true});
  cases.push_back({"stepped outer wall", test::generate_stepped_wall_plan(), true, {30, 30, 570, 75}, 2});
  cases.push_back({"wall with a corner block", test::generate_corner_block_plan(), true});
  for (float a : {20.0f, 30.0f, 45.0f, 60.0f, 75.0f, 80.0f})
    cases.push_back({"lone diagonal", test::generate_lone_diagonal_plan(a, 5)});
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const InkMask m = mask_of(c.plan);
    const DetectParams p = estimate_detect_params(m);
    const auto found = detect_walls(m, p);
    auto describe = [&] {
      std::string out;
      for (const auto& s : found)
        out += std::to_string(s.x1) + "," + std::to_string(s.y1) + " " + std::to_string(s.x2) + "," +
               std::to_string(s.y2) + " t " + std::to_string(s.thickness) + "\n";
      return out;
    };
    for (const auto& w : c.plan.walls) {
      // Walls shorter than twice min_length or thinner than min_thickness are not demanded.
      if (std::hypot(w.x2 - w.x1, w.y2 - w.y1) < 2 * p.min_length || w.width < p.min_thickness) continue;
      auto it = std::find_if(found.begin(), found.end(), [&](auto& s) { return along(w, s); });
      if (it == found.end()) {
        ADD_FAILURE() << "no wall along " << w.x1 << "," << w.y1 << " " << w.x2 << "," << w.y2 << "\n"
                      << describe();
        continue;
      }
      // A wall 4 wide may be found up to 6 thick. This is asked of the first matching piece, not
      // of others along the same wall.
      EXPECT_LE(it->thickness, w.width * 1.25f + 1) << w.x1 << "," << w.y1 << "\n" << describe();
    }
    for (const auto& o : c.plan.openings)
      for (const auto& s : found) {
        // The opening is treated as a segment of its own. A piece fills it when it runs along it
        // and passes within half its width of the middle; a wall that merely ends at the opening
        // does not.
        const DetectedSegment os{o.x1, o.y1, o.x2, o.y2, o.width};
        const bool crosses = fold_deg(angle_deg(s), angle_deg(os)) < 4 &&
                             reference::seg_dist(s, (o.x1 + o.x2) / 2, (o.y1 + o.y2) / 2) <= o.width / 2;
        EXPECT_FALSE(crosses) << "opening at " << o.x1 << "," << o.y1 << "\n" << describe();
      }
    if (c.axis_only) {
      for (const auto& s : found)
        EXPECT_TRUE(std::fabs(s.x1 - s.x2) < 0.5f || std::fabs(s.y1 - s.y2) < 0.5f)
            << s.x1 << "," << s.y1 << " " << s.x2 << "," << s.y2;
    }
    if (c.pieces_in_area >= 0) {
      const auto n = std::count_if(found.begin(), found.end(), [&](auto& s) {
        return s.y1 == s.y2 && c.area.contains((s.x1 + s.x2) / 2, (s.y1 + s.y2) / 2);
      });
      EXPECT_EQ(n, c.pieces_in_area) << describe();
    }
  }
}

// A turned piece wholly within a plan's axis walls is one of their corners or
// junctions read across, no wall; the turned walls beside them stay.
TEST(DetectWalls, NoTurnedPieceLiesWithinTheAxisWalls) {
  const std::vector<std::pair<const char*, test::GeneratedPlan>> plans = {
      {"office plan", test::generate_office_plan(700, 466)},
      {"smooth flat plan", test::antialiased(test::generate_flat_plan(3, 3), 2)},
  };
  for (const auto& [name, plan] : plans) {
    SCOPED_TRACE(name);
    const InkMask m = mask_of(plan);
    const auto found = detect_walls(m, estimate_detect_params(m));
    // Measured against the walls the plan lists and not the axis pieces found, so a missed axis
    // wall cannot hide a stray turned piece.
    auto within_axis_wall = [&](float px, float py) {
      return std::any_of(plan.walls.begin(), plan.walls.end(), [&](const test::PlanLine& w) {
        return (w.x1 == w.x2 || w.y1 == w.y2) &&
               reference::seg_dist({w.x1, w.y1, w.x2, w.y2, w.width}, px, py) <= w.width / 2 + 1;
      });
    };
    for (const auto& s : found) {
      if (std::fabs(s.x1 - s.x2) < 0.5f || std::fabs(s.y1 - s.y2) < 0.5f) continue;
      EXPECT_FALSE(reference::all_along(s, within_axis_wall))
          << s.x1 << "," << s.y1 << " " << s.x2 << "," << s.y2;
    }
    // The office's turned wings are still found.
    for (const auto& w : plan.walls) {
      if (w.x1 == w.x2 || w.y1 == w.y2) continue;
      EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](auto& s) { return along(w, s); }))
          << w.x1 << "," << w.y1 << " " << w.x2 << "," << w.y2;
    }
  }
}

TEST(DetectWalls, IndexesAndPoolGiveThePlainResult) {
  std::vector<InkMask> masks;
  masks.push_back(mask_of(test::generate_office_plan(600, 400)));
  std::mt19937 rng(77);
  for (int k = 0; k < 4; ++k)
    masks.push_back(reference::random_plan(rng, 200 + rng() % 400, 150 + rng() % 300, 30));
  for (std::size_t k = 0; k < masks.size(); ++k) {
    const DetectParams p = estimate_detect_params(masks[k]);
    // Three results must be equal to the bit: with the pool, on one thread, and by plain scans. A
    // change to the order of steps or of float operations in detect_walls therefore has to be made
    // in plain_detect as well.
    const auto pooled = detect_walls(masks[k], p);
    std::vector<DetectedSegment> single;
    {
      // The inner block ends this object's life before the next mask's pooled run.
      ThreadLimit one(1);
      single = detect_walls(masks[k], p);
    }
    EXPECT_EQ(pooled, single) << k;
    EXPECT_EQ(pooled, plain_detect(masks[k], p)) << k;
  }
}

TEST(WallDetectCache, EachSensitivityGivesAFreshDetection) {
  std::vector<InkMask> masks;
  masks.push_back(mask_of(test::generate_office_plan(600, 400)));
#if !defined(__SANITIZE_ADDRESS__)
  // Under the sanitizers the office plan alone takes every path of the cache
  // (axis maps with and without closing, a new score band, kept rotations,
  // rebuilt curve maps); the axis plan and the random one, the same paths on
  // other line work, would add ten seconds.
  masks.push_back(mask_of(test::generate_axis_plan(4)));
  std::mt19937 rng(5);
  masks.push_back(reference::random_plan(rng, 420, 300, 30));
#endif
  // One fresh detection per distinct parameter set: the slider comes back to
  // 0.5, and the cancelled call below asks for the estimate again.
  std::vector<std::vector<std::pair<DetectParams, std::vector<DetectedSegment>>>> fresh(masks.size());
  // The reference points into a vector that grows, so it holds only until the next new parameter
  // set for the same mask; the callers below use it at once.
  auto fresh_detection = [&](std::size_t k, const DetectParams& q) -> const std::vector<DetectedSegment>& {
    for (const auto& [params, found] : fresh[k])
      if (params == q) return found;
    return fresh[k].emplace_back(q, detect_walls(masks[k], q)).second;
  };
  for (std::size_t k = 0; k < masks.size(); ++k) {
    const DetectParams p = estimate_detect_params(masks[k]);
    // One cache serves all the runs of a mask, so a run meets whatever the earlier ones left
    // behind. A fresh cache per run would test nothing of that.
    WallDetectCache cache(std::make_shared<const InkMask>(masks[k]));
    // Slider moves back and forth, then other estimates (max_thickness and
    // gap_fill change what the cache holds).
    std::vector<DetectParams> runs;
    for (float s : {0.5f, 0.0f, 1.0f, 0.5f, 0.75f}) runs.push_back(scale_detect_params(p, s));
    runs.push_back({p.min_length, p.min_thickness, p.max_thickness * 0.5f, p.gap_fill});
    runs.push_back({p.min_length, p.min_thickness, p.max_thickness, p.gap_fill > 0 ? 0.0f : 6.0f});
    runs.push_back(scale_detect_params(p, 0.4f));
    for (std::size_t i = 0; i < runs.size(); ++i)
      EXPECT_EQ(cache.detect(runs[i]), fresh_detection(k, runs[i])) << k << " run " << i;
  }
  // A cancelled call leaves the cache usable.
  WallDetectCache cache(std::make_shared<const InkMask>(masks[0]));
  const DetectParams p = estimate_detect_params(masks[0]);
  int polls = 0;
  // The callback lets the first poll pass and cancels at the second, so the call stops after it
  // has begun. The same cache must then give the full result.
  EXPECT_TRUE(cache.detect(p, [&] { return ++polls > 1; }).empty());
  EXPECT_EQ(cache.detect(p), fresh_detection(0, p));
}

// Parameters no slider makes still give one answer: a non-finite value reads
// as 0 in the cache and in a fresh detection, on a 0/1 mask and on one whose
// ink has other values too.
TEST(WallDetectCache, NonFiniteParametersGiveAFreshDetection) {
  const InkMask plain = mask_of(test::generate_office_plan(450, 300));
  const InkMask mixed = [&] {
    // Every fifth index that holds ink gets another value: index 10 becomes 255 and index 15
    // becomes 2.
    InkMask m = plain;
    for (std::size_t i = 0; i < m.data.size(); ++i)
      if (m.data[i] && i % 5 == 0) m.data[i] = i % 2 ? 2 : 255;
    return m;
  }();
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    float DetectParams::*field;
    float value;
  };
  const Case cases[] = {
      {"NaN min_length", &DetectParams::min_length, nan},
      {"NaN min_thickness", &DetectParams::min_thickness, nan},
      {"NaN max_thickness", &DetectParams::max_thickness, nan},
      {"NaN gap_fill", &DetectParams::gap_fill, -nan},
      {"infinite min_length", &DetectParams::min_length, inf},
      {"infinite gap_fill", &DetectParams::gap_fill, -inf},
  };
  for (const InkMask* mask : {&plain, &mixed}) {
    DetectParams p = estimate_detect_params(*mask);
    p.gap_fill = std::max(p.gap_fill, 4.0f);  // the double lines are closed
    WallDetectCache cache(std::make_shared<const InkMask>(*mask));
    // A field's NaN and infinity share one detection with it at 0.
    std::vector<std::pair<DetectParams, std::vector<DetectedSegment>>> zeroed;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (mask == &plain ? "0/1 mask, " : "other ink values, ") << c.what);
      // The two sets differ in a single field, picked by the member pointer.
      DetectParams odd = p, zero = p;
      odd.*c.field = c.value;
      zero.*c.field = 0.0f;
      const auto fresh = detect_walls(*mask, odd);
      EXPECT_EQ(cache.detect(odd), fresh);
      // The lookup goes by the set with the 0, because one holding a NaN would not compare equal
      // even to itself. The six cases need at most four such detections.
      auto known = std::find_if(zeroed.begin(), zeroed.end(), [&](const auto& z) { return z.first == zero; });
      if (known == zeroed.end()) known = zeroed.insert(known, {zero, detect_walls(*mask, zero)});
      EXPECT_EQ(fresh, known->second);
    }
  }
}

TEST(DetectWalls, EmptyTinyAndCancelled) {
  const DetectParams p{15, 2.5f, 12, 0};
  // No pixels at all, then too few rows for a curve trace, then a mask of usable size without ink.
  EXPECT_TRUE(detect_walls(blank(0, 0), p).empty());
  EXPECT_TRUE(detect_walls(blank(300, 2), p).empty());
  EXPECT_TRUE(detect_walls(blank(300, 200), p).empty());
  const InkMask m = mask_of(test::generate_office_plan(600, 400));
  int polls = 0;
  // Cancels at the first poll. The count of 1 shows that the callback is not asked again once it
  // has said stop.
  EXPECT_TRUE(detect_walls(m, estimate_detect_params(m), [&] { return ++polls > 0; }).empty());
  EXPECT_EQ(polls, 1);
}

TEST(DetectWalls, EndOrder) {
  // A lone diagonal bar: its proposal runs top to bottom.
  InkMask m = blank(300, 300);
  // 400 half-pixel steps draw a bar about 200 long and 7 wide at 0.9 radians, some 52 degrees. It
  // ends near (164, 196), so the unsigned casts stay inside the mask, and being steeper than 45
  // degrees it must run by y.
  for (int t = 0; t < 400; ++t)
    for (int q = -3; q <= 3; ++q) {
      const double a = 0.9, x = 40 + t * 0.5 * std::cos(a) - q * std::sin(a),
                   y = 40 + t * 0.5 * std::sin(a) + q * std::cos(a);
      m.data[static_cast<uint64_t>(y) * 300 + static_cast<uint64_t>(x)] = 1;
    }
  const auto found = detect_walls(m, estimate_detect_params(m));
  ASSERT_FALSE(found.empty());
  for (const auto& s : found) {
    if (std::fabs(s.x1 - s.x2) > std::fabs(s.y1 - s.y2))
      EXPECT_LE(s.x1, s.x2);
    else
      EXPECT_LE(s.y1, s.y2);
  }
}

}  // namespace
}  // namespace varnoke
