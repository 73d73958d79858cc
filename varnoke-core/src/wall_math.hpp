#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <varnoke/core/geometry.hpp>

// The wall-crossing test in a form that lets callers hoist the parts that do
// not change between queries. Every caller goes through touches(), so the
// single query, the raster and the plain reference give the same bits.
namespace varnoke::wall_math {

inline constexpr float kEps = 1e-6f;
inline constexpr float kUpper = 1.0f + 1e-6f;

inline float length(float x, float y) {
  return std::sqrt(x * x + y * y);
}

// Query P -> P + r against wall S -> S + s, with q = S - P, tnum = q x s,
// tol_r = 1e-6 * max(|r|, 1) and slen1 = max(|s|, 1) worked out by the caller.
inline bool touches_pre(Vec2 p, float rx, float ry, float tol_r, float qx, float qy, float tnum, float s0x,
                        float s0y, float sx, float sy, float slen1) {
  const float den = rx * sy - ry * sx;
  if (std::fabs(den) >= tol_r * slen1) {
    const float t = tnum / den;
    const float u = (qx * ry - qy * rx) / den;
    return t >= -kEps && t <= kUpper && u >= -kEps && u <= kUpper;
  }
  // Parallel: only a wall on the query's own line can touch it.
  const float cross = qx * ry - qy * rx;
  if (std::fabs(cross) > tol_r) return false;
  const float rr = rx * rx + ry * ry;
  if (rr != 0.0f) {
    const float t0 = (qx * rx + qy * ry) / rr;
    const float t1 = t0 + (sx * rx + sy * ry) / rr;
    return std::max(t0, t1) >= 0.0f && std::min(t0, t1) <= 1.0f;
  }
  const float ss = sx * sx + sy * sy;
  if (ss == 0.0f) return length(p.x - s0x, p.y - s0y) < kEps;
  const float u = std::clamp(((p.x - s0x) * sx + (p.y - s0y) * sy) / ss, 0.0f, 1.0f);
  return length(p.x - (s0x + u * sx), p.y - (s0y + u * sy)) < kEps;
}

inline bool touches(Vec2 p, float rx, float ry, float rlen, float s0x, float s0y, float sx, float sy,
                    float slen1) {
  const float qx = s0x - p.x, qy = s0y - p.y;
  return touches_pre(p, rx, ry, kEps * std::max(rlen, 1.0f), qx, qy, qx * sy - qy * sx, s0x, s0y, sx, sy,
                     slen1);
}

// Sum of the walls' losses in increasing wall order, whatever order the hits
// were found in. Sorts `hits` in place.
inline float sum_in_wall_order(std::vector<uint32_t>& hits, const WallIndex::WallRecord* records,
                               std::size_t band) {
  const std::size_t n = hits.size();
  if (n > 24) {
    std::sort(hits.begin(), hits.end());
  } else {
    for (std::size_t i = 1; i < n; ++i) {
      const uint32_t v = hits[i];
      std::size_t j = i;
      for (; j > 0 && hits[j - 1] > v; --j) hits[j] = hits[j - 1];
      hits[j] = v;
    }
  }
  float sum = 0.0f;
  for (uint32_t w : hits) sum += records[w].loss[band];
  return sum;
}

}  // namespace varnoke::wall_math
