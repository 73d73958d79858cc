// Wall detection: the axis pass, the angle search with its rotated extraction,
// the curve pass, and the final filtering, snapping and ordering.
#include <varnoke/core/walldetect.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>

#include "walldetect_internal.hpp"

namespace varnoke {

using namespace walldetect;

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr float kHalfPi = 1.5707964f;

// Segments bucketed on a coarse grid over the mask, each in every cell its
// line passes through, so "segments within r of a point" visits only the
// cells around the point. Cells outside the grid fold onto its border.
class SegmentGrid {
 public:
  SegmentGrid(uint64_t width, uint64_t height)
      : nx_(static_cast<int64_t>(width / kCell) + 3), ny_(static_cast<int64_t>(height / kCell) + 3) {
    cells_.resize(static_cast<std::size_t>(nx_ * ny_));
  }

  void insert(const DetectedSegment& s, uint32_t id) {
    const double len = std::hypot(static_cast<double>(s.x2) - s.x1, static_cast<double>(s.y2) - s.y1);
    const int64_t pieces = static_cast<int64_t>(std::ceil(len / kCell)) + 1;
    for (int64_t i = 0; i < pieces; ++i) {
      const double t0 = static_cast<double>(i) / pieces, t1 = static_cast<double>(i + 1) / pieces;
      const double ax = s.x1 + (static_cast<double>(s.x2) - s.x1) * t0;
      const double ay = s.y1 + (static_cast<double>(s.y2) - s.y1) * t0;
      const double bx = s.x1 + (static_cast<double>(s.x2) - s.x1) * t1;
      const double by = s.y1 + (static_cast<double>(s.y2) - s.y1) * t1;
      for_cells(std::min(ax, bx) - 0.5, std::min(ay, by) - 0.5, std::max(ax, bx) + 0.5,
                std::max(ay, by) + 0.5, [&](std::vector<uint32_t>& cell) {
                  if (cell.empty() || cell.back() != id) cell.push_back(id);
                });
    }
  }

  // Calls f(id) for every segment with a point in the box around (x, y) of
  // half side r (ids may repeat).
  template <typename F>
  void query(double x, double y, double r, F&& f) const {
    const_cast<SegmentGrid*>(this)->for_cells(x - r - 1.0, y - r - 1.0, x + r + 1.0, y + r + 1.0,
                                              [&](std::vector<uint32_t>& cell) {
                                                for (uint32_t id : cell) f(id);
                                              });
  }

 private:
  static constexpr double kCell = 32.0;

  int64_t cell_of(double v, int64_t n) const {
    const double c = std::floor(v / kCell) + 1.0;
    if (!(c > 0.0)) return 0;
    if (c >= static_cast<double>(n - 1)) return n - 1;
    return static_cast<int64_t>(c);
  }

  template <typename F>
  void for_cells(double x0, double y0, double x1, double y1, F&& f) {
    const int64_t cx0 = cell_of(x0, nx_), cx1 = cell_of(x1, nx_);
    const int64_t cy0 = cell_of(y0, ny_), cy1 = cell_of(y1, ny_);
    for (int64_t cy = cy0; cy <= cy1; ++cy)
      for (int64_t cx = cx0; cx <= cx1; ++cx) f(cells_[static_cast<std::size_t>(cy * nx_ + cx)]);
  }

