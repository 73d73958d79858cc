/*
 * Rebuilds the steps of wall detection on run lengths and supplies masks to run them on. The main
 * path is axis: it closes pairs of parallel lines, finds bands in the closed mask and in its
 * transpose, merges pieces of one band, and moves their ends onto crossing centre lines. Vertical
 * bands are found by the horizontal code on the transposed mask, with x and y swapped back
 * afterwards. The geometry, thinning and simplifying helpers at the end stand apart from that
 * path.
 */
#pragma once

// Plain, one-thread transcriptions of the wall-detection loops, step by
// step, for checking the fast forms against on small inputs; and the masks
// the wall-detection tests draw.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <varnoke/core/walldetect.hpp>

#include "wall_plan_fixture.hpp"

namespace varnoke::reference {

inline InkMask blank(uint64_t w, uint64_t h) {
  return {MaskBytes(w * h, 0), w, h};
}

// Ink over columns x0 .. x1 - 1 of rows y0 .. y1 - 1.
inline void bar(InkMask& m, uint64_t x0, uint64_t x1, uint64_t y0, uint64_t y1) {
  for (uint64_t y = y0; y < y1; ++y)
    for (uint64_t x = x0; x < x1; ++x) m.data[y * m.width + x] = 1;
}

// A generated plan's ink: its pixels darker than middle grey.
inline InkMask mask_of(const test::GeneratedPlan& plan) {
  InkMask m = blank(plan.width, plan.height);
  for (std::size_t i = 0; i < m.data.size(); ++i) m.data[i] = plan.rgba[4 * i] < 128;
  return m;
}

inline InkMask random_mask(std::mt19937& rng, uint64_t w, uint64_t h, double density) {
  InkMask m{MaskBytes(w * h), w, h};
  std::bernoulli_distribution ink(density);
  for (auto& b : m.data) b = ink(rng);
  return m;
}

// Random axis bars, diagonal strokes and blobs: line work rather than noise.
inline InkMask random_plan(std::mt19937& rng, uint64_t w, uint64_t h, int items) {
  InkMask m{MaskBytes(w * h, 0), w, h};
  std::uniform_real_distribution<double> ux(0, static_cast<double>(w)), uy(0, static_cast<double>(h));
  std::uniform_real_distribution<double> th(1, 9), ang(0, 3.14159265);
  for (int k = 0; k < items; ++k) {
    const double x = ux(rng), y = uy(rng), t = th(rng), a = ang(rng), len = ux(rng) * 0.6;
    const double dx = std::cos(a), dy = std::sin(a);
    // Half-pixel steps along and across the stroke are finer than the pixel grid, so a turned
    // stroke gets no holes.
    for (double s = 0; s < len; s += 0.5)
      for (double q = -t / 2; q <= t / 2; q += 0.5) {
        // The cast cuts towards zero: a point at -0.4 lands in column 0 and is drawn, while one at
        // -1.2 becomes -1 and is left out.
        const int64_t px = static_cast<int64_t>(x + dx * s - dy * q),
                      py = static_cast<int64_t>(y + dy * s + dx * q);
        if (px >= 0 && py >= 0 && px < static_cast<int64_t>(w) && py < static_cast<int64_t>(h))
          m.data[py * w + px] = 1;
      }
  }
  return m;
}

// Writes a run's length to all its pixels and leaves 0 elsewhere. A run starts at a value of
// exactly 1 but goes on through any non-zero value: the row 0 2 1 2 0 gives 0 0 2 2 0.
inline RunLengths hruns(const InkMask& m) {
  RunLengths out(m.data.size(), 0);
  for (uint64_t y = 0; y < m.height; ++y) {
    uint64_t x = 0;
    while (x < m.width) {
      if (m.data[y * m.width + x] == 1) {
        uint64_t e = x;
        while (e < m.width && m.data[y * m.width + e] != 0) ++e;
        // The length stops at 65535, as a bare 16-bit cast would turn 65536 into 0, which reads as
        // background.
        for (uint64_t i = x; i < e; ++i)
          out[y * m.width + i] = static_cast<uint16_t>(std::min<uint64_t>(e - x, 65535));
        x = e;
      } else {
        ++x;
      }
    }
  }
  return out;
}

// The horizontal rule down the columns.
inline RunLengths vruns(const InkMask& m) {
  // Values are copied as they are, unlike in transpose, which makes all ink 1, so the rule of
  // starting at a 1 holds down the columns too.
  InkMask t{MaskBytes(m.data.size()), m.height, m.width};
  for (uint64_t r = 0; r < m.height; ++r)
    for (uint64_t c = 0; c < m.width; ++c) t.data[c * m.height + r] = m.data[r * m.width + c];
  const RunLengths th = hruns(t);
  RunLengths out(m.data.size(), 0);
  for (uint64_t r = 0; r < m.height; ++r)
    for (uint64_t c = 0; c < m.width; ++c) out[r * m.width + c] = th[c * m.height + r];
  return out;
}

inline InkMask transpose(const InkMask& m) {
  InkMask t{MaskBytes(m.data.size()), m.height, m.width};
  for (uint64_t r = 0; r < m.height; ++r)
    for (uint64_t c = 0; c < m.width; ++c) t.data[c * m.height + r] = m.data[r * m.width + c] != 0;
  return t;
}

// Calls pair(x, first gap row, gap) for every parallel pair, column by column.
template <typename F>
void column_pairs(const InkMask& m, const RunLengths& h, uint16_t k, uint64_t limit, F&& pair) {
  for (uint64_t x = 0; x < m.width; ++x) {
    bool has_upper = false;
    uint64_t us = 0, ut = 0, y = 0;
    while (y < m.height) {
      // Background (run 0) is never long.
      auto is_long = [&](uint64_t row) { return h[row * m.width + x] != 0 && h[row * m.width + x] >= k; };
      if (!is_long(y)) {
        ++y;
        continue;
      }
      const uint64_t start = y;
      while (y < m.height && is_long(y)) ++y;
      const uint64_t t = y - start;
      if (has_upper) {
        // Lines on rows 10-11 and 20-22 leave the gap of rows 12-19: g = 20 - (10 + 2) = 8.
        // Thicknesses 2 and 3 pass the ratio test (3 <= 5); 2 and 6 would fail it.
        const uint64_t g = start - (us + ut);
        if (g >= 2 && g <= limit && ut <= 6 && t <= 6 && ut <= g && t <= g &&
            std::max(ut, t) <= 2 * std::min(ut, t) + 1)
          pair(x, us + ut, g);
      }
      // The lower line becomes the upper one even when the pair was turned down, so only
      // neighbouring lines are compared.
      has_upper = true;
      us = start;
      ut = t;
    }
  }
}

inline InkMask fill_between(const InkMask& m, const RunLengths& h, uint16_t k, uint64_t limit) {
  InkMask out = m;
  column_pairs(m, h, k, limit, [&](uint64_t x, uint64_t first, uint64_t g) {
    for (uint64_t y = first; y < first + g; ++y) out.data[y * m.width + x] = 1;
  });
  return out;
}

// Both directions start from the unfilled mask and are joined at the end, so neither sees ink the
// other added. A limit of 0 hands the mask back with its ink values unchanged; otherwise the
// result holds just 0 and 1.
inline InkMask close_lines(const InkMask& m, uint16_t k, uint64_t limit) {
  if (limit == 0) return m;
  InkMask a = fill_between(m, hruns(m), k, limit);
  const InkMask t = transpose(m);
  const InkMask b = transpose(fill_between(t, hruns(t), k, limit));
  for (std::size_t i = 0; i < a.data.size(); ++i) a.data[i] = a.data[i] || b.data[i];
  return a;
}

// Cuts the fraction off (7.9 gives 7). The range is checked first because casting a NaN or an
// out-of-range float to an integer is undefined.
inline uint16_t u16(float v) {
  return v <= 0 || std::isnan(v) ? 0 : v >= 65535 ? 65535 : static_cast<uint16_t>(v);
}

// Takes the pixels whose row run is long enough and whose column run lies within the thickness
// limits, gathers them into row runs, joins runs of neighbouring rows into groups, and measures
// one horizontal segment per group.
inline std::vector<DetectedSegment> bands(const InkMask& m, const DetectParams& p) {
  const auto h = hruns(m), v = vruns(m);
  const uint16_t L = u16(std::max(p.min_length, 2.0f)),
                 tmin = u16(std::ceil(std::max(p.min_thickness, 1.0f))),
                 tmax = u16(std::max(p.max_thickness, 0.0f));
  // The shortest row run that counts: tmin 1 gives 3, tmin 2 gives 4, tmin 3 gives 6.
  const uint32_t rmin = 2u * tmin < 4 ? 3 : 2u * tmin;
  struct Run {
    uint64_t row, s, e;
  };
  std::vector<Run> runs;
  std::vector<std::vector<std::size_t>> by_row(m.height);
  for (uint64_t y = 0; y < m.height; ++y) {
    uint64_t x = 0;
    auto q = [&](uint64_t i) {
      return h[y * m.width + i] >= L && tmin <= v[y * m.width + i] && v[y * m.width + i] <= tmax;
    };
    while (x < m.width) {
      if (!q(x)) {
        ++x;
        continue;
      }
      uint64_t e = x;
      while (e < m.width && q(e)) ++e;
      if (e - x >= rmin) {
        by_row[y].push_back(runs.size());
        runs.push_back({y, x, e});
      }
      x = e;
    }
  }
  std::vector<std::size_t> parent(runs.size());
  for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
  auto find = [&](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (uint64_t y = 1; y < m.height; ++y)
    for (std::size_t r : by_row[y])
      for (std::size_t q : by_row[y - 1]) {
        // Signed, because runs that lie apart give a negative overlap. Runs join when they share
        // at least half the longer one: 0-40 and 20-50 share 20 and join, 0-40 and 25-50 share 15
        // and do not.
        const int64_t ov = static_cast<int64_t>(std::min(runs[r].e, runs[q].e)) -
                           static_cast<int64_t>(std::max(runs[r].s, runs[q].s));
        if (2 * ov >= static_cast<int64_t>(std::max(runs[r].e - runs[r].s, runs[q].e - runs[q].s)))
          parent[find(r)] = find(q);
      }
  std::vector<DetectedSegment> out;
  std::vector<bool> done(runs.size(), false);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::size_t root = find(i);
    if (done[root]) continue;
    done[root] = true;
    std::vector<uint64_t> st, en;
    uint64_t first = UINT64_MAX, last = 0;
    for (std::size_t j = 0; j < runs.size(); ++j)
      if (find(j) == root) {
        st.push_back(runs[j].s);
        en.push_back(runs[j].e);
        first = std::min(first, runs[j].row);
        last = std::max(last, runs[j].row);
      }
    // Fewer than a quarter of the band's pixels run across no further than
    // its rows, and a quarter at most one row further: a ragged edge row,
    // one row more.
    const uint64_t rows = last - first + 1;
    uint64_t pixels = 0, within = 0, one_more = 0;
    for (std::size_t j = 0; j < runs.size(); ++j)
      if (find(j) == root)
        for (uint64_t x = runs[j].s; x < runs[j].e; ++x) {
          const uint16_t across = v[runs[j].row * m.width + x];
          ++pixels;
          within += across <= rows;
          one_more += across <= rows + 1;
        }
    // With 3 rows and 400 pixels the bound is 101: the band counts as 4 thick when at most 100
    // pixels run across 3 rows or fewer and at least 101 run across 4 or fewer.
    const bool ragged = within < pixels / 4 + 1 && one_more >= pixels / 4 + 1;
    const float t = static_cast<float>(rows + (ragged ? 1 : 0));
    if (t < p.min_thickness || t > p.max_thickness) continue;
    // The median start and end stand for the band, so one stray row does not move them: starts 10,
    // 10, 11 and 40 give 11.
    std::sort(st.begin(), st.end());
    std::sort(en.begin(), en.end());
    const float x1 = static_cast<float>(st[st.size() / 2]), x2 = static_cast<float>(en[en.size() / 2]);
    if (x2 - x1 < 0.5f * p.min_length) continue;
    const float yc = static_cast<float>(first + last + 1) * 0.5f;
    out.push_back({x1, yc, x2, yc, t});
  }
  return out;
}

// Expects level segments with x1 <= x2. The sort by y, then x, shapes the result, because a piece
// joins the first earlier one that fits and not the nearest.
inline std::vector<DetectedSegment> merge(std::vector<DetectedSegment> s) {
  for (std::size_t i = 1; i < s.size(); ++i)
    for (std::size_t j = i;
         j > 0 && (s[j].y1 < s[j - 1].y1 || (s[j].y1 == s[j - 1].y1 && s[j].x1 < s[j - 1].x1)); --j)
      std::swap(s[j], s[j - 1]);
  for (;;) {
    std::vector<DetectedSegment> next;
    bool merged = false;
    for (const auto& c : s) {
      bool hit = false;
      for (auto& p : next) {
        const float g = std::max(p.thickness, c.thickness);
        if (std::fabs(p.y1 - c.y1) <= 0.5f * g && std::max(p.x1, c.x1) - std::min(p.x2, c.x2) <= 1.2f * g) {
          // Both lengths must be taken before the ends move, as they weigh the means: 30 long at y
          // 10 and 10 long at y 12 give y 10.5.
          const float lp = std::hypot(p.x1 - p.x2, p.y1 - p.y2), lc = std::hypot(c.x1 - c.x2, c.y1 - c.y2);
          const float w = std::max(lp + lc, 0.001f);
          p.x1 = std::min(p.x1, c.x1);
          p.x2 = std::max(p.x2, c.x2);
          p.y1 = p.y2 = (c.y1 * lc + p.y1 * lp) / w;
          p.thickness = (c.thickness * lc + p.thickness * lp) / w;
          hit = merged = true;
          break;
        }
      }
      if (!hit) next.push_back(c);
    }
    s = next;
    if (!merged) return s;
  }
}

inline std::vector<DetectedSegment> axis(const InkMask& m, const DetectParams& p) {
  const InkMask closed =
      close_lines(m, u16(std::max(p.min_length, 2.0f)), static_cast<uint64_t>(std::max(p.gap_fill, 0.0f)));
  auto h = merge(bands(closed, p));
  auto v = merge(bands(transpose(closed), p));
  for (auto& s : v) {
    std::swap(s.x1, s.y1);
    std::swap(s.x2, s.y2);
  }
  for (auto& s : h)
    for (float* e : {&s.x1, &s.x2}) {
      // An end moves to the nearest vertical centre line within reach. For a thickness of 4
      // meeting a vertical of 6 the reach is 3 + 6 + 2 = 11; on a tie the earlier vertical wins.
      const float ey = e == &s.x1 ? s.y1 : s.y2, g = 1.5f * s.thickness;
      int best = -1;
      float bd = 0;
      for (std::size_t j = 0; j < v.size(); ++j) {
        const float d = std::fabs(v[j].x1 - *e);
        if (std::min(v[j].y1, v[j].y2) - g <= ey && ey <= std::max(v[j].y1, v[j].y2) + g &&
            d <= 0.5f * v[j].thickness + g + 2 && (best < 0 || d < bd)) {
          best = static_cast<int>(j);
          bd = d;
        }
      }
      if (best >= 0) *e = v[best].x1;
    }
  // The horizontals have already moved here, and their new ends decide which verticals meet them,
  // so swapping the two loops could change the result.
  for (auto& s : v)
    for (float* e : {&s.y1, &s.y2}) {
      const float ex = e == &s.y1 ? s.x1 : s.x2, g = 1.5f * s.thickness;
      int best = -1;
      float bd = 0;
      for (std::size_t j = 0; j < h.size(); ++j) {
        const float d = std::fabs(h[j].y1 - *e);
        if (std::min(h[j].x1, h[j].x2) - g <= ex && ex <= std::max(h[j].x1, h[j].x2) + g &&
            d <= 0.5f * h[j].thickness + g + 2 && (best < 0 || d < bd)) {
          best = static_cast<int>(j);
          bd = d;
        }
      }
      if (best >= 0) *e = h[best].y1;
    }
  h.insert(h.end(), v.begin(), v.end());
  return h;
}

inline void closest(float ax, float ay, float bx, float by, float px, float py, float& cx, float& cy) {
  const float dx = bx - ax, dy = by - ay, dd = dx * dx + dy * dy;
  if (dd < 1e-9f) {
    cx = ax;
    cy = ay;
    return;
  }
  float t = ((px - ax) * dx + (py - ay) * dy) / dd;
  t = std::clamp(t, 0.0f, 1.0f);
  cx = ax + t * dx;
  cy = ay + t * dy;
}

inline float seg_dist(const DetectedSegment& s, float px, float py) {
  float cx, cy;
  closest(s.x1, s.y1, s.x2, s.y2, px, py, cx, cy);
  return std::hypot(px - cx, py - cy);
}

// Whether every point a pixel apart along `s`, its ends included, passes
// `near`.
template <typename F>
bool all_along(const DetectedSegment& s, F&& near) {
  // Rounding up makes a length of 2.3 into 3 steps and 4 points. The floor of one step keeps a
  // zero-length segment from dividing by 0.
  const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(s.x2 - s.x1, s.y2 - s.y1))));
  for (int q = 0; q <= steps; ++q) {
    const float a = static_cast<float>(q) / static_cast<float>(steps);
    if (!near(s.x1 + (s.x2 - s.x1) * a, s.y1 + (s.y2 - s.y1) * a)) return false;
  }
  return true;
}

