// Curved walls: the ink no straight wall explains, thinned to a skeleton,
// traced and cut into short straight pieces.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "walldetect_internal.hpp"

namespace varnoke {

using namespace walldetect;

namespace {

// Finds curved walls by removing ink that is already explained and following the centre lines of
// what is left. prepare_curves measures how far each ink pixel lies from background and masks off
// thick blobs; its result depends only on the mask and the maximum thickness.
// trace_curved_walls_with works on a copy of that residual: erase_capsule clears the straight
// walls, thin_mask reduces the rest to lines, a walk turns these into pixel paths, and
// simplify_polyline cuts each path into pieces. Widths come from distances measured on the full
// ink before any erasing, so a skeleton pixel still carries the width of its wall.
constexpr uint32_t kFar = 1073741823u;  // 2^30 - 1: ink not yet reached

struct Span {
  double lo, hi;
};

// The x-interval where the horizontal line y = yc meets the capsule of
// radius r around segment a-b (a disk when `point`), computed in doubles.
std::optional<Span> capsule_span(double ax, double ay, double bx, double by, bool point, double r,
                                 double yc) {
  // Written as a negation so that a NaN radius is refused along with a negative one; erase_capsule
  // passes m - slack, which drops below zero when the slack exceeds m.
  if (!(r >= 0.0)) return std::nullopt;
  bool any = false;
  Span s{0, 0};
  // Widens one interval instead of keeping a list. A capsule is convex, so a line cuts it in a
  // single interval and the hull of the partial hits is exact. An empty hit (lo > hi) or a NaN
  // bound is ignored.
  auto add = [&](double lo, double hi) {
    if (!(lo <= hi)) return;
    if (!any) {
      s = {lo, hi};
      any = true;
    } else {
      s.lo = std::min(s.lo, lo);
      s.hi = std::max(s.hi, hi);
    }
  };
  auto disk = [&](double cx, double cy) {
    const double dy = yc - cy;
    if (std::fabs(dy) <= r) {
      const double half = std::sqrt(r * r - dy * dy);
      add(cx - half, cx + half);
    }
  };
  disk(ax, ay);
  if (!point) {
    disk(bx, by);
    const double dx = bx - ax, dy = by - ay, len = std::hypot(dx, dy);
    if (len > 0.0) {
      const double ux = dx / len, uy = dy / len;
      double lo = -std::numeric_limits<double>::infinity(), hi = std::numeric_limits<double>::infinity();
      // alpha * x + beta within [l, h]
      auto constrain = [&](double alpha, double beta, double l, double h) {
        // The line runs parallel to this pair of bounds, so x has no say: either every x satisfies
        // them or none does. The interval 1..0 marks none, and it stays empty because later calls
        // only raise lo and lower hi.
        if (std::fabs(alpha) < 1e-12) {
          if (beta < l || beta > h) lo = 1, hi = 0;
          return;
        }
        double x0 = (l - beta) / alpha, x1 = (h - beta) / alpha;
        if (x0 > x1) std::swap(x0, x1);
        lo = std::max(lo, x0);
        hi = std::min(hi, x1);
      };
      // Intersects the line with the rectangle between the two end disks: first the position along
      // the segment must lie in 0..len, then the offset across it in -r..r. For a = (0, 0), b =
      // (10, 0), r = 2 and yc = 1, the disks give about -1.73..1.73 and 8.27..11.73, the rectangle
      // 0..10, and the hull is -1.73..11.73.
      constrain(ux, -ax * ux + (yc - ay) * uy, 0.0, len);
      constrain(-uy, ax * uy + (yc - ay) * ux, -r, r);
      add(lo, hi);
    }
  }
  if (!any) return std::nullopt;
  return s;
}

// Sets to 0 every pixel of `residual` whose centre lies within 0.5 *
// thickness + 2 of the segment. Only the pixels near the capsule's rim are
// measured one by one; those well inside are cleared as a span.
void erase_capsule(MaskBytes& residual, uint64_t W, uint64_t H, const DetectedSegment& seg) {
  const float m = 0.5f * seg.thickness + 2.0f;
  const double col_lo = std::max(0.0f, std::min(seg.x1, seg.x2) - m);
  const double col_hi = std::min(static_cast<float>(W - 1), std::max(seg.x1, seg.x2) + m);
  const double row_lo = std::max(0.0f, std::min(seg.y1, seg.y2) - m);
  const double row_hi = std::min(static_cast<float>(H - 1), std::max(seg.y1, seg.y2) + m);
  const uint64_t c0 = clamp_u64(col_lo), c1 = clamp_u64(col_hi), r0 = clamp_u64(row_lo),
                 r1 = clamp_u64(row_hi);
  // Covers a segment whose box misses the mask, and a thickness that is not finite, before the
  // bounds are used as loop limits.
  if (c0 > c1 || r0 > r1 || !std::isfinite(m)) return;
  const float fdx = seg.x2 - seg.x1, fdy = seg.y2 - seg.y1;
  const bool point = fdx * fdx + fdy * fdy < 1e-9f;
  // Half-width of the rim zone in which the float distance test below decides. It grows with the
  // coordinates because float rounding does, so the double-precision spans never overrule that
  // test close to the boundary.
  const double slack = 0.25 + 1e-5 * (std::fabs(seg.x1) + std::fabs(seg.x2) + std::fabs(seg.y1) +
                                      std::fabs(seg.y2) + static_cast<double>(m));
  for (uint64_t y = r0; y <= r1; ++y) {
    const double yc = static_cast<double>(y) + 0.5;
    const auto outer = capsule_span(seg.x1, seg.y1, seg.x2, seg.y2, point, m + slack, yc);
    if (!outer) continue;
    const auto inner = capsule_span(seg.x1, seg.y1, seg.x2, seg.y2, point, m - slack, yc);
    // Pixel x has its centre at x + 0.5, so the first centre at or after lo is ceil(lo - 0.5) and
    // the last at or before hi is floor(hi - 0.5). For a span 2.2..5.4 these are 2 and 4, with
    // centres 2.5 and 4.5.
    const double first = std::max(static_cast<double>(c0), std::ceil(outer->lo - 0.5));
    const double last = std::min(static_cast<double>(c1), std::floor(outer->hi - 0.5));
    if (first > last) continue;
    uint8_t* row = residual.data() + y * W;
    for (uint64_t x = static_cast<uint64_t>(first); x <= static_cast<uint64_t>(last); ++x) {
      const double xc = static_cast<double>(x) + 0.5;
      if (inner && xc >= inner->lo && xc <= inner->hi) {
        row[x] = 0;
        continue;
      }
      const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      if (distance_to_segment(seg, px, py) <= m) row[x] = 0;
    }
  }
}

}  // namespace

// Two-pass chamfer transform: a side step costs 3 and a diagonal one 4, and the result is divided
// by 3, so a pixel whose nearest background is diagonal reads 1.33. Space outside the mask does
// not count as background, so ink touching the border is not measured as thinner there. If the
// mask has no background at all, every pixel gets the largest float.
std::vector<float> chamfer_distance(const InkMask& mask) {
  check_mask(mask);
  const uint64_t w = mask.width, h = mask.height;
  std::vector<uint32_t, NoInitAllocator<uint32_t>> v(mask.data.size());
  // kFar leaves room for the added 3 or 4 in 32 bits, so unreached neighbours can go through the
  // same minimum without wrapping. Background stays 0 because both passes skip zero pixels.
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = mask.data[i] ? kFar : 0u;
  for (uint64_t y = 0; y < h; ++y) {
    uint32_t* cur = v.data() + y * w;
    if (y == 0) {
      for (uint64_t x = 1; x < w; ++x)
        if (cur[x]) cur[x] = std::min(cur[x], cur[x - 1] + 3);
      continue;
    }
    const uint32_t* up = cur - w;
    if (w > 0 && cur[0]) {
      uint32_t m = std::min(cur[0], up[0] + 3);
      if (w > 1) m = std::min(m, up[1] + 4);
      cur[0] = m;
    }
    for (uint64_t x = 1; x < w; ++x) {
      if (!cur[x]) continue;
      uint32_t m = std::min({cur[x], cur[x - 1] + 3, up[x - 1] + 4, up[x] + 3});
      if (x + 1 < w) m = std::min(m, up[x + 1] + 4);
      cur[x] = m;
    }
  }
  // The second pass must start from the first one's values and run in the opposite order: it
  // brings in distances from the right and from below, which the first pass could not yet know.
  for (uint64_t y = h; y-- > 0;) {
    uint32_t* cur = v.data() + y * w;
    if (y == h - 1) {
      // Starts at w - 2, since the last pixel has no right neighbour; a width of 0 or 1 gives no
      // iterations.
      for (uint64_t x = w >= 2 ? w - 1 : 0; x-- > 0;)
        if (cur[x]) cur[x] = std::min(cur[x], cur[x + 1] + 3);
      continue;
    }
    const uint32_t* down = cur + w;
    for (uint64_t x = w; x-- > 0;) {
      if (!cur[x]) continue;
      uint32_t m = std::min(cur[x], down[x] + 3);
      if (x + 1 < w) m = std::min({m, cur[x + 1] + 3, down[x + 1] + 4});
      if (x > 0) m = std::min(m, down[x - 1] + 4);
      cur[x] = m;
    }
  }
  std::vector<float> out(v.size());
  parallel_for(out.size(), 1u << 16, [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i)
      out[i] = v[i] > kFar - 1 ? std::numeric_limits<float>::max() : static_cast<float>(v[i]) / 3.0f;
  });
  return out;
}

