// [SECTION] Variogram model
// [SECTION] Point index
// [SECTION] Cell weights (IDW, kriging)
// [SECTION] Neighbour table
// [SECTION] Empirical variogram and fit
#include <varnoke/core/interpolate.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include <varnoke/core/invariant.hpp>
#include <varnoke/core/numeric.hpp>
#include <varnoke/core/parallel.hpp>

#include "neighbor_search.hpp"

namespace varnoke {

// [SECTION] Variogram model

double Variogram::gamma(double h) const {
  if (h <= 0.0) return 0.0;
  return nugget + sill * (1.0 - std::exp(-3.0 * h / range));
}

uint64_t effective_neighbor_count(uint64_t neighbors, std::size_t point_count) {
  uint64_t k = std::clamp<uint64_t>(neighbors, 1, kMaxNeighbors);
  return std::min<uint64_t>(k, point_count);
}

float clamp_idw_power(float power) {
  if (power != power) return 2.0f;
  return clamp_f(power, kMinIdwPower, kMaxIdwPower);
}

// [SECTION] Point index

namespace {

// Most buckets along one side; keeps the index small for skinny point clouds.
constexpr uint32_t kMaxBucketsPerSide = 1024;

inline void offer(std::vector<Neighbor>& held, std::size_t k, Neighbor c) {
  if (held.size() == k) {
    if (!neighbor_before(c, held.back())) return;
    held.pop_back();
  }
  // Linear insertion from the back: k is at most 64 and most offers land late.
  std::size_t pos = held.size();
  while (pos > 0 && neighbor_before(c, held[pos - 1])) --pos;
  held.insert(held.begin() + static_cast<std::ptrdiff_t>(pos), c);
}

uint32_t bucket_of(float v, float origin, float step, uint32_t count) {
  const float q = std::floor((v - origin) / step);
  const int64_t i = saturating_cast<int64_t>(q);
  return static_cast<uint32_t>(std::clamp<int64_t>(i, 0, int64_t{count} - 1));
}

}  // namespace

PointIndex::PointIndex(std::span<const Vec2> points) : points_(points) {
  require(points.size() <= std::numeric_limits<uint32_t>::max(), "too many interpolation points");
  float min_x = std::numeric_limits<float>::infinity(), min_y = min_x;
  float max_x = -min_x, max_y = -min_x;
  std::size_t finite = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vec2 p = points[i];
    if (p.x != p.x || p.y != p.y) continue;  // never at a number distance from anything
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      loose_.push_back({p.x, p.y, static_cast<uint32_t>(i)});
      continue;
    }
    ++finite;
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  if (finite == 0) return;

  const float w = max_x - min_x;
  const float h = max_y - min_y;
  if (!std::isfinite(w) || !std::isfinite(h)) {
    // Coordinates so far apart that bucket arithmetic would overflow: no
    // buckets, every query scans all points.
    loose_.clear();
    return;
  }

  // About one point per bucket.
  const double n = static_cast<double>(finite);
  double step = 1.0;
  if (double(w) * double(h) > 0.0) {
    step = std::sqrt(double(w) * double(h) / n);
  } else if (std::max(w, h) > 0.0f) {
    step = double(std::max(w, h)) / n;
  }
  step = std::max({step, double(w) / (kMaxBucketsPerSide - 1), double(h) / (kMaxBucketsPerSide - 1)});
  step_ = static_cast<float>(step);
  if (!(step_ > 0.0f) || !std::isfinite(step_)) step_ = 1.0f;
  x0_ = min_x;
  y0_ = min_y;
  nx_ = std::min<uint32_t>(kMaxBucketsPerSide, bucket_of(max_x, x0_, step_, kMaxBucketsPerSide) + 1);
  ny_ = std::min<uint32_t>(kMaxBucketsPerSide, bucket_of(max_y, y0_, step_, kMaxBucketsPerSide) + 1);
  extent_ = std::max({std::fabs(min_x), std::fabs(max_x), std::fabs(min_y), std::fabs(max_y)}) +
            step_ * static_cast<float>(std::max(nx_, ny_) + 1);

