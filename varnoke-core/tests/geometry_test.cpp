#include <varnoke/core/geometry.hpp>

#include <cstdint>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace varnoke {
namespace {

Wall wall(float ax, float ay, float bx, float by, uint32_t material = 1,
          std::optional<float> thickness = {}) {
  return Wall{{{ax, ay}, {bx, by}}, material, thickness};
}

// One material whose loss is `db` in every band.
MaterialLibrary flat_library(float db) {
  MaterialLibrary lib;
  lib.materials.push_back(Material{1, "m", {}, PerBand{{db, db, db}}, std::nullopt});
  return lib;
}

// Sum over every wall in order: what the index must reproduce exactly.
float brute_force_loss(const WallIndex& index, Vec2 p, Vec2 q, Band band) {
  float sum = 0.0f;
  for (std::size_t i = 0; i < index.wall_count(); ++i) {
    const Segment& s = index.segments()[i];
    if (segments_intersect(p, q, s.a, s.b)) sum += index.losses(i)[band_index(band)];
  }
  return sum;
}

TEST(WallIndex, GridCoversTheWallsWithHalfACellBefore) {
  WallIndex empty = WallIndex::build({}, default_materials());
  EXPECT_EQ(empty.cols(), 0u);
  EXPECT_EQ(empty.rows(), 0u);
  EXPECT_EQ(empty.origin(), (Vec2{0, 0}));

  WallIndex idx = WallIndex::build({wall(0, 0, 3, 0), wall(0, 0, 0, 3)}, default_materials());
  EXPECT_EQ(idx.origin(), (Vec2{-0.75f, -0.75f}));
  EXPECT_EQ(idx.cols(), 4u);
  EXPECT_EQ(idx.rows(), 4u);
  EXPECT_EQ(idx.cell_size(), 1.5f);
  // The horizontal wall lies in row 0 only, listed once per cell, in wall order.
  for (uint64_t c = 0; c < idx.cell_count(); ++c) {
    auto list = idx.cell_walls(c);
    for (std::size_t k = 1; k < list.size(); ++k) EXPECT_LT(list[k - 1], list[k]);
  }
  EXPECT_EQ(idx.cell_walls(0).size(), 2u);
  EXPECT_EQ(idx.cell_walls(1 * 4 + 1).size(), 0u);
}

TEST(WallIndex, LossesFollowMaterialAndThickness) {
  struct Case {
    uint32_t material;
    std::optional<float> thickness;
    std::array<float, 3> loss;
  };
  const Case cases[] = {
      {1, 24.0f, {6, 8, 10}},         // drywall, twice its reference thickness
      {1, 1.0f, {0.3f, 0.4f, 0.5f}},  // factor raised to 0.1
      {1, 100.0f, {15, 20, 25}},      // factor capped at 5
      {1, std::nullopt, {3, 4, 5}},   // no thickness: plain attenuation
      {3, 40.0f, {3, 7, 8}},          // glass has no reference thickness
      {99, 24.0f, {0, 0, 0}},         // material deleted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "material " << c.material);
    WallIndex idx = WallIndex::build({wall(0, 0, 1, 0, c.material, c.thickness)}, default_materials());
    auto got = idx.losses(0);
    for (int b = 0; b < 3; ++b) EXPECT_FLOAT_EQ(got[b], c.loss[b]);
  }
}

TEST(SegmentsIntersect, EndsCollinearAndPointCases) {
  struct Case {
    const char* what;
    Vec2 p, p2, s, t;
    bool touch;
  };
  const Case cases[] = {
      {"plain crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true},
      {"ends on the wall", {0, 0}, {1, 0}, {1, -1}, {1, 1}, true},
      {"stops short", {0, 0}, {0.99f, 0}, {1, -1}, {1, 1}, false},
      {"through the wall's end", {0, 0}, {2, 2}, {1, 1}, {3, 0}, true},
      {"misses the wall's end", {0, 0}, {2, 2}, {1.01f, 1}, {3, 0}, false},
      {"along the wall", {0, 0}, {5, 0}, {1, 0}, {2, 0}, true},
      {"collinear, touching end to end", {0, 0}, {1, 0}, {1, 0}, {2, 0}, true},
      {"collinear, apart", {0, 0}, {1, 0}, {1.5f, 0}, {2, 0}, false},
      {"parallel 1 cm away", {0, 0}, {5, 0}, {1, 0.01f}, {2, 0.01f}, false},
      {"zero-length query on the wall", {1, 0}, {1, 0}, {0, 0}, {2, 0}, true},
      {"zero-length query 1e-5 off", {1, 1e-5f}, {1, 1e-5f}, {0, 0}, {2, 0}, false},
      {"point on point", {1, 1}, {1, 1}, {1, 1}, {1, 1}, true},
      {"zero-length wall on the path", {0, 0}, {2, 0}, {1, 0}, {1, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(segments_intersect(c.p, c.p2, c.s, c.t), c.touch);
  }
}

TEST(WallIndex, LossAlongCountsEachCrossedWallOnce) {
  // Walls: 0 a 15 m wall over ten cells; 1, 2 two parallel walls; 3 an
  // L corner end at (20, 5); 4 the wall 1 cm beside the path along y = 8.
  WallIndex idx = WallIndex::build({wall(0, 0, 15, 0), wall(5, -3, 5, 3), wall(7, -3, 7, 3),
                                    wall(20, 5, 22, 5), wall(0, 8.01f, 10, 8.01f), wall(0, 8, 10, 8)},
                                   flat_library(3.0f));
  struct Case {
    const char* what;
    Vec2 p, q;
    float loss;
  };
  const Case cases[] = {
      {"along the long wall, once", {-0.5f, 0}, {15.5f, 0}, 3 * 3},  // the long wall plus walls 1 and 2
      {"across the long wall", {3, -1}, {3, 1}, 3},
      {"two walls of one material", {4, 1}, {8, 1}, 6},
      {"ends exactly on a wall", {4, 1}, {5, 1}, 3},
      {"through a wall's end point", {19, 4}, {21, 6}, 3},
      {"along y = 8 beside a wall 1 cm off", {-0.1f, 8}, {10.1f, 8}, 3},
      {"outside the grid on both ends", {-100, 1}, {100, 1}, 6},
      {"nothing crossed", {1, 1}, {2, 2}, 0},
      {"zero length on a wall", {5, 2}, {5, 2}, 3},
      {"corner tie", {-0.75f, -0.75f}, {2.25f, 2.25f}, 3},
  };
  WallStamps stamps;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(idx.loss_along(c.p, c.q, Band::G5, stamps), c.loss);
    EXPECT_EQ(idx.loss_along(c.p, c.q, Band::G5, stamps), brute_force_loss(idx, c.p, c.q, Band::G5));
  }
}

TEST(WallIndex, EmptyIndexLeavesStampsAlone) {
  WallIndex idx;
  WallStamps stamps(3);
  stamps.generation = 7;
  EXPECT_EQ(idx.loss_along({0, 0}, {5, 5}, Band::G2_4, stamps), 0.0f);
  EXPECT_EQ(stamps.generation, 7u);
  EXPECT_EQ(stamps.stamps.size(), 3u);
}

TEST(WallIndex, StampsRestartWhenTheGenerationWrapsOrTheLengthDiffers) {
  WallIndex idx = WallIndex::build({wall(0, 0, 15, 0), wall(2, -1, 2, 1)}, flat_library(2.0f));
  WallStamps stamps(2);
  stamps.generation = std::numeric_limits<uint32_t>::max();
  stamps.stamps = {stamps.generation, stamps.generation};
  EXPECT_EQ(idx.loss_along({-0.5f, 0}, {15.5f, 0}, Band::G2_4, stamps), 4.0f);
  EXPECT_EQ(stamps.generation, 1u);

  WallStamps wrong(17);
  EXPECT_EQ(idx.loss_along({-0.5f, 0}, {15.5f, 0}, Band::G2_4, wrong), 4.0f);
  EXPECT_EQ(wrong.stamps.size(), 2u);
  EXPECT_EQ(wrong.generation, 1u);
}

// Walls on a half-metre lattice share ends and lines, and paths between
// lattice points run through ends and along walls: the cases where a grid
// walk is most likely to drop or double a wall.
TEST(WallIndex, LossAlongMatchesBruteForceOnRandomFloors) {
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> lattice(0, 40);
  std::uniform_real_distribution<float> anywhere(-2.0f, 22.0f);
  std::uniform_int_distribution<int> pick(0, 4);
  MaterialLibrary lib;
  const float db[] = {0.3f, 2.7f, 7.1f, 12.9f, 0.05f};
  for (uint32_t i = 0; i < 5; ++i)
    lib.materials.push_back(Material{i + 1, "m", {}, PerBand{{db[i], db[4 - i], 1.1f}}, {}});

  for (int floor = 0; floor < 6; ++floor) {
    std::vector<Wall> walls;
    for (int i = 0; i < 150; ++i) {
      const float ax = lattice(rng) * 0.5f, ay = lattice(rng) * 0.5f;
      float bx = ax, by = ay;
      switch (pick(rng)) {
        case 0: bx += lattice(rng) * 0.25f; break;
        case 1: by += lattice(rng) * 0.25f; break;
        case 2: bx += lattice(rng) * 0.1f, by += lattice(rng) * 0.1f; break;
        default: bx = lattice(rng) * 0.5f, by = lattice(rng) * 0.5f; break;
      }
      walls.push_back(wall(ax, ay, bx, by, static_cast<uint32_t>(pick(rng) + 1)));
    }
    WallIndex idx = WallIndex::build(walls, lib, floor % 2 ? 1.5f : 0.7f);
    WallStamps stamps;
    for (int k = 0; k < 3000; ++k) {
      Vec2 p, q;
      if (k % 3 == 0) {
        p = {anywhere(rng), anywhere(rng)};
        q = {anywhere(rng), anywhere(rng)};
      } else {
        const Wall& w = walls[static_cast<std::size_t>(lattice(rng)) % walls.size()];
        p = k % 2 ? w.segment.a : Vec2{lattice(rng) * 0.5f, lattice(rng) * 0.5f};
        q = {lattice(rng) * 0.5f, lattice(rng) * 0.5f};
        if (k % 7 == 0) q = p;
      }
      for (Band b : kAllBands) {
        ASSERT_EQ(idx.loss_along(p, q, b, stamps), brute_force_loss(idx, p, q, b))
            << "floor " << floor << " path (" << p.x << "," << p.y << ")-(" << q.x << "," << q.y << ")";
      }
    }
  }
}

TEST(WallIndex, HugeFloorsRaiseTheCellSizeInsteadOfDroppingWalls) {
  struct Case {
    const char* what;
    float far;
  };
  for (const Case& c :
       {Case{"10 km", 1e4f}, Case{"beyond 64-bit counts", 1e30f}, Case{"float range", 3e38f}}) {
    SCOPED_TRACE(c.what);
    std::vector<Wall> walls = {wall(0, 0, 1, 0), wall(c.far, c.far, c.far, c.far - 1),
                               wall(0.5f, -1, 0.5f, 1)};
    WallIndex idx = WallIndex::build(walls, flat_library(4.0f));
    EXPECT_LE(idx.cell_count(), kMaxWallIndexCells);
    EXPECT_EQ(idx.cell_offsets().size(), idx.cell_count() + 1);
    EXPECT_GE(idx.cell_size(), 1.5f);
    WallStamps stamps;
    EXPECT_EQ(idx.loss_along({0.25f, -0.5f}, {0.25f, 0.5f}, Band::G2_4, stamps), 4.0f);
    EXPECT_EQ(idx.loss_along({0, 0.5f}, {1, 0.5f}, Band::G2_4, stamps), 4.0f);
  }
}

TEST(WallIndexDeathTest, CellSizeMustBePositive) {
  EXPECT_DEATH(WallIndex::build_grid({Segment{{0, 0}, {1, 1}}}, 0.0f), "cell_size must be positive");
  EXPECT_DEATH(WallIndex::build_grid({}, std::numeric_limits<float>::quiet_NaN()),
               "cell_size must be positive");
}

}  // namespace
}  // namespace varnoke
