// The grid of the smaller raster an enlarged image was made from: read from
// where its edges cross the threshold, where its grey bends, or at which its
// rows and columns are a resampling filter's kernels summed.
#include <algorithm>
#include <cmath>
#include <limits>

#include <varnoke/core/parallel.hpp>
#include <varnoke/io/wall_mask.hpp>

#include "wall_mask_raster.hpp"

namespace varnoke::wallmask {

namespace {
// An enlarged raster keeps the grid of the raster it was made from: along a
// row or a column, the distance from one edge to the next edge of the same
// kind (paper to ink, or ink to paper) is a whole number of its pixels, so a
// whole multiple of the enlargement. The distances are measured where the
// grey crosses the threshold, to a 16th of a pixel, up to 48 px apart.
constexpr double kSpacingBins = 16;
constexpr double kMaxSpacing = 48;
constexpr std::size_t kSpacingCount = static_cast<std::size_t>(kMaxSpacing * kSpacingBins) + 2;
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
              on_edge(state, 0, kind, p, last[kind]);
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
              on_edge(state, 1, kind, p, last[c - c0][kind]);
              last[c - c0][kind] = p;
            });
        }
      }
    }
  });
  return partial;
}

template <class Track = EdgeTrack>
EdgeCounts count_edges(const GreyImage& image, uint32_t threshold) {
  EdgeCounts init;
  init.spacings.assign(kSpacingCount, 0);
  for (int list = 0; list < 4; ++list)
    init.positions[list].assign(
        static_cast<std::size_t>(((list % 2 ? image.height : image.width) + 2) * kPositionBins), 0);
  auto partial = for_each_edge<Track>(
      image, threshold, init, [](EdgeCounts& c, int axis, int kind, double p, double last) {
        const double d = p - last;
        if (d <= kMaxSpacing) ++c.spacings[static_cast<std::size_t>(std::lround(d * kSpacingBins))];
        auto& bins = c.positions[axis + 2 * kind];
        bins[std::min(bins.size() - 1, static_cast<std::size_t>(std::max(0.0, (p + 1.0) * kPositionBins)))] +=
            1;
      });
  EdgeCounts total = std::move(init);
  for (const auto& p : partial) {
    for (std::size_t i = 0; i < kSpacingCount; ++i) total.spacings[i] += p.spacings[i];
    for (int list = 0; list < 4; ++list)
      for (std::size_t i = 0; i < p.positions[list].size(); ++i)
        total.positions[list][i] += p.positions[list][i];
  }
  return total;
}

// Where a line of `size` pixels is read linearly at position `p` (clamped
// to it): the pixels either side and the second one's share.
struct Tap {
  uint64_t i0, i1;
  double t;
};
Tap tap_at(double p, uint64_t size) {
  const double c = std::clamp(p, 0.0, static_cast<double>(size - 1));
  const auto i0 = static_cast<uint64_t>(c);
  return {i0, std::min(i0 + 1, size - 1), c - static_cast<double>(i0)};
}