// Zhang-Suen thinning in place: two alternating sub-passes peel the ink until neither removes a
// pixel. The outermost rows and columns are not visited, which keeps the neighbour reads inside
// the mask.
inline void thin(MaskBytes& d, uint64_t w, uint64_t h) {
  for (;;) {
    bool any = false;
    for (int sub = 0; sub < 2; ++sub) {
      std::vector<uint64_t> marks;
      for (uint64_t y = 1; y + 1 < h; ++y)
        for (uint64_t x = 1; x + 1 < w; ++x) {
          if (!d[y * w + x]) continue;
          auto at = [&](int dx, int dy) { return d[(y + dy) * w + (x + dx)] != 0 ? 1 : 0; };
          const int n[8] = {at(0, -1), at(1, -1), at(1, 0),  at(1, 1),
                            at(0, 1),  at(-1, 1), at(-1, 0), at(-1, -1)};
          int B = 0, A = 0;
          // B counts the ink neighbours, A the steps from background to ink around the ring. With
          // A == 1 the neighbours form one arc, so removing the pixel does not split the line; B
          // >= 2 keeps the ends of lines.
          for (int i = 0; i < 8; ++i) {
            B += n[i];
            A += !n[i] && n[(i + 1) % 8];
          }
          const int p2 = n[0], p4 = n[2], p6 = n[4], p8 = n[6];
          const bool c =
              sub == 0 ? (p2 * p4 * p6 == 0 && p4 * p6 * p8 == 0) : (p2 * p4 * p8 == 0 && p2 * p6 * p8 == 0);
          if (B >= 2 && B <= 6 && A == 1 && c) marks.push_back(y * w + x);
        }
      for (uint64_t i : marks) d[i] = 0;
      any |= !marks.empty();
    }
    if (!any) return;
  }
}

inline std::vector<Vec2> simplify(const std::vector<Vec2>& p, float tol) {
  if (p.size() <= 2) return p;
  const Vec2 a = p.front(), b = p.back();
  float best = -1;
  std::size_t k = 0;
  for (std::size_t i = 1; i + 1 < p.size(); ++i) {
    float cx, cy;
    closest(a.x, a.y, b.x, b.y, p[i].x, p[i].y, cx, cy);
    const float d = std::hypot(p[i].x - cx, p[i].y - cy);
    if (d > best) {
      best = d;
      k = i;
    }
  }
  if (best <= tol) return {a, b};
  auto l = simplify(std::vector<Vec2>(p.begin(), p.begin() + k + 1), tol);
  auto r = simplify(std::vector<Vec2>(p.begin() + k, p.end()), tol);
  // Both halves hold the split point, so one copy is dropped before they are joined.
  l.pop_back();
  l.insert(l.end(), r.begin(), r.end());
  return l;
}

}  // namespace varnoke::reference