  int64_t nx_, ny_;
  std::vector<std::vector<uint32_t>> cells_;
};

bool finite_segments(const std::vector<DetectedSegment>& list) {
  for (const auto& s : list)
    if (!std::isfinite(s.x1) || !std::isfinite(s.y1) || !std::isfinite(s.x2) || !std::isfinite(s.y2) ||
        !std::isfinite(s.thickness))
      return false;
  return true;
}

bool is_duplicate(const DetectedSegment& e, const DetectedSegment& s, float phi, float mx, float my) {
  return fold(direction(e) - phi) <= 0.10471976f &&
         distance_to_segment(e, mx, my) <= std::max(e.thickness, s.thickness);
}

// A table entry stands out when the scores fall, on both sides, to at most
// kValley of its own before a higher one (or the table's end). On plans
// without diagonals the table has a floor of line work seen at every angle
// (arcs, furniture), whose bumps dip only a few per cent between them; a
// diagonal wall's peak falls far lower, also where it stands on the flank of
// a stronger direction.
constexpr double kValley = 0.75;

template <std::size_t N>
bool prominent(const std::array<AnglePeak, N>& table, std::size_t j) {
  const double limit = kValley * static_cast<double>(table[j].score);
  auto falls = [&](auto step) {
    for (std::size_t k = step(j); k < N; k = step(k)) {
      if (table[k].score > table[j].score) return false;
      if (static_cast<double>(table[k].score) <= limit) return true;
    }
    return false;
  };
  return falls([](std::size_t k) { return k - 1; }) && falls([](std::size_t k) { return k + 1; });
}

bool cancelled(const CancelCheck& cancel) {
  return cancel && cancel();
}

}  // namespace

// [SECTION] Rotation and scores

RotatedMask rotate_mask(const InkMask& mask, float angle_rad) {
  check_mask(mask);
  const float c = std::cos(angle_rad), s = std::sin(angle_rad);
  const float wf = static_cast<float>(mask.width), hf = static_cast<float>(mask.height);
  const uint64_t w2 =
      std::max<uint64_t>(clamp_u64(static_cast<double>(std::ceil(std::fabs(s) * hf + std::fabs(c) * wf))), 1);
  const uint64_t h2 =
      std::max<uint64_t>(clamp_u64(static_cast<double>(std::ceil(std::fabs(c) * hf + std::fabs(s) * wf))), 1);
  RotatedMask out;
  out.mask.width = w2;
  out.mask.height = h2;
  out.mask.data.resize(w2 * h2);
  out.src_cx = wf / 2.0f;
  out.src_cy = hf / 2.0f;
  out.dst_cx = static_cast<float>(w2) / 2.0f;
  out.dst_cy = static_cast<float>(h2) / 2.0f;
  out.angle_rad = angle_rad;
  const float half_w2 = out.dst_cx, half_h2 = out.dst_cy, half_w = out.src_cx, half_h = out.src_cy;
  const double wd = static_cast<double>(mask.width), hd = static_cast<double>(mask.height);
  parallel_for(static_cast<std::size_t>(h2), row_grain(w2), [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) {
      uint8_t* dst = out.mask.data.data() + i * w2;
      const float v = static_cast<float>(i) + 0.5f - half_h2;
      const float sv = s * v, cv = c * v;
      for (uint64_t j = 0; j < w2; ++j) {
        const float u = static_cast<float>(j) + 0.5f - half_w2;
        const float sx = c * u - sv + half_w;
        const float sy = s * u + cv + half_h;
        uint8_t px = 0;
        if (sx >= 0.0f && sy >= 0.0f && static_cast<double>(sx) < wd && static_cast<double>(sy) < hd) {
          const uint64_t ix = static_cast<uint64_t>(sx), iy = static_cast<uint64_t>(sy);
          px = mask.data[iy * mask.width + ix] != 0;
        }
        dst[j] = px;
      }
    }
  });
  return out;
}

uint64_t rotation_score(const InkMask& working, const ScoreParams& limits, float angle_deg) {
  const RotatedMask r = rotate_mask(working, angle_deg * kDegToRad);
  const RunLengths hr = horizontal_run_lengths(r.mask);
  const RunLengths vr = vertical_run_lengths(r.mask);
  const uint64_t w = r.mask.width;
  const std::size_t rows = static_cast<std::size_t>(r.mask.height);
  const std::size_t grain = std::max<std::size_t>(row_grain(w), 8);
  const std::size_t chunks = (rows + grain - 1) / grain;
  std::vector<uint64_t> partial(chunks, 0);
  parallel_for(chunks, 1, [&](std::size_t b, std::size_t e) {
    for (std::size_t c = b; c < e; ++c) {
      uint64_t sum = 0;
      const std::size_t y1 = std::min(rows, (c + 1) * grain);
      for (std::size_t i = c * grain * w; i < y1 * w; ++i) {
        const uint32_t h = hr[i], v = vr[i];
        if (h >= limits.min_run && h >= 4 * v && limits.min_band <= v && v <= limits.max_band) sum += h;
      }
      partial[c] = sum;
    }
  });
  uint64_t total = 0;
  for (uint64_t p : partial) total += p;
  return total;
}

