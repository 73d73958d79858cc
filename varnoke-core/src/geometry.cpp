#include <varnoke/core/geometry.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include <varnoke/core/invariant.hpp>
#include <varnoke/core/numeric.hpp>

#include "wall_math.hpp"

namespace varnoke {

namespace {

// floor(v) as a count: negative gives 0, NaN gives 0, beyond range saturates.
uint64_t floor_count(float v) {
  return saturating_cast<uint64_t>(std::floor(v));
}

struct Interval {
  float t_in = 0, t_out = 1;
};

// One axis of the Liang-Barsky clip; false when nothing is left.
bool clip_axis(float a, float d, float lo, float hi, Interval& iv) {
  if (d > 0.0f) {
    float b = (lo - a) / d;
    if (b == b) iv.t_in = std::max(iv.t_in, b);
    if (iv.t_in > iv.t_out) return false;
    b = (hi - a) / d;
    if (b == b) iv.t_out = std::min(iv.t_out, b);
  } else if (d < 0.0f) {
    float b = (lo - a) / d;
    if (b == b) iv.t_out = std::min(iv.t_out, b);
    if (iv.t_in > iv.t_out) return false;
    b = (hi - a) / d;
    if (b == b) iv.t_in = std::max(iv.t_in, b);
  } else if (a < lo || a > hi) {
    return false;
  }
  return !(iv.t_in > iv.t_out);
}

// Clips a -> b to the box, boundaries inclusive.
bool clip_segment(Vec2 a, Vec2 b, float x_lo, float x_hi, float y_lo, float y_hi, Interval& iv) {
  iv = {};
  if (!clip_axis(a.x, b.x - a.x, x_lo, x_hi, iv)) return false;
  return clip_axis(a.y, b.y - a.y, y_lo, y_hi, iv);
}

bool finite(float v) {
  return std::isfinite(v);
}

// cols or rows for a coordinate range; false when the count does not fit.
bool axis_count(float largest, float origin, float cell, uint64_t& out) {
  float q = std::floor((largest - origin) / cell);
  // A quotient at or past 2^64 cannot give a real count: treat as too large.
  if (q >= 18446744073709551616.0f) return false;
  uint64_t n = floor_count(q);
  if (!checked_add_u64(n, 2, out)) return false;
  return true;
}

}  // namespace

bool segments_intersect(Vec2 p, Vec2 p2, Vec2 s, Vec2 t) {
  const float rx = p2.x - p.x, ry = p2.y - p.y;
  const float sx = t.x - s.x, sy = t.y - s.y;
  return wall_math::touches(p, rx, ry, wall_math::length(rx, ry), s.x, s.y, sx, sy,
                            std::max(wall_math::length(sx, sy), 1.0f));
}

void WallStamps::begin_query(std::size_t wall_count) {
  if (stamps.size() != wall_count) {
    stamps.assign(wall_count, 0);
    generation = 1;
    return;
  }
  ++generation;
  if (generation == 0) {
    std::fill(stamps.begin(), stamps.end(), 0u);
    generation = 1;
  }
}

float wall_thickness_factor(const Wall& wall, const Material& material) {
  if (wall.thickness_cm && material.thickness_cm && *material.thickness_cm > 0.0f)
    return std::min(5.0f, std::max(0.1f, *wall.thickness_cm / *material.thickness_cm));
  return 1.0f;
}

WallIndex WallIndex::build(const std::vector<Wall>& walls, const MaterialLibrary& materials,
                           float cell_size) {
  std::vector<Segment> segs;
  segs.reserve(walls.size());
  for (const Wall& w : walls) segs.push_back(w.segment);
  WallIndex index = build_grid(segs, cell_size);
  for (std::size_t i = 0; i < walls.size(); ++i) {
    const Wall& w = walls[i];
    const Material* m = nullptr;
    for (const Material& cand : materials.materials) {
      if (cand.id == w.material) {
        m = &cand;
        break;
      }
    }
    WallRecord& r = index.records_[i];
    if (!m) continue;
    const float k = wall_thickness_factor(w, *m);
    for (Band b : kAllBands) r.loss[band_index(b)] = k * m->attenuation[b];
  }
  return index;
}

WallIndex WallIndex::build_grid(const std::vector<Segment>& segments, float cell_size) {
  if (!(cell_size > 0.0f)) invariant_failed("cell_size must be positive");
  WallIndex index;
  index.cell_size_ = cell_size;
  if (segments.empty()) return index;
  if (segments.size() > std::numeric_limits<uint32_t>::max()) invariant_failed("too many walls");

  index.segments_ = segments;
  index.records_.resize(segments.size());
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Segment& s = segments[i];
    WallRecord& r = index.records_[i];
    r.sx = s.a.x;
    r.sy = s.a.y;
    r.dx = s.b.x - s.a.x;
    r.dy = s.b.y - s.a.y;
    r.len1 = std::max(wall_math::length(r.dx, r.dy), 1.0f);
  }