  // Counting sort into buckets; within a bucket points stay in index order.
  const std::size_t buckets = bucket_count();
  std::vector<uint32_t> bucket(points.size(), 0);
  start_.assign(buckets + 1, 0);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vec2 p = points[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    const uint32_t b = bucket_of(p.y, y0_, step_, ny_) * nx_ + bucket_of(p.x, x0_, step_, nx_);
    bucket[i] = b;
    ++start_[b + 1];
  }
  for (std::size_t b = 0; b < buckets; ++b) start_[b + 1] += start_[b];
  entries_.resize(finite);
  std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vec2 p = points[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    entries_[fill[bucket[i]]++] = {p.x, p.y, static_cast<uint32_t>(i)};
  }
}

void PointIndex::scan_all(Vec2 q, std::size_t k, std::vector<Neighbor>& held) const {
  for (std::size_t i = 0; i < points_.size(); ++i) {
    const float d = point_distance(q, points_[i]);
    if (d != d) continue;
    offer(held, k, {d, static_cast<uint32_t>(i)});
  }
}

void PointIndex::nearest(Vec2 q, std::size_t k, float give_up_beyond, std::vector<Neighbor>& held) const {
  held.clear();
  if (k == 0) return;
  if (!std::isfinite(q.x) || !std::isfinite(q.y) || nx_ == 0) {
    scan_all(q, k, held);
    return;
  }
  for (const Entry& e : loose_) {
    const float d = point_distance(q, {e.x, e.y});
    if (d == d) offer(held, k, {d, e.index});
  }

  const int64_t nx = nx_, ny = ny_;
  const int64_t qc = bucket_of(q.x, x0_, step_, nx_);
  const int64_t qr = bucket_of(q.y, y0_, step_, ny_);
  // A bucket boundary or a distance may be off by a few ulps of the coordinates;
  // a ring is only skipped when it is farther than that by a wide margin.
  const float scale = extent_ + std::fabs(q.x) + std::fabs(q.y);

  auto scan_bucket = [&](int64_t c, int64_t r) {
    const std::size_t b = static_cast<std::size_t>(r * nx + c);
    for (uint32_t e = start_[b]; e < start_[b + 1]; ++e) {
      const Entry& en = entries_[e];
      const float d = point_distance(q, {en.x, en.y});
      // Finite here, so a plain comparison agrees with the total order.
      if (held.size() == k && d > held.back().distance) continue;
      offer(held, k, {d, en.index});
    }
  };

  for (int64_t ring = 0;; ++ring) {
    const int64_t c_lo = qc - ring, c_hi = qc + ring;
    const int64_t r_lo = qr - ring, r_hi = qr + ring;
    for (int64_t r = std::max<int64_t>(r_lo, 0); r <= std::min(r_hi, ny - 1); ++r) {
      if (r == r_lo || r == r_hi) {
        for (int64_t c = std::max<int64_t>(c_lo, 0); c <= std::min(c_hi, nx - 1); ++c) scan_bucket(c, r);
      } else {
        if (c_lo >= 0) scan_bucket(c_lo, r);
        if (c_hi < nx && c_hi != c_lo) scan_bucket(c_hi, r);
      }
    }

    // Distance from q to the nearest bucket not yet visited.
    float bound = std::numeric_limits<float>::infinity();
    bool open = false;
    if (c_lo > 0) {
      open = true;
      bound = std::min(bound, q.x - (x0_ + static_cast<float>(c_lo) * step_));
    }
    if (c_hi < nx - 1) {
      open = true;
      bound = std::min(bound, (x0_ + static_cast<float>(c_hi + 1) * step_) - q.x);
    }
    if (r_lo > 0) {
      open = true;
      bound = std::min(bound, q.y - (y0_ + static_cast<float>(r_lo) * step_));
    }
    if (r_hi < ny - 1) {
      open = true;
      bound = std::min(bound, (y0_ + static_cast<float>(r_hi + 1) * step_) - q.y);
    }
    if (!open) return;
    bound = std::max(bound, 0.0f);
    const float safe = bound - 1e-5f * (scale + bound);
    if (held.size() == k && safe > held.back().distance) return;
    if ((held.empty() || held.front().distance > give_up_beyond) && safe > give_up_beyond) {
      held.clear();
      return;
    }
  }
}