namespace {

// [SECTION] Cache

// Counts of one angle's rotated working copy: for each (vertical run v,
// horizontal run h) met by pixels that could ever count (h >= 4v, 1 <= v <=
// max_band, h >= 6, the least min_run), the sum of their h. A score at any
// min_run and min_band is then a sum over these.
struct ScoreCount {
  uint16_t v, h;
  uint64_t sum;
};

std::vector<ScoreCount> count_angle(const InkMask& working, uint16_t max_band, float angle_deg) {
  const RotatedMask r = rotate_mask(working, angle_deg * kDegToRad);
  const RunLengths hr = horizontal_run_lengths(r.mask);
  const RunLengths vr = vertical_run_lengths(r.mask);
  const uint64_t w = r.mask.width;
  // Runs never exceed the rotated copy's sides, and h >= 4v bounds v.
  const uint64_t hdim = std::min<uint64_t>(std::max(w, r.mask.height), 65535) + 1;
  const uint64_t vdim = std::min<uint64_t>(max_band, hdim / 4) + 1;
  const std::size_t rows = static_cast<std::size_t>(r.mask.height);
  const std::size_t grain = std::max<std::size_t>(row_grain(w), 32);
  const std::size_t chunks = (rows + grain - 1) / grain;
  std::vector<std::vector<uint64_t>> partial(chunks);
  parallel_for_throwing(chunks, 1, [&](std::size_t b, std::size_t e) {
    for (std::size_t c = b; c < e; ++c) {
      std::vector<uint64_t>& sums = partial[c];
      sums.assign(static_cast<std::size_t>(vdim * hdim), 0);
      const std::size_t y1 = std::min(rows, (c + 1) * grain);
      for (std::size_t i = c * grain * w; i < y1 * w; ++i) {
        const uint32_t h = hr[i], v = vr[i];
        if (h >= 6 && h >= 4 * v && v >= 1 && v <= max_band) sums[v * hdim + h] += h;
      }
    }
  });
  std::vector<ScoreCount> out;
  for (uint64_t v = 1; v < vdim; ++v)
    for (uint64_t h = 6; h < hdim; ++h) {
      uint64_t sum = 0;
      for (const auto& p : partial) sum += p[v * hdim + h];
      if (sum) out.push_back({static_cast<uint16_t>(v), static_cast<uint16_t>(h), sum});
    }
  return out;
}

uint32_t angle_key(float angle_deg) {
  uint32_t bits;
  std::memcpy(&bits, &angle_deg, sizeof bits);
  return bits;
}

}  // namespace

struct WallDetectCache::State {
  explicit State(std::shared_ptr<const InkMask> mask, bool keep) : mask_(std::move(mask)), keep_(keep) {}

  std::vector<DetectedSegment> detect(const DetectParams& params, const CancelCheck& cancel);

  // A rotation of the full mask with its transpose.
  struct Rotated {
    float angle_deg = 0;
    InkMask mask, transposed;
    AxisMaps maps;  // kept by a lasting cache
    float src_cx = 0, src_cy = 0, dst_cx = 0, dst_cy = 0;
  };

  // Counts every angle not counted yet, side by side.
  void count_angles(const std::vector<float>& angles) {
    std::vector<float> missing;
    for (float a : angles)
      if (!scores_.count(angle_key(a)) && std::find_if(missing.begin(), missing.end(), [&](float m) {
                                            return angle_key(m) == angle_key(a);
                                          }) == missing.end())
        missing.push_back(a);
    std::vector<std::vector<ScoreCount>> counted(missing.size());
    parallel_for_throwing(missing.size(), 1, [&](std::size_t b, std::size_t e) {
      for (std::size_t i = b; i < e; ++i) counted[i] = count_angle(*working_, score_band_, missing[i]);
    });
    for (std::size_t i = 0; i < missing.size(); ++i) scores_[angle_key(missing[i])] = std::move(counted[i]);
  }