  // Non-finite coordinates would stretch the grid without bound; they are
  // left out of the box (a wall with such an end cannot be crossed anyway).
  float min_x = std::numeric_limits<float>::infinity(), min_y = min_x;
  float max_x = -min_x, max_y = -min_x;
  for (const Segment& s : segments) {
    for (Vec2 v : {s.a, s.b}) {
      if (finite(v.x)) {
        min_x = std::min(min_x, v.x);
        max_x = std::max(max_x, v.x);
      }
      if (finite(v.y)) {
        min_y = std::min(min_y, v.y);
        max_y = std::max(max_y, v.y);
      }
    }
  }
  if (min_x > max_x) min_x = max_x = 0.0f;
  if (min_y > max_y) min_y = max_y = 0.0f;

  // Raise the cell size until the grid fits; doubling always ends, at the
  // latest when the cell outgrows the finite box.
  uint64_t cols = 0, rows = 0, cells = 0;
  Vec2 origin;
  for (;;) {
    origin = {min_x - cell_size / 2.0f, min_y - cell_size / 2.0f};
    if (axis_count(max_x, origin.x, cell_size, cols) && axis_count(max_y, origin.y, cell_size, rows) &&
        checked_mul_u64(cols, rows, cells) && cells <= kMaxWallIndexCells) {
      break;
    }
    cell_size *= 2.0f;
  }
  index.origin_ = origin;
  index.cols_ = cols;
  index.rows_ = rows;
  index.cell_size_ = cell_size;

  const float e = 0.001f * cell_size;
  auto lo_index = [&](float v, float org, uint64_t n) {
    uint64_t c = floor_count((v - org - e) / cell_size);
    return std::min(c, n - 1);
  };
  auto hi_index = [&](float v, float org, uint64_t n) {
    uint64_t c = floor_count((v - org + e) / cell_size);
    return std::min(c, n - 1);
  };
  // Calls f(cell) for every cell the segment touches, in row-major order.
  auto for_each_cell = [&](const Segment& s, auto&& f) {
    uint64_t c0 = lo_index(fmin_num(s.a.x, s.b.x), origin.x, cols);
    uint64_t c1 = hi_index(fmax_num(s.a.x, s.b.x), origin.x, cols);
    uint64_t r0 = lo_index(fmin_num(s.a.y, s.b.y), origin.y, rows);
    uint64_t r1 = hi_index(fmax_num(s.a.y, s.b.y), origin.y, rows);
    Interval iv;
    for (uint64_t r = r0; r <= r1; ++r) {
      const float y_lo = static_cast<float>(r) * cell_size + origin.y - e;
      const float y_hi = y_lo + cell_size + 2.0f * e;
      for (uint64_t c = c0; c <= c1; ++c) {
        const float x_lo = static_cast<float>(c) * cell_size + origin.x - e;
        const float x_hi = x_lo + cell_size + 2.0f * e;
        if (clip_segment(s.a, s.b, x_lo, x_hi, y_lo, y_hi, iv)) f(r * cols + c);
      }
    }
  };