InterpolationScratch::InterpolationScratch() {
  held.reserve(kMaxNeighbors);
  system.reserve((kMaxNeighbors + 1) * (kMaxNeighbors + 2));
  solution.reserve(kMaxNeighbors + 1);
  last_points.reserve(kMaxNeighbors);
  last_gamma.reserve(kMaxNeighbors * kMaxNeighbors);
  slot.reserve(kMaxNeighbors);
}

// [SECTION] Cell weights (IDW, kriging)

uint32_t idw_weights(std::span<const Neighbor> held, float power, std::vector<uint32_t>& indices,
                     std::vector<float>& weights) {
  require(!held.empty(), "idw_weights needs a neighbour");
  if (held[0].distance < 1e-4f) {
    indices.push_back(held[0].index);
    weights.push_back(1.0f);
    return 1;
  }
  const std::size_t first = weights.size();
  float sum = 0.0f;
  for (const Neighbor& n : held) {
    const float w = 1.0f / std::pow(n.distance, power);
    indices.push_back(n.index);
    weights.push_back(w);
    sum += w;
  }
  for (std::size_t i = first; i < weights.size(); ++i) weights[i] /= sum;
  return static_cast<uint32_t>(held.size());
}

namespace {
// Largest point count whose pair table is kept (16.8 MB of doubles).
constexpr std::size_t kMaxPairGammaPoints = 2048;

double pair_gamma_of(Vec2 a, Vec2 b, const Variogram& v) {
  const float d = point_distance(a, b);
  return d == 0.0f ? 0.0 : v.gamma(static_cast<double>(d));
}
}  // namespace

void PairGamma::rebuild(std::span<const Vec2> points, const Variogram& v) {
  n_ = 0;
  if (points.size() < 2 || points.size() > kMaxPairGammaPoints) return;
  n_ = points.size();
  // Every value used is written below; growing is the only allocation.
  if (values_.size() < n_ * (n_ - 1) / 2) values_.resize(n_ * (n_ - 1) / 2);
  parallel_for(n_, 16, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      double* row = values_.data() + (i * n_ - i * (i + 1) / 2);
      for (std::size_t j = i + 1; j < n_; ++j) row[j - i - 1] = pair_gamma_of(points[i], points[j], v);
    }
  });
}

