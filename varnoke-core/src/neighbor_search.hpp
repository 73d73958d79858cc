#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <varnoke/core/grid.hpp>
#include <varnoke/core/interpolate.hpp>
#include <varnoke/core/numeric.hpp>

// Internals of the neighbour table: the spatial index of the points, one row of
// the table, and the kriging solve. Shared with the tests.
namespace varnoke {

// Euclidean distance in f32; the one formula every neighbour ranking uses.
inline float point_distance(Vec2 a, Vec2 b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

// Neighbour order: distance in the total order of f32, then point index.
inline bool neighbor_before(const Neighbor& a, const Neighbor& b) {
  const auto o = total_order(a.distance, b.distance);
  return o < 0 || (o == 0 && a.index < b.index);
}

// Uniform grid of buckets over the finite points. Finds the k nearest points of
// a query exactly as a scan of every point ranked by (distance, index) would,
// so ties keep the lower index first. Points at a NaN distance are skipped.
// The index refers to `points`, which must outlive it.
class PointIndex {
 public:
  explicit PointIndex(std::span<const Vec2> points);

  // The k nearest points of `q`, nearest first, into `held` (cleared first).
  // When the search can prove that no point lies within `give_up_beyond`
  // metres it may stop early and leave `held` empty; the caller only needs
  // the neighbours when the nearest one is that close.
  void nearest(Vec2 q, std::size_t k, float give_up_beyond, std::vector<Neighbor>& held) const;

  std::size_t bucket_count() const { return std::size_t{nx_} * ny_; }

 private:
  struct Entry {
    float x;
    float y;
    uint32_t index;
  };
  void scan_all(Vec2 q, std::size_t k, std::vector<Neighbor>& held) const;

  std::span<const Vec2> points_;
  std::vector<Entry> entries_;   // finite points, grouped by bucket
  std::vector<uint32_t> start_;  // bucket b holds entries_[start_[b], start_[b + 1])
  std::vector<Entry> loose_;     // infinite coordinates: always scanned
  float x0_ = 0.0f;
  float y0_ = 0.0f;
  float step_ = 1.0f;
  float extent_ = 0.0f;  // largest coordinate magnitude of the bucket grid, for error margins
  uint32_t nx_ = 0;
  uint32_t ny_ = 0;
};

// Per-task scratch of the table rows: sized once, reused for every cell.
struct InterpolationScratch {
  std::vector<Neighbor> held;
  std::vector<double> system;    // (t + 1) x (t + 2), row-major
  std::vector<double> solution;  // t + 1
  // The neighbour-to-neighbour variogram of the last kriging cell: the next
  // cell shares most of its neighbours and takes their values from here
  // instead of the large pair table.
  std::vector<uint32_t> last_points;
  std::vector<double> last_gamma;  // last_points.size() squared, row-major
  std::vector<int32_t> slot;       // per held neighbour: its place in last_points, or -1
  InterpolationScratch();
};

// One row of the table: the entries of its cells in column order, and where
// each cell's entries end (relative to the row's first entry). Kept between
// builds, so only their capacity grows.
struct RowEntries {
  std::vector<uint64_t> ends;  // one per cell
  std::vector<uint32_t> indices;
  std::vector<float> weights;
};

// The variogram between every two points, worked out once per table instead of
// once per cell (neighbouring cells share most of their neighbours). Holds
// exactly the values the solve would compute itself; left empty for point
// counts whose table would be too large.
class PairGamma {
 public:
  PairGamma() = default;
  PairGamma(std::span<const Vec2> points, const Variogram& v) { rebuild(points, v); }
  // Replaces the table, reusing its storage; empty for too few or too many points.
  void rebuild(std::span<const Vec2> points, const Variogram& v);
  void clear() { n_ = 0; }
  bool empty() const { return n_ == 0; }
  // i != j.
  double at(uint32_t i, uint32_t j) const {
    if (i > j) std::swap(i, j);
    const std::size_t a = i, b = j;
    return values_[a * n_ - a * (a + 1) / 2 + (b - a - 1)];
  }

 private:
  std::vector<double> values_;  // upper triangle, row by row; its first n_ (n_ - 1) / 2 are used
  std::size_t n_ = 0;           // 0 when empty
};

struct InterpolationWorkspace::Impl {
  std::vector<RowEntries> rows;
  std::vector<uint64_t> row_start;
  PairGamma pairs;
};

// Everything a row needs, shared read-only by all row tasks.
struct TableContext {
  const PointIndex& index;
  std::span<const Vec2> points;
  GridSpec grid;
  uint64_t k = 0;
  float idw_power = 2.0f;
  float max_distance_m = 0.0f;
  const Variogram* kriging = nullptr;     // set when kriging applies
  const PairGamma* pair_gamma = nullptr;  // optional, with kriging
};

// The entries of every cell of grid row `row`, in column order, into `out`.
void interpolate_row(const TableContext& ctx, uint64_t row, InterpolationScratch& scratch, RowEntries& out);

// Ordinary kriging weights of a cell's held neighbours (at least one). Returns
// the entries appended, or 0 when the system is singular or its solution not
// finite (nothing is appended then). `pairs`, when given and not empty, must
// have been built from the same points and variogram.
uint32_t kriging_weights(std::span<const Neighbor> held, std::span<const Vec2> points, const Variogram& v,
                         InterpolationScratch& scratch, std::vector<uint32_t>& indices,
                         std::vector<float>& weights, const PairGamma* pairs = nullptr);

}  // namespace varnoke