// The centre of source pixel u of an enlargement by k whose grid starts
// `shift` pixels in, in the image's pixels.
double source_centre(uint64_t u, double k, double shift) {
  return (static_cast<double>(u) + 0.5) * k + shift - 0.5;
}

}  // namespace
GridFit position_fit(const EdgeCounts& c, double k, bool by_place) {
  GridFit out;
  double n = 0;
  for (int axis = 0; axis < 2; ++axis) {
    // Each kind of edge keeps the grid at a phase of its own (a crisp
    // line's edges cross the threshold a fraction of a pixel inside it on
    // both sides); the grid's phase is between them.
    double phase_re = 0, phase_im = 0;
    for (int list = axis; list < 4; list += 2) {
      double re = 0, im = 0, count = 0;
      const auto& bins = c.positions[list];
      for (std::size_t i = 0; i < bins.size(); ++i) {
        if (bins[i] == 0) continue;
        const double p = (static_cast<double>(i) + 0.5) / kPositionBins - 1.0;
        const double a = 2.0 * 3.14159265358979323846 * p / k;
        const double weight = by_place ? std::log1p(static_cast<double>(bins[i])) : bins[i];
        re += weight * std::cos(a);
        im += weight * std::sin(a);
        count += weight;
      }
      const double r = std::hypot(re, im);
      out.fit += r;
      n += count;
      if (r > 0) phase_re += re / r * count, phase_im += im / r * count;
    }
    out.phase[axis] = std::atan2(phase_im, phase_re) / (2.0 * 3.14159265358979323846) * k;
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

double midway_misfit(const GreyImage& image, double k, std::array<double, 2> phase, double contrast) {
  const auto w = static_cast<int64_t>(image.width), h = static_cast<int64_t>(image.height);
  const uint8_t* px = image.pixels.data();
  constexpr int64_t kLineStep = 4;  // every fourth line: the misfit is a mean
  struct Sum {
    double misfit = 0;
    uint64_t places = 0;
  };
  const auto row_lines = static_cast<std::size_t>((h + kLineStep - 1) / kLineStep);
  const std::size_t lines = row_lines + static_cast<std::size_t>((w + kLineStep - 1) / kLineStep);
  std::vector<Sum> partial(lines);
  parallel_for(lines, 16, [&](std::size_t b, std::size_t e) {
    std::vector<double> at, mid;
    for (std::size_t task = b; task < e; ++task) {
      const int axis = task < row_lines ? 0 : 1;
      const int64_t line = static_cast<int64_t>(axis == 0 ? task : task - row_lines) * kLineStep;
      const int64_t n = axis == 0 ? w : h;
      const int64_t stride = axis == 0 ? 1 : w;
      const uint8_t* first = axis == 0 ? px + line * w : px + line;
      auto read = [&](double p) {
        const Tap tp = tap_at(p, static_cast<uint64_t>(n));
        return (1 - tp.t) * first[static_cast<int64_t>(tp.i0) * stride] +
               tp.t * first[static_cast<int64_t>(tp.i1) * stride];
      };
      const auto units = static_cast<int64_t>(static_cast<double>(n) / k);
      at.resize(static_cast<std::size_t>(std::max<int64_t>(units, 0)));
      mid.resize(at.size());
      for (int64_t u = 0; u < units; ++u) {
        const double c = source_centre(static_cast<uint64_t>(u), k, phase[axis]);
        at[static_cast<std::size_t>(u)] = read(c);
        mid[static_cast<std::size_t>(u)] = read(c + 0.5 * k);
      }
      Sum& sum = partial[task];
      for (std::size_t u = 1; u + 2 < at.size(); ++u) {
        const double lo = std::min({at[u - 1], at[u], at[u + 1], at[u + 2], mid[u]});
        const double hi = std::max({at[u - 1], at[u], at[u + 1], at[u + 2], mid[u]});
        if (hi - lo < kMidwayEdge * contrast) continue;
        const double predicted = (9 * (at[u] + at[u + 1]) - at[u - 1] - at[u + 2]) / 16;
        sum.misfit += std::abs(mid[u] - predicted);
        ++sum.places;
      }
    }
  });
  Sum total;
  for (const Sum& s : partial) total.misfit += s.misfit, total.places += s.places;
  // Nothing to judge by: no period passes for it.
  if (total.places == 0) return std::numeric_limits<double>::infinity();
  return total.misfit / static_cast<double>(total.places) / contrast;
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
  auto taps = [&](uint64_t n, uint64_t size, double shift) {
    std::vector<Tap> v(static_cast<std::size_t>(n));
    for (uint64_t u = 0; u < n; ++u) v[u] = tap_at(source_centre(u, k, shift), size);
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

namespace {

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

// Whether the places of the edges keep a grid of period k, each place
// counted once whatever its length: an enlargement puts every edge, of text
// and furniture as of walls, on the grid, where a few walls of one
// thickness line up on their own spacing at any phase.
bool places_keep_grid(const EdgeCounts& c, double k) {
  constexpr double kSide = 1.12, kOverSides = 4.0, kLeastFit = 0.1;
  const double fit = position_fit(c, k, true).fit;
  const double sides = std::max(position_fit(c, k * kSide, true).fit, position_fit(c, k / kSide, true).fit);
  return fit >= kLeastFit && fit >= kOverSides * sides;
}

// A grid read back by sampling, checked by whether its samples predict the
// image between them. An image enlarged by half the period read from its
// bends (1.5 bends sharpest at every other source pixel, so it reads 3)
// holds source pixels of its own between the samples: where the samples at
// half the period predict it, it is read there, at the phase that predicts
// best. Where neither does (enlargements by 1.4 or 1.6 read at 2.33 or 2.67)
// the bends' grid stands: read at its own pixels such an image gives more
// false walls still. A grid read from the edges' places (which a crisp
// enlargement keeps, while its samples predict it only roughly) is not
// halved. Either is read at twice the period where every other sample
// predicts the image as well (a 3 whose edges line up at 1.5 too).
Grid predicting_grid(const GreyImage& image, uint32_t threshold, Grid g, bool kept_by_places) {
  // An enlargement's samples predict it within about a twentieth of its
  // contrast (0.06 at most, from a B-spline); an image enlarged by half as
  // much misses by 0.07 (a linear one) to 0.13.
  constexpr double kMostMisfit = 0.065, kDoubleNoWorse = 1.5, kMostGrid = 6.5, kBetterPhase = 0.5;
  const double contrast = ink_contrast(grey_histogram(image), threshold);
  // The misfit at period `k` from `from` or half of it further on each axis,
  // the phase taken at the better.
  auto best_at = [&](double k, std::array<double, 2> from, std::array<double, 2>& phase,
                     double* at_from = nullptr) {
    double best = 1e300;
    for (double dx : {0.0, 0.5 * k})
      for (double dy : {0.0, 0.5 * k}) {
        std::array<double, 2> at{from[0] + dx, from[1] + dy};
        for (double& p : at) {
          p = std::fmod(p, k);
          if (p > 0.5 * k) p -= k;
          if (p <= -0.5 * k) p += k;
        }
        const double m = midway_misfit(image, k, at, contrast);
        if (dx == 0 && dy == 0 && at_from) *at_from = m;
        // Moving off the phase given takes a clearly better fit.
        if (dx == 0 && dy == 0 ? m < best : m < kBetterPhase * best) best = m, phase = at;
      }
    return best;
  };
  const double k = g.scale;
  if (kept_by_places && 2 * k > kMostGrid) return g;
  std::array<double, 2> phase = g.phase;
  // A grid its edges' places keep stays at its phase: only its double is
  // weighed against it.
  double as_given = kept_by_places ? midway_misfit(image, k, g.phase, contrast) : 0;
  const double at_k = kept_by_places ? as_given : best_at(k, g.phase, phase, &as_given);
  if (!kept_by_places && at_k > kMostMisfit) {
    // Half the period through the same samples.
    std::array<double, 2> half{};
    if (0.5 * k >= kLeastGrid &&
        best_at(0.5 * k, {g.phase[0] + 0.25 * k, g.phase[1] + 0.25 * k}, half) <= kMostMisfit) {
      g.scale = 0.5 * k;
      g.phase = half;
    }
    return g;
  }
  if (2 * k <= kMostGrid) {
    // Twice the period through every other sample, against the samples as given.
    std::array<double, 2> twice{};
    const double at_2k = best_at(2 * k, g.phase, twice);
    if (at_2k <= kMostMisfit && at_2k <= kDoubleNoWorse * as_given) {
      g.scale = 2 * k;
      g.phase = twice;
      return g;
    }
  }
  g.phase = phase;
  return g;
}

}  // namespace

// The grid of an enlargement: its period from the edges' spacings, made
// exact by their positions.
Grid find_grid(const GreyImage& image, uint32_t threshold) {
  Grid out;
  if (image.width < 16 || image.height < 16) return out;
  const EdgeCounts counts = count_edges(image, threshold);
  // The spacings' period, taken only where the edges' positions across the
  // whole image keep it: walls of one thickness placed anywhere, or a blur,
  // line up on a period their places do not keep.
  double k = spacing_grid(counts.spacings);
  if (k >= kLeastGrid) {
    const GridFit fit = refine_grid(counts, k, 0.03);
    if (places_keep_grid(counts, k)) {
      out.scale = k;
      out.phase = fit.phase;
      return predicting_grid(image, threshold, out, true);
    }
  }
  // A smooth source leaves its grid in where the grey bends instead. The
  // bends' spacings line up less sharply than edges do (the bend is read to
  // a few tenths of a pixel), so weaker peaks are candidates, each kept only
  // where the bends' positions across the whole image keep its phase, by
  // their length and by their places (the long bends of a few walls turned
  // back keep a phase of their own); the grid is the largest kept at least
  // half as good as the best kept.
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
    if (!edges_keep_grid(kinks, f, at) || !places_keep_grid(kinks, at)) continue;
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
  if (fitted.scale < kLeastGrid)
    return out.scale >= kLeastGrid ? predicting_grid(image, threshold, out, false) : out;
  out.scale = fitted.scale;
  out.phase = fitted.shift;
  out.filter = which;
  return out;
}

}  // namespace varnoke::wallmask

namespace varnoke {

double drawn_pixel_scale(const Rgba8Image& image, uint32_t threshold) {
  require(image.pixels.size() == static_cast<uint64_t>(image.width) * image.height * 4,
          "Rgba8Image pixels do not match its size");
  return wallmask::find_grid(wallmask::lumas(image), threshold).scale;
}

}  // namespace varnoke