  // rotation_score(working, limits, angle) from the angle's counts.
  uint64_t score_at(float angle_deg, const ScoreParams& limits) const {
    uint64_t total = 0;
    for (const ScoreCount& c : scores_.at(angle_key(angle_deg)))
      if (c.h >= limits.min_run && c.v >= limits.min_band) total += c.sum;
    return total;
  }

  std::shared_ptr<Rotated> rotated(float angle_deg) {
    for (const auto& r : rotated_)
      if (angle_key(r->angle_deg) == angle_key(angle_deg)) {
        return r;
      }
    RotatedMask rot = rotate_mask(*mask_, angle_deg * kDegToRad);
    auto out = std::make_shared<Rotated>();
    out->angle_deg = angle_deg;
    out->transposed = transpose_mask(rot.mask);
    out->mask = std::move(rot.mask);
    out->src_cx = rot.src_cx;
    out->src_cy = rot.src_cy;
    out->dst_cx = rot.dst_cx;
    out->dst_cy = rot.dst_cy;
    return out;
  }

  std::shared_ptr<const InkMask> mask_;
  bool keep_;
  std::optional<InkMask> transposed_;
  bool binary_ = false;
  AxisMaps base_maps_;
  AxisScratch scratch_;
  std::optional<InkMask> working_;
  uint16_t score_band_ = 0;
  std::unordered_map<uint32_t, std::vector<ScoreCount>> scores_;
  std::vector<std::shared_ptr<Rotated>> rotated_;
  std::optional<CurveInput> curves_;
  float curves_max_thickness_ = 0;
};

namespace {}  // namespace

// [SECTION] Detection

