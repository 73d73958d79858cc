#include <varnoke/core/interpolate.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include <gtest/gtest.h>

#include <varnoke/core/parallel.hpp>

#include "neighbor_search.hpp"
#include "special_floats.hpp"

namespace varnoke {
namespace {

using test::kInf, test::kNaN;

InterpolationSettings idw(uint64_t neighbors = 12, float max_distance_m = 6.0f, float power = 2.0f) {
  return {InterpolationMethod::Idw, power, neighbors, max_distance_m};
}
InterpolationSettings kriging(uint64_t neighbors = 12, float max_distance_m = 6.0f) {
  return {InterpolationMethod::Kriging, 2.0f, neighbors, max_distance_m};
}

// One cell of 1 m whose centre is `centre`.
GridSpec single_cell(Vec2 centre) {
  return {{centre.x - 0.5f, centre.y - 0.5f}, 1, 1, 1.0f};
}

uint64_t entries_of(const InterpolationWeights& t, uint64_t cell) {
  return t.offsets[cell + 1] - t.offsets[cell];
}

std::vector<Vec2> ring_of_points(std::size_t n, float radius) {
  std::vector<Vec2> pts;
  for (std::size_t i = 0; i < n; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
    pts.push_back({radius * std::cos(a), radius * std::sin(a)});
  }
  return pts;
}

// The neighbour search written the plain way: every point in order, the first k
// stable-sorted, later ones admitted only when strictly nearer than the
// farthest held, after any held pair of equal distance.
std::vector<Neighbor> brute_force_nearest(std::span<const Vec2> points, Vec2 q, std::size_t k) {
  std::vector<Neighbor> held;
  auto by_distance = [](const Neighbor& a, const Neighbor& b) { return a.distance < b.distance; };
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Neighbor n{point_distance(q, points[i]), static_cast<uint32_t>(i)};
    if (n.distance != n.distance) continue;
    if (held.size() < k) {
      held.push_back(n);
      if (held.size() == k) std::stable_sort(held.begin(), held.end(), by_distance);
      continue;
    }
    if (n.distance < held.back().distance) {
      held.pop_back();
      held.insert(std::upper_bound(held.begin(), held.end(), n, by_distance), n);
    }
  }
  if (held.size() < k) std::stable_sort(held.begin(), held.end(), by_distance);
  return held;
}

TEST(PointIndex, MatchesTheFullScanIncludingTieOrder) {
  std::mt19937 rng(20240611);
  struct Layout {
    const char* name;
    std::size_t count;
    float spread;
    bool lattice;  // coordinates on a 0.5 m lattice: many equal distances and duplicates
  };
  const Layout layouts[] = {
      {"single", 1, 10.0f, false},   {"few", 7, 5.0f, true},
      {"lattice", 300, 8.0f, true},  {"scatter", 400, 60.0f, false},
      {"line", 120, 40.0f, true},    {"clustered", 250, 0.3f, false},
      {"wide", 200, 5000.0f, false}, {"overflowing extent", 40, 50.0f, false},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    std::uniform_real_distribution<float> u(-l.spread, l.spread);
    auto coord = [&] { return l.lattice ? std::round(u(rng) * 2.0f) / 2.0f : u(rng); };
    std::vector<Vec2> pts;
    for (std::size_t i = 0; i < l.count; ++i) {
      Vec2 p{coord(), coord()};
      if (std::string_view(l.name) == "line") p.y = 1.0f;
      pts.push_back(p);
    }
    if (l.count > 10) {
      pts[3] = pts[9];  // exact duplicate
      pts[5] = {kNaN, 1.0f};
      pts[6] = {kInf, 2.0f};
    }
    if (std::string_view(l.name) == "overflowing extent") {
      pts[12] = {3e38f, 0.0f};  // the points' extent itself overflows
      pts[13] = {-3e38f, 1.0f};
    }
    const PointIndex index(pts);
    std::vector<Neighbor> held;
    for (int q = 0; q < 400; ++q) {
      // Queries inside, on the lattice, and far outside the points.
      Vec2 c{coord() * 1.5f, coord() * 1.5f};
      if (q % 7 == 0) c = {c.x + 3.0f * l.spread, c.y - 2.0f * l.spread};
      const std::size_t k = 1 + static_cast<std::size_t>(rng() % 64);
      const auto expected = brute_force_nearest(pts, c, k);
      index.nearest(c, k, kInf, held);
      ASSERT_EQ(held, expected) << "query " << q << " k " << k;

      // With a give-up distance the search is exact, or empty when nothing is that near.
      const float give_up = l.spread * 0.05f;
      index.nearest(c, k, give_up, held);
      if (!held.empty()) {
        ASSERT_EQ(held, expected);
      } else {
        ASSERT_TRUE(expected.empty() || expected[0].distance > give_up);
      }
    }
  }
}

TEST(NeighborTable, NeighbourCountIsClampedToOneToSixtyFourAndToThePoints) {
  struct Case {
    uint64_t neighbors;
    std::size_t points;
    uint64_t expected;
  };
  const Case cases[] = {{0, 10, 1}, {1, 10, 1}, {100, 70, 64}, {64, 70, 64}, {12, 5, 5}, {12, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.neighbors << " of " << c.points);
    EXPECT_EQ(effective_neighbor_count(c.neighbors, c.points), c.expected);
    const auto pts = ring_of_points(c.points, 2.0f);
    const auto table = build_neighbor_table(single_cell({0.3f, 0.1f}), pts, idw(c.neighbors), std::nullopt);
    ASSERT_EQ(table.offsets.size(), 2u);
    EXPECT_EQ(entries_of(table, 0), c.expected);
  }
}

TEST(NeighborTable, ExactHitTakesThePointsSampleUnlessTheNuggetIsNonZero) {
  // The first point lies 50 um from the centre of cell (0, 0): within the 0.1 mm of an exact hit.
  const std::vector<Vec2> pts = {{0.50005f, 0.5f}, {3.0f, 0.5f}, {0.5f, 4.0f}, {3.5f, 3.5f}};
  const std::vector<float> samples = {-50.0f, -70.0f, -80.0f, -65.0f};
  struct Case {
    const char* name;
    InterpolationSettings settings;
    std::optional<Variogram> variogram;
    uint64_t entries;
  };
  const Case cases[] = {
      {"idw", idw(), std::nullopt, 1},
      {"idw ignores a variogram", idw(), Variogram{4.0, 20.0, 5.0}, 1},
      {"kriging without nugget", kriging(), Variogram{0.0, 20.0, 5.0}, 1},
      {"kriging with nugget", kriging(), Variogram{4.0, 20.0, 5.0}, 4},
  };
  const GridSpec grid{{0.0f, 0.0f}, 4, 4, 1.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto table = build_neighbor_table(grid, pts, c.settings, c.variogram);
    ASSERT_EQ(entries_of(table, 0), c.entries);
    const float v = apply_weights(table, 0, samples);
    if (c.entries == 1) {
      EXPECT_EQ(v, -50.0f);
    } else {
      // The nugget smooths: the estimate is pulled toward the other, weaker samples.
      EXPECT_LT(v, -51.0f);
      float sum = 0.0f;
      for (uint64_t e = table.offsets[0]; e < table.offsets[1]; ++e) sum += table.weights[e];
      EXPECT_NEAR(sum, 1.0f, 1e-5f);
    }
  }
}

TEST(NeighborTable, OnlyTheNearestPointDecidesWhetherACellHasAnEstimate) {
  // Cell centre (0.5, 0.5); the nearest point 6.0 m or 6.01 m to its right, a
  // second point much farther.
  struct Case {
    float nearest_x;
    uint64_t entries;
  };
  for (const Case& c : {Case{6.5f, 2}, Case{6.51f, 0}}) {
    SCOPED_TRACE(c.nearest_x);
    const std::vector<Vec2> pts = {{40.0f, 0.5f}, {c.nearest_x, 0.5f}};
    for (const auto& s : {idw(12, 6.0f), kriging(12, 6.0f)}) {
      const auto table = build_neighbor_table(single_cell({0.5f, 0.5f}), pts, s, Variogram{});
      EXPECT_EQ(entries_of(table, 0), c.entries);
      EXPECT_EQ(std::isnan(apply_weights(table, 0, std::vector<float>{-60.0f, -70.0f})), c.entries == 0);
    }
  }
}

TEST(NeighborTable, IdwWeightsFollowInverseDistancePowerWithClampedExponent) {
  // Neighbours at 1 m and 2 m.
  const std::vector<Vec2> pts = {{1.5f, 0.5f}, {0.5f, 2.5f}};
  const GridSpec cell = single_cell({0.5f, 0.5f});
  struct Case {
    float stored_power;
    float used_power;
  };
  const Case cases[] = {{2.0f, 2.0f}, {1.0f, 1.0f},  {4.0f, 4.0f}, {100.0f, 4.0f},
                        {0.0f, 1.0f}, {-3.0f, 1.0f}, {kNaN, 2.0f}, {kInf, 4.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored_power);
    const auto t = build_neighbor_table(cell, pts, idw(12, 6.0f, c.stored_power), std::nullopt);
    ASSERT_EQ(entries_of(t, 0), 2u);
    const float w_far = 1.0f / std::pow(2.0f, c.used_power);
    EXPECT_FLOAT_EQ(t.weights[0], 1.0f / (1.0f + w_far));
    EXPECT_FLOAT_EQ(t.weights[1], w_far / (1.0f + w_far));
    EXPECT_EQ(t.indices[0], 0u);
    EXPECT_EQ(t.indices[1], 1u);
  }
}

TEST(NeighborTable, HandCheckedKrigingWeightsSumToOne) {
  // Cell centre (1, 1), points A(0, 0), B(2, 0), C(0, 2): all three at sqrt 2.
  // With g1 = gamma(2) and g2 = gamma(2 sqrt 2), symmetry gives
  // wB = wC = g1 / (4 g1 - g2) and wA = 1 - 2 wB.
  const std::vector<Vec2> pts = {{0.0f, 0.0f}, {2.0f, 0.0f}, {0.0f, 2.0f}};
  const Variogram v{0.0, 1.0, 3.0};
  const auto t = build_neighbor_table(single_cell({1.0f, 1.0f}), pts, kriging(), v);
  ASSERT_EQ(entries_of(t, 0), 3u);
  const double g1 = 1.0 - std::exp(-2.0);
  const double g2 = 1.0 - std::exp(-2.0 * std::sqrt(2.0));
  const double wb = g1 / (4.0 * g1 - g2);
  // Ties at equal distance keep point order.
  EXPECT_EQ(t.indices, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_NEAR(t.weights[0], 1.0 - 2.0 * wb, 1e-6);
  EXPECT_NEAR(t.weights[1], wb, 1e-6);
  EXPECT_NEAR(t.weights[2], wb, 1e-6);
  EXPECT_NEAR(t.weights[0] + t.weights[1] + t.weights[2], 1.0f, 1e-6f);
  // A lies 2 m from both others, B and C 2.8 m apart: A is the more redundant and weighs less.
  EXPECT_LT(t.weights[0], 1.0f / 3.0f);
}

TEST(NeighborTable, KrigingFallsBackToIdwWhenItCannotSolve) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    uint64_t neighbors;
  };
  const Case cases[] = {
      {"duplicate points", {{0.0f, 0.0f}, {0.0f, 0.0f}, {3.0f, 1.0f}, {1.0f, 3.0f}}, 12},
      {"two points", {{0.0f, 0.0f}, {3.0f, 1.0f}}, 12},
      {"two neighbours wanted", {{0.0f, 0.0f}, {3.0f, 1.0f}, {1.0f, 3.0f}}, 2},
  };
  const GridSpec grid{{-2.0f, -2.0f}, 8, 8, 0.75f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto kt = build_neighbor_table(grid, c.points, kriging(c.neighbors), Variogram{1.0, 10.0, 4.0});
    const auto it = build_neighbor_table(grid, c.points, idw(c.neighbors), std::nullopt);
    EXPECT_EQ(kt.offsets, it.offsets);
    EXPECT_EQ(kt.indices, it.indices);
    EXPECT_EQ(kt.weights, it.weights);
  }
}