uint32_t kriging_weights(std::span<const Neighbor> held, std::span<const Vec2> points, const Variogram& v,
                         InterpolationScratch& scratch, std::vector<uint32_t>& indices,
                         std::vector<float>& weights, const PairGamma* pairs) {
  require(!held.empty(), "kriging_weights needs a neighbour");
  if (held[0].distance < 1e-4f && v.nugget == 0.0) {
    indices.push_back(held[0].index);
    weights.push_back(1.0f);
    return 1;
  }
  if (pairs != nullptr && pairs->empty()) pairs = nullptr;
  const std::size_t t = held.size();
  const std::size_t n = t + 1;  // rows
  const std::size_t w = t + 2;  // columns: t weights, multiplier, right-hand side
  std::vector<double>& a = scratch.system;
  a.assign(n * w, 0.0);
  double* const m = a.data();

  // A pair both held by the last cell gets that cell's value (the same bits
  // the table or the formula gives): the pair table is large and read out of
  // order, the last cell's block is small and hot.
  std::vector<int32_t>& slot = scratch.slot;
  slot.resize(t);
  const std::vector<uint32_t>& last = scratch.last_points;
  const std::size_t lt = last.size();
  for (std::size_t i = 0; i < t; ++i) {
    slot[i] = -1;
    for (std::size_t s = 0; s < lt; ++s) {
      if (last[s] == held[i].index) {
        slot[i] = static_cast<int32_t>(s);
        break;
      }
    }
  }
  const double* const lg = scratch.last_gamma.data();
  for (std::size_t i = 0; i < t; ++i) {
    const uint32_t pi = held[i].index;
    for (std::size_t j = i + 1; j < t; ++j) {
      const uint32_t pj = held[j].index;
      double g;
      if (slot[i] >= 0 && slot[j] >= 0) {
        g = lg[static_cast<std::size_t>(slot[i]) * lt + static_cast<std::size_t>(slot[j])];
      } else {
        g = pairs != nullptr ? (pi == pj ? 0.0 : pairs->at(pi, pj))
                             : pair_gamma_of(points[pi], points[pj], v);
      }
      m[i * w + j] = g;
      m[j * w + i] = g;
    }
    m[i * w + t] = 1.0;
    m[i * w + t + 1] = v.gamma(static_cast<double>(held[i].distance));
  }
  scratch.last_points.resize(t);
  scratch.last_gamma.resize(t * t);
  for (std::size_t i = 0; i < t; ++i) {
    scratch.last_points[i] = held[i].index;
    for (std::size_t j = 0; j < t; ++j) scratch.last_gamma[i * t + j] = m[i * w + j];
  }
  for (std::size_t j = 0; j < t; ++j) m[t * w + j] = 1.0;
  m[t * w + t + 1] = 1.0;

  // Partial pivoting; on equal magnitudes the last row met wins.
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t p = c;
    double best = std::fabs(m[c * w + c]);
    for (std::size_t r = c + 1; r < n; ++r) {
      const double mag = std::fabs(m[r * w + c]);
      if (mag >= best) {
        best = mag;
        p = r;
      }
    }
    if (best < 1e-10) return 0;
    double* const pivot_row = m + c * w;
    if (p != c) std::swap_ranges(pivot_row + c, pivot_row + w, m + p * w + c);
    const double pivot = pivot_row[c];
    for (std::size_t r = c + 1; r < n; ++r) {
      double* const row = m + r * w;
      const double f = row[c] / pivot;
      if (f == 0.0) continue;
      for (std::size_t j = c; j < w; ++j) row[j] -= f * pivot_row[j];
    }
  }

  std::vector<double>& x = scratch.solution;
  x.assign(n, 0.0);
  for (std::size_t i = n; i-- > 0;) {
    const double* const row = m + i * w;
    double acc = row[t + 1];
    for (std::size_t j = i + 1; j < n; ++j) acc -= row[j] * x[j];
    x[i] = acc / row[i];
    if (!std::isfinite(x[i])) return 0;
  }
  for (std::size_t i = 0; i < t; ++i) {
    indices.push_back(held[i].index);
    weights.push_back(static_cast<float>(x[i]));
  }
  return static_cast<uint32_t>(t);
}

// [SECTION] Neighbour table

void interpolate_row(const TableContext& ctx, uint64_t row, InterpolationScratch& scratch, RowEntries& out) {
  out.ends.resize(ctx.grid.cols);
  out.indices.clear();
  out.weights.clear();
  for (uint64_t col = 0; col < ctx.grid.cols; ++col) {
    uint32_t count = 0;
    if (ctx.k > 0) {
      const Vec2 c = ctx.grid.cell_centre(col, row);
      std::vector<Neighbor>& held = scratch.held;
      ctx.index.nearest(c, ctx.k, ctx.max_distance_m, held);
      const bool near = !held.empty() && !(held[0].distance > ctx.max_distance_m);
      if (near) {
        if (ctx.kriging != nullptr && held.size() >= 3) {
          count = kriging_weights(held, ctx.points, *ctx.kriging, scratch, out.indices, out.weights,
                                  ctx.pair_gamma);
        }
        if (count == 0) count = idw_weights(held, ctx.idw_power, out.indices, out.weights);
      }
    }
    out.ends[col] = out.indices.size();
  }
}

