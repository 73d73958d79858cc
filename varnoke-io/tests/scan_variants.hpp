#pragma once

// What happens to a published plan on its way to the user: enlarged or
// reduced by an image program's filters, saved as JPEG, printed and scanned
// (a small rotation, grey noisy paper, the optics' blur), rooms filled
// grey. Each takes and gives a grey image (R = G = B, opaque).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <varnoke/core/walldetect.hpp>
#include <varnoke/io/plan_import.hpp>
#include <varnoke/io/wall_mask.hpp>

#include "pdf_fixture.hpp"
#include "plan_fixtures.hpp"
#include "wall_plan_fixture.hpp"

namespace varnoke::test {

enum class Resize { Triangle, CatmullRom, Mitchell, Lanczos3, BSpline };

inline double resize_weight(Resize f, double x) {
  x = std::fabs(x);
  auto cubic = [&](double b, double c) {
    if (x < 1) return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6;
    if (x < 2)
      return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x +
              (8 * b + 24 * c)) /
             6;
    return 0.0;
  };
  switch (f) {
    case Resize::Triangle: return x < 1 ? 1 - x : 0;
    case Resize::CatmullRom: return cubic(0, 0.5);
    case Resize::Mitchell: return cubic(1.0 / 3, 1.0 / 3);
    case Resize::BSpline: return cubic(1, 0);
    case Resize::Lanczos3: {
      if (x < 1e-9) return 1;
      if (x >= 3) return 0;
      const double px = 3.14159265358979323846 * x;
      return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
    }
  }
  return 0;
}

inline Rgba8Image grey_rgba(uint32_t w, uint32_t h, const std::vector<double>& v) {
  Rgba8Image out{w, h, std::vector<uint8_t>(static_cast<std::size_t>(w) * h * 4, 255)};
  for (std::size_t i = 0; i < v.size(); ++i)
    out.pixels[4 * i] = out.pixels[4 * i + 1] = out.pixels[4 * i + 2] =
        static_cast<uint8_t>(std::clamp(std::lround(v[i]), 0L, 255L));
  return out;
}

inline std::vector<double> grey_values(const Rgba8Image& img) {
  std::vector<double> v(static_cast<std::size_t>(img.width) * img.height);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = img.pixels[4 * i];
  return v;
}

inline Rgba8Image plan_image(const GeneratedPlan& p) {
  return {p.width, p.height, p.rgba};
}

// Resized `k` times through a separable filter, as image programs resize
// (below 1 the kernel is widened by 1 / k, as they do to reduce).
inline Rgba8Image resized_by(const Rgba8Image& img, double k, Resize f) {
  const auto w = static_cast<uint32_t>(std::lround(img.width * k)),
             h = static_cast<uint32_t>(std::lround(img.height * k));
  const double widen = k < 1 ? 1 / k : 1;
  const int reach = static_cast<int>(std::ceil(3 * widen)) + 1;
  auto taps = [&](uint32_t n, uint32_t size) {
    std::vector<std::vector<std::pair<uint32_t, double>>> out(n);
    for (uint32_t o = 0; o < n; ++o) {
      const double s = (o + 0.5) / k - 0.5;
      double total = 0;
      for (int64_t i = static_cast<int64_t>(std::floor(s)) - reach;
           i <= static_cast<int64_t>(std::floor(s)) + reach; ++i) {
        const double wgt = resize_weight(f, (s - static_cast<double>(i)) / widen);
        if (wgt == 0) continue;
        out[o].push_back({static_cast<uint32_t>(std::clamp<int64_t>(i, 0, size - 1)), wgt});
        total += wgt;
      }
      for (auto& t : out[o]) t.second /= total;
    }
    return out;
  };
  const auto xs = taps(w, img.width), ys = taps(h, img.height);
  const std::vector<double> src = grey_values(img);
  std::vector<double> rows(static_cast<std::size_t>(w) * img.height);
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      double v = 0;
      for (auto [i, wgt] : xs[x]) v += wgt * src[static_cast<std::size_t>(y) * img.width + i];
      rows[static_cast<std::size_t>(y) * w + x] = v;
    }
  std::vector<double> out(static_cast<std::size_t>(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      double v = 0;
      for (auto [i, wgt] : ys[y]) v += wgt * rows[static_cast<std::size_t>(i) * w + x];
      out[static_cast<std::size_t>(y) * w + x] = v;
    }
  return grey_rgba(w, h, out);
}

