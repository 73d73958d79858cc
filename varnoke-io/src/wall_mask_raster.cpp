// The grey of a plan image, its histogram and the threshold parting ink
// from paper.
#include <algorithm>
#include <cmath>

#include <varnoke/core/parallel.hpp>

#include "wall_mask_raster.hpp"

namespace varnoke::wallmask {

uint32_t luma_of(const uint8_t* px) {
  const float a = static_cast<float>(px[3]) / 255.0f;
  float l = (1.0f - a) * 255.0f + (0.299f * static_cast<float>(px[0]) + 0.587f * static_cast<float>(px[1]) +
                                   0.114f * static_cast<float>(px[2])) *
                                      a;
  l = std::clamp(l, 0.0f, 255.0f);
  return static_cast<uint32_t>(l);
}

uint32_t otsu_threshold(const GreyHistogram& count) {
  double n = 0, s = 0;
  for (int v = 0; v < 256; ++v) {
    n += static_cast<double>(count[v]);
    s += static_cast<double>(v) * static_cast<double>(count[v]);
  }
  uint32_t threshold = 128;
  double best = 0, wb = 0, sum_b = 0;
  for (int v = 0; v < 256; ++v) {
    wb += static_cast<double>(count[v]);
    if (wb == 0) continue;
    const double wf = n - wb;
    if (wf == 0) break;
    sum_b += static_cast<double>(v) * static_cast<double>(count[v]);
    const double mb = sum_b / wb, mf = (s - sum_b) / wf;
    const double between = wb * wf * (mb - mf) * (mb - mf);
    if (between > best) {
      best = between;
      threshold = static_cast<uint32_t>(v);
    }
  }
  return threshold;
}

GreyImage lumas(const Rgba8Image& image) {
  GreyImage out{image.width, image.height, std::vector<uint8_t>(std::size_t{image.width} * image.height)};
  const uint8_t* px = image.pixels.data();
  parallel_for(out.pixels.size(), 1u << 16, [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) out.pixels[i] = static_cast<uint8_t>(luma_of(px + 4 * i));
  });
  return out;
}

GreyImage turned(const GreyImage& image, double deg) {
  const uint64_t w = image.width, h = image.height;
  GreyImage out{w, h, std::vector<uint8_t>(image.pixels.size())};
  const double a = deg * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
  const double cx = static_cast<double>(w) / 2, cy = static_cast<double>(h) / 2;
  auto at = [&](int64_t x, int64_t y) -> double {
    if (x < 0 || y < 0 || static_cast<uint64_t>(x) >= w || static_cast<uint64_t>(y) >= h) return 255;
    return image.pixels[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)];
  };
  // Catmull-Rom weights of the four pixels around a point `f` past the second.
  auto weights = [](double f, double* k) {
    for (int i = 0; i < 4; ++i) k[i] = resampler_weight(Resampler::CatmullRom, f + 1 - i);
  };
  parallel_for(static_cast<std::size_t>(h), 8, [&](std::size_t b, std::size_t e) {
    for (std::size_t y = b; y < e; ++y)
      for (uint64_t x = 0; x < w; ++x) {
        // The source point that lands on this pixel's centre, read by a
        // cubic: a line a pixel wide keeps its width, where a linear read
        // halfway between two pixels spreads it over both.
        const double u = static_cast<double>(x) + 0.5 - cx, v = static_cast<double>(y) + 0.5 - cy;
        const double sx = c * u + s * v + cx - 0.5, sy = -s * u + c * v + cy - 0.5;
        const auto x0 = static_cast<int64_t>(std::floor(sx)), y0 = static_cast<int64_t>(std::floor(sy));
        double kx[4], ky[4];
        weights(sx - static_cast<double>(x0), kx);
        weights(sy - static_cast<double>(y0), ky);
        double g = 0;
        for (int j = 0; j < 4; ++j) {
          double row = 0;
          for (int i = 0; i < 4; ++i) row += kx[i] * at(x0 - 1 + i, y0 - 1 + j);
          g += ky[j] * row;
        }
        out.pixels[y * w + x] = static_cast<uint8_t>(std::clamp(std::lround(g), 0L, 255L));
      }
  });
  return out;
}

GreyHistogram grey_histogram(const GreyImage& image) {
  const uint64_t w = image.width, h = image.height;
  const uint8_t* px = image.pixels.data();
  const std::size_t rows_per_chunk = std::max<std::size_t>(1, (1u << 18) / std::max<uint64_t>(w, 1));
  const std::size_t chunks = static_cast<std::size_t>((h + rows_per_chunk - 1) / rows_per_chunk);
  std::vector<GreyHistogram> partial(chunks);
  parallel_for(chunks, 1, [&](std::size_t b, std::size_t e) {
    for (std::size_t c = b; c < e; ++c) {
      auto& hist = partial[c];
      hist.fill(0);
      const uint64_t y1 = std::min<uint64_t>(h, (c + 1) * rows_per_chunk);
      for (uint64_t i = c * rows_per_chunk * w; i < y1 * w; ++i) ++hist[px[i]];
    }
  });
  GreyHistogram hist{};
  for (const auto& p : partial)
    for (int v = 0; v < 256; ++v) hist[v] += p[v];
  return hist;
}

