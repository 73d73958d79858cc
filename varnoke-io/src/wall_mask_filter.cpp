// The grid a resampling filter leaves, and the source read back from the
// sum of its kernels.
#include <algorithm>
#include <cmath>
#include <span>

#include <varnoke/core/parallel.hpp>

#include "wall_mask_raster.hpp"

namespace varnoke::wallmask {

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

namespace {

// A smooth plan enlarged by a windowed sinc (Lanczos) or a cubic B-spline
// keeps no grid in its edges or bends, but every row and column of it is
// still the filter's kernel placed at the source's pixels and added up. The
// grid is found as the period and phase at which short stretches of the
// image's strongest lines are that sum exactly (to the rounding of the
// grey), and the source's pixels are what the sum is of. Pixels at black
// or white tell nothing there: the sum past them was clamped.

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
  // The pixels the misfit is of, and the source pixels they reach: a fit
  // tells something only where the first outnumber the second.
  int64_t used = 0, unknowns = 0;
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
  std::vector<uint8_t> reached(static_cast<std::size_t>(m), 0);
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
    ++out.used;
    for (int a = 0; a < c; ++a) {
      if (w[a] != 0) reached[static_cast<std::size_t>(idx[a])] = 1;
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
  for (uint8_t r : reached) out.unknowns += r;
  out.source = std::move(atb);
  return out;
}

constexpr int64_t kStretch = 48;
constexpr std::size_t kStretchBands = 8;

}  // namespace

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
  const LineFit fit = fit_line(f, y, step, length, std::span<const Taps>(line_taps(f, s.lo, s.hi, k, shift)),
                               n, s.lo, s.hi, true);
  // Per pixel fitted; a stretch with no more of them than source pixels
  // (black and white, say) fits every period and phase exactly and tells
  // nothing.
  if (fit.used <= fit.unknowns) return kNoEvidence;
  return fit.misfit / static_cast<double>(fit.used);
}

namespace {

// The best phase of one stretch at period k and its misfit per pixel.
std::pair<double, double> best_phase(const GreyImage& image, Resampler f, const Stretch& s, double k,
                                     int steps) {
  double best = 1e300, at = 0;
  std::vector<double> m(static_cast<std::size_t>(steps));
  for (int j = 0; j < steps; ++j) {
    m[static_cast<std::size_t>(j)] = stretch_misfit(image, f, s, k, k * j / steps);
    if (m[static_cast<std::size_t>(j)] == kNoEvidence) m[static_cast<std::size_t>(j)] = 1e300;
    if (m[static_cast<std::size_t>(j)] < best) best = m[static_cast<std::size_t>(j)], at = j;
  }
  if (best >= 1e300) return {0, kNoEvidence};
  // The phase between the steps, from the parabola through the best and its
  // neighbours.
  const auto j = static_cast<std::size_t>(at);
  const double a = m[(j + steps - 1) % steps], c = m[(j + 1) % steps];
  const double curve = a - 2 * best + c;
  const double off = curve > 0 ? 0.5 * (a - c) / curve : 0.0;
  return {k * (at + std::clamp(off, -0.5, 0.5)) / steps, best};
}

}  // namespace

// The mean of the misfits that tell something, or 1e300 unless most do.
double mean_evidence(const std::vector<double>& m) {
  double total = 0;
  std::size_t n = 0;
  for (double v : m)
    if (v != kNoEvidence) total += v, ++n;
  return n > 0 && 2 * n >= m.size() ? total / static_cast<double>(n) : 1e300;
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
  return mean_evidence(m);
}

namespace {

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
// Below this a B-spline's kernel is a blur like any other (a scanner's
// optics, a soft print): a blurred drawing fits it as well as an
// enlargement does.
constexpr double kLeastFilterGrid = 1.98;

}  // namespace

// Whether a fit of `misfit` at period k and `shift` is the grid's own (see
// kPhaseContrast).
bool keeps_its_phase(const GreyImage& image, Resampler f, const std::vector<Stretch>& stretches, double k,
                     std::array<double, 2> shift, double misfit) {
  // Against the rounding of the grey at least: a fit of 0 is no better
  // than the grey's own steps, and half a pixel off fitting as well is no
  // contrast.
  // Nor is a fit half a pixel off that tells nothing.
  const double off = grid_misfit(image, f, stretches, k, {shift[0] + 0.5 * k, shift[1] + 0.5 * k});
  return off < 1e300 && off >= kPhaseContrast * std::max(misfit, kRoundingMisfit);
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
      std::vector<double> m;
      for (const Stretch& s : few) m.push_back(best_phase(image, f, s, ks[i], 8).second);
      score[i] = mean_evidence(m);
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
      if (phases[i].second == kNoEvidence) continue;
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

}  // namespace varnoke::wallmask