// The pair table and the block kept from the previous cell (queries walk in
// small steps, so consecutive cells share most neighbours, and jump now and
// then) give the weights a fresh direct evaluation gives.
TEST(NeighborTable, PairTableAndTheLastCellsBlockGiveTheSameKrigingWeightsAsDirectEvaluation) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(0.0f, 20.0f);
  std::vector<Vec2> pts(90);
  for (auto& p : pts) p = {std::round(u(rng) * 4.0f) / 4.0f, u(rng)};
  pts[7] = pts[8];  // coincident pair
  const Variogram v{1.5, 40.0, 9.0};
  const PairGamma pairs(pts, v);
  ASSERT_FALSE(pairs.empty());
  const PointIndex index(pts);
  InterpolationScratch kept_direct, kept_pairs;
  Vec2 c{u(rng), u(rng)};
  for (int q = 0; q < 600; ++q) {
    if (q % 50 == 0) c = {u(rng), u(rng)};
    c.x += 0.25f;
    std::vector<Neighbor> held;
    index.nearest(c, 3 + q / 50 % 20, kInf, held);
    std::vector<uint32_t> i0, i1, i2;
    std::vector<float> w0, w1, w2;
    InterpolationScratch fresh;
    const uint32_t n0 = kriging_weights(held, pts, v, fresh, i0, w0, nullptr);
    const uint32_t n1 = kriging_weights(held, pts, v, kept_direct, i1, w1, nullptr);
    const uint32_t n2 = kriging_weights(held, pts, v, kept_pairs, i2, w2, &pairs);
    ASSERT_EQ(n0, n1);
    ASSERT_EQ(n0, n2);
    ASSERT_EQ(i0, i1);
    ASSERT_EQ(i0, i2);
    ASSERT_EQ(w0, w1);
    ASSERT_EQ(w0, w2);
  }
}