std::vector<Vec2> simplify_polyline(std::span<const Vec2> points, float tolerance) {
  const std::size_t n = points.size();
  if (n <= 2) return {points.begin(), points.end()};
  // The recursion keeps exactly the split points of each range; a stack of
  // ranges marks the same points without recursing.
  std::vector<uint8_t> keep(n, 0);
  // Both ends are kept whatever the tolerance, so consecutive pieces still cover the path from its
  // first point to its last.
  keep[0] = keep[n - 1] = 1;
  std::vector<std::pair<std::size_t, std::size_t>> stack{{0, n - 1}};
  while (!stack.empty()) {
    const auto [i, j] = stack.back();
    stack.pop_back();
    if (j - i + 1 <= 2) continue;
    const Vec2 a = points[i], b = points[j];
    std::size_t k = i + 1;
    float best = 0.0f;
    for (std::size_t p = i + 1; p < j; ++p) {
      const PointF c = closest_point(a.x, a.y, b.x, b.y, points[p].x, points[p].y);
      const float d = std::hypot(points[p].x - c.x, points[p].y - c.y);
      // Taking the first inner point unconditionally keeps k inside the range; on equal distances
      // the earlier point wins. With points (0, 0), (5, 3), (10, 0), best is 3, so a tolerance of
      // 1.5 keeps the middle point and one of 3 drops it.
      if (p == i + 1 || d > best) {
        best = d;
        k = p;
      }
    }
    if (best <= tolerance) continue;
    keep[k] = 1;
    stack.push_back({k, j});
    stack.push_back({i, k});
  }
  std::vector<Vec2> out;
  for (std::size_t p = 0; p < n; ++p)
    if (keep[p]) out.push_back(points[p]);
  return out;
}