// Rotated by `deg` (clockwise on screen) about the image's centre, same
// size, bilinear, the corners paper. A point (x, y) of the original lands
// at rotate_point(x, y, w, h, deg).
inline Rgba8Image rotated_by(const Rgba8Image& img, double deg) {
  const double a = deg * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
  const double cx = img.width / 2.0, cy = img.height / 2.0;
  const std::vector<double> src = grey_values(img);
  auto at = [&](int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) return 255.0;
    return src[static_cast<std::size_t>(y) * img.width + x];
  };
  std::vector<double> out(src.size());
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x) {
      const double u = x + 0.5 - cx, v = y + 0.5 - cy;
      const double sx = c * u + s * v + cx - 0.5, sy = -s * u + c * v + cy - 0.5;
      const auto x0 = static_cast<int64_t>(std::floor(sx)), y0 = static_cast<int64_t>(std::floor(sy));
      const double fx = sx - x0, fy = sy - y0;
      out[static_cast<std::size_t>(y) * img.width + x] =
          (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
          (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
    }
  return grey_rgba(img.width, img.height, out);
}

inline std::pair<float, float> rotate_point(float x, float y, uint32_t w, uint32_t h, double deg) {
  const double a = deg * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
  const double u = x - w / 2.0, v = y - h / 2.0;
  return {static_cast<float>(c * u - s * v + w / 2.0), static_cast<float>(s * u + c * v + h / 2.0)};
}

// Blurred as a scanner's optics blur: a Gaussian of `sigma` px.
inline Rgba8Image blurred_by(const Rgba8Image& img, double sigma) {
  std::vector<double> k;
  const int r = static_cast<int>(std::ceil(3 * sigma));
  double total = 0;
  for (int i = -r; i <= r; ++i) total += k.emplace_back(std::exp(-0.5 * i * i / (sigma * sigma)));
  for (double& v : k) v /= total;
  const int64_t w = img.width, h = img.height;
  const std::vector<double> a = grey_values(img);
  std::vector<double> b(a.size()), c(a.size());
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) {
      double v = 0;
      for (int i = -r; i <= r; ++i) v += k[i + r] * a[y * w + std::clamp<int64_t>(x + i, 0, w - 1)];
      b[y * w + x] = v;
    }
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) {
      double v = 0;
      for (int i = -r; i <= r; ++i) v += k[i + r] * b[std::clamp<int64_t>(y + i, 0, h - 1) * w + x];
      c[y * w + x] = v;
    }
  return grey_rgba(img.width, img.height, c);
}

// Printed on grey paper and scanned: paper at `paper`, ink at `ink`, and
// noise of about `noise` grey levels.
inline Rgba8Image on_paper(const Rgba8Image& img, double paper, double ink, double noise, uint64_t seed) {
  plan_detail::Lcg rng{seed};
  std::vector<double> v = grey_values(img);
  for (double& g : v) {
    const double n = (rng.next() + rng.next() + rng.next() - 1.5) * 2 * noise;
    g = ink + (paper - ink) * g / 255 + n;
  }
  return grey_rgba(img.width, img.height, v);
}

inline Rgba8Image saved_as_jpeg(const Rgba8Image& img, int quality) {
  Bytes rgb;
  rgb.reserve(img.pixels.size() / 4 * 3);
  for (std::size_t i = 0; i < img.pixels.size(); i += 4)
    rgb.insert(rgb.end(), {img.pixels[i], img.pixels[i], img.pixels[i]});
  return decode_plan_image("jpg", make_jpeg(img.width, img.height, rgb, false, quality)).value();
}

