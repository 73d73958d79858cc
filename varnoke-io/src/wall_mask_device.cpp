// The wall-mask drawing device: paint filter, flattening, strokes and fills,
// at mask resolution and without the PDF reader.
//
// Paths may reach far beyond the mask (a line to 1e9, a 1e30 control point,
// a stroke a million pixels wide). The work is kept to what can touch the
// mask, with the same pixels as sampling everything: strokes visit only the
// samples near the mask and fill thick ones row by row, curves wholly away
// from the mask become their chords, and fills walk an active-edge table.
#include <varnoke/io/wall_mask.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace varnoke {

namespace {

constexpr double kFlatness = 0.25;  // mask pixels
constexpr int kMaxCurveDepth = 40;

uint8_t channel(float v) {
  const float x = v * 255.0f + 0.5f;
  if (!(x > 0.0f)) return 0;
  if (x >= 255.0f) return 255;
  return static_cast<uint8_t>(x);
}

// Clamps in doubles before converting, so far or infinite values never reach
// an integer conversion.
int64_t clamp_to(double v, int64_t lo, int64_t hi) {
  if (!(v > static_cast<double>(lo))) return lo;
  if (v >= static_cast<double>(hi)) return hi;
  return static_cast<int64_t>(v);
}

MaskPoint apply(const Affine& m, MaskPoint p) {
  return {m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f};
}

bool finite(MaskPoint p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

// Whether all points lie on one side outside the mask widened by `margin`:
// then a curve through them cannot touch the mask, nor can its chord.
bool hull_outside(const MaskPoint* pts, int n, double w, double h, double margin) {
  bool left = true, right = true, above = true, below = true;
  for (int i = 0; i < n; ++i) {
    left &= pts[i].x < -margin;
    right &= pts[i].x > w + margin;
    above &= pts[i].y < -margin;
    below &= pts[i].y > h + margin;
  }
  return left || right || above || below;
}

// Whether the brush square of half side h around every point of the hull
// covers the whole mask: then where the piece runs no longer shows.
bool hull_covers_mask(const MaskPoint* pts, int n, double w, double h, double half) {
  for (int i = 0; i < n; ++i)
    if (!(pts[i].x - half <= 0.0 && pts[i].x + half >= w && pts[i].y - half <= 0.0 && pts[i].y + half >= h))
      return false;
  return true;
}

// Distance to the chord as a segment: a control point on the chord's line
// but beyond its ends pulls the curve past them.
double distance_to_chord(MaskPoint p, MaskPoint a, MaskPoint b) {
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  const double t = len2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
  if (!(t > 0.0)) return std::hypot(p.x - a.x, p.y - a.y);
  if (t >= 1.0) return std::hypot(p.x - b.x, p.y - b.y);
  return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / std::sqrt(len2);
}

// Flattens a quadratic (n = 3) or cubic (n = 4) Bezier piece into line-tos by
// subdivision at t = 1/2; every point emitted lies on the curve and every
// chord within kFlatness of it. Only what can show is subdivided: pieces
// wholly beyond the mask widened by `margin`, and pieces all of whose points
// a brush of half side `half` would paint the whole mask from, become their
// chords, so far or huge geometry costs what its visible part costs.
void flatten(Polylines& out, const MaskPoint* ctrl, int n, double w, double h, double margin, double half,
             WallMaskDevice& device) {
  struct Piece {
    MaskPoint p[4];
    int depth;
  };
  std::vector<Piece> stack;
  Piece first{};
  for (int i = 0; i < n; ++i) first.p[i] = ctrl[i];
  first.depth = 0;
  stack.push_back(first);
  while (!stack.empty()) {
    Piece c = stack.back();
    stack.pop_back();
    bool flat = c.depth >= kMaxCurveDepth || hull_outside(c.p, n, w, h, margin) ||
                (half > 0.0 && hull_covers_mask(c.p, n, w, h, half));
    if (!flat) {
      flat = true;
      for (int i = 1; i + 1 < n; ++i) flat &= distance_to_chord(c.p[i], c.p[0], c.p[n - 1]) <= kFlatness;
    }
    // Every piece looked at costs one, split or not.
    if (!device.spend(1)) return;
    if (flat) {
      push_path_element(out, {PathElement::Kind::LineTo, {c.p[n - 1]}});
      continue;
    }
    auto mid = [](MaskPoint a, MaskPoint b) { return MaskPoint{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; };
    Piece l{}, r{};
    l.depth = r.depth = c.depth + 1;
    if (n == 3) {
      const MaskPoint m01 = mid(c.p[0], c.p[1]), m12 = mid(c.p[1], c.p[2]), m = mid(m01, m12);
      l.p[0] = c.p[0], l.p[1] = m01, l.p[2] = m;
      r.p[0] = m, r.p[1] = m12, r.p[2] = c.p[2];
    } else {
      const MaskPoint m01 = mid(c.p[0], c.p[1]), m12 = mid(c.p[1], c.p[2]), m23 = mid(c.p[2], c.p[3]);
      const MaskPoint a = mid(m01, m12), b = mid(m12, m23), m = mid(a, b);
      l.p[0] = c.p[0], l.p[1] = m01, l.p[2] = a, l.p[3] = m;
      r.p[0] = m, r.p[1] = b, r.p[2] = m23, r.p[3] = c.p[3];
    }
    stack.push_back(r);  // the left half is emitted first
    stack.push_back(l);
  }
}

// Parameter range [t0, t1] of the segment inside the box [lo, hi]^2, or
// false when it misses the box.
bool clip_segment(MaskPoint p0, MaskPoint p1, double x_lo, double y_lo, double x_hi, double y_hi, double& t0,
                  double& t1) {
  t0 = 0.0;
  t1 = 1.0;
  const double d[2] = {p1.x - p0.x, p1.y - p0.y};
  const double o[2] = {p0.x, p0.y};
  const double lo[2] = {x_lo, y_lo}, hi[2] = {x_hi, y_hi};
  for (int k = 0; k < 2; ++k) {
    if (d[k] == 0.0) {
      if (o[k] < lo[k] || o[k] > hi[k]) return false;
      continue;
    }
    double a = (lo[k] - o[k]) / d[k], b = (hi[k] - o[k]) / d[k];
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (!(t0 <= t1)) return false;
  }
  return true;
}

// Beyond 2^53 samples consecutive indices are no longer distinct doubles.
constexpr double kMaxSamples = 9007199254740992.0;

double samples_along(MaskPoint p0, MaskPoint p1, double step) {
  return std::max(std::ceil(std::hypot(p1.x - p0.x, p1.y - p0.y) / step), 1.0);
}

// Draws the n + 1 samples from p0 to p1 (n at most 2^53). A thick brush's
// squares must overlap from one sample to the next: steps below h.
void stroke_samples(MaskPoint p0, MaskPoint p1, double n, double h, uint8_t value, WallMaskDevice& dev) {
  InkMask& m = dev.mask;
  const double W = static_cast<double>(m.width), H = static_cast<double>(m.height);
  const double dx = p1.x - p0.x, dy = p1.y - p0.y;
  auto sx = [&](double j) { return p0.x + (dx * j) / n; };
  auto sy = [&](double j) { return p0.y + (dy * j) / n; };
  // Samples whose pixel or square can reach the mask lie within the mask
  // widened by h + 1; two samples of slack on each side cover rounding.
  const double margin = h + 1.0;
  double t0, t1;
  if (!clip_segment(p0, p1, -margin, -margin, W + margin, H + margin, t0, t1)) return;
  const double j_lo = std::max(0.0, std::floor(t0 * n) - 2.0), j_hi = std::min(n, std::ceil(t1 * n) + 2.0);
  if (h < 0.75) {
    for (double j = j_lo; j <= j_hi; j += 1.0) {
      if (!dev.spend(1)) return;
      const double x = std::floor(sx(j)), y = std::floor(sy(j));
      if (x >= 0 && y >= 0 && x < W && y < H)
        m.data[static_cast<uint64_t>(y) * m.width + static_cast<uint64_t>(x)] = value;
    }
    return;
  }
  // Thick: in each row, the samples whose squares cover it are consecutive
  // (y moves monotonically with j) and their squares overlap (steps below
  // the half side), so the row's pixels are one span between the first and
  // the last of them.
  const double y_min = std::min(sy(j_lo), sy(j_hi)), y_max = std::max(sy(j_lo), sy(j_hi));
  const int64_t r0 = clamp_to(std::floor(y_min - h), 0, static_cast<int64_t>(m.height) - 1);
  const int64_t r1 = clamp_to(std::ceil(y_max + h), -1, static_cast<int64_t>(m.height) - 1);
  const bool up = dy >= 0.0;
  // First index in [a, b] where pred holds, for pred monotone false->true
  // along j (b + 1 when never). Searched in integers: near 2^53, halving the
  // sum of two doubles can land back on hi and never end.
  const int64_t ja_lo = static_cast<int64_t>(j_lo), jb_hi = static_cast<int64_t>(j_hi);
  auto first_true = [&](auto&& pred) {
    int64_t lo = ja_lo, hi = jb_hi + 1;
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (pred(static_cast<double>(mid)))
        hi = mid;
      else
        lo = mid + 1;
    }
    return lo;
  };
  const uint64_t search_steps =
      2 * static_cast<uint64_t>(std::bit_width(static_cast<uint64_t>(jb_hi - ja_lo) + 1)) + 1;
  for (int64_t r = r0; r <= r1; ++r) {
    // The row's cost is its two searches, then the pixels it writes.
    if (!dev.spend(search_steps)) return;
    const double rr = static_cast<double>(r);
    auto top_ok = [&](double j) { return std::floor(sy(j) - h) <= rr; };  // square starts at or above r
    auto bottom_ok = [&](double j) { return std::ceil(sy(j) + h) >= rr; };
    int64_t ja, jb;
    if (up) {
      ja = first_true(bottom_ok);
      jb = first_true([&](double j) { return !top_ok(j); }) - 1;
    } else {
      ja = first_true(top_ok);
      jb = first_true([&](double j) { return !bottom_ok(j); }) - 1;
    }
    if (ja > jb) continue;
    const double xa = sx(static_cast<double>(ja)), xb = sx(static_cast<double>(jb));
    const double left = std::min(std::floor(xa - h), std::floor(xb - h));
    const double right = std::max(std::ceil(xa + h), std::ceil(xb + h));
    if (right < 0.0 || left > W - 1.0) continue;
    const int64_t c0 = clamp_to(left, 0, static_cast<int64_t>(m.width) - 1);
    const int64_t c1 = clamp_to(right, 0, static_cast<int64_t>(m.width) - 1);
    if (!dev.spend(static_cast<uint64_t>(c1 - c0 + 1))) return;
    std::fill(m.data.begin() + r * static_cast<int64_t>(m.width) + c0,
              m.data.begin() + r * static_cast<int64_t>(m.width) + c1 + 1, value);
  }
}

void stroke_segment(MaskPoint p0, MaskPoint p1, double h, uint8_t value, WallMaskDevice& dev) {
  double n = samples_along(p0, p1, 0.7);
  if (!(n <= kMaxSamples)) {
    // Too many samples to index: only the part within reach of the mask is
    // sampled, and a brush wider than the mask reach at steps of its half
    // side, which cover the same pixels.
    const double margin = h + 1.0;
    const double W = static_cast<double>(dev.mask.width), H = static_cast<double>(dev.mask.height);
    double t0, t1;
    if (!clip_segment(p0, p1, -margin, -margin, W + margin, H + margin, t0, t1)) return;
    const double dx = p1.x - p0.x, dy = p1.y - p0.y;
    const MaskPoint q0{p0.x + dx * t0, p0.y + dy * t0}, q1{p0.x + dx * t1, p0.y + dy * t1};
    p0 = q0;
    p1 = q1;
    n = samples_along(p0, p1, 0.7);
    if (!(n <= kMaxSamples) && h >= 0.75) n = samples_along(p0, p1, h);
    if (!(n <= kMaxSamples)) return;
  }
  stroke_samples(p0, p1, n, h, value, dev);
}

}  // namespace

MaskPaint solid_paint(std::span<const float> components, float alpha) {
  MaskPaint p;
  auto at = [&](std::size_t i) { return i < components.size() ? components[i] : 0.0f; };
  if (components.size() == 1) {
    p.r = p.g = p.b = channel(components[0]);
  } else {
    p.r = channel(at(0));
    p.g = channel(at(1));
    p.b = channel(at(2));
  }
  p.a = channel(alpha);
  return p;
}

WallMaskDevice WallMaskDevice::blank(uint64_t width, uint64_t height) {
  WallMaskDevice d;
  d.mask.width = width;
  d.mask.height = height;
  d.mask.data.assign(width * height, 0);
  const uint64_t area = width * height;
  d.work_left = std::max<uint64_t>(area, 1u << 16) * kDrawWorkPerPixel;
  return d;
}

void push_path_element(Polylines& pl, const PathElement& e) {
  switch (e.kind) {
    case PathElement::Kind::MoveTo:
      pl.starts.push_back(pl.points.size());
      pl.points.push_back(e.p[0]);
      break;
    case PathElement::Kind::LineTo:
      if (!pl.starts.empty()) pl.points.push_back(e.p[0]);
      break;
    case PathElement::Kind::Close:
      if (!pl.starts.empty() && pl.points.size() > pl.starts.back())
        pl.points.push_back(pl.points[pl.starts.back()]);
      break;
    case PathElement::Kind::QuadTo:
    case PathElement::Kind::CubicTo:
      // Flattened before they get here; the end point keeps the shape closed.
      if (!pl.starts.empty()) pl.points.push_back(e.p[e.kind == PathElement::Kind::QuadTo ? 1 : 2]);
      break;
  }
}

void stroke_polylines_into_mask(const Polylines& pl, double stroke_scale, uint8_t value, WallMaskDevice& dev,
                                const StrokeStyle& stroke) {
  for (float d : stroke.dash)
    if (d > 0.0f) return;
  const double h = static_cast<double>(stroke.line_width) * stroke_scale * 0.5;
  if (std::isnan(h)) return;
  const double half = h < 0.0 ? 0.0 : h;
  for (std::size_t k = 0; k < pl.starts.size(); ++k) {
    const std::size_t b = pl.starts[k], e = k + 1 < pl.starts.size() ? pl.starts[k + 1] : pl.points.size();
    if (e - b < 2) continue;
    // A segment whose every square covers the mask paints it all; once is enough.
    bool painted_all = false;
    const double W = static_cast<double>(dev.mask.width), H = static_cast<double>(dev.mask.height);
    for (std::size_t i = b; i + 1 < e; ++i) {
      // A segment costs one even where it misses the mask.
      if (!dev.spend(1)) return;
      const bool all = half >= 0.75 && hull_covers_mask(&pl.points[i], 2, W, H, half);
      if (all && painted_all) continue;
      painted_all = painted_all || all;
      stroke_segment(pl.points[i], pl.points[i + 1], half, value, dev);
    }
  }
}

void fill_polygon_into_mask(WallMaskDevice& dev, const Polylines& pl, FillRule rule, uint8_t value) {
  struct Edge {
    double x0, y0, x1, y1;
    double ymin, ymax;
  };
  std::vector<Edge> edges;
  auto add = [&](MaskPoint a, MaskPoint b) {
    edges.push_back({a.x, a.y, b.x, b.y, std::min(a.y, b.y), std::max(a.y, b.y)});
  };
  for (std::size_t k = 0; k < pl.starts.size(); ++k) {
    const std::size_t b = pl.starts[k], e = k + 1 < pl.starts.size() ? pl.starts[k + 1] : pl.points.size();
    if (e == b) continue;
    for (std::size_t i = b; i + 1 < e; ++i) add(pl.points[i], pl.points[i + 1]);
    const MaskPoint first = pl.points[b], last = pl.points[e - 1];
    if (last.x != first.x || last.y != first.y) add(last, first);
  }
  if (edges.empty()) return;
  if (!dev.spend(edges.size())) return;
  InkMask& m = dev.mask;
  double lowest = edges[0].ymin, highest = edges[0].ymax;
  for (const auto& e : edges) {
    lowest = std::min(lowest, e.ymin);
    highest = std::max(highest, e.ymax);
  }
  const int64_t H = static_cast<int64_t>(m.height);
  const int64_t r_begin = clamp_to(std::floor(lowest), 0, H);
  const int64_t r_end = clamp_to(std::ceil(highest), 0, H);
  if (r_begin >= r_end) return;

  // Edges by the first row they may cross; each row activates the new ones
  // and retires those wholly above its centre line.
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.ymin < b.ymin; });
  std::vector<uint32_t> active;
  std::vector<std::pair<double, int>> crossings;
  std::size_t next = 0;
  const double Wd = static_cast<double>(m.width);
  for (int64_t r = r_begin; r < r_end; ++r) {
    const double yc = static_cast<double>(r) + 0.5;
    while (next < edges.size() && edges[next].ymin <= yc) active.push_back(static_cast<uint32_t>(next++));
    std::erase_if(active, [&](uint32_t i) { return edges[i].ymax <= yc; });
    crossings.clear();
    for (uint32_t i : active) {
      const Edge& e = edges[i];
      if ((e.y0 <= yc && yc < e.y1) || (e.y1 <= yc && yc < e.y0)) {
        double x = e.x0 + (e.x1 - e.x0) * (yc - e.y0) / (e.y1 - e.y0);
        if (std::isnan(x)) x = e.x0;  // only from coordinates near the double range's end
        crossings.push_back({x, e.y1 > e.y0 ? 1 : -1});
      }
    }
    // The sort dominates rows with many crossings; charge it.
    const uint64_t c = crossings.size();
    if (!dev.spend(active.size() + 1 + c * static_cast<uint64_t>(std::bit_width(c)))) return;
    if (crossings.size() < 2) continue;
    if (crossings.size() <= 20) {
      for (std::size_t i = 1; i < crossings.size(); ++i)
        for (std::size_t j = i; j > 0 && crossings[j].first < crossings[j - 1].first; --j)
          std::swap(crossings[j], crossings[j - 1]);
    } else {
      std::sort(crossings.begin(), crossings.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    int counter = 0;
    uint8_t* row = m.data.data() + r * static_cast<int64_t>(m.width);
    for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
      bool inside;
      if (rule == FillRule::NonZero) {
        counter += crossings[i].second;
        inside = counter != 0;
      } else {
        ++counter;
        inside = counter % 2 == 1;
      }
      if (!inside) continue;
      const double a = std::clamp(crossings[i].first, 0.0, Wd),
                   b = std::clamp(crossings[i + 1].first, 0.0, Wd);
      if (!(b > a)) continue;
      const int64_t c0 = static_cast<int64_t>(std::round(a));
      const int64_t c1 = std::min(static_cast<int64_t>(std::round(b)), static_cast<int64_t>(m.width));
      if (c1 <= c0) continue;
      if (!dev.spend(static_cast<uint64_t>(c1 - c0))) return;
      std::fill(row + c0, row + c1, value);
    }
  }
}