  // Two passes (count, then fill) give the flat lists without per-cell vectors.
  index.cell_offsets_.assign(cells + 1, 0);
  for (const Segment& s : segments) for_each_cell(s, [&](uint64_t cell) { ++index.cell_offsets_[cell + 1]; });
  for (uint64_t c = 0; c < cells; ++c) index.cell_offsets_[c + 1] += index.cell_offsets_[c];
  index.cell_walls_.resize(index.cell_offsets_[cells]);
  std::vector<uint64_t> fill(index.cell_offsets_.begin(), index.cell_offsets_.end() - 1);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    for_each_cell(segments[i],
                  [&](uint64_t cell) { index.cell_walls_[fill[cell]++] = static_cast<uint32_t>(i); });
  }
  return index;
}

float WallIndex::loss_along(Vec2 p, Vec2 q, Band band, WallStamps& stamps) const {
  if (cols_ == 0 || rows_ == 0) return 0.0f;
  stamps.begin_query(records_.size());
  stamps.hits.clear();

  const float cs = cell_size_;
  Interval iv;
  if (!clip_segment(p, q, origin_.x, origin_.x + static_cast<float>(cols_) * cs, origin_.y,
                    origin_.y + static_cast<float>(rows_) * cs, iv)) {
    return 0.0f;
  }
  const float dx = q.x - p.x, dy = q.y - p.y;
  auto entry = [&](float d, float start, float org, uint64_t n) {
    int64_t c = saturating_cast<int64_t>(std::floor((d * iv.t_in + start - org) / cs));
    return std::clamp<int64_t>(c, 0, static_cast<int64_t>(std::min<uint64_t>(n, INT64_MAX)) - 1);
  };
  int64_t col = entry(dx, p.x, origin_.x, cols_);
  int64_t row = entry(dy, p.y, origin_.y, rows_);

  constexpr float kInf = std::numeric_limits<float>::infinity();
  int64_t step_x = 0, step_y = 0;
  float t_x = kInf, t_y = kInf, dt_x = kInf, dt_y = kInf;
  if (dx > 0.0f) {
    step_x = 1;
    t_x = (origin_.x + static_cast<float>(col + 1) * cs - p.x) / dx;
    dt_x = cs / dx;
  } else if (dx < 0.0f) {
    step_x = -1;
    t_x = (origin_.x + static_cast<float>(col) * cs - p.x) / dx;
    dt_x = -cs / dx;
  }
  if (dy > 0.0f) {
    step_y = 1;
    t_y = (origin_.y + static_cast<float>(row + 1) * cs - p.y) / dy;
    dt_y = cs / dy;
  } else if (dy < 0.0f) {
    step_y = -1;
    t_y = (origin_.y + static_cast<float>(row) * cs - p.y) / dy;
    dt_y = -cs / dy;
  }

  const float rlen = wall_math::length(dx, dy);
  const int64_t cols = static_cast<int64_t>(std::min<uint64_t>(cols_, INT64_MAX));
  const int64_t rows = static_cast<int64_t>(std::min<uint64_t>(rows_, INT64_MAX));
  uint32_t* st = stamps.stamps.data();
  const uint32_t gen = stamps.generation;
  for (;;) {
    const uint64_t cell = static_cast<uint64_t>(row) * cols_ + static_cast<uint64_t>(col);
    const uint64_t end = cell_offsets_[cell + 1];
    for (uint64_t k = cell_offsets_[cell]; k < end; ++k) {
      const uint32_t w = cell_walls_[k];
      if (st[w] == gen) continue;
      st[w] = gen;
      const WallRecord& r = records_[w];
      if (wall_math::touches(p, dx, dy, rlen, r.sx, r.sy, r.dx, r.dy, r.len1)) stamps.hits.push_back(w);
    }
    if (t_x < t_y) {
      if (t_x > iv.t_out) break;
      col += step_x;
      t_x += dt_x;
    } else {
      if (t_y > iv.t_out) break;
      row += step_y;
      t_y += dt_y;
    }
    if (col < 0 || row < 0 || col >= cols || row >= rows) break;
  }
  return wall_math::sum_in_wall_order(stamps.hits, records_.data(), band_index(band));
}

}  // namespace varnoke