// The image as scanners deliver plans: a JPEG of `quality` on a one-page
// PDF, one point per pixel, `margin` points around it; and the page as the
// import renders it (far larger).
struct ScannerPage {
  SharedBytes pdf;
  Rgba8Image rendered;
};
inline ScannerPage scanner_page(const Rgba8Image& img, int margin = 0, int quality = 95) {
  Bytes rgb;
  rgb.reserve(img.pixels.size() / 4 * 3);
  for (std::size_t i = 0; i < img.pixels.size(); i += 4)
    rgb.insert(rgb.end(), {img.pixels[i], img.pixels[i], img.pixels[i]});
  const Bytes jpeg = make_jpeg(img.width, img.height, rgb, false, quality);
  const std::string w = std::to_string(img.width), h = std::to_string(img.height), m = std::to_string(margin);
  std::string image = "<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
                      " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " +
                      std::to_string(jpeg.size()) + " >>\nstream\n";
  image.append(jpeg.begin(), jpeg.end());
  image += "\nendstream";
  const Bytes pdf = to_bytes(
      make_pdf({{"/MediaBox [0 0 " + std::to_string(img.width + 2 * margin) + " " +
                     std::to_string(img.height + 2 * margin) + "] /Resources << /XObject << /Im0 5 0 R >> >>",
                 "q " + w + " 0 0 " + h + " " + m + " " + m + " cm /Im0 Do Q"}},
               "", "", {image}));
  return {SharedBytes(pdf), decode_plan_image("png", render_pdf_page(pdf, 0).value()).value()};
}

// The plan with its paper inside each area filled with the area's grey (as
// a plan with coloured rooms and furniture prints): the ink drawn on top
// stays, and where areas overlap the later one's grey is seen.
inline Rgba8Image areas_filled(const Rgba8Image& img,
                               const std::vector<std::pair<PlanArea, uint8_t>>& areas) {
  Rgba8Image out = img;
  for (const auto& [a, grey] : areas)
    for (auto y = static_cast<int64_t>(a.y0); y < static_cast<int64_t>(a.y1); ++y)
      for (auto x = static_cast<int64_t>(a.x0); x < static_cast<int64_t>(a.x1); ++x) {
        if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
        const std::size_t i = (static_cast<std::size_t>(y) * img.width + x) * 4;
        const uint8_t v = static_cast<uint8_t>(img.pixels[i] * grey / 255);
        out.pixels[i] = out.pixels[i + 1] = out.pixels[i + 2] = v;
      }
  return out;
}

inline Rgba8Image rooms_filled(const Rgba8Image& img, const std::vector<PlanArea>& rooms, uint8_t grey) {
  std::vector<std::pair<PlanArea, uint8_t>> areas;
  for (const PlanArea& a : rooms) areas.push_back({a, grey});
  return areas_filled(img, areas);
}

// [SECTION] Measuring what detection gives

// Proposals of a plan image through the mask and detection, in image pixels
// divided by `k` (the image's size over the published size).
inline std::vector<DetectedSegment> proposals(const Rgba8Image& img, const std::optional<SharedBytes>& pdf,
                                              float k) {
  const WallMask m = build_wall_mask(img, pdf, 0);
  std::vector<DetectedSegment> out = to_plan_pixels(m, detect_walls(m.mask, m.params));
  for (auto& s : out) {
    for (float* v : {&s.x1, &s.y1, &s.x2, &s.y2, &s.thickness}) *v /= k;
  }
  return out;
}

inline float distance_to(const DetectedSegment& s, float px, float py) {
  const float dx = s.x2 - s.x1, dy = s.y2 - s.y1, dd = dx * dx + dy * dy;
  const float t = dd > 0 ? std::clamp(((px - s.x1) * dx + (py - s.y1) * dy) / dd, 0.0f, 1.0f) : 0.0f;
  return std::hypot(px - s.x1 - t * dx, py - s.y1 - t * dy);
}

// Share of the length of `a` that lies within 3 px (published pixels) of the
// edge of a piece of `b`.
inline double share_near(const std::vector<DetectedSegment>& a, const std::vector<DetectedSegment>& b) {
  double total = 0, near = 0;
  for (const auto& s : a) {
    const double len = std::hypot(s.x2 - s.x1, s.y2 - s.y1);
    for (double t = 0; t <= len; t += 1) {
      const float u = len > 0 ? static_cast<float>(t / len) : 0.0f;
      const float x = s.x1 + (s.x2 - s.x1) * u, y = s.y1 + (s.y2 - s.y1) * u;
      total += 1;
      near += std::any_of(b.begin(), b.end(),
                          [&](auto& r) { return distance_to(r, x, y) <= 3 + r.thickness / 2; });
    }
  }
  return total > 0 ? near / total : 1.0;
}

}  // namespace varnoke::test