void fill_path_into_mask(WallMaskDevice& dev, std::span<const PathElement> path, const Affine& t,
                         const MaskPaint& paint, const DrawOp& op) {
  if (op.mode == DrawMode::Nothing || !paint.solid || paint.a < 40 || dev.exhausted()) return;
  const float luma = 0.299f * paint.r + 0.587f * paint.g + 0.114f * paint.b;
  uint8_t value;
  if (luma < 160.0f)
    value = 1;
  else if (luma > 235.0f)
    value = 0;
  else
    return;
  if (!dev.spend(path.size() + 1)) return;

  const bool stroking = op.mode == DrawMode::Stroke || op.mode == DrawMode::FillThenStroke;
  const double scale = std::sqrt(std::fabs(t.a * t.d - t.b * t.c));
  const double half = stroking ? static_cast<double>(op.stroke.line_width) * scale * 0.5 : 0.0;
  const double margin = (std::isfinite(half) && half > 0.0 ? half : 0.0) + 1.0;
  // Only a thick stroke paints squares; a fill's outline must stay exact.
  const double brush = op.mode == DrawMode::Stroke && half >= 0.75 ? half : 0.0;
  const double W = static_cast<double>(dev.mask.width), H = static_cast<double>(dev.mask.height);

  Polylines& pl = dev.scratch;
  pl.clear();
  MaskPoint current{0, 0};
  bool has_current = false;
  for (const PathElement& e : path) {
    PathElement te = e;
    const int n = e.kind == PathElement::Kind::QuadTo    ? 2
                  : e.kind == PathElement::Kind::CubicTo ? 3
                  : e.kind == PathElement::Kind::Close   ? 0
                                                         : 1;
    for (int i = 0; i < n; ++i) {
      te.p[i] = apply(t, e.p[i]);
      if (!finite(te.p[i])) return;  // a non-finite point: the path is not drawn
    }
    if (e.kind == PathElement::Kind::QuadTo || e.kind == PathElement::Kind::CubicTo) {
      if (!has_current || pl.starts.empty()) continue;
      MaskPoint ctrl[4] = {current, te.p[0], te.p[1], te.p[2]};
      flatten(pl, ctrl, n + 1, W, H, margin, brush, dev);
      current = te.p[n - 1];
      continue;
    }
    push_path_element(pl, te);
    if (e.kind == PathElement::Kind::Close) {
      if (!pl.starts.empty() && pl.points.size() > pl.starts.back()) current = pl.points.back();
    } else if (e.kind == PathElement::Kind::MoveTo || !pl.starts.empty()) {
      current = te.p[0];
      has_current = true;
    }
  }
  if (dev.exhausted()) return;
  if (op.mode == DrawMode::Fill || op.mode == DrawMode::FillThenStroke)
    fill_polygon_into_mask(dev, pl, op.rule, value);
  if (stroking) stroke_polylines_into_mask(pl, scale, value, dev, op.stroke);
}

}  // namespace varnoke