// Zhang-Suen thinning in place: border pixels are peeled off in alternating half-passes until
// neither half removes one. Pixels in the outermost rows and columns are read as neighbours but
// never removed, and a mask under 3 pixels either way is left as it is.
void thin_mask(std::span<uint8_t> data, uint64_t width, uint64_t height) {
  require(width == 0 || height <= UINT64_MAX / width, "mask size overflows");
  require(data.size() == width * height, "mask data does not match its size");
  if (width < 3 || height < 3) return;
  const uint64_t w = width;
  auto interior = [&](uint64_t i) {
    const uint64_t x = i % w, y = i / w;
    return x >= 1 && x + 2 <= width && y >= 1 && y + 2 <= height;
  };
  // Neighbours by index: every pixel visited is interior, so i - w - 1 never
  // wraps (a pointer offset of -w on an unsigned w would).
  const uint8_t* d = data.data();
  // Only ink with background among its neighbours can go (B <= 6), and that
  // set changes only around removed pixels: keep it as a list.
  std::vector<uint8_t> listed(data.size(), 0);
  std::vector<uint64_t> cand;
  for (uint64_t y = 1; y + 1 < height; ++y)
    for (uint64_t x = 1; x + 1 < width; ++x) {
      const uint64_t i = y * w + x;
      if (!d[i]) continue;
      if (!d[i - w - 1] || !d[i - w] || !d[i - w + 1] || !d[i - 1] || !d[i + 1] || !d[i + w - 1] ||
          !d[i + w] || !d[i + w + 1]) {
        listed[i] = 1;
        cand.push_back(i);
      }
    }
  std::vector<uint8_t> marked;
  std::vector<uint64_t> next;
  bool removed_in_pass = true;
  while (removed_in_pass) {
    removed_in_pass = false;
    for (int sub = 0; sub < 2; ++sub) {
      // Bytes rather than vector<bool>, because the threads write neighbouring entries and packed
      // bits would share a word.
      marked.assign(cand.size(), 0);
      // This step only reads the pixels and records its decisions; clearing comes after the loop.
      // Each decision therefore sees the same state, and the result depends neither on list order
      // nor on how the work is split.
      parallel_for(cand.size(), 4096, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k) {
          const uint64_t i = cand[k];
          const int p2 = d[i - w] != 0, p3 = d[i - w + 1] != 0, p4 = d[i + 1] != 0, p5 = d[i + w + 1] != 0;
          const int p6 = d[i + w] != 0, p7 = d[i + w - 1] != 0, p8 = d[i - 1] != 0, p9 = d[i - w - 1] != 0;
          const int B = p2 + p3 + p4 + p5 + p6 + p7 + p8 + p9;
          if (B < 2 || B > 6) continue;
          // Counts the background-to-ink changes in one turn around the pixel. Exactly one means
          // its ink neighbours form a single arc, so removing it does not cut a line; two or more
          // mean it joins separate parts.
          const int A = (!p2 && p3) + (!p3 && p4) + (!p4 && p5) + (!p5 && p6) + (!p6 && p7) + (!p7 && p8) +
                        (!p8 && p9) + (!p9 && p2);
          if (A != 1) continue;
          // The first half-pass takes pixels open to the right or below, or to both the top and
          // the left; the second mirrors this. Peeling opposite sides in turn keeps a line two
          // pixels wide from vanishing in one step.
          if (sub == 0 ? (p2 && p4 && p6) || (p4 && p6 && p8) : (p2 && p4 && p8) || (p2 && p6 && p8))
            continue;
          marked[k] = 1;
        }
      });
      bool any = false;
      for (std::size_t k = 0; k < cand.size(); ++k)
        if (marked[k]) {
          data[cand[k]] = 0;
          listed[cand[k]] = 0;
          any = true;
        }
      if (!any) continue;
      removed_in_pass = true;
      next.clear();
      // Unmarked candidates stay listed even if they failed this half-pass, since the other half
      // or a later state may remove them.
      for (std::size_t k = 0; k < cand.size(); ++k)
        if (!marked[k]) next.push_back(cand[k]);
      // Runs after all marked pixels are cleared, so a removed neighbour is not listed again.
      // Clearing a pixel exposes only its eight neighbours, which is why no other pixel can become
      // a candidate here; `listed` prevents duplicates.
      for (std::size_t k = 0; k < cand.size(); ++k) {
        if (!marked[k]) continue;
        const uint64_t i = cand[k];
        const uint64_t around[8] = {i - w - 1, i - w, i - w + 1, i - 1, i + 1, i + w - 1, i + w, i + w + 1};
        for (uint64_t j : around)
          if (data[j] && !listed[j] && interior(j)) {
            listed[j] = 1;
            next.push_back(j);
          }
      }
      cand.swap(next);
    }
  }
}