std::vector<DetectedSegment> WallDetectCache::State::detect(const DetectParams& params,
                                                            const CancelCheck& cancel) {
  const InkMask& mask = *mask_;
  check_mask(mask);
  const uint64_t W = mask.width, H = mask.height;

  // Step 1: axis walls.
  if (!transposed_) {
    transposed_ = transpose_mask(mask);
    binary_ = std::all_of(mask.data.begin(), mask.data.end(), [](uint8_t v) { return v <= 1; });
  }
  std::vector<DetectedSegment> result = extract_axis_segments_with(
      {&mask, &*transposed_, keep_ ? &base_maps_ : nullptr, binary_}, params, scratch_);
  if (cancelled(cancel)) return {};

  // Step 2: working copy and score limits.
  const uint64_t longer = std::max(W, H);
  const uint64_t r = std::max<uint64_t>((longer + 699) / 700, 1);
  if (!working_) working_ = downsample_mask(mask, r);
  const float rf = static_cast<float>(r);
  ScoreParams limits;
  limits.min_run = clamp_u16(std::max(params.min_length / rf, 6.0f));
  limits.min_band = clamp_u16(std::max(params.min_thickness / rf, 1.0f));
  limits.max_band = clamp_u16(std::ceil(params.max_thickness / rf));
  if (limits.max_band < 65535) ++limits.max_band;

  // Step 3: the angle table, scored in parallel (each score is independent).
  // Scores come from each angle's counts, which depend on max_band alone.
  if (limits.max_band != score_band_) {
    scores_.clear();
    score_band_ = limits.max_band;
  }
  constexpr std::size_t kTable = 38;
  std::vector<float> angles{0.0f};
  for (std::size_t i = 0; i < kTable; ++i) angles.push_back(10.0f + 2.0f * static_cast<float>(i));
  count_angles(angles);
  const uint64_t score0 = score_at(0.0f, limits);
  std::array<AnglePeak, kTable> table;
  for (std::size_t i = 0; i < kTable; ++i) table[i] = {angles[i + 1], score_at(angles[i + 1], limits)};
  if (cancelled(cancel)) return {};

  // Step 4: peaks, refined, strongest four.
  const uint64_t mr = limits.min_run;
  const uint64_t T = std::max(score0 / 40, 2 * mr * mr * limits.min_band);
  std::vector<float> peak_angles;
  for (std::size_t j = 1; j + 1 < kTable; ++j)
    if (table[j].score >= T && table[j].score > table[j - 1].score && table[j].score >= table[j + 1].score &&
        prominent(table, j))
      peak_angles.push_back(table[j].angle_deg);
  constexpr std::array<float, 7> kSteps = {-1.5f, -1.0f, -0.5f, 0.0f, 0.5f, 1.0f, 1.5f};
  std::vector<float> refine_angles;
  for (float a : peak_angles)
    for (float d : kSteps) refine_angles.push_back(a + d);
  count_angles(refine_angles);
  std::vector<uint64_t> refined(refine_angles.size());
  for (std::size_t i = 0; i < refined.size(); ++i) refined[i] = score_at(refine_angles[i], limits);
  std::vector<AnglePeak> peaks;
  for (std::size_t p = 0; p < peak_angles.size(); ++p) {
    AnglePeak best{peak_angles[p] + kSteps[0], refined[p * kSteps.size()]};
    for (std::size_t k = 1; k < kSteps.size(); ++k)
      if (refined[p * kSteps.size() + k] >= best.score)
        best = {peak_angles[p] + kSteps[k], refined[p * kSteps.size() + k]};
    peaks.push_back(best);
  }
  std::stable_sort(peaks.begin(), peaks.end(),
                   [](const AnglePeak& a, const AnglePeak& b) { return a.score > b.score; });
  if (peaks.size() > 4) peaks.resize(4);
  if (cancelled(cancel)) return {};

  // Step 5: rotated extraction.
  const std::size_t axis_count = result.size();
  bool indexed = finite_segments(result);
  SegmentGrid grid(W, H);
  float max_t = 0.0f;
  if (indexed)
    for (uint32_t i = 0; i < result.size(); ++i) {
      grid.insert(result[i], i);
      max_t = std::max(max_t, result[i].thickness);
    }
  // Each peak's extraction holds a rotated copy of the mask and its maps; with
  // a wide pool they run side by side, otherwise one at a time to bound
  // memory. The filtering below goes peak by peak either way.
  struct Extraction {
    std::vector<DetectedSegment> found;
    float src_cx = 0, src_cy = 0, dst_cx = 0, dst_cy = 0;
  };
  std::vector<Extraction> extractions(peaks.size());
  std::vector<std::shared_ptr<Rotated>> used(peaks.size());
  auto extract = [&](std::size_t k, AxisScratch& scratch) {
    used[k] = rotated(peaks[k].angle_deg);
    Rotated& rot = *used[k];
    // rotate_mask writes 0 and 1 only, whatever ink values the mask has.
    extractions[k] = {extract_axis_segments_with(
                          {&rot.mask, &rot.transposed, keep_ ? &rot.maps : nullptr, true}, params, scratch),
                      rot.src_cx, rot.src_cy, rot.dst_cx, rot.dst_cy};
    // A one-off detection keeps no rotated copy beyond its own peak.
    if (!keep_) used[k].reset();
  };
  if (parallel_threads() >= 4) {
    parallel_for_throwing(peaks.size(), 1, [&](std::size_t b, std::size_t e) {
      for (std::size_t k = b; k < e; ++k) {
        AxisScratch own;
        extract(k, own);
      }
    });
  }
  // Calls f(id) for the pieces found so far that may lie within `reach` of
  // (x, y): those the grid holds near it while it indexes them, else all.
  auto each_near = [&](float x, float y, double reach, const auto& f) {
    if (indexed) {
      grid.query(x, y, reach, f);
    } else {
      for (uint32_t id = 0; id < result.size(); ++id) f(id);
    }
  };
  auto within_axis_wall = [&](float x, float y) {
    bool in = false;
    each_near(x, y, static_cast<double>(max_t) + 1.0, [&](uint32_t id) {
      in = in || (id < axis_count &&
                  distance_to_segment(result[id], x, y) <= result[id].thickness * 0.5f + 1.0f);
    });
    return in;
  };
  for (std::size_t k = 0; k < peaks.size(); ++k) {
    const float theta = peaks[k].angle_deg * kDegToRad;
    if (parallel_threads() < 4) extract(k, scratch_);
    const std::vector<DetectedSegment> found = std::move(extractions[k].found);
    const float src_cx = extractions[k].src_cx, src_cy = extractions[k].src_cy;
    const float dst_cx = extractions[k].dst_cx, dst_cy = extractions[k].dst_cy;
    const float c = std::cos(theta), s = std::sin(theta);
    for (const DetectedSegment& f : found) {
      DetectedSegment g = f;
      g.x1 = (f.x1 - dst_cx) * c - (f.y1 - dst_cy) * s + src_cx;
      g.y1 = (f.x1 - dst_cx) * s + (f.y1 - dst_cy) * c + src_cy;
      g.x2 = (f.x2 - dst_cx) * c - (f.y2 - dst_cy) * s + src_cx;
      g.y2 = (f.x2 - dst_cx) * s + (f.y2 - dst_cy) * c + src_cy;
      const float phi = direction(g);
      if (!(std::min(fold(phi - theta), fold(phi - (theta + kHalfPi))) < 0.06981317f)) continue;
      if (!(length(g) >= 2.0f * g.thickness)) continue;
      const float mx = (g.x1 + g.x2) * 0.5f, my = (g.y1 + g.y2) * 0.5f;
      bool dup = false;
      // A non-finite piece cannot be bucketed; from then on the plain scan.
      if (!finite_segments({g})) indexed = false;
      const double reach = static_cast<double>(std::max(max_t, g.thickness)) * (1.0 + 1e-6) + 1e-3;
      each_near(mx, my, reach, [&](uint32_t id) { dup = dup || is_duplicate(result[id], g, phi, mx, my); });
      if (dup) continue;
      // A turned piece that lies wholly within the axis walls already found
      // is no wall of its own: a solid corner or junction read across.
      // Pieces lie on the mask: a step a pixel along one never runs past
      // its diagonal (a piece that is not finite is never within).
      const float len = length(g);
      bool inside = std::isfinite(len) && len <= static_cast<float>(W + H);
      const int steps = inside ? std::max(1, static_cast<int>(std::ceil(len))) : 0;
      for (int q = 0; q <= steps && inside; ++q) {
        const float a = static_cast<float>(q) / static_cast<float>(steps);
        inside = within_axis_wall(g.x1 + (g.x2 - g.x1) * a, g.y1 + (g.y2 - g.y1) * a);
      }
      if (inside) continue;
      if (indexed) {
        grid.insert(g, static_cast<uint32_t>(result.size()));
        max_t = std::max(max_t, g.thickness);
      }
      result.push_back(g);
    }
    if (cancelled(cancel)) return {};
  }

  // Only the rotations of this detection's peaks stay: the next one, at a
  // nearby sensitivity, most likely finds the same.
  rotated_.clear();
  if (keep_)
    for (auto& r : used)
      if (r) rotated_.push_back(std::move(r));

  if (!keep_) scratch_ = AxisScratch{};

  // Step 6: length filter.
  std::erase_if(result, [&](const DetectedSegment& s) { return length(s) < params.min_length; });

  // Step 7: curved walls.
  if (W >= 3 && H >= 3) {
    if (!curves_ || !(curves_max_thickness_ == params.max_thickness)) {
      curves_.reset();  // free the old maps before building new ones
      curves_ = prepare_curves(mask, params.max_thickness);
      curves_max_thickness_ = params.max_thickness;
    }
    std::vector<DetectedSegment> curves = trace_curved_walls_with(mask, params, result, *curves_);
    if (!keep_) curves_.reset();
    result.insert(result.end(), curves.begin(), curves.end());
  }
  if (cancelled(cancel)) return {};

  // Step 8: free ends of non-axis pieces snap onto nearby walls of the
  // snapshot, so moved ends never attract others.
  const std::vector<DetectedSegment> snapshot = result;
  const bool snap_indexed = finite_segments(snapshot);
  SegmentGrid snap_grid(W, H);
  float snap_max_t = 0.0f;
  if (snap_indexed)
    for (uint32_t i = 0; i < snapshot.size(); ++i) {
      snap_grid.insert(snapshot[i], i);
      snap_max_t = std::max(snap_max_t, snapshot[i].thickness);
    }
  for (std::size_t i = 0; i < result.size(); ++i) {
    DetectedSegment& seg = result[i];
    if (std::fabs(seg.x1 - seg.x2) < 0.5f || std::fabs(seg.y1 - seg.y2) < 0.5f) continue;
    const float ti = seg.thickness;
    auto snap_end = [&](float& ex, float& ey) {
      float best_d = 0.0f;
      std::size_t best = SIZE_MAX;
      PointF best_c{0, 0};
      auto consider = [&](std::size_t j) {
        if (j == i) return;
        const DetectedSegment& t = snapshot[j];
        const PointF c = closest_point(t.x1, t.y1, t.x2, t.y2, ex, ey);
        const float d = std::hypot(ex - c.x, ey - c.y);
        if (!(d <= ti + 0.5f * t.thickness + 2.0f)) return;
        if (best == SIZE_MAX || d < best_d || (d == best_d && j < best)) {
          best = j;
          best_d = d;
          best_c = c;
        }
      };
      if (snap_indexed && std::isfinite(ex) && std::isfinite(ey)) {
        const double reach = (ti + 0.5 * snap_max_t + 2.0) * (1.0 + 1e-6) + 1e-3;
        snap_grid.query(ex, ey, reach, consider);
      } else {
        for (std::size_t j = 0; j < snapshot.size(); ++j) consider(j);
      }
      if (best != SIZE_MAX && best_d > 0.01f) {
        ex = best_c.x;
        ey = best_c.y;
      }
    };
    snap_end(seg.x1, seg.y1);
    snap_end(seg.x2, seg.y2);
  }

  // Step 9: mostly horizontal pieces run left to right, others top to bottom.
  for (auto& s : result) {
    const bool swap = std::fabs(s.x1 - s.x2) > std::fabs(s.y1 - s.y2) ? s.x1 > s.x2 : s.y1 > s.y2;
    if (swap) {
      std::swap(s.x1, s.x2);
      std::swap(s.y1, s.y2);
    }
  }
  return result;
}

