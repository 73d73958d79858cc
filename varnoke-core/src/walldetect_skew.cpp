// The small rotation of a scanned plan: the angle at which the edges of its
// long straight lines line up along the rows and columns.
#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include <varnoke/core/parallel.hpp>
#include <varnoke/core/walldetect.hpp>

#include "walldetect_internal.hpp"

namespace varnoke {

namespace {

// An edge pixel counts where its edge runs on along its axis this far: a
// line turned 2 degrees still steps only every 28 px, text and noise rarely
// keep an edge that long.
constexpr uint64_t kLeastEdgeRun = 6;
// The search narrows tenfold twice, each step within the last one's reach.
constexpr double kCoarseStepDeg = 0.1;
constexpr int kNarrowings = 2;
// How much sharper than along the axes the edges must line up turned back.
constexpr double kSkewGain = 1.1;
constexpr double kPi = 3.14159265358979323846;

struct EdgePoints {
  std::vector<float> along, across;  // x, y of row edges; y, x of column edges
};

// Pixels of ink on an edge facing up or down, where that edge runs on for
// kLeastEdgeRun pixels along the row, at their own row (an edge of a line
// along the axis then falls on one place, not between two); columns are the
// rows of the transposed mask.
void edge_points(const InkMask& mask, EdgePoints& out) {
  const uint64_t w = mask.width, h = mask.height;
  std::vector<EdgePoints> parts(static_cast<std::size_t>(h));
  parallel_for(static_cast<std::size_t>(h), 16, [&](std::size_t b, std::size_t e) {
    for (std::size_t y = b; y < e; ++y) {
      const uint8_t* row = mask.data.data() + y * w;
      for (int side : {-1, 1}) {
        const bool has_other = side < 0 ? y > 0 : y + 1 < h;
        const uint8_t* other = has_other ? row + side * static_cast<int64_t>(w) : nullptr;
        uint64_t x = 0;
        while (x < w) {
          auto edge = [&](uint64_t i) { return row[i] != 0 && (!other || other[i] == 0); };
          if (!edge(x)) {
            ++x;
            continue;
          }
          uint64_t end = x + 1;
          while (end < w && edge(end)) ++end;
          // Every other pixel of an edge tells as much as all of them.
          if (end - x >= kLeastEdgeRun)
            for (uint64_t i = x; i < end; i += 2) {
              parts[y].along.push_back(static_cast<float>(i));
              parts[y].across.push_back(static_cast<float>(y));
            }
          x = end;
        }
      }
    }
  });
  for (const EdgePoints& p : parts) {
    out.along.insert(out.along.end(), p.along.begin(), p.along.end());
    out.across.insert(out.across.end(), p.across.begin(), p.across.end());
  }
}

// How sharply the edges line up when the plan is turned back by `deg`: the
// sum of squares of their counts by place across their lines. A line along
// the turned axis puts all its pixels within one place. Each pixel is shared
// between the two nearest places: the staircase of a turned edge spreads
// over one pixel wherever it falls, and whole places would score it by
// where that pixel falls on their bounds.
double sharpness(const EdgePoints& rows, const EdgePoints& cols, double deg, double cx, double cy,
                 std::vector<float>& bins, double span) {
  const double t = std::tan(deg * kPi / 180);
  const double last = static_cast<double>(bins.size() - 2);
  double total = 0;
  auto add = [&](const EdgePoints& p, double centre, double sign) {
    std::fill(bins.begin(), bins.end(), 0.0f);
    for (std::size_t i = 0; i < p.along.size(); ++i) {
      // Rows turned by deg run y = y0 + (x - cx) t; columns x = x0 - (y - cy) t.
      const double place = std::clamp(p.across[i] - sign * (p.along[i] - centre) * t + span, 0.0, last);
      const auto b = static_cast<std::size_t>(place);
      const auto f = static_cast<float>(place - static_cast<double>(b));
      bins[b] += 1 - f;
      bins[b + 1] += f;
    }
    for (float n : bins) total += static_cast<double>(n) * n;
  };
  add(rows, cx, 1);
  add(cols, cy, -1);
  return total;
}

}  // namespace

double line_skew_deg(const InkMask& mask) {
  walldetect::check_mask(mask);
  const uint64_t longer = std::max(mask.width, mask.height);
  if (longer < 2 * kLeastEdgeRun) return 0;
  EdgePoints rows, cols;
  edge_points(mask, rows);
  edge_points(transpose_mask(mask), cols);
  if (rows.along.size() + cols.along.size() < 4 * longer / 10) return 0;
  const double cx = static_cast<double>(mask.width) / 2, cy = static_cast<double>(mask.height) / 2;
  const double span = std::ceil(static_cast<double>(longer) * std::tan(kMaxSkewDeg * kPi / 180)) + 2;
  const auto bin_count = static_cast<std::size_t>(static_cast<double>(longer) + 2 * span + 2);

  auto best_of = [&](double from, double step, int steps) {
    std::vector<double> score(static_cast<std::size_t>(steps));
    parallel_for(score.size(), 1, [&](std::size_t b, std::size_t e) {
      std::vector<float> bins(bin_count);
      for (std::size_t i = b; i < e; ++i)
        score[i] = sharpness(rows, cols, from + step * static_cast<double>(i), cx, cy, bins, span);
    });
    std::size_t best = 0;
    for (std::size_t i = 1; i < score.size(); ++i)
      if (score[i] > score[best]) best = i;
    return std::pair{from + step * static_cast<double>(best), score[best]};
  };
  double step = kCoarseStepDeg;
  auto [deg, score] = best_of(-kMaxSkewDeg, step, static_cast<int>(std::lround(2 * kMaxSkewDeg / step)) + 1);
  for (int i = 0; i < kNarrowings; ++i) {
    std::tie(deg, score) = best_of(deg - step, step / 10, 21);
    step /= 10;
  }
  // A turn that moves no point of the plan by more than a pixel and a half
  // is what the pixels themselves cannot tell; nor is a turn that lines the
  // edges up no better than the axes already do.
  if (std::fabs(std::tan(deg * kPi / 180)) * static_cast<double>(longer) < 1.5) return 0;
  std::vector<float> bins(bin_count);
  if (score < kSkewGain * sharpness(rows, cols, 0, cx, cy, bins, span)) return 0;
  return deg;
}

}  // namespace varnoke