InterpolationWorkspace::InterpolationWorkspace() : impl_(std::make_unique<Impl>()) {}
InterpolationWorkspace::~InterpolationWorkspace() = default;
InterpolationWorkspace::InterpolationWorkspace(InterpolationWorkspace&&) noexcept = default;
InterpolationWorkspace& InterpolationWorkspace::operator=(InterpolationWorkspace&&) noexcept = default;

InterpolationWeights build_neighbor_table(const GridSpec& grid, std::span<const Vec2> points,
                                          const InterpolationSettings& settings,
                                          const std::optional<Variogram>& variogram) {
  InterpolationWeights table;
  InterpolationWorkspace workspace;
  build_neighbor_table(grid, points, settings, variogram, table, workspace);
  return table;
}

void build_neighbor_table(const GridSpec& grid, std::span<const Vec2> points,
                          const InterpolationSettings& settings, const std::optional<Variogram>& variogram,
                          InterpolationWeights& table, InterpolationWorkspace& workspace) {
  InterpolationWorkspace::Impl& ws = workspace.impl();
  const uint64_t cells = grid.cell_count();
  table.grid = grid;
  table.offsets.resize(cells + 1);
  table.offsets[0] = 0;
  if (cells == 0) {
    table.indices.clear();
    table.weights.clear();
    return;
  }
  const PointIndex index(points);
  const bool kriging = variogram.has_value() && settings.method == InterpolationMethod::Kriging;
  if (kriging) {
    ws.pairs.rebuild(points, *variogram);
  } else {
    ws.pairs.clear();
  }
  const TableContext ctx{index,
                         points,
                         grid,
                         effective_neighbor_count(settings.neighbors, points.size()),
                         clamp_idw_power(settings.idw_power),
                         settings.max_distance_m,
                         kriging ? &*variogram : nullptr,
                         &ws.pairs};

  // Row buffers are kept between builds: only their capacity ever grows.
  std::vector<RowEntries>& rows = ws.rows;
  if (rows.size() < grid.rows) rows.resize(grid.rows);
  parallel_for(grid.rows, 1, [&](std::size_t begin, std::size_t end) {
    InterpolationScratch scratch;
    for (std::size_t r = begin; r < end; ++r) interpolate_row(ctx, r, scratch, rows[r]);
  });

  // Rows are joined in row order, so the table does not depend on the split.
  std::vector<uint64_t>& row_start = ws.row_start;
  row_start.resize(grid.rows + 1);
  row_start[0] = 0;
  for (uint64_t r = 0; r < grid.rows; ++r) {
    require(checked_add_u64(row_start[r], rows[r].indices.size(), row_start[r + 1]),
            "interpolation table too large");
  }
  // Written in full below, so only growth costs a fill.
  table.indices.resize(row_start[grid.rows]);
  table.weights.resize(row_start[grid.rows]);
  parallel_for(grid.rows, 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r) {
      const RowEntries& e = rows[r];
      const uint64_t at = row_start[r];
      std::copy(e.indices.begin(), e.indices.end(), table.indices.begin() + static_cast<std::ptrdiff_t>(at));
      std::copy(e.weights.begin(), e.weights.end(), table.weights.begin() + static_cast<std::ptrdiff_t>(at));
      uint64_t* off = table.offsets.data() + r * grid.cols + 1;
      for (uint64_t c = 0; c < grid.cols; ++c) off[c] = at + e.ends[c];
    }
  });
}

float apply_weights(const InterpolationWeights& table, uint64_t cell, std::span<const float> samples) {
  require(cell < table.cell_count(), "cell outside the interpolation table");
  const uint64_t begin = table.offsets[cell], end = table.offsets[cell + 1];
  if (begin == end) return std::numeric_limits<float>::quiet_NaN();
  float sum = 0.0f;
  for (uint64_t e = begin; e < end; ++e) {
    const uint32_t i = table.indices[e];
    require(i < samples.size(), "sample series shorter than the point list");
    sum += table.weights[e] * samples[i];
  }
  return sum;
}