std::vector<DetectedSegment> detect_walls(const InkMask& mask, const DetectParams& params,
                                          const CancelCheck& cancel) {
  // A cache that keeps nothing past the call: the one path for both.
  WallDetectCache::State once(std::shared_ptr<const InkMask>(std::shared_ptr<void>(), &mask), false);
  return once.detect(finite_params(params), cancel);
}

WallDetectCache::WallDetectCache(std::shared_ptr<const InkMask> mask) {
  require(mask != nullptr, "WallDetectCache needs a mask");
  state_ = std::make_unique<State>(std::move(mask), true);
}
WallDetectCache::~WallDetectCache() = default;
WallDetectCache::WallDetectCache(WallDetectCache&&) noexcept = default;
WallDetectCache& WallDetectCache::operator=(WallDetectCache&&) noexcept = default;

const InkMask& WallDetectCache::mask() const {
  return *state_->mask_;
}

std::vector<DetectedSegment> WallDetectCache::detect(const DetectParams& params, const CancelCheck& cancel) {
  return state_->detect(finite_params(params), cancel);
}

// [SECTION] Sensitivity

DetectParams scale_detect_params(const DetectParams& params, float sensitivity) {
  float s = std::isfinite(sensitivity) ? std::clamp(sensitivity, 0.0f, 1.0f) : 0.5f;
  const float k = std::exp2((0.5f - s) * 2.0f);
  DetectParams out = params;
  out.min_length = k * params.min_length;
  out.min_thickness = std::max(std::sqrt(k) * params.min_thickness, 1.0f);
  return out;
}

}  // namespace varnoke