TEST(NeighborTable, TableDoesNotDependOnTheThreadCount) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0.0f, 30.0f);
  std::vector<Vec2> pts(150);
  for (auto& p : pts) p = {u(rng), u(rng)};
  const GridSpec grid = GridSpec::for_plan(30.0f, 20.0f, 0.25f);
  for (const auto& s : {idw(12, 6.0f), kriging(12, 6.0f)}) {
    InterpolationWeights one;
    {
      ThreadLimit limit(1);
      one = build_neighbor_table(grid, pts, s, Variogram{2.0, 30.0, 8.0});
    }
    const auto many = build_neighbor_table(grid, pts, s, Variogram{2.0, 30.0, 8.0});
    EXPECT_EQ(one.offsets, many.offsets);
    EXPECT_EQ(one.indices, many.indices);
    EXPECT_EQ(one.weights, many.weights);
    EXPECT_EQ(one.offsets.back(), one.indices.size());
    EXPECT_EQ(one.offsets.size(), grid.cell_count() + 1);
  }
}

// Storage reused from earlier builds (larger, smaller, other method, other
// points) leaves nothing behind: each build equals a fresh one.
TEST(NeighborTable, ReusedStorageEqualsAFreshTable) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(0.0f, 30.0f);
  std::vector<Vec2> many(300), few(40);
  for (auto& p : many) p = {u(rng), u(rng) * 0.6f};
  for (auto& p : few) p = {u(rng), u(rng) * 0.6f};
  const Variogram v{2.0, 30.0, 8.0};
  struct Step {
    const char* name;
    GridSpec grid;
    const std::vector<Vec2>* points;
    InterpolationSettings settings;
  };
  const Step steps[] = {
      {"large kriging", GridSpec::for_plan(30.0f, 18.0f, 0.25f), &many, kriging(16, 6.0f)},
      {"small idw", GridSpec::for_plan(12.0f, 7.0f, 0.5f), &few, idw(12, 3.0f)},
      {"large idw", GridSpec::for_plan(30.0f, 18.0f, 0.25f), &many, idw(8, 6.0f)},
      {"few kriging", GridSpec::for_plan(30.0f, 18.0f, 0.3f), &few, kriging(12, 9.0f)},
      {"empty grid", GridSpec{{0.0f, 0.0f}, 0, 0, 1.0f}, &few, idw()},
      {"large kriging again", GridSpec::for_plan(30.0f, 18.0f, 0.25f), &many, kriging(16, 6.0f)},
  };
  InterpolationWeights reused;
  InterpolationWorkspace workspace;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    build_neighbor_table(step.grid, *step.points, step.settings, v, reused, workspace);
    const InterpolationWeights fresh = build_neighbor_table(step.grid, *step.points, step.settings, v);
    EXPECT_EQ(reused.grid, fresh.grid);
    EXPECT_EQ(reused.offsets, fresh.offsets);
    EXPECT_EQ(reused.indices, fresh.indices);
    EXPECT_EQ(reused.weights, fresh.weights);
  }
}

