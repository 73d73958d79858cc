#include <gtest/gtest.h>

#include <cmath>

#include <varnoke/app/canvas/canvas_hit.hpp>

namespace varnoke {
namespace {

// Identity-like view: 20 px/m, zoom 1, pan 0, so 1 m is 20 screen points.
constexpr CanvasTransform kT{{0, 0}, 1.0f, 20.0f};

AccessPoint ap_at(uint32_t id, Vec2 m, Mount mount = Mount::Ceiling, float orientation = 0) {
  AccessPoint ap;
  ap.id = id;
  ap.position = m;
  ap.mount = mount;
  ap.orientation_deg = orientation;
  return ap;
}

Wall wall(Vec2 a, Vec2 b) {
  return Wall{Segment{a, b}, 1, std::nullopt};
}

TEST(Hit, AccessPointRadiusAndOrder) {
  // The marker at (100, 100) screen points.
  const std::vector<AccessPoint> aps = {ap_at(7, {5, 5}), ap_at(8, {5, 5}), ap_at(9, {6, 5})};
  struct Case {
    Vec2 pointer;
    std::optional<uint32_t> hit;
  };
  const Case cases[] = {
      {{100, 100}, 7},  // same position: the earlier one
      {{112, 100}, 9},  // 8 from the third, 12 from the first two: nearer wins
      {{88, 100}, 7},   // exactly at the radius is a hit
      {{87.99f, 100}, std::nullopt},
      {{NAN, 100}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointer.x);
    EXPECT_EQ(hit_access_point(aps, kT, c.pointer), c.hit);
  }
}

TEST(Hit, MeasurementNeedsTheActiveSurvey) {
  Survey survey;
  survey.measurements.push_back(Measurement{4, {1, 1}, 0, {}});
  const std::vector<Survey> surveys = {survey};
  EXPECT_EQ(hit_measurement(surveys, 0, kT, {29, 20}), 4u);
  EXPECT_EQ(hit_measurement(surveys, 0, kT, {29.5f, 20}), std::nullopt);  // 9.5 > 9
  EXPECT_EQ(hit_measurement(surveys, 1, kT, {20, 20}), std::nullopt);     // index past the list
}

TEST(Hit, WallEndsAndSegments) {
  const std::vector<Wall> walls = {wall({0, 0}, {10, 0}), wall({10, 0}, {10, 10}), wall({3, 3}, {3, 3})};
  // Both wall 0's B and wall 1's A lie at (200, 0): the earlier wall wins.
  EXPECT_EQ(hit_wall_endpoint(walls, kT, {200, 5}, std::nullopt),
            (std::pair<std::size_t, WallEnd>{0, WallEnd::B}));
  // Limited to wall 1, the same spot grabs its A end.
  EXPECT_EQ(hit_wall_endpoint(walls, kT, {200, 5}, 1), (std::pair<std::size_t, WallEnd>{1, WallEnd::A}));
  // Limited to wall 1, wall 0's far end is not a candidate.
  EXPECT_EQ(hit_wall_endpoint(walls, kT, {0, 0}, 1), std::nullopt);
  EXPECT_EQ(hit_wall_endpoint(walls, kT, {0, 8.5f}, std::nullopt), std::nullopt);  // 8.5 > 8

  struct Case {
    Vec2 pointer;
    std::optional<std::size_t> hit;
  };
  const Case cases[] = {
      {{100, 6}, 0},  // 6 points off the first wall's middle
      {{100, 6.5f}, std::nullopt},
      {{-5, 0}, 0},  // beyond the end: distance to the end point
      {{-7, 0}, std::nullopt},
      {{64, 60}, 2},  // zero-length wall: 4 points from its point
      {{203, 100}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointer.x);
    EXPECT_EQ(hit_wall(walls, kT, c.pointer), c.hit);
  }
  // The wall radius stays 6 screen points at another zoom.
  const CanvasTransform zoomed{{0, 0}, 4.0f, 20.0f};
  EXPECT_EQ(hit_wall(walls, zoomed, {400, 5.9f}), 0u);
  EXPECT_EQ(hit_wall(walls, zoomed, {400, 7}), std::nullopt);
}

TEST(Hit, AimHandleOnlyForWallMounts) {
  EXPECT_EQ(aim_handle_position(ap_at(1, {5, 5}), kT), std::nullopt);
  const auto h = aim_handle_position(ap_at(1, {5, 5}, Mount::Wall, 90), kT);
  ASSERT_TRUE(h);
  EXPECT_NEAR(h->x, 100, 1e-4);
  EXPECT_NEAR(h->y, 138, 1e-4);
}

TEST(Hit, ShiftSnapsToMultiplesOf45Degrees) {
  const Vec2 anchor{10, 10};  // (200, 200) on screen
  struct Case {
    float degrees;
    float snapped;
  };
  const Case cases[] = {{30, 45}, {10, 0}, {-100, -90}, {170, 180}, {-22, 0}, {23, 45}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    const float r = c.degrees * 0.017453292f;
    const Vec2 pointer{200 + 100 * std::cos(r), 200 + 100 * std::sin(r)};
    const Vec2 p = snap_wall_point({}, kT, pointer, anchor, true, std::nullopt);
    const float s = c.snapped * 0.017453292f;
    EXPECT_NEAR(p.x, anchor.x + 5 * std::cos(s), 1e-4);  // 100 points = 5 m
    EXPECT_NEAR(p.y, anchor.y + 5 * std::sin(s), 1e-4);
  }
  // Shift without an anchor leaves the pointer alone.
  const Vec2 free = snap_wall_point({}, kT, {33, 47}, std::nullopt, true, std::nullopt);
  EXPECT_FLOAT_EQ(free.x, 33 / 20.0f);
  EXPECT_FLOAT_EQ(free.y, 47 / 20.0f);
}

TEST(Hit, EndSnapWinsOverShiftAndSkipsTheExcludedWall) {
  const std::vector<Wall> walls = {wall({1.234f, 5.678f}, {9, 9}), wall({4, 4}, {6, 6})};
  const Vec2 near_end{1.234f * 20 + 7, 5.678f * 20 - 7};  // 9.9 points away
  EXPECT_EQ(snap_wall_point(walls, kT, near_end, Vec2{0, 0}, true, std::nullopt), (Vec2{1.234f, 5.678f}));
  // The excluded wall's ends never attract.
  const Vec2 p = snap_wall_point(walls, kT, near_end, std::nullopt, false, 0);
  EXPECT_NE(p, (Vec2{1.234f, 5.678f}));
  // 10.5 points away: no snap.
  EXPECT_NE(snap_wall_point(walls, kT, {80 + 10.5f, 80}, std::nullopt, false, std::nullopt), (Vec2{4, 4}));
}

TEST(Hit, ClampToPlan) {
  FloorPlan plan;
  plan.width_px = 800;
  plan.height_px = 600;
  struct Case {
    Vec2 in, out;
  };
  const Case cases[] = {{{-3, 12}, {0, 12}}, {{55, 31}, {40, 30}}, {{20, 20}, {20, 20}}};
  for (const Case& c : cases) EXPECT_EQ(clamp_to_plan(plan, c.in), c.out);
  EXPECT_TRUE(std::isnan(clamp_to_plan(plan, {NAN, 1}).x));
}

}  // namespace
}  // namespace varnoke
