// The wall mask of a plan: the PDF page drawn in the PDF worker (its MuPDF
// device is in the worker's own library, wall_mask_pdf.cpp), or the raster
// thresholded by Otsu's method.
//
// [SECTION] Raster path
// [SECTION] The pixels a raster was drawn from
// [SECTION] The grid a resampling filter leaves
#include <varnoke/io/wall_mask.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include <varnoke/core/parallel.hpp>

#include "pdf_worker.hpp"

namespace varnoke {

namespace {

// [SECTION] Raster path

uint32_t luma_of(const uint8_t* px) {
  const float a = static_cast<float>(px[3]) / 255.0f;
  float l = (1.0f - a) * 255.0f + (0.299f * static_cast<float>(px[0]) + 0.587f * static_cast<float>(px[1]) +
                                   0.114f * static_cast<float>(px[2])) *
                                      a;
  l = std::clamp(l, 0.0f, 255.0f);
  return static_cast<uint32_t>(l);
}

uint32_t otsu_threshold(const std::array<uint64_t, 256>& count) {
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

float scale_of(uint64_t image_width, uint64_t mask_width) {
  // An empty plan has no pixels to scale; 1 keeps the value finite.
  if (mask_width == 0) return 1.0f;
  return static_cast<float>(image_width) / static_cast<float>(mask_width);
}

bool cancelled(const CancelCheck& cancel) {
  return cancel && cancel();
}

// Area, in pixels of a mask reduced by `f`, of the pixels whose grey lies in
// the middle half between the mean ink and the mean paper on either side of
// `threshold`: the soft edges an enlarged or blurred image has and a drawn
// one has not.
double soft_edge_area(const std::array<uint64_t, 256>& hist, uint32_t threshold, uint64_t f) {
  double ink = 0, ink_sum = 0, paper = 0, paper_sum = 0;
  for (uint32_t v = 0; v < 256; ++v) {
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

// [SECTION] The pixels a raster was drawn from

// An enlarged raster keeps the grid of the raster it was made from: along a
// row or a column, the distance from one edge to the next edge of the same
// kind (paper to ink, or ink to paper) is a whole number of its pixels, so a
// whole multiple of the enlargement. The distances are measured where the
// grey crosses the threshold, to a 16th of a pixel, up to 48 px apart.
constexpr double kSpacingBins = 16;
constexpr double kMaxSpacing = 48;
constexpr std::size_t kSpacingCount = static_cast<std::size_t>(kMaxSpacing * kSpacingBins) + 2;
// Below this, the source's pixels are too close to the image's to bother.
constexpr double kLeastGrid = 1.4;

// Follows one line of pixels and calls on_edge(position, kind) where the grey
// crosses the threshold, kind 0 from paper to ink and 1 back.
struct EdgeTrack {
  uint32_t prev = 0;
  bool started = false;

  template <class OnEdge>
  void step(uint32_t v, double pos, uint32_t threshold, OnEdge&& on_edge) {
    if (started && (prev < threshold) != (v < threshold)) {
      const double level = static_cast<double>(threshold) - 0.5;
      on_edge(pos - 0.5 + (level - prev) / (static_cast<double>(v) - prev), v < threshold ? 0 : 1);
    }
    prev = v;
    started = true;
  }
};

// An enlargement of a smooth raster keeps no grid in its edges, but its
// grey bends at the source's pixel centres: the interpolation is a
// polynomial between them. Follows one line of pixels and calls
// on_edge(position, kind) at every peak of the bend (the second difference),
// kind 0 where the grey bends up and 1 where it bends down.
struct KinkTrack {
  int32_t g0 = 0, g1 = 0;     // the two pixels before
  int32_t d_prev = 0, d = 0;  // second differences at the two pixels before that
  int n = 0;
  static constexpr int32_t kLeastBend = 6;

  template <class OnEdge>
  void step(uint32_t v, double pos, uint32_t, OnEdge&& on_edge) {
    const int32_t g = static_cast<int32_t>(v);
    if (n >= 2) {
      const int32_t next = g0 - 2 * g1 + g;  // at pos - 1
      if (n >= 4) {
        const int32_t a = std::abs(d_prev), b = std::abs(d), c = std::abs(next);
        if (b >= kLeastBend && b > a && b >= c) {
          const double curve = static_cast<double>(a) - 2.0 * b + c;
          const double shift = curve < 0 ? 0.5 * (a - c) / curve : 0.0;
          on_edge(pos - 2.0 + 0.5 + shift, d > 0 ? 0 : 1);
        }
      }
      d_prev = d;
      d = next;
    }
    g0 = g1;
    g1 = g;
    ++n;
  }
};

struct GreyImage {
  uint64_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

GreyImage lumas(const Rgba8Image& image) {
  GreyImage out{image.width, image.height, std::vector<uint8_t>(std::size_t{image.width} * image.height)};
  const uint8_t* px = image.pixels.data();
  parallel_for(out.pixels.size(), 1u << 16, [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) out.pixels[i] = static_cast<uint8_t>(luma_of(px + 4 * i));
  });
  return out;
}

// Calls on_edge(state, axis, position, last) for every edge of every row
// (axis 0) and column (axis 1), `last` being the position of the line's
// previous edge of the same kind. Bands of lines run in parallel, each with
// its own copy of `init`, handed back for the caller to add up.
template <class Track, class State, class OnEdge>
std::vector<State> for_each_edge(const GreyImage& image, uint32_t threshold, const State& init,
                                 const OnEdge& on_edge) {
  const uint64_t w = image.width, h = image.height;
  const uint8_t* px = image.pixels.data();
  constexpr std::size_t kBlock = 256;
  const std::size_t row_tasks = static_cast<std::size_t>((h + kBlock - 1) / kBlock);
  const std::size_t col_tasks = static_cast<std::size_t>((w + kBlock - 1) / kBlock);
  std::vector<State> partial(row_tasks + col_tasks, init);
  parallel_for(row_tasks + col_tasks, 1, [&](std::size_t b, std::size_t e) {
    for (std::size_t task = b; task < e; ++task) {
      State& state = partial[task];
      if (task < row_tasks) {
        for (uint64_t y = task * kBlock; y < std::min<uint64_t>(h, (task + 1) * kBlock); ++y) {
          const uint8_t* row = px + y * w;
          Track track;
          double last[2] = {-1e300, -1e300};
          for (uint64_t x = 0; x < w; ++x)
            track.step(row[x], static_cast<double>(x), threshold, [&](double p, int kind) {
              on_edge(state, 0, p, last[kind]);
              last[kind] = p;
            });
        }
      } else {
        const uint64_t c0 = (task - row_tasks) * kBlock, c1 = std::min<uint64_t>(w, c0 + kBlock);
        std::vector<Track> tracks(static_cast<std::size_t>(c1 - c0));
        std::vector<std::array<double, 2>> last(static_cast<std::size_t>(c1 - c0), {-1e300, -1e300});
        for (uint64_t y = 0; y < h; ++y) {
          const uint8_t* row = px + y * w;
          for (uint64_t c = c0; c < c1; ++c)
            tracks[c - c0].step(row[c], static_cast<double>(y), threshold, [&](double p, int kind) {
              on_edge(state, 1, p, last[c - c0][kind]);
              last[c - c0][kind] = p;
            });
        }
      }
    }
  });
  return partial;
}

// Bins of an edge's position along its row or column.
constexpr double kPositionBins = 8;

struct EdgeCounts {
  std::vector<uint64_t> spacings;      // by spacing, kSpacingBins per px
  std::vector<uint32_t> positions[2];  // by position along x and along y, kPositionBins per px
};

template <class Track = EdgeTrack>
EdgeCounts count_edges(const GreyImage& image, uint32_t threshold) {
  EdgeCounts init;
  init.spacings.assign(kSpacingCount, 0);
  init.positions[0].assign(static_cast<std::size_t>((image.width + 2) * kPositionBins), 0);
  init.positions[1].assign(static_cast<std::size_t>((image.height + 2) * kPositionBins), 0);
  auto partial =
      for_each_edge<Track>(image, threshold, init, [](EdgeCounts& c, int axis, double p, double last) {
        const double d = p - last;
        if (d <= kMaxSpacing) ++c.spacings[static_cast<std::size_t>(std::lround(d * kSpacingBins))];
        auto& bins = c.positions[axis];
        bins[std::min(bins.size() - 1, static_cast<std::size_t>(std::max(0.0, (p + 1.0) * kPositionBins)))] +=
            1;
      });
  EdgeCounts total = std::move(init);
  for (const auto& p : partial) {
    for (std::size_t i = 0; i < kSpacingCount; ++i) total.spacings[i] += p.spacings[i];
    for (int axis = 0; axis < 2; ++axis)
      for (std::size_t i = 0; i < p.positions[axis].size(); ++i)
        total.positions[axis][i] += p.positions[axis][i];
  }
  return total;
}

// How well the edges' positions along each axis sit at one phase of a grid
// of period k, and that phase (px, from -k/2 to k/2).
struct GridFit {
  double fit = 0;
  std::array<double, 2> phase{};
};

GridFit position_fit(const EdgeCounts& c, double k) {
  GridFit out;
  double n = 0;
  for (int axis = 0; axis < 2; ++axis) {
    double re = 0, im = 0;
    const auto& bins = c.positions[axis];
    for (std::size_t i = 0; i < bins.size(); ++i) {
      if (bins[i] == 0) continue;
      const double p = (static_cast<double>(i) + 0.5) / kPositionBins - 1.0;
      const double a = 2.0 * 3.14159265358979323846 * p / k;
      re += bins[i] * std::cos(a);
      im += bins[i] * std::sin(a);
      n += bins[i];
    }
    out.fit += std::hypot(re, im);
    out.phase[axis] = std::atan2(im, re) / (2.0 * 3.14159265358979323846) * k;
  }
  out.fit = n > 0 ? out.fit / n : 0;
  return out;
}

// A grid's period from a guess within `reach` (a share of it) of it: the one
// at which the edges' positions, over the whole image, keep their phase
// best. Three rounds of 41 steps, each 20 times finer.
GridFit refine_grid(const EdgeCounts& c, double& k, double reach) {
  GridFit best = position_fit(c, k);
  for (double step : {reach / 20, reach / 400, reach / 8000}) {
    const double centre = k;
    for (int i = -20; i <= 20; ++i) {
      const double at = centre * (1.0 + step * i);
      const GridFit f = position_fit(c, at);
      if (f.fit > best.fit) {
        best = f;
        k = at;
      }
    }
  }
  return best;
}

// The smaller raster an enlargement by k was made from: its luma at the
// centre of every source pixel (interpolating enlargements keep the source's
// values there), between the image's own pixels read linearly.
GreyImage grid_samples(const GreyImage& image, double k, std::array<double, 2> phase) {
  const uint64_t w = image.width, h = image.height;
  GreyImage out;
  out.width = std::max<uint64_t>(static_cast<uint64_t>(std::llround(static_cast<double>(w) / k)), 1);
  out.height = std::max<uint64_t>(static_cast<uint64_t>(std::llround(static_cast<double>(h) / k)), 1);
  out.pixels.resize(out.width * out.height);
  struct Tap {
    uint64_t i0, i1;
    double t;
  };
  auto taps = [&](uint64_t n, uint64_t size, double shift) {
    std::vector<Tap> v(static_cast<std::size_t>(n));
    for (uint64_t u = 0; u < n; ++u) {
      const double s = (static_cast<double>(u) + 0.5) * k + shift - 0.5;
      const double c = std::clamp(s, 0.0, static_cast<double>(size - 1));
      const auto i0 = static_cast<uint64_t>(c);
      v[u] = {i0, std::min(i0 + 1, size - 1), c - static_cast<double>(i0)};
    }
    return v;
  };
  const std::vector<Tap> xs = taps(out.width, w, phase[0]), ys = taps(out.height, h, phase[1]);
  const uint8_t* px = image.pixels.data();
  parallel_for(static_cast<std::size_t>(out.height), 1, [&](std::size_t b, std::size_t e) {
    for (std::size_t v = b; v < e; ++v) {
      const Tap& ty = ys[v];
      const uint8_t* r0 = px + ty.i0 * w;
      const uint8_t* r1 = px + ty.i1 * w;
      uint8_t* dst = out.pixels.data() + v * out.width;
      for (uint64_t u = 0; u < out.width; ++u) {
        const Tap& tx = xs[u];
        const double top = (1 - tx.t) * r0[tx.i0] + tx.t * r0[tx.i1];
        const double bottom = (1 - tx.t) * r1[tx.i0] + tx.t * r1[tx.i1];
        dst[u] = static_cast<uint8_t>(std::clamp(std::lround((1 - ty.t) * top + ty.t * bottom), 0L, 255L));
      }
    }
  });
  return out;
}

// How well the spacings line up on multiples of k, from 0 (not at all) to
// 1. Each distinct spacing weighs by the logarithm of its count, so that a
// few repeated ones (hatching, double lines) cannot make a grid alone.
double grid_fit(const std::vector<double>& weight, double total, double k) {
  double re = 0, im = 0;
  for (std::size_t i = 0; i < weight.size(); ++i) {
    if (weight[i] == 0) continue;
    const double a = 2.0 * 3.14159265358979323846 * (static_cast<double>(i) / kSpacingBins) / k;
    re += weight[i] * std::cos(a);
    im += weight[i] * std::sin(a);
  }
  return std::hypot(re, im) / total;
}

// Peaks (period, fit) of how well the spacings line up on a period: narrow
// ones, `over_sides` times the fit a tenth off either side and at least
// `least_fit`. None for a drawing of a few edges, which lines up on anything.
std::vector<std::pair<double, double>> spacing_peaks(const std::vector<uint64_t>& hist, double least_fit,
                                                     double over_sides) {
  std::vector<double> weight(hist.size(), 0);
  double total = 0;
  uint64_t spacings = 0, distinct = 0;
  for (std::size_t i = 0; i < hist.size(); ++i) {
    spacings += hist[i];
    distinct += hist[i] != 0;
    weight[i] = std::log1p(static_cast<double>(hist[i]));
    total += weight[i];
  }
  std::vector<std::pair<double, double>> peaks;
  if (spacings < 1000 || distinct < 8) return peaks;
  constexpr double kLeast = kLeastGrid, kMost = 6.5, kStep = 1.002, kSide = 1.12;
  double before = 0, at = grid_fit(weight, total, kLeast);
  for (double k = kLeast * kStep; k <= kMost; k *= kStep) {
    const double after = grid_fit(weight, total, k);
    const double peak_k = k / kStep;
    if (at >= least_fit && at > before && at >= after &&
        at >= over_sides * grid_fit(weight, total, peak_k * kSide) &&
        at >= over_sides * grid_fit(weight, total, peak_k / kSide))
      peaks.emplace_back(peak_k, at);
    before = at;
    at = after;
  }
  return peaks;
}

// The period of the grid the spacings of an enlargement's edges keep, or 0.
// A grid shows as a narrow peak of the fit, high above the fit a tenth off
// either side; the fit of a drawn plan, whose edges lie anywhere, stays low
// and smooth. Its grid's halves and thirds fit too, sometimes better
// (antialiased lines end between pixels): the grid is the largest peak at
// least half as good as the best.
double spacing_grid(const std::vector<uint64_t>& hist) {
  constexpr double kLeastFit = 0.12, kPeakOverSides = 2.0, kNearBest = 0.5;
  const auto peaks = spacing_peaks(hist, kLeastFit, kPeakOverSides);
  double best = 0;
  for (const auto& p : peaks) best = std::max(best, p.second);
  double grid = 0;
  for (const auto& p : peaks)
    if (p.second >= kNearBest * best) grid = std::max(grid, p.first);
  return grid;
}

// Filters whose enlargements are read from the sum of their kernels.
enum class Resampler : uint8_t { Lanczos3, BSpline, CatmullRom, Mitchell, Triangle };

struct Grid {
  double scale = 0;  // image pixels per source pixel; 0 without a grid
  std::array<double, 2> phase{};
  bool known = false;  // the scale given was the one the edges keep
  // Set where the source is the least-squares sum of a filter's kernels.
  std::optional<Resampler> filter;
};

// A raster drawn at its own size has sharp edges: across an edge the grey
// moves from ink to paper within a pixel or two (a crisp plan in one, an
// antialiased or JPEG one in about 1.3). An enlargement's edges are as wide
// as the enlargement. The width of an edge is its contrast over its
// steepest step; only an image whose edges are wider is searched for the
// grid its bends keep.
constexpr double kLeastSmoothEdge = 1.8;  // px
constexpr int kEdgeReach = 12;            // px either side where the contrast is read
constexpr double kWidthBins = 8;          // per px
constexpr double kMostWidth = 24;         // px

// The median width of the image's strong edges (px), 0 without enough.
double edge_width(const GreyImage& image, uint32_t threshold, double ink, double paper) {
  const uint64_t w = image.width, h = image.height;
  const double strong = 0.6 * (paper - ink);
  constexpr std::size_t kBins = static_cast<std::size_t>(kMostWidth * kWidthBins) + 1;
  // Rows and columns alike: v(i) reads the i-th pixel of the line.
  auto line_widths = [&](auto&& v, int64_t n, std::vector<uint64_t>& bins) {
    for (int64_t i = 1; i < n; ++i) {
      if ((v(i - 1) < threshold) == (v(i) < threshold)) continue;
      int lo = 255, hi = 0;
      for (int64_t j = std::max<int64_t>(0, i - kEdgeReach); j < std::min<int64_t>(n, i + kEdgeReach); ++j) {
        lo = std::min<int>(lo, static_cast<int>(v(j)));
        hi = std::max<int>(hi, static_cast<int>(v(j)));
      }
      if (hi - lo < strong) continue;
      int step = 0;
      for (int64_t j = std::max<int64_t>(1, i - 2); j <= std::min<int64_t>(n - 1, i + 2); ++j)
        step = std::max(step, std::abs(static_cast<int>(v(j)) - static_cast<int>(v(j - 1))));
      if (step == 0) continue;
      ++bins[std::min(kBins - 1, static_cast<std::size_t>(static_cast<double>(hi - lo) / step * kWidthBins))];
    }
  };
  const uint8_t* px = image.pixels.data();
  constexpr std::size_t kBlock = 64;
  const std::size_t row_tasks = static_cast<std::size_t>((h + kBlock - 1) / kBlock);
  const std::size_t col_tasks = static_cast<std::size_t>((w + kBlock - 1) / kBlock);
  std::vector<std::vector<uint64_t>> partial(row_tasks + col_tasks, std::vector<uint64_t>(kBins, 0));
  parallel_for(row_tasks + col_tasks, 1, [&](std::size_t b, std::size_t e) {
    for (std::size_t task = b; task < e; ++task) {
      auto& bins = partial[task];
      if (task < row_tasks) {
        for (uint64_t y = task * kBlock; y < std::min<uint64_t>(h, (task + 1) * kBlock); ++y) {
          const uint8_t* row = px + y * w;
          line_widths([&](int64_t i) { return static_cast<uint32_t>(row[i]); }, static_cast<int64_t>(w),
                      bins);
        }
      } else {
        const uint64_t x0 = (task - row_tasks) * kBlock;
        for (uint64_t x = x0; x < std::min<uint64_t>(w, x0 + kBlock); ++x)
          line_widths([&](int64_t i) { return static_cast<uint32_t>(px[static_cast<uint64_t>(i) * w + x]); },
                      static_cast<int64_t>(h), bins);
      }
    }
  });
  std::vector<uint64_t> bins(kBins, 0);
  uint64_t total = 0;
  for (const auto& p : partial)
    for (std::size_t i = 0; i < kBins; ++i) bins[i] += p[i], total += p[i];
  if (total < 1000) return 0;
  uint64_t seen = 0;
  for (std::size_t i = 0; i < kBins; ++i) {
    seen += bins[i];
    if (2 * seen >= total) return (static_cast<double>(i) + 0.5) / kWidthBins;
  }
  return 0;
}

// Whether the image's edges are as wide as an enlargement's.
bool edges_are_smooth(const GreyImage& image, uint32_t threshold) {
  double ink = 0, ink_sum = 0, paper = 0, paper_sum = 0;
  for (uint8_t v : image.pixels) {
    (v < threshold ? ink : paper) += 1;
    (v < threshold ? ink_sum : paper_sum) += v;
  }
  if (ink == 0 || paper == 0) return false;
  return edge_width(image, threshold, ink_sum / ink, paper_sum / paper) >= kLeastSmoothEdge;
}

// Whether the edges keep a grid of period k: their positions sit at one
// phase far better than at a period a tenth off either side.
bool edges_keep_grid(const EdgeCounts& c, const GridFit& fit, double k) {
  constexpr double kSide = 1.12, kOverSides = 2.0, kLeastFit = 0.2;
  const double sides = std::max(position_fit(c, k * kSide).fit, position_fit(c, k / kSide).fit);
  return fit.fit >= kLeastFit && fit.fit >= kOverSides * sides;
}

// [SECTION] The grid a resampling filter leaves

// A smooth plan enlarged by a windowed sinc (Lanczos) or a cubic B-spline
// keeps no grid in its edges or bends, but every row and column of it is
// still the filter's kernel placed at the source's pixels and added up. The
// grid is found as the period and phase at which short stretches of the
// image's strongest lines are that sum exactly (to the rounding of the
// grey), and the source's pixels are what the sum is of. Pixels at black
// or white tell nothing there: the sum past them was clamped.

double resampler_weight(Resampler f, double x) {
  x = std::fabs(x);
  if (f == Resampler::BSpline) {
    if (x < 1) return (3 * x * x * x - 6 * x * x + 4) / 6;
    if (x < 2) return (2 - x) * (2 - x) * (2 - x) / 6;
    return 0;
  }
  if (f == Resampler::CatmullRom) {
    if (x < 1) return (3 * x * x * x - 5 * x * x + 2) / 2;
    if (x < 2) return (-x * x * x + 5 * x * x - 8 * x + 4) / 2;
    return 0;
  }
  if (f == Resampler::Mitchell) {
    if (x < 1) return (21 * x * x * x - 36 * x * x + 16) / 18;
    if (x < 2) return (-7 * x * x * x + 36 * x * x - 60 * x + 32) / 18;
    return 0;
  }
  if (f == Resampler::Triangle) return x < 1 ? 1 - x : 0;
  if (x < 1e-9) return 1;
  if (x >= 3) return 0;
  const double p = 3.14159265358979323846 * x;
  return 3 * std::sin(p) * std::sin(p / 3) / (p * p);
}

int resampler_reach(Resampler f) {
  if (f == Resampler::Lanczos3) return 3;
  return f == Resampler::Triangle ? 1 : 2;
}

// The weights of the source's pixels on the image's pixel x, for a grid of
// period k whose pixel u is centred at (u + 0.5) k + shift - 0.5: from pixel
// `first` on, normalised as image programs do.
struct Taps {
  int64_t first = 0;
  int count = 0;
  double w[8] = {};
};

Taps taps_at(Resampler f, double x, double k, double shift) {
  const double s = (x + 0.5 - shift) / k - 0.5;
  const int reach = resampler_reach(f);
  Taps t;
  t.first = static_cast<int64_t>(std::floor(s)) - reach + 1;
  double total = 0;
  for (int j = 0; j < 2 * reach; ++j)
    total += t.w[j] = resampler_weight(f, s - static_cast<double>(t.first + j));
  t.count = 2 * reach;
  if (total != 0)
    for (int j = 0; j < t.count; ++j) t.w[j] /= total;
  return t;
}

// The taps of the pixels lo .. hi - 1 of a line: the same for every line of
// the image at one grid.
std::vector<Taps> line_taps(Resampler f, int64_t lo, int64_t hi, double k, double shift) {
  std::vector<Taps> out;
  out.reserve(static_cast<std::size_t>(std::max<int64_t>(hi - lo, 0)));
  for (int64_t x = lo; x < hi; ++x) out.push_back(taps_at(f, static_cast<double>(x), k, shift));
  return out;
}

// Least squares of a banded system, solved in place: `ata` holds row i's
// band (columns i .. i + band - 1) at i * band, `atb` becomes the solution.
void solve_banded(std::vector<double>& ata, std::vector<double>& atb, int64_t n, int band) {
  double ridge = 0;
  for (int64_t i = 0; i < n; ++i) ridge += ata[static_cast<std::size_t>(i * band)];
  ridge = ridge / static_cast<double>(std::max<int64_t>(n, 1)) * 1e-9 + 1e-12;
  for (int64_t i = 0; i < n; ++i) ata[static_cast<std::size_t>(i * band)] += ridge;
  // Banded Cholesky: U^T U with U's row i in the same place.
  for (int64_t i = 0; i < n; ++i) {
    double* ri = &ata[static_cast<std::size_t>(i * band)];
    const double d = std::sqrt(std::max(ri[0], 1e-300));
    for (int j = 0; j < band; ++j) ri[j] /= d;
    for (int j = 1; j < band && i + j < n; ++j) {
      double* rj = &ata[static_cast<std::size_t>((i + j) * band)];
      for (int l = j; l < band; ++l) rj[l - j] -= ri[j] * ri[l];
    }
  }
  for (int64_t i = 0; i < n; ++i) {
    const double* ri = &ata[static_cast<std::size_t>(i * band)];
    atb[static_cast<std::size_t>(i)] /= ri[0];
    for (int j = 1; j < band && i + j < n; ++j)
      atb[static_cast<std::size_t>(i + j)] -= ri[j] * atb[static_cast<std::size_t>(i)];
  }
  for (int64_t i = n - 1; i >= 0; --i) {
    const double* ri = &ata[static_cast<std::size_t>(i * band)];
    double v = atb[static_cast<std::size_t>(i)];
    for (int j = 1; j < band && i + j < n; ++j) v -= ri[j] * atb[static_cast<std::size_t>(i + j)];
    atb[static_cast<std::size_t>(i)] = v / ri[0];
  }
}

// The source pixels, `n` of them, whose sum best gives the line `y` (its
// pixels `step` apart), and the squared misfit. Pixels past either end are
// the end ones, as image programs extend an image. With `lo` .. `hi` only
// that stretch of the line is fitted, by the source pixels it reaches;
// `taps` are its pixels' (line_taps).
struct LineFit {
  std::vector<double> source;
  double misfit = 0;
};

template <class T>
LineFit fit_line(Resampler f, const T* y, std::size_t step, int64_t length, std::span<const Taps> taps,
                 int64_t n, int64_t lo, int64_t hi, bool skip_clamped = false) {
  const int band = 2 * resampler_reach(f);
  LineFit out;
  if (hi <= lo) return out;
  const int64_t u0 = lo > 0 ? std::max<int64_t>(0, taps.front().first) : 0;
  const int64_t u1 = hi < length ? std::min<int64_t>(n, taps.back().first + band) : n;
  const int64_t m = u1 - u0;
  if (m <= 0) return out;
  std::vector<double> ata(static_cast<std::size_t>(m * band), 0.0), atb(static_cast<std::size_t>(m), 0.0);
  auto column = [&](int64_t u) { return std::clamp<int64_t>(u, 0, n - 1) - u0; };
  for (int64_t x = lo; x < hi; ++x) {
    const Taps& t = taps[static_cast<std::size_t>(x - lo)];
    // Taps on the same (clamped) pixel add up.
    int64_t idx[8];
    double w[8];
    int c = 0;
    for (int j = 0; j < t.count; ++j) {
      const int64_t u = column(t.first + j);
      if (u < 0 || u >= m) continue;
      if (c > 0 && idx[c - 1] == u) {
        w[c - 1] += t.w[j];
      } else {
        idx[c] = u;
        w[c++] = t.w[j];
      }
    }
    const double v = static_cast<double>(y[static_cast<std::size_t>(x) * step]);
    // A sum past black or white was clamped there: it tells no value.
    if (skip_clamped && (v <= 0 || v >= 255)) continue;
    for (int a = 0; a < c; ++a) {
      atb[static_cast<std::size_t>(idx[a])] += w[a] * v;
      for (int b = a; b < c; ++b)
        if (idx[b] - idx[a] < band)
          ata[static_cast<std::size_t>(idx[a] * band + (idx[b] - idx[a]))] += w[a] * w[b];
    }
  }
  solve_banded(ata, atb, m, band);
  for (int64_t x = lo; x < hi; ++x) {
    const Taps& t = taps[static_cast<std::size_t>(x - lo)];
    double v = 0;
    for (int j = 0; j < t.count; ++j) {
      const int64_t u = column(t.first + j);
      if (u >= 0 && u < m) v += t.w[j] * atb[static_cast<std::size_t>(u)];
    }
    const double g = static_cast<double>(y[static_cast<std::size_t>(x) * step]);
    if (skip_clamped && (g <= 0 || g >= 255)) continue;
    out.misfit += (v - g) * (v - g);
  }
  out.source = std::move(atb);
  return out;
}

// A short stretch of a row (axis 0) or column (axis 1) with strong grey.
struct Stretch {
  int axis = 0;
  uint64_t line = 0;
  int64_t lo = 0, hi = 0;
  double energy = 0;
};

constexpr int64_t kStretch = 48;
constexpr std::size_t kStretchBands = 8;

std::vector<Stretch> strong_stretches(const GreyImage& image, std::size_t per_axis) {
  std::vector<Stretch> out;
  for (int axis = 0; axis < 2; ++axis) {
    const uint64_t lines = axis == 0 ? image.height : image.width;
    const int64_t length = static_cast<int64_t>(axis == 0 ? image.width : image.height);
    const std::size_t step = axis == 0 ? 1 : static_cast<std::size_t>(image.width);
    std::vector<Stretch> all;
    const uint64_t every = std::max<uint64_t>(1, lines / 64);
    for (uint64_t l = every / 2; l < lines; l += every) {
      const uint8_t* y = axis == 0 ? image.pixels.data() + l * image.width : image.pixels.data() + l;
      // Away from the ends, where the image programs' extension would count.
      for (int64_t lo = 24; lo + kStretch + 24 <= length; lo += kStretch) {
        double e = 0;
        for (int64_t x = lo + 1; x < lo + kStretch; ++x) {
          const double d = static_cast<double>(y[static_cast<std::size_t>(x) * step]) -
                           y[static_cast<std::size_t>(x - 1) * step];
          e += d * d;
        }
        all.push_back({axis, l, lo, lo + kStretch, e});
      }
    }
    std::sort(all.begin(), all.end(), [](const Stretch& a, const Stretch& b) { return a.energy > b.energy; });
    // Spread along the axis, so that the positions they mark tell the
    // period to a fraction of a pixel over the whole image.
    std::vector<std::size_t> taken(kStretchBands, 0);
    const std::size_t per_band = std::max<std::size_t>(1, per_axis / kStretchBands);
    std::size_t kept = 0;
    for (const Stretch& s : all) {
      const auto band =
          std::min<std::size_t>(kStretchBands - 1, static_cast<std::size_t>(s.lo) * kStretchBands /
                                                       static_cast<std::size_t>(length));
      if (taken[band] >= per_band || kept >= per_axis) continue;
      ++taken[band];
      ++kept;
      out.push_back(s);
    }
  }
  return out;
}

double stretch_misfit(const GreyImage& image, Resampler f, const Stretch& s, double k, double shift) {
  const uint8_t* y = s.axis == 0 ? image.pixels.data() + s.line * image.width : image.pixels.data() + s.line;
  const std::size_t step = s.axis == 0 ? 1 : static_cast<std::size_t>(image.width);
  const int64_t length = static_cast<int64_t>(s.axis == 0 ? image.width : image.height);
  const int64_t n = std::max<int64_t>(static_cast<int64_t>(std::llround(static_cast<double>(length) / k)), 1);
  return fit_line(f, y, step, length, std::span<const Taps>(line_taps(f, s.lo, s.hi, k, shift)), n, s.lo,
                  s.hi, true)
             .misfit /
         static_cast<double>(s.hi - s.lo);
}

// The best phase of one stretch at period k and its misfit per pixel.
std::pair<double, double> best_phase(const GreyImage& image, Resampler f, const Stretch& s, double k,
                                     int steps) {
  double best = 1e300, at = 0;
  std::vector<double> m(static_cast<std::size_t>(steps));
  for (int j = 0; j < steps; ++j) {
    m[static_cast<std::size_t>(j)] = stretch_misfit(image, f, s, k, k * j / steps);
    if (m[static_cast<std::size_t>(j)] < best) best = m[static_cast<std::size_t>(j)], at = j;
  }
  // The phase between the steps, from the parabola through the best and its
  // neighbours.
  const auto j = static_cast<std::size_t>(at);
  const double a = m[(j + steps - 1) % steps], c = m[(j + 1) % steps];
  const double curve = a - 2 * best + c;
  const double off = curve > 0 ? 0.5 * (a - c) / curve : 0.0;
  return {k * (at + std::clamp(off, -0.5, 0.5)) / steps, best};
}

// Mean squared misfit per pixel, over the stretches, of a grid of period k
// and shifts (x, y); the rounding of the grey alone gives 1/12.
double grid_misfit(const GreyImage& image, Resampler f, const std::vector<Stretch>& stretches, double k,
                   std::array<double, 2> shift) {
  std::vector<double> m(stretches.size());
  parallel_for(stretches.size(), 1, [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i)
      m[i] = stretch_misfit(image, f, stretches[i], k, shift[static_cast<std::size_t>(stretches[i].axis)]);
  });
  double total = 0;
  for (double v : m) total += v;
  return stretches.empty() ? 1e300 : total / static_cast<double>(stretches.size());
}

struct FilterGrid {
  double scale = 0;
  std::array<double, 2> shift{};
  double misfit = 1e300;
};

// The misfit per pixel an exact sum of the filter's kernels leaves: the
// rounding of the grey (1/12) and a little of the clamping at black and white.
constexpr double kMostFitMisfit = 0.4;
// How much worse the same period fits half a source pixel off: a smooth
// image fits a fine enough grid at any phase; an enlargement only at its own.
constexpr double kPhaseContrast = 4.0;
// The same at the coarse periods' steps, a hundredth apart, where each
// stretch's best phase is one of eight.
constexpr double kMostCoarseMisfit = 1.0;
constexpr std::size_t kCoarseStretches = 16;  // per axis
constexpr std::size_t kMostDips = 6;
// Within this of the best fit a period counts as fitting as well; below the
// rounding of the grey every fit is as good.
constexpr double kNearBestMisfit = 3.0;
constexpr double kRoundingMisfit = 1.0 / 12;
// A fit this close is the image's own filter: the others leave 0.2 or more.
constexpr double kExactFitMisfit = 0.1;
// Below this a B-spline's kernel is a blur like any other (a scanner's
// optics, a soft print): a blurred drawing fits it as well as an
// enlargement does.
constexpr double kLeastFilterGrid = 1.98;

// Whether a fit of `misfit` at period k and `shift` is the grid's own (see
// kPhaseContrast).
bool keeps_its_phase(const GreyImage& image, Resampler f, const std::vector<Stretch>& stretches, double k,
                     std::array<double, 2> shift, double misfit) {
  return grid_misfit(image, f, stretches, k, {shift[0] + 0.5 * k, shift[1] + 0.5 * k}) >=
         kPhaseContrast * misfit;
}

FilterGrid filter_grid(const GreyImage& image, Resampler f, const std::vector<Stretch>& stretches) {
  FilterGrid out;
  if (stretches.size() < 16) return out;
  // The coarsest period at which the stretches are the kernels' sum, each at
  // its own best phase.
  std::vector<double> ks;
  for (double k = 0.95 * kLeastFilterGrid; k <= 6.5; k *= 1.01) ks.push_back(k);
  std::vector<double> score(ks.size(), 0);
  // The strongest few of each axis tell the period.
  std::vector<Stretch> few;
  for (int axis = 0; axis < 2; ++axis) {
    std::size_t taken = 0;
    for (const Stretch& s : stretches)
      if (s.axis == axis && taken < kCoarseStretches) few.push_back(s), ++taken;
  }
  parallel_for(ks.size(), 1, [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) {
      double total = 0;
      for (const Stretch& s : few) total += best_phase(image, f, s, ks[i], 8).second;
      score[i] = total / static_cast<double>(few.size());
    }
  });
  // Each dip of the fit is a candidate period, made exact below.
  std::vector<double> dips;
  for (std::size_t i = 1; i + 1 < ks.size(); ++i)
    if (score[i] <= kMostCoarseMisfit && score[i] <= score[i - 1] && score[i] <= score[i + 1])
      dips.push_back(ks[i]);
  if (dips.size() > kMostDips) dips.erase(dips.begin(), dips.end() - kMostDips);
  std::vector<FilterGrid> exact;
  for (double coarse : dips) {
    // Each stretch's phase at that period marks where a source pixel lies;
    // the period and phase all of them keep is the grid.
    EdgeCounts marks;
    marks.positions[0].assign(static_cast<std::size_t>((image.width + 2) * kPositionBins), 0);
    marks.positions[1].assign(static_cast<std::size_t>((image.height + 2) * kPositionBins), 0);
    std::vector<std::pair<double, double>> phases(stretches.size());
    parallel_for(stretches.size(), 1, [&](std::size_t b, std::size_t e) {
      for (std::size_t i = b; i < e; ++i) phases[i] = best_phase(image, f, stretches[i], coarse, 16);
    });
    for (std::size_t i = 0; i < stretches.size(); ++i) {
      const Stretch& s = stretches[i];
      const double shift = phases[i].first;
      const double centre = 0.5 * static_cast<double>(s.lo + s.hi);
      const double u = std::round((centre + 0.5 - shift) / coarse - 0.5);
      const double p = (u + 0.5) * coarse + shift - 0.5;
      auto& bins = marks.positions[s.axis];
      bins[std::min(bins.size() - 1, static_cast<std::size_t>(std::max(0.0, (p + 1.0) * kPositionBins)))] +=
          1;
    }
    double k = coarse;
    const GridFit fit = refine_grid(marks, k, 0.02);
    if (k < kLeastFilterGrid) continue;
    std::array<double, 2> shift{};
    for (int axis = 0; axis < 2; ++axis) {
      double p = std::fmod(fit.phase[axis] - 0.5 * k + 0.5, k);
      if (p > 0.5 * k) p -= k;
      if (p <= -0.5 * k) p += k;
      shift[axis] = p;
    }
    const double misfit = grid_misfit(image, f, stretches, k, shift);
    if (misfit > kMostFitMisfit) continue;
    if (!keeps_its_phase(image, f, stretches, k, shift, misfit)) continue;
    exact.push_back({k, shift, misfit});
  }
  // Finer periods fit as well (more pixels to sum), coarser ones not at
  // all, and a single edge fits a period near its own: the grid is the
  // coarsest period that fits about as well as the best.
  double least = 1e300;
  for (const FilterGrid& g : exact) least = std::min(least, g.misfit);
  for (const FilterGrid& g : exact)
    if (g.misfit <= std::max(kNearBestMisfit * least, kRoundingMisfit) && g.scale > out.scale) out = g;
  return out;
}

// The source an enlargement by the filter was made from: each row, then
// each column, the least-squares sum of the kernels.
GreyImage filter_source(const GreyImage& image, Resampler f, double k, std::array<double, 2> shift) {
  const uint64_t w = image.width, h = image.height;
  const auto n = std::max<int64_t>(static_cast<int64_t>(std::llround(static_cast<double>(w) / k)), 1);
  const auto m = std::max<int64_t>(static_cast<int64_t>(std::llround(static_cast<double>(h) / k)), 1);
  const std::vector<Taps> row_taps = line_taps(f, 0, static_cast<int64_t>(w), k, shift[0]);
  const std::vector<Taps> column_taps = line_taps(f, 0, static_cast<int64_t>(h), k, shift[1]);
  std::vector<float> rows(static_cast<std::size_t>(h) * static_cast<std::size_t>(n));
  parallel_for(static_cast<std::size_t>(h), 8, [&](std::size_t b, std::size_t e) {
    for (std::size_t y = b; y < e; ++y) {
      const LineFit fit = fit_line(f, image.pixels.data() + y * w, 1, static_cast<int64_t>(w),
                                   std::span<const Taps>(row_taps), n, 0, static_cast<int64_t>(w));
      for (int64_t u = 0; u < n && u < static_cast<int64_t>(fit.source.size()); ++u)
        rows[y * static_cast<std::size_t>(n) + static_cast<std::size_t>(u)] =
            static_cast<float>(fit.source[static_cast<std::size_t>(u)]);
    }
  });
  GreyImage out{static_cast<uint64_t>(n), static_cast<uint64_t>(m),
                std::vector<uint8_t>(static_cast<std::size_t>(n * m))};
  parallel_for(static_cast<std::size_t>(n), 8, [&](std::size_t b, std::size_t e) {
    for (std::size_t x = b; x < e; ++x) {
      const LineFit fit = fit_line(f, rows.data() + x, static_cast<std::size_t>(n), static_cast<int64_t>(h),
                                   std::span<const Taps>(column_taps), m, 0, static_cast<int64_t>(h));
      for (int64_t y = 0; y < m; ++y)
        out.pixels[static_cast<std::size_t>(y * n) + x] =
            static_cast<uint8_t>(std::clamp(std::lround(fit.source[static_cast<std::size_t>(y)]), 0L, 255L));
    }
  });
  return out;
}

// The grid of an enlargement: its period from the edges' spacings, made
// exact by their positions. `known`, a page's scan scale, is taken instead
// where the edges keep it; a scan drawn from a coarser layer than its line
// work (or a page whose image is no scan) is measured like any image.
Grid find_grid(const GreyImage& image, uint32_t threshold, double known) {
  Grid out;
  if (image.width < 16 || image.height < 16) return out;
  const EdgeCounts counts = count_edges(image, threshold);
  if (known >= kLeastGrid) {
    double k = known;
    const GridFit fit = refine_grid(counts, k, 0.03);
    if (edges_keep_grid(counts, fit, k)) {
      out.scale = k;
      out.phase = fit.phase;
      out.known = true;
      return out;
    }
  }
  double k = spacing_grid(counts.spacings);
  if (k >= kLeastGrid) {
    const GridFit fit = refine_grid(counts, k, 0.03);
    out.scale = k;
    out.phase = fit.phase;
    return out;
  }
  // A smooth source leaves its grid in where the grey bends instead. The
  // bends' spacings line up less sharply than edges do (the bend is read to
  // a few tenths of a pixel), so weaker peaks are candidates, each kept only
  // where the bends' positions across the whole image keep its phase; the
  // grid is the largest kept at least half as good as the best kept.
  if (!edges_are_smooth(image, threshold)) return out;
  const EdgeCounts kinks = count_edges<KinkTrack>(image, threshold);
  constexpr double kLeastBendFit = 0.06, kBendOverSides = 1.5;
  double best = 0;
  GridFit fit;
  k = 0;
  std::vector<std::pair<double, GridFit>> kept;
  for (auto [guess, spacing_fit] : spacing_peaks(kinks.spacings, kLeastBendFit, kBendOverSides)) {
    double at = guess;
    const GridFit f = refine_grid(kinks, at, 0.03);
    if (!edges_keep_grid(kinks, f, at)) continue;
    kept.emplace_back(at, f);
    best = std::max(best, f.fit);
  }
  for (const auto& [at, f] : kept)
    if (f.fit >= 0.5 * best && at > k) {
      k = at;
      fit = f;
    }
  constexpr Resampler kFilters[] = {Resampler::Lanczos3, Resampler::BSpline, Resampler::CatmullRom,
                                    Resampler::Mitchell, Resampler::Triangle};
  const std::vector<Stretch> stretches = strong_stretches(image, 32);
  if (k >= kLeastGrid) {
    out.scale = k;
    // The bends lie at the source pixels' centres, half a pixel past their
    // edges.
    for (int axis = 0; axis < 2; ++axis) {
      double p = fit.phase[axis] + 0.5 * k;
      if (p > 0.5 * k) p -= k;
      out.phase[axis] = p;
    }
    // Read back exactly where a known filter's kernels sum to the image on
    // that grid.
    double least = kMostFitMisfit;
    for (Resampler r : kFilters) {
      const double m = grid_misfit(image, r, stretches, k, out.phase);
      if (m <= least) {
        least = m;
        out.filter = r;
      }
    }
    if (out.filter && keeps_its_phase(image, *out.filter, stretches, k, out.phase, least)) return out;
    out.filter.reset();
  }
  // The filter whose kernels sum to the image best, at the grid where they
  // do; else the bends' grid, sampled there (a filter of another shape).
  FilterGrid fitted;
  Resampler which = Resampler::Lanczos3;
  for (Resampler r : kFilters) {
    const FilterGrid g = filter_grid(image, r, stretches);
    if (g.scale >= kLeastGrid && g.misfit < fitted.misfit) {
      fitted = g;
      which = r;
    }
    // Another filter's kernels never sum to an image this closely.
    if (fitted.misfit <= kExactFitMisfit) break;
  }
  if (fitted.scale < kLeastGrid) return out;
  out.scale = fitted.scale;
  out.phase = fitted.shift;
  out.filter = which;
  return out;
}

}  // namespace

double drawn_pixel_scale(const Rgba8Image& image, uint32_t threshold) {
  require(image.pixels.size() == static_cast<uint64_t>(image.width) * image.height * 4,
          "Rgba8Image pixels do not match its size");
  return find_grid(lumas(image), threshold, 0).scale;
}

WallMask build_wall_mask(const Rgba8Image& image, const std::optional<SharedBytes>& pdf, uint64_t page,
                         const CancelCheck& cancel) {
  const uint64_t w = image.width, h = image.height;
  require(image.pixels.size() == w * h * 4, "Rgba8Image pixels do not match its size");
  const uint64_t longer = std::max(w, h);
  const uint64_t f = std::max<uint64_t>((longer + 2999) / 3000, 1);
  const uint64_t mw = (w + f - 1) / f, mh = (h + f - 1) / f;

  WallMask out;
  double image_scale = 0;  // of a page holding a scanned plan
  if (pdf) {
    // Drawn in the worker process: the file is the user's, not ours.
    bool stopped = false;
    auto drawn = pdf_wall_mask_in_worker(**pdf, page, mw, mh, [&] { return stopped = cancelled(cancel); });
    if (stopped) return out;
    if (drawn) image_scale = drawn->image_scale;
    if (drawn) {
      uint64_t ink = 0;
      for (uint8_t b : drawn->mask.data) ink += b;
      if (ink > (mw * mh) / 500) {
        out.mask = std::move(drawn->mask);
        if (cancelled(cancel)) return out;
        out.params = estimate_detect_params(out.mask);
        // The page is drawn to fit the mask on each axis.
        out.scale = scale_of(w, mw);
        out.scale_y = scale_of(h, mh);
        out.from_raster = false;
        return out;
      }
    }
    if (cancelled(cancel)) return out;
  }

  // The luma once, then the histogram, the grid and the mask from it.
  const GreyImage grey = lumas(image);
  const uint8_t* px = grey.pixels.data();
  const std::size_t rows_per_chunk = std::max<std::size_t>(1, (1u << 18) / std::max<uint64_t>(w, 1));
  const std::size_t chunks = static_cast<std::size_t>((h + rows_per_chunk - 1) / rows_per_chunk);
  std::vector<std::array<uint64_t, 256>> partial(chunks);
  parallel_for(chunks, 1, [&](std::size_t b, std::size_t e) {
    for (std::size_t c = b; c < e; ++c) {
      auto& hist = partial[c];
      hist.fill(0);
      const uint64_t y1 = std::min<uint64_t>(h, (c + 1) * rows_per_chunk);
      for (uint64_t i = c * rows_per_chunk * w; i < y1 * w; ++i) ++hist[px[i]];
    }
  });
  std::array<uint64_t, 256> hist{};
  for (const auto& p : partial)
    for (int v = 0; v < 256; ++v) hist[v] += p[v];
  const uint32_t threshold = std::clamp<uint32_t>(otsu_threshold(hist), 60, 200);
  if (cancelled(cancel)) return out;

  // An enlargement (a page's scan is drawn at a known scale; any other tells
  // its own by the grid it keeps) is read at the pixels it was made from, as
  // a plan at its own size.
  const Grid grid = find_grid(grey, threshold, image_scale * static_cast<double>(f));
  // A page's scan scale the image's edges do not keep tells nothing.
  if (!grid.known) image_scale = 0;
  if (grid.scale >= kLeastGrid && grid.scale >= static_cast<double>(f)) {
    const GreyImage source = grid.filter ? filter_source(grey, *grid.filter, grid.scale, grid.phase)
                                         : grid_samples(grey, grid.scale, grid.phase);
    if (cancelled(cancel)) return out;
    std::array<uint64_t, 256> source_hist{};
    for (uint8_t v : source.pixels) ++source_hist[v];
    const uint32_t t = std::clamp<uint32_t>(otsu_threshold(source_hist), 60, 200);
    InkMask ink{MaskBytes(source.pixels.size()), source.width, source.height};
    for (std::size_t i = 0; i < source.pixels.size(); ++i) ink.data[i] = source.pixels[i] < t;
    return wall_mask_from_ink(std::move(ink),
                              InkPlacement{grid.scale, grid.scale, grid.phase[0], grid.phase[1]});
  }

  out.mask.width = mw;
  out.mask.height = mh;
  out.mask.data.resize(mw * mh);
  parallel_for(static_cast<std::size_t>(mh), 1, [&](std::size_t b, std::size_t e) {
    for (std::size_t oy = b; oy < e; ++oy) {
      uint8_t* dst = out.mask.data.data() + oy * mw;
      std::fill(dst, dst + mw, 0);
      const uint64_t y1 = std::min<uint64_t>(h, (oy + 1) * f);
      for (uint64_t y = oy * f; y < y1; ++y) {
        const uint8_t* row = px + y * w;
        if (f == 1) {
          for (uint64_t x = 0; x < w; ++x) dst[x] = row[x] < threshold;
        } else {
          for (uint64_t x = 0; x < w; ++x) dst[x / f] |= row[x] < threshold;
        }
      }
    }
  });
  if (cancelled(cancel)) return out;
  const auto whole = static_cast<double>(f);
  return wall_mask_from_ink(std::move(out.mask), InkPlacement{whole, whole, 0, 0},
                            soft_edge_area(hist, threshold, f), image_scale);
}

}  // namespace varnoke