TEST(NeighborTable, NanPositionsAreNeverNeighbours) {
  const std::vector<Vec2> pts = {{kNaN, 0.0f}, {1.0f, 0.5f}, {0.5f, kNaN}, {0.5f, 2.0f}};
  const auto t = build_neighbor_table(single_cell({0.5f, 0.5f}), pts, idw(), std::nullopt);
  EXPECT_EQ(t.indices, (std::vector<uint32_t>{1, 3}));
  const float v = apply_weights(t, 0, std::vector<float>{-40.0f, -60.0f, -40.0f, -60.0f});
  EXPECT_EQ(v, -60.0f);
}

TEST(ApplyWeights, EmptyRowsAndNanSamplesGiveNan) {
  const std::vector<Vec2> pts = {{0.5f, 0.5f}, {2.5f, 0.5f}};
  const auto t = build_neighbor_table({{0.0f, 0.0f}, 20, 1, 1.0f}, pts, idw(12, 3.0f), std::nullopt);
  EXPECT_FALSE(std::isnan(apply_weights(t, 1, std::vector<float>{-50.0f, -60.0f})));
  EXPECT_TRUE(std::isnan(apply_weights(t, 1, std::vector<float>{kNaN, -60.0f})));
  EXPECT_TRUE(t.row_empty(19));
  EXPECT_TRUE(std::isnan(apply_weights(t, 19, std::vector<float>{-50.0f, -60.0f})));
}