// Sanitises the parameters once and uses the same maximum thickness for preparing and tracing, so
// the blob mask and the width filter agree.
std::vector<DetectedSegment> trace_curved_walls(const InkMask& mask, const DetectParams& params,
                                                const std::vector<DetectedSegment>& straight) {
  check_mask(mask);
  if (mask.data.empty()) return {};
  const DetectParams p = finite_params(params);
  return trace_curved_walls_with(mask, p, straight, prepare_curves(mask, p.max_thickness));
}

CurveInput walldetect::prepare_curves(const InkMask& mask, float max_thickness) {
  check_mask(mask);
  const std::size_t n = mask.data.size();
  CurveInput out;
  out.distance = chamfer_distance(mask);
  const std::vector<float>& D = out.distance;
  // Ink of wall thickness, away from thick blobs.
  out.residual = MaskBytes(n);
  MaskBytes& residual = out.residual;
  // Example: a maximum thickness of 10 gives 13 here, so ink with a distance above 6.5 is blob,
  // and ink within 11 pixels of a blob is dropped too, which removes the blob's own rim.
  const float blob_above = 1.2f * max_thickness + 1.0f;
  InkMask non_blob;
  non_blob.width = mask.width;
  non_blob.height = mask.height;
  non_blob.data.resize(n);
  bool any_blob = false;
  for (std::size_t i = 0; i < n; ++i) {
    const bool blob = mask.data[i] && 2.0f * D[i] > blob_above;
    non_blob.data[i] = !blob;
    any_blob |= blob;
  }
  const float near_limit = max_thickness + 1.0f;
  if (any_blob) {
    // Blob pixels are the zeros of non_blob, so this distance is the one to the nearest blob.
    const std::vector<float> D2 = chamfer_distance(non_blob);
    for (std::size_t i = 0; i < n; ++i) residual[i] = mask.data[i] && D2[i] > near_limit;
  } else {
    // Without blobs every distance to one is the largest float.
    const bool keep = std::numeric_limits<float>::max() > near_limit;
    for (std::size_t i = 0; i < n; ++i) residual[i] = mask.data[i] && keep;
  }
  return out;
}