// [SECTION] Empirical variogram and fit

std::vector<VariogramBin> empirical_variogram(std::span<const Vec2> points,
                                              std::span<const std::vector<float>> series, std::size_t bins) {
  const std::size_t n = points.size();
  if (n < 2 || bins == 0) return {};
  for (const auto& s : series) require(s.size() >= n, "sample series shorter than the point list");

  double largest = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      largest = fmax_num(largest, static_cast<double>(point_distance(points[i], points[j])));
    }
  }
  const double max_lag = largest / 2.0;
  if (!(max_lag > 0.0)) return {};
  const double width = max_lag / static_cast<double>(bins);

  // Point-major copy of the samples: each pair then reads two short runs.
  const std::size_t m = series.size();
  std::vector<float> by_point(n * m);
  for (std::size_t s = 0; s < m; ++s) {
    for (std::size_t i = 0; i < n; ++i) by_point[i * m + s] = series[s][i];
  }

  std::vector<double> sum(bins, 0.0), lag_sum(bins, 0.0);
  std::vector<uint64_t> count(bins, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const float* a = by_point.data() + i * m;
    for (std::size_t j = i + 1; j < n; ++j) {
      const float d = point_distance(points[i], points[j]);
      const double q = std::floor(static_cast<double>(d) / width);
      if (!(q < static_cast<double>(bins))) continue;  // beyond the last bin, or NaN
      const std::size_t b = static_cast<std::size_t>(q);
      const float* c = by_point.data() + j * m;
      for (std::size_t s = 0; s < m; ++s) {
        if (a[s] != a[s] || c[s] != c[s]) continue;
        const double diff = static_cast<double>(a[s] - c[s]);
        sum[b] += 0.5 * (diff * diff);
        count[b] += 1;
        lag_sum[b] += static_cast<double>(d);
      }
    }
  }

  std::vector<VariogramBin> out;
  for (std::size_t b = 0; b < bins; ++b) {
    if (count[b] == 0) continue;
    const double c = static_cast<double>(count[b]);
    out.push_back({lag_sum[b] / c, sum[b] / c, count[b]});
  }
  return out;
}

Variogram fit_variogram(std::span<const VariogramBin> bins) {
  if (bins.size() < 3) return Variogram{};
  double largest = 0.0;
  for (const VariogramBin& b : bins) largest = fmax_num(largest, b.lag);

  std::optional<Variogram> best;
  double best_error = 0.0;
  for (int i = 1; i <= 60; ++i) {
    const double r = static_cast<double>(i) * (2.0 * largest) / 60.0;
    double sw = 0, sf = 0, sff = 0, sg = 0, sfg = 0;
    for (const VariogramBin& b : bins) {
      const double w = static_cast<double>(b.pairs);
      const double f = 1.0 - std::exp(-3.0 * b.lag / r);
      sw += w;
      sf += w * f;
      sff += w * f * f;
      sg += w * b.gamma;
      sfg += w * f * b.gamma;
    }
    const double d = sw * sff - sf * sf;
    Variogram v{0.0, 0.0, r};
    const bool solvable = std::fabs(d) > 1e-12;
    if (solvable) {
      v.nugget = (sg * sff - sf * sfg) / d;
      v.sill = (sw * sfg - sf * sg) / d;
    }
    if (!solvable || v.nugget < 0.0) {
      v.nugget = 0.0;
      v.sill = sfg / std::max(sff, 1e-12);
    }
    // A fit that is not a number (degenerate lags) is no candidate either.
    if (!(v.sill > 0.0) || !std::isfinite(v.sill) || !std::isfinite(v.nugget)) continue;
    double error = 0.0;
    for (const VariogramBin& b : bins) {
      const double e = v.gamma(b.lag) - b.gamma;
      error += static_cast<double>(b.pairs) * (e * e);
    }
    if (error != error) continue;
    if (!best || error < best_error) {
      best = v;
      best_error = error;
    }
  }
  return best.value_or(Variogram{});
}

}  // namespace varnoke
