#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <varnoke/core/grid.hpp>
#include <varnoke/core/project.hpp>

// Spreading samples taken at scattered points over the analysis grid: inverse
// distance weighting, or ordinary kriging with a fitted exponential variogram.
// The neighbour table is built once per set of point positions and then turned
// into cell values for any number of sample series.
namespace varnoke {

// Exponential semivariogram: gamma(h) = nugget + sill * (1 - exp(-3 h / range))
// for h > 0, and 0 for h <= 0 (95 % of the partial sill is reached at `range`).
struct Variogram {
  double nugget = 0.0;  // dB^2
  double sill = 1.0;    // dB^2, rise above the nugget
  double range = 10.0;  // metres
  bool operator==(const Variogram&) const = default;

  double gamma(double h) const;
};

// One bin of the empirical semivariogram.
struct VariogramBin {
  double lag = 0.0;    // mean distance counted in the bin, metres
  double gamma = 0.0;  // mean semivariance, dB^2
  uint64_t pairs = 0;  // (point pair, series) combinations counted
  bool operator==(const VariogramBin&) const = default;
};

// Sparse weights, one row per grid cell: the entries of cell c are
// [offsets[c], offsets[c + 1]) in neighbour order (nearest first). An empty
// row means the cell has no estimate. Offsets are 64-bit, so large grids with
// many neighbours cannot wrap.
struct InterpolationWeights {
  std::vector<uint64_t> offsets;  // cells + 1 entries, starting at 0
  std::vector<uint32_t> indices;  // sample (point) index of each entry
  std::vector<float> weights;
  GridSpec grid;

  uint64_t cell_count() const { return offsets.empty() ? 0 : offsets.size() - 1; }
  bool row_empty(uint64_t cell) const { return offsets[cell] == offsets[cell + 1]; }
};

// A held neighbour of a cell: distance from the cell centre (metres) and point.
struct Neighbor {
  float distance = 0.0f;
  uint32_t index = 0;
  bool operator==(const Neighbor&) const = default;
};

// Most neighbours a cell may use; bounds a kriging system at 65 x 66.
inline constexpr uint64_t kMaxNeighbors = 64;
// Range of the inverse-distance exponent accepted; values read from a file
// are clamped into it so weights stay finite.
inline constexpr float kMinIdwPower = 1.0f;
inline constexpr float kMaxIdwPower = 4.0f;

// The neighbour count actually used: `neighbors` clamped to 1..64, then to the
// number of points.
uint64_t effective_neighbor_count(uint64_t neighbors, std::size_t point_count);
// `power` clamped to [kMinIdwPower, kMaxIdwPower]; NaN becomes the default 2.
float clamp_idw_power(float power);

// Buffers a caller keeps between neighbour-table builds (row entries, the
// pair variogram table), so that a rebuild of a similar size allocates
// nothing. One build at a time; move-only.
class InterpolationWorkspace {
 public:
  InterpolationWorkspace();
  ~InterpolationWorkspace();
  InterpolationWorkspace(InterpolationWorkspace&&) noexcept;
  InterpolationWorkspace& operator=(InterpolationWorkspace&&) noexcept;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// The weight table of every cell of `grid` for the points (sample i belongs to
// point i). Kriging is used only when `variogram` is given and the method is
// Kriging. Rows run on the data-parallel pool; the result does not depend on
// the thread count. Points whose distance to a cell is NaN are never held.
InterpolationWeights build_neighbor_table(const GridSpec& grid, std::span<const Vec2> points,
                                          const InterpolationSettings& settings,
                                          const std::optional<Variogram>& variogram);
// The same table written into `out`, whose storage is reused (its old
// contents are replaced); the same bits as a table built fresh.
void build_neighbor_table(const GridSpec& grid, std::span<const Vec2> points,
                          const InterpolationSettings& settings, const std::optional<Variogram>& variogram,
                          InterpolationWeights& out, InterpolationWorkspace& workspace);

// Appends the inverse-distance entries of a cell's held neighbours (nearest
// first, at least one) to `indices` and `weights`; returns the entries added.
// A nearest distance below 1e-4 m gives that point alone with weight 1.
uint32_t idw_weights(std::span<const Neighbor> held, float power, std::vector<uint32_t>& indices,
                     std::vector<float>& weights);

// The cell's estimate: sum of weight * sample in entry order (f32), NaN for an
// empty row or when a used sample is NaN. `samples` holds one value per point;
// a cell past the table, or a sample series too short for its entries, stops
// the program.
float apply_weights(const InterpolationWeights& table, uint64_t cell, std::span<const float> samples);

// Empirical semivariogram of all series (each one value per point) with `bins`
// bins up to half the largest point distance; only non-empty bins, in order.
// A series shorter than the point list stops the program.
std::vector<VariogramBin> empirical_variogram(std::span<const Vec2> points,
                                              std::span<const std::vector<float>> series, std::size_t bins);

// Weighted least-squares fit of nugget and sill over 60 candidate ranges; the
// default variogram (0, 1, 10) when fewer than 3 bins are given or nothing fits.
Variogram fit_variogram(std::span<const VariogramBin> bins);

}  // namespace varnoke