std::vector<DetectedSegment> walldetect::trace_curved_walls_with(const InkMask& mask,
                                                                 const DetectParams& params,
                                                                 const std::vector<DetectedSegment>& straight,
                                                                 const CurveInput& input) {
  check_mask(mask);
  const uint64_t W = mask.width, H = mask.height;
  const std::size_t n = mask.data.size();
  if (n == 0) return {};
  require(input.distance.size() == n && input.residual.size() == n, "curve input does not match its mask");
  const float p0 = params.min_length, p1 = params.min_thickness, p2 = params.max_thickness;
  const std::vector<float>& D = input.distance;
  // Copied because erasing and thinning destroy it, while the input stays usable for another call.
  MaskBytes residual = input.residual;
  for (const auto& s : straight) erase_capsule(residual, W, H, s);
  // Looks for the value 1 exactly, which relies on prepare_curves writing only 0 and 1.
  if (std::find(residual.begin(), residual.end(), 1) == residual.end()) return {};

  thin_mask(residual, W, H);
  const float lo = 0.9f * p1, hi = 1.2f * p2;
  // Must follow the thinning: twice the distance approximates the wall's width only on its centre
  // line, while pixels near an edge would read too narrow. Limits of 4 and 10 keep widths from 3.6
  // to 12.
  for (std::size_t i = 0; i < n; ++i)
    if (residual[i]) {
      const float width = 2.0f * D[i];
      if (!(lo <= width && width <= hi)) residual[i] = 0;
    }

  // Start pixels: endpoints first, then the rest, each in row-major order.
  std::vector<uint64_t> starts, others;
  for (uint64_t y = 0; y < H; ++y)
    for (uint64_t x = 0; x < W; ++x) {
      const uint64_t i = y * W + x;
      if (!residual[i]) continue;
      int count = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          if (!dx && !dy) continue;
          if ((dx < 0 && x == 0) || (dy < 0 && y == 0) || (dx > 0 && x + 1 >= W) || (dy > 0 && y + 1 >= H))
            continue;
          count += residual[(y + dy) * W + (x + dx)] != 0;
        }
      (count == 1 ? starts : others).push_back(i);
    }
  // Endpoints go first so that an open curve is walked from one end to the other; starting in its
  // middle would split it in two. Closed loops have no endpoint and are reached through the
  // remaining pixels.
  starts.insert(starts.end(), others.begin(), others.end());
  others = {};

  std::vector<uint8_t> visited(n, 0);
  std::vector<DetectedSegment> out;
  std::vector<uint64_t> path;
  std::vector<Vec2> pts;
  std::vector<float> widths;
  // Side neighbours come before diagonal ones, so the walk passes through a corner pixel instead
  // of cutting past it and leaving it behind as a stray.
  constexpr int kDx[8] = {0, 1, 0, -1, 1, 1, -1, -1};
  constexpr int kDy[8] = {-1, 0, 1, 0, -1, 1, 1, -1};
  for (uint64_t start : starts) {
    if (visited[start]) continue;
    visited[start] = 1;
    path.assign(1, start);
    uint64_t cur = start;
    for (;;) {
      const uint64_t x = cur % W, y = cur / W;
      bool moved = false;
      for (int k = 0; k < 8; ++k) {
        if ((kDx[k] < 0 && x == 0) || (kDy[k] < 0 && y == 0) || (kDx[k] > 0 && x + 1 >= W) ||
            (kDy[k] > 0 && y + 1 >= H))
          continue;
        const uint64_t j = (y + kDy[k]) * W + (x + kDx[k]);
        // `visited` is shared by all walks, so a pixel belongs to at most one path, even if that
        // path is later rejected as too short. At a fork the walk follows one branch, and the
        // others are left for later starts.
        if (residual[j] && !visited[j]) {
          visited[j] = 1;
          path.push_back(j);
          cur = j;
          moved = true;
          break;
        }
      }
      if (!moved) break;
    }

    pts.clear();
    float len = 0.0f;
    float min_x = std::numeric_limits<float>::max(), min_y = min_x;
    float max_x = std::numeric_limits<float>::lowest(), max_y = max_x;
    for (uint64_t p : path) {
      const Vec2 v{static_cast<float>(p % W) + 0.5f, static_cast<float>(p / W) + 0.5f};
      if (!pts.empty()) len += std::hypot(v.x - pts.back().x, v.y - pts.back().y);
      min_x = std::min(min_x, v.x);
      max_x = std::max(max_x, v.x);
      min_y = std::min(min_y, v.y);
      max_y = std::max(max_y, v.y);
      pts.push_back(v);
    }
    const float extent = std::hypot(max_x - min_x, max_y - min_y);
    // Both the walked length and the diagonal of the bounding box must reach three minimum
    // lengths. With a minimum of 10, a ring 10 pixels across is over 30 long but its box diagonal
    // is only about 14, so it is dropped.
    if (!(len >= 3.0f * p0 && extent >= 3.0f * p0)) continue;

    widths.clear();
    for (uint64_t p : path) widths.push_back(2.0f * D[p]);
    // The median keeps a few odd widths, such as those at a junction, from setting the thickness
    // of the whole path. It is raised to the minimum thickness because the filter above admits
    // widths down to 0.9 of it.
    std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
    const float t = std::max(widths[widths.size() / 2], p1);

    // The allowed deviation is half the wall's thickness but at least 1.5 pixels, so the stair
    // steps of a thin skeleton do not become corners: a thickness of 8 allows 4, one of 2 allows
    // 1.5.
    const std::vector<Vec2> q = simplify_polyline(pts, std::max(t * 0.5f, 1.5f));
    for (std::size_t k = 0; k + 1 < q.size(); ++k)
      if (std::hypot(q[k + 1].x - q[k].x, q[k + 1].y - q[k].y) >= 1.0f)
        out.push_back({q[k].x, q[k].y, q[k + 1].x, q[k + 1].y, t});
  }
  return out;
}

}  // namespace varnoke