namespace {

// Filled rooms cover a fifth of the plan or more; a plan's walls drawn grey
// (poché) cover less.
constexpr double kLeastFillShare = 0.2;
// The valley on either side of the fills, against their peak: fills are a
// mode of their own, never the edges' ramp from ink to paper nor one side
// of a noisy or unevenly lit paper.
constexpr double kDeepestValley = 0.2;

// The count and mean grey of greys lo <= v < hi.
struct GreyClass {
  double n = 0, mean = 0;
};

GreyClass grey_class(const GreyHistogram& count, uint32_t lo, uint32_t hi) {
  GreyClass c;
  double s = 0;
  for (uint32_t v = lo; v < hi; ++v) {
    c.n += static_cast<double>(count[v]);
    s += static_cast<double>(count[v]) * v;
  }
  if (c.n > 0) c.mean = s / c.n;
  return c;
}

// The count at v over the 9 greys around it, so that a mode's peak and the
// valleys beside it read the same through JPEG and scanner noise.
double smoothed(const GreyHistogram& count, int v) {
  double s = 0;
  for (int u = std::max(0, v - 4); u <= std::min(255, v + 4); ++u) s += static_cast<double>(count[u]);
  return s / 9;
}

double lowest_between(const GreyHistogram& count, double a, double b) {
  double low = 1e300;
  for (auto v = static_cast<int>(std::ceil(a)); v <= static_cast<int>(b); ++v)
    low = std::min(low, smoothed(count, v));
  return low;
}

}  // namespace

std::array<uint32_t, 2> otsu_three_levels(const GreyHistogram& count) {
  std::array<double, 257> n{}, s{};
  for (int v = 0; v < 256; ++v) {
    n[v + 1] = n[v] + static_cast<double>(count[v]);
    s[v + 1] = s[v] + static_cast<double>(v) * static_cast<double>(count[v]);
  }
  // The split of most variance between the classes: the greatest sum of
  // each class's sum squared over its count.
  std::array<uint32_t, 2> best_at{0, 0};
  double best = 0;
  for (int a = 1; a < 255; ++a) {
    if (n[a] == 0) continue;
    const double q0 = s[a] * s[a] / n[a];
    for (int b = a + 1; b < 256; ++b) {
      const double n1 = n[b] - n[a], n2 = n[256] - n[b];
      if (n1 == 0) continue;
      if (n2 == 0) break;
      const double s1 = s[b] - s[a], s2 = s[256] - s[b];
      const double q = q0 + s1 * s1 / n1 + s2 * s2 / n2;
      if (q > best) {
        best = q;
        best_at = {static_cast<uint32_t>(a), static_cast<uint32_t>(b)};
      }
    }
  }
  return best_at;
}

std::optional<GreyFills> grey_fills(const GreyHistogram& count) {
  const auto [a, b] = otsu_three_levels(count);
  if (a == 0) return std::nullopt;
  const GreyClass ink = grey_class(count, 0, a), fill = grey_class(count, a, b),
                  paper = grey_class(count, b, 256);
  // Fills Otsu's threshold already leaves out need nothing.
  if (fill.mean >= otsu_threshold(count)) return std::nullopt;
  if (fill.n < kLeastFillShare * (ink.n + fill.n + paper.n)) return std::nullopt;
  double peak = 0;
  uint32_t peak_at = a;
  for (uint32_t v = a; v < b; ++v)
    if (const double c = smoothed(count, static_cast<int>(v)); c > peak) peak = c, peak_at = v;
  if (lowest_between(count, ink.mean, fill.mean) > kDeepestValley * peak ||
      lowest_between(count, fill.mean, paper.mean) > kDeepestValley * peak)
    return std::nullopt;
  // The foot of the fills' mode: where it falls into the valley below it,
  // less the smoothing's reach.
  uint32_t foot = peak_at;
  while (foot > a && smoothed(count, static_cast<int>(foot)) > kDeepestValley * peak) --foot;
  return GreyFills{a, b, std::max(a, foot - std::min<uint32_t>(foot, 4))};
}

uint32_t ink_threshold(const GreyHistogram& count) {
  const auto fills = grey_fills(count);
  // Halfway between Otsu's split and the fills' foot: the split, halfway
  // between the ink's and the fills' means, drops the paler half of the soft
  // lines drawn on the paper beside them; the foot leaves no margin for the
  // fills' noise or for light line work drawn inside them.
  if (fills) return std::clamp<uint32_t>((fills->lo + fills->foot) / 2, 60, 200);
  return std::clamp<uint32_t>(otsu_threshold(count), 60, 200);
}

double ink_contrast(const GreyHistogram& hist, uint32_t threshold) {
  const GreyClass ink = grey_class(hist, 0, threshold);
  uint64_t paper = 0;
  for (uint32_t v = threshold; v < 256; ++v) paper += hist[v];
  uint64_t seen = 0;
  double paper_median = 255;
  for (uint32_t v = threshold; v < 256 && paper > 0; ++v) {
    seen += hist[v];
    if (2 * seen >= paper) {
      paper_median = v;
      break;
    }
  }
  return std::max(1.0, paper_median - ink.mean);
}

double soft_edge_area(const GreyHistogram& hist, uint32_t threshold, uint64_t f) {
  // Where rooms are filled, the ink's edges fade into the fills: the greys
  // of the paper beyond are no part of them.
  const auto fills = grey_fills(hist);
  const uint32_t top = fills && threshold < fills->hi ? fills->hi : 256;
  double ink = 0, ink_sum = 0, paper = 0, paper_sum = 0;
  for (uint32_t v = 0; v < top; ++v) {
    const double n = static_cast<double>(hist[v]);
    (v < threshold ? ink : paper) += n;
    (v < threshold ? ink_sum : paper_sum) += n * v;
  }
  if (ink == 0 || paper == 0) return 0;
  const double dark = ink_sum / ink, light = paper_sum / paper;
  const double lo = dark + 0.25 * (light - dark), hi = dark + 0.75 * (light - dark);
  double grey = 0;
  for (uint32_t v = 0; v < 256; ++v)
    if (v >= lo && v <= hi) grey += static_cast<double>(hist[v]);
  return grey / static_cast<double>(f * f);
}

}  // namespace varnoke::wallmask
