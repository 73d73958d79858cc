/*
 * Checks received-power prediction from single points up to whole rasters. The small builders make
 * access points and propagation settings, and predict() runs one point through received_power_at
 * with fresh scratch state. The early tests compare that result with worked decibel values for
 * distance, antenna pattern and walls. The raster tests then use single-point prediction as their
 * reference and demand identical bits, whatever the wall index, the grouping of radios or the
 * number of threads. Random walls come from fixed seeds, so a failure can be repeated.
 */
#include <varnoke/core/predict.hpp>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include <varnoke/core/parallel.hpp>

namespace varnoke {
namespace {

Radio make_radio(Band band, uint16_t number, ChannelWidth width = ChannelWidth::Mhz20, float tx = 0,
                 float gain = 0) {
  // With the default zero power and gain, and no wall or pattern loss, the predicted power is
  // simply minus the path loss.
  return Radio{Channel{band, number, width}, tx, gain, true};
}

// An access point at the receiver's height, so distances are plan distances.
AccessPoint ap_at(float x, float y, Radio r) {
  AccessPoint ap;
  ap.id = 1;
  ap.position = {x, y};
  ap.height_m = 1.0f;
  ap.radios = {r};
  return ap;
}

PropagationSettings free_space() {
  PropagationSettings s;
  s.model = FreeSpace{};
  return s;
}

PropagationSettings log_distance(float n, float r0) {
  PropagationSettings s;
  // The three bands share one exponent, so changing a radio's band changes the frequency term but
  // not the slope.
  s.model = LogDistance{PerBand{{n, n, n}}, r0};
  return s;
}

float predict(const AccessPoint& ap, float x, float y, const PropagationSettings& s,
              const WallIndex& walls = {}) {
  // Fresh stamps on each call keep one prediction from depending on the one before. The raster
  // tests reuse theirs on purpose.
  WallStamps stamps;
  return received_power_at(ap, ap.radios[0], x, y, walls, s, stamps);
}

TEST(Predict, PathLossExamples) {
  struct Case {
    const char* what;
    Radio r;
    float distance;
    PropagationSettings settings;
    float expected;
  };
  // Worked values: channel 36 loses 46.74 dB at 1 m. Ten times the distance adds 20 dB in free
  // space, giving 66.74, and 30 dB with n = 3, giving 76.74. With 20 dBm and 4 dBi the result is
  // 24 - 66.74 = -42.74. Inside r0 = 5 m, the 2 m case adds 6.02 dB to the 1 m loss, giving 52.76.
  const Case cases[] = {
      {"2.4 GHz at 1 m", make_radio(Band::G2_4, 6), 1, free_space(), -40.19f},
      {"2.4 GHz at 0 m is 10 cm", make_radio(Band::G2_4, 6), 0, free_space(), -20.19f},
      {"2.4 GHz at 5 cm is 10 cm", make_radio(Band::G2_4, 6), 0.05f, free_space(), -20.19f},
      {"5 GHz at 1 m", make_radio(Band::G5, 36), 1, free_space(), -46.74f},
      {"5 GHz at 10 m", make_radio(Band::G5, 36), 10, free_space(), -66.74f},
      {"5 GHz, 20 dBm and 4 dBi, at 10 m", make_radio(Band::G5, 36, ChannelWidth::Mhz20, 20, 4), 10,
       free_space(), -42.74f},
      {"log-distance n = 3 at 10 m", make_radio(Band::G5, 36), 10, log_distance(3, 1), -76.74f},
      {"log-distance inside r0 is free space", make_radio(Band::G5, 36), 2, log_distance(3, 5), -52.76f},
      {"40 MHz predicted at its block centre (2422 MHz)", make_radio(Band::G2_4, 1, ChannelWidth::Mhz40), 1,
       free_space(), -40.13f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(predict(ap_at(0, 0, c.r), c.distance, 0, c.settings), c.expected, 0.005f);
  }
}

TEST(Predict, LogDistanceWithExponentTwoIsFreeSpaceAndBadReferenceIsOneMetre) {
  const AccessPoint ap = ap_at(0, 0, make_radio(Band::G5, 100));
  for (float d : {0.0f, 0.3f, 1.0f, 2.5f, 17.0f, 80.0f}) {
    SCOPED_TRACE(d);
    // An exponent of 2 has the same 20 dB per decade slope as free space. A small tolerance is
    // allowed because the two models may round differently.
    EXPECT_NEAR(predict(ap, d, 0, log_distance(2, 1)), predict(ap, d, 0, free_space()), 1e-4f);
    for (float bad : {0.0f, -2.0f}) {
      // A reference distance of zero or below must act exactly as 1 m, also at d = 0. Comparing
      // bits is stricter than ==, which treats -0 and +0 as equal.
      EXPECT_EQ(std::bit_cast<uint32_t>(predict(ap, d, 0, log_distance(3, bad))),
                std::bit_cast<uint32_t>(predict(ap, d, 0, log_distance(3, 1))));
    }
  }
}

TEST(Predict, PatternPenaltyOfWallMounts) {
  struct Case {
    const char* what;
    Mount mount;
    float beamwidth, front_to_back, orientation;
    Vec2 point;
    float penalty;
  };
  const float kNan = std::nanf("");
  // 0.017453292 turns degrees into radians. The point stays 4 m from the access point, so only the
  // angle differs from the straight-ahead case.
  const float c30 = std::cos(30.0f * 0.017453292f) * 4, s30 = std::sin(30.0f * 0.017453292f) * 4;
  // 30 degrees is half of the 60 degree beamwidth, the usual half-power point, hence 3 dB.
  // Directly behind, the loss stops at the front-to-back ratio of 20 dB. A point at the access
  // point itself has no direction and costs nothing.
  const Case cases[] = {
      {"straight ahead", Mount::Wall, 60, 20, 0, {4, 0}, 0},
      {"30 degrees off axis", Mount::Wall, 60, 20, 0, {c30, s30}, 3},
      {"behind: capped at front-to-back", Mount::Wall, 60, 20, 0, {-4, 0}, 20},
      {"at its own position", Mount::Wall, 60, 20, 0, {0, 0}, 0},
      {"ceiling mount ignores the pattern", Mount::Ceiling, 60, 20, 0, {-4, 0}, 0},
      {"beamwidth 360", Mount::Wall, 360, 20, 0, {-4, 0}, 0},
      {"front-to-back 0", Mount::Wall, 60, 0, 0, {-4, 0}, 0},
      {"orientation 90 faces +y", Mount::Wall, 60, 20, 90, {0, 4}, 0},
      {"orientation 90, point at -y", Mount::Wall, 60, 20, 90, {0, -4}, 20},
      // The model's min and max ignore NaN: the angle tops out at 180 degrees
      // and the beamwidth floor of 1 degree holds, so the cap applies.
      {"NaN orientation: capped", Mount::Wall, 60, 20, kNan, {4, 0}, 20},
      {"NaN beamwidth: capped", Mount::Wall, kNan, 20, 0, {c30, s30}, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AccessPoint ap = ap_at(0, 0, make_radio(Band::G5, 36));
    // Copied before the mount and pattern are set, so it serves as the reference without a
    // penalty.
    AccessPoint plain = ap;
    ap.mount = c.mount;
    ap.pattern = {c.beamwidth, c.front_to_back};
    ap.orientation_deg = c.orientation;
    // Both predictions share the same distance and radio, so path loss cancels and the pattern
    // penalty remains, as a positive number.
    EXPECT_NEAR(
        predict(plain, c.point.x, c.point.y, free_space()) - predict(ap, c.point.x, c.point.y, free_space()),
        c.penalty, 1e-3f);
  }
}

TEST(Predict, WallsAndEirpTradeOff) {
  // One wall crosses the x axis at x = 5. The point at x = 4 lies in front of it and must lose
  // exactly nothing; the one at x = 8 lies behind and loses 18 dB.
  WallIndex walls = WallIndex::build({Wall{{{5, -5}, {5, 5}}, 5, std::nullopt}}, default_materials());
  const AccessPoint ap = ap_at(0, 0, make_radio(Band::G5, 36, ChannelWidth::Mhz20, 17, 3));
  EXPECT_NEAR(predict(ap, 4, 0, free_space()) - predict(ap, 4, 0, free_space(), walls), 0.0f, 0.0f);
  EXPECT_NEAR(predict(ap, 8, 0, free_space()) - predict(ap, 8, 0, free_space(), walls), 18.0f, 1e-4f);

  AccessPoint traded = ap;
  // Moving 1 dB from gain to power keeps the sum at 20 (17 + 3 and 18 + 2), so predictions must be
  // equal without tolerance. The points lie on both sides of the wall.
  traded.radios[0].tx_power += 1;
  traded.radios[0].antenna_gain -= 1;
  for (float x : {0.0f, 3.0f, 8.0f, 30.0f})
    EXPECT_EQ(predict(ap, x, 1, log_distance(3, 1), walls), predict(traded, x, 1, log_distance(3, 1), walls));
}

TEST(GridSpec, ForPlanCountsAndCellCentres) {
  struct Case {
    float w, h, cell;
    uint64_t cols, rows;
  };
  // Partial cells round up: 10.2 / 0.25 = 40.8 gives 41 columns, while 7 / 0.25 is exactly 28. A
  // zero or NaN size still gives one cell, and a huge one saturates at UINT64_MAX instead of
  // overflowing the cast.
  const Case cases[] = {{10.2f, 7.0f, 0.25f, 41, 28},
                        {0, 3, 1, 1, 3},
                        {std::nanf(""), 2, 1, 1, 2},
                        {1e30f, 0.5f, 1, UINT64_MAX, 1}};
  for (const Case& c : cases) {
    GridSpec g = GridSpec::for_plan(c.w, c.h, c.cell);
    EXPECT_EQ(g.cols, c.cols);
    EXPECT_EQ(g.rows, c.rows);
    EXPECT_EQ(g.origin, (Vec2{0, 0}));
  }

  // Cell values are taken at the centres, in row order.
  GridSpec g{{0, 0}, 3, 2, 1.0f};
  // This position makes a swap of rows and columns visible: the next centre to the right has
  // squared distance 12.5, the next one down 14.5.
  const AccessPoint ap = ap_at(-1, -2, make_radio(Band::G2_4, 11));
  const std::vector<float> raster = compute_radio_raster(g, ap, 0, WallIndex{}, free_space());
  const Vec2 centres[] = {{0.5f, 0.5f}, {1.5f, 0.5f}, {2.5f, 0.5f}, {0.5f, 1.5f}, {1.5f, 1.5f}, {2.5f, 1.5f}};
  ASSERT_EQ(raster.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(raster[i], predict(ap, centres[i].x, centres[i].y, free_space()));
  // A grid with zero columns is valid input and gives an empty raster.
  EXPECT_TRUE(compute_radio_raster(GridSpec{{0, 0}, 0, 5, 1.0f}, ap, 0, WallIndex{}, free_space()).empty());
}

TEST(PredictDeathTest, BrokenInvariantsStop) {
  // EXPECT_DEATH runs the call in a child process, so the abort does not end the test run, and
  // matches the message on its error output.
  EXPECT_DEATH(GridSpec::for_plan(1, 1, 0), "cell_m must be positive");
  // NaN fails every ordered comparison, so a check written as cell_m <= 0 would let it through.
  EXPECT_DEATH(GridSpec::for_plan(1, 1, std::nanf("")), "cell_m must be positive");
  const AccessPoint ap = ap_at(0, 0, make_radio(Band::G2_4, 11));
  // The access point has one radio, so index 1 is the first one out of range.
  EXPECT_DEATH(compute_radio_raster(GridSpec{{0, 0}, 2, 2, 1.0f}, ap, 1, WallIndex{}, free_space()),
               "radio index");
}

// A floor of random walls in a 30 x 20 m box, some on a lattice so that rays
// pass through wall ends, run along walls and hit cell corners.
std::vector<Wall> random_walls(std::mt19937& rng, int count) {
  std::uniform_real_distribution<float> x(0, 30), y(0, 20), len(-4, 4);
  // Integer bounds are inclusive: 0 to 60 half-metre steps cover 0 to 30 m, and 0 to 40 cover 0 to
  // 20 m.
  std::uniform_int_distribution<int> lx(0, 60), ly(0, 40), mat(1, 12), kind(0, 2);
  std::vector<Wall> walls;
  for (int i = 0; i < count; ++i) {
    Wall w;
    w.material = static_cast<uint32_t>(mat(rng));
    if (kind(rng) == 0) {
      // Braced lists evaluate left to right, so x is drawn before y. Function arguments have no
      // such fixed order, and moving the draws there could change the walls a seed gives.
      w.segment.a = {x(rng), y(rng)};
      w.segment.b = {w.segment.a.x + len(rng), w.segment.a.y + len(rng)};
    } else {
      w.segment.a = {lx(rng) * 0.5f, ly(rng) * 0.5f};
      // The second end shares one coordinate with the first, making the wall horizontal or
      // vertical. Both ends may coincide, which leaves a wall of zero length in the mix.
      w.segment.b = kind(rng) ? Vec2{lx(rng) * 0.5f, w.segment.a.y} : Vec2{w.segment.a.x, ly(rng) * 0.5f};
    }
    // Every fifth wall carries its own thickness and the others leave it unset, so both cases
    // occur in one floor.
    if (i % 5 == 0) w.thickness_cm = 7.0f;
    walls.push_back(w);
  }
  return walls;
}

std::vector<AccessPoint> test_access_points() {
  std::vector<AccessPoint> aps;
  auto add = [&](float x, float y, Radio r) {
    AccessPoint ap = ap_at(x, y, r);
    // Replaces the receiver-level height from ap_at, so distances here include a vertical part.
    ap.height_m = 2.7f;
    aps.push_back(ap);
  };
  add(12.3f, 7.9f, make_radio(Band::G5, 44, ChannelWidth::Mhz40, 18, 4));
  add(0.125f, 0.125f, make_radio(Band::G2_4, 6, ChannelWidth::Mhz20, 15, 2));  // on a cell centre
  add(-6.0f, 25.0f, make_radio(Band::G6, 37, ChannelWidth::Mhz80, 20, 5));     // outside the grid
  add(15.0f, 10.0f, make_radio(Band::G5, 149));                                // on lattice walls
  // back() is the access point just added, so these lines must stay after the last add. They bring
  // a directional pattern into the raster comparisons.
  aps.back().mount = Mount::Wall;
  aps.back().pattern = {70, 15};
  aps.back().orientation_deg = 200;
  return aps;
}

// The raster must equal the single-point prediction at every cell, and that
// must equal a prediction where every wall is tested against every ray (an
// index whose one cell holds all walls).
TEST(ComputeRadioRaster, EqualsPerCellAndAllWallsPredictionBitForBit) {
  std::mt19937 rng(99);
  const std::vector<Wall> walls = random_walls(rng, 250);
  const WallIndex index = WallIndex::build(walls, default_materials());
  const WallIndex every_wall = WallIndex::build(walls, default_materials(), 1e6f);
  // Guards the premise of the test: if cell 0 missed some walls, the all-walls reference would no
  // longer test every wall.
  ASSERT_EQ(every_wall.cell_walls(0).size(), walls.size());
  const PropagationSettings settings = log_distance(3.1f, 1.0f);
  // 0.25 is exact in binary while 0.1 and 0.7 are not, so cell centres also fall on rounded
  // coordinates. With 0.7 the plan size is no whole number of cells: 30 / 0.7 gives 43 columns.
  for (float cell : {0.25f, 0.1f, 0.7f}) {
    const GridSpec grid = GridSpec::for_plan(30, 20, cell);
    for (const AccessPoint& ap : test_access_points()) {
      SCOPED_TRACE(testing::Message()
                   << "cell " << cell << " ap at " << ap.position.x << "," << ap.position.y);
      const std::vector<float> raster = compute_radio_raster(grid, ap, 0, index, settings);
      // Each index has its own stamps, reused for the whole grid, so marks left by earlier rays
      // must not change a later result.
      WallStamps stamps, stamps_all;
      uint64_t mismatches = 0;
      for (uint64_t r = 0; r < grid.rows; ++r) {
        for (uint64_t c = 0; c < grid.cols; ++c) {
          const Vec2 q = grid.cell_centre(c, r);
          const float single = received_power_at(ap, ap.radios[0], q.x, q.y, index, settings, stamps);
          const float all = received_power_at(ap, ap.radios[0], q.x, q.y, every_wall, settings, stamps_all);
          const float got = raster[r * grid.cols + c];
          // Two comparisons are enough to show that all three values agree.
          if (std::bit_cast<uint32_t>(got) != std::bit_cast<uint32_t>(single) ||
              std::bit_cast<uint32_t>(single) != std::bit_cast<uint32_t>(all)) {
            // Prints the first four mismatches and counts the rest, so a broad failure does not
            // flood the log.
            if (++mismatches < 5)
              ADD_FAILURE() << "cell " << c << "," << r << ": " << got << " " << single << " " << all;
          }
        }
      }
      EXPECT_EQ(mismatches, 0u);
    }
  }
}

TEST(ComputeRadioRaster, RadiosOfOneAccessPointInOnePassMatchOneByOne) {
  std::mt19937 rng(3);
  const WallIndex index = WallIndex::build(random_walls(rng, 200), default_materials());
  const GridSpec grid = GridSpec::for_plan(30, 20, 0.3f);
  AccessPoint ap = test_access_points()[0];
  ap.radios = {make_radio(Band::G2_4, 1, ChannelWidth::Mhz20, 15, 2),
               make_radio(Band::G5, 52, ChannelWidth::Mhz80, 20, 4),
               make_radio(Band::G6, 5, ChannelWidth::Mhz160, 21, 5),
               make_radio(Band::G5, 149, ChannelWidth::Mhz20, 17, 4)};
  // A shuffled order shows that result k belongs to order[k] and not to radio k. For example,
  // together[1] is radio 0 on 2.4 GHz and together[2] is radio 2 on 6 GHz.
  const uint64_t order[] = {3, 0, 2, 1};
  const auto together = compute_radio_rasters(grid, ap, order, index, PropagationSettings{});
  ASSERT_EQ(together.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    const std::vector<float> alone = compute_radio_raster(grid, ap, order[k], index, PropagationSettings{});
    ASSERT_EQ(together[k].size(), alone.size());
    EXPECT_EQ(std::memcmp(together[k].data(), alone.data(), alone.size() * sizeof(float)), 0)
        << "radio " << order[k];
  }
  // The bands differ, so the rasters must too.
  EXPECT_NE(together[1], together[2]);
}

TEST(ComputeRadioRaster, SameBitsOnOneThreadAsOnMany) {
  std::mt19937 rng(7);
  const WallIndex index = WallIndex::build(random_walls(rng, 300), default_materials());
  const GridSpec grid = GridSpec::for_plan(30, 20, 0.2f);
  for (const AccessPoint& ap : test_access_points()) {
    const std::vector<float> many = compute_radio_raster(grid, ap, 0, index, PropagationSettings{});
    std::vector<float> one;
    {
      // The limit ends with this block, so the next access point's first raster runs without it
      // again. The result vector is declared outside to outlive it.
      ThreadLimit limit(1);
      one = compute_radio_raster(grid, ap, 0, index, PropagationSettings{});
    }
    ASSERT_EQ(one.size(), many.size());
    EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(float)), 0);
  }
}

}  // namespace
}  // namespace varnoke