TEST(Variogram, EmpiricalBinsAverageHalfSquaredDifferences) {
  // Distances 1, 3, 4 between the three points: largest 4, so lags up to 2 in
  // two bins of width 1; the pairs at 3 and 4 fall outside every bin.
  const std::vector<Vec2> pts = {{0.0f, 0.0f}, {1.0f, 0.0f}, {4.0f, 0.0f}};
  const std::vector<std::vector<float>> series = {{-50.0f, -54.0f, -60.0f}, {-70.0f, -72.0f, kNaN}};
  const auto bins = empirical_variogram(pts, series, 2);
  ASSERT_EQ(bins.size(), 1u);
  EXPECT_EQ(bins[0].pairs, 2u);
  EXPECT_DOUBLE_EQ(bins[0].lag, 1.0);
  EXPECT_DOUBLE_EQ(bins[0].gamma, (0.5 * 16.0 + 0.5 * 4.0) / 2.0);
}

TEST(Variogram, DegenerateInputsGiveTheDefaultModel) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    std::vector<std::vector<float>> series;
  };
  const Case cases[] = {
      {"no points", {}, {}},
      {"one point", {{1.0f, 1.0f}}, {{-50.0f}}},
      {"all at one place", {{1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}}, {{-50.0f, -60.0f, -70.0f}}},
      {"equal samples",
       {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.0f}, {3.0f, 0.0f}, {4.0f, 0.0f}, {5.0f, 0.0f}, {6.0f, 0.0f}},
       {{-60.0f, -60.0f, -60.0f, -60.0f, -60.0f, -60.0f, -60.0f}}},
      {"one bin", {{0.0f, 0.0f}, {0.1f, 0.0f}, {10.0f, 0.0f}}, {{-50.0f, -55.0f, -58.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bins = empirical_variogram(c.points, c.series, 15);
    if (std::string_view(c.name) == "equal samples") {
      ASSERT_FALSE(bins.empty());
      for (const auto& b : bins) EXPECT_EQ(b.gamma, 0.0);
    }
    EXPECT_EQ(fit_variogram(bins), (Variogram{0.0, 1.0, 10.0}));
  }
}

TEST(Variogram, FitRecoversAModelOnACandidateRange) {
  // Largest lag 15 puts candidate ranges on multiples of 0.5 m.
  const Variogram truth{2.0, 10.0, 6.0};
  std::vector<VariogramBin> bins;
  for (int i = 1; i <= 15; ++i) {
    const double lag = i;
    bins.push_back({lag, truth.gamma(lag), static_cast<uint64_t>(10 + 3 * i)});
  }
  const Variogram fit = fit_variogram(bins);
  EXPECT_DOUBLE_EQ(fit.range, 6.0);
  EXPECT_NEAR(fit.nugget, 2.0, 1e-9);
  EXPECT_NEAR(fit.sill, 10.0, 1e-9);

  // A nugget that would come out negative is refitted through the origin.
  std::vector<VariogramBin> steep;
  for (int i = 1; i <= 6; ++i) steep.push_back({double(i), 3.0 * i, 5});
  const Variogram origin = fit_variogram(steep);
  EXPECT_EQ(origin.nugget, 0.0);
  EXPECT_GT(origin.sill, 0.0);
}

}  // namespace
}  // namespace varnoke
