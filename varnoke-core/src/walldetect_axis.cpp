// Axis-aligned walls: bands of wall-thick, wall-long ink, merged and snapped.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "walldetect_internal.hpp"

namespace varnoke {

using namespace walldetect;

namespace {

struct Run {
  uint32_t start, end;
};

uint32_t find_root(std::vector<uint32_t>& parent, uint32_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

bool all_finite(const std::vector<DetectedSegment>& s) {
  for (const auto& d : s)
    if (!std::isfinite(d.x1) || !std::isfinite(d.y1) || !std::isfinite(d.x2) || !std::isfinite(d.y2) ||
        !std::isfinite(d.thickness))
      return false;
  return true;
}

bool merges(const DetectedSegment& p, const DetectedSegment& c) {
  const float g = std::max(p.thickness, c.thickness);
  return std::fabs(p.y1 - c.y1) <= 0.5f * g && std::max(p.x1, c.x1) - std::min(p.x2, c.x2) <= 1.2f * g;
}

void merge_into(DetectedSegment& p, const DetectedSegment& c) {
  const float lp = std::hypot(p.x1 - p.x2, p.y1 - p.y2);
  const float lc = std::hypot(c.x1 - c.x2, c.y1 - c.y2);
  const float w = std::max(lp + lc, 0.001f);
  p.x1 = std::min(p.x1, c.x1);
  p.x2 = std::max(p.x2, c.x2);
  p.y1 = p.y2 = (c.y1 * lc + p.y1 * lp) / w;
  p.thickness = (c.thickness * lc + p.thickness * lp) / w;
}

bool by_y_then_x(const DetectedSegment& a, const DetectedSegment& b) {
  return a.y1 < b.y1 || (!(b.y1 < a.y1) && a.x1 < b.x1);
}

// One merge pass without an index, for lists whose coordinates an index
// cannot bucket.
bool merge_pass_plain(std::vector<DetectedSegment>& cur) {
  std::vector<DetectedSegment> next;
  bool merged = false;
  for (const auto& c : cur) {
    bool done = false;
    for (auto& p : next)
      if (merges(p, c)) {
        merge_into(p, c);
        merged = done = true;
        break;
      }
    if (!done) next.push_back(c);
  }
  cur = std::move(next);
  return merged;
}

// The same pass through a y-bucket index of the new list: a candidate p lies
// within half the largest thickness of c's y, and the first in list order wins.
bool merge_pass_indexed(std::vector<DetectedSegment>& cur) {
  float max_t = 0.0f;
  for (const auto& s : cur) max_t = std::max(max_t, s.thickness);
  const double bucket = std::max(1.0, static_cast<double>(max_t));
  auto key = [&](float y) { return static_cast<int64_t>(std::floor(static_cast<double>(y) / bucket)); };
  std::unordered_map<int64_t, std::vector<uint32_t>> index;
  std::vector<DetectedSegment> next;
  next.reserve(cur.size());
  bool merged = false;
  for (const auto& c : cur) {
    // Merged thicknesses are weighted means, so they stay within the list's
    // range up to rounding; the slack covers that.
    const double reach = 0.5 * static_cast<double>(std::max(max_t, c.thickness)) * (1.0 + 1e-6) + 1e-3;
    const int64_t k0 = key(static_cast<float>(c.y1 - reach)), k1 = key(static_cast<float>(c.y1 + reach));
    uint32_t best = UINT32_MAX;
    for (int64_t k = k0; k <= k1; ++k) {
      auto it = index.find(k);
      if (it == index.end()) continue;
      for (uint32_t i : it->second)
        if (i < best && merges(next[i], c)) best = i;
    }
    if (best == UINT32_MAX) {
      index[key(c.y1)].push_back(static_cast<uint32_t>(next.size()));
      next.push_back(c);
      continue;
    }
    DetectedSegment& p = next[best];
    const int64_t old_key = key(p.y1);
    merge_into(p, c);
    max_t = std::max(max_t, p.thickness);
    const int64_t new_key = key(p.y1);
    if (new_key != old_key) {
      auto& v = index[old_key];
      v.erase(std::find(v.begin(), v.end(), best));
      index[new_key].push_back(best);
    }
    merged = true;
  }
  cur = std::move(next);
  return merged;
}

// Snaps ends of `moving` onto the axes of `targets`. `along` reads an end's
// coordinate along the target's extent, `across` the one moved; for targets
// the matching accessors give their extent and their axis.
template <bool kHorizontal>
void snap_ends(std::vector<DetectedSegment>& moving, const std::vector<DetectedSegment>& targets) {
  if (targets.empty()) return;
  // Targets sorted by axis position; a candidate's axis lies within
  // 0.5 * its thickness + G + 2 of the end.
  auto axis = [](const DetectedSegment& t) { return kHorizontal ? t.x1 : t.y1; };
  std::vector<uint32_t> order(targets.size());
  std::iota(order.begin(), order.end(), 0u);
  const bool finite = all_finite(targets);
  float max_t = 0.0f;
  for (const auto& t : targets) max_t = std::max(max_t, t.thickness);
  if (finite)
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return axis(targets[a]) < axis(targets[b]); });
  auto snap = [&](float& ex, float& ey, float thickness) {
    // ex moves (the coordinate across the target's axis), ey is tested
    // against the target's extent.
    const float g = 1.5f * thickness;
    float best_d = 0.0f;
    uint32_t best = UINT32_MAX;
    auto consider = [&](uint32_t j) {
      const DetectedSegment& t = targets[j];
      const float lo = kHorizontal ? std::min(t.y1, t.y2) : std::min(t.x1, t.x2);
      const float hi = kHorizontal ? std::max(t.y1, t.y2) : std::max(t.x1, t.x2);
      if (!(lo - g <= ey && ey <= hi + g)) return;
      const float d = std::fabs(axis(t) - ex);
      if (!(d <= 0.5f * t.thickness + g + 2.0f)) return;
      if (best == UINT32_MAX || d < best_d || (d == best_d && j < best)) {
        best = j;
        best_d = d;
      }
    };
    if (finite && std::isfinite(ex) && std::isfinite(g)) {
      const double reach = (0.5 * max_t + g + 2.0) * (1.0 + 1e-6) + 1e-3;
      const double lo = ex - reach, hi = ex + reach;
      auto first = std::lower_bound(order.begin(), order.end(), lo,
                                    [&](uint32_t j, double v) { return axis(targets[j]) < v; });
      for (auto it = first; it != order.end() && axis(targets[*it]) <= hi; ++it) consider(*it);
    } else {
      for (uint32_t j = 0; j < targets.size(); ++j) consider(j);
    }
    if (best != UINT32_MAX) ex = axis(targets[best]);
  };
  for (auto& s : moving) {
    if (kHorizontal) {
      snap(s.x1, s.y1, s.thickness);
      snap(s.x2, s.y2, s.thickness);
    } else {
      snap(s.y1, s.x1, s.thickness);
      snap(s.y2, s.x2, s.thickness);
    }
  }
}

}  // namespace

std::vector<DetectedSegment> find_horizontal_wall_bands(const InkMask& mask, const DetectParams& params) {
  check_mask(mask);
  return find_bands_with(mask, vertical_run_lengths(mask), finite_params(params));
}

std::vector<DetectedSegment> walldetect::find_bands_with(const InkMask& mask, const RunLengths& v,
                                                         const DetectParams& params) {
  check_mask(mask);
  require(v.size() == mask.data.size(), "run-length map does not match its mask");
  const uint64_t w = mask.width, hgt = mask.height;
  if (w == 0 || hgt == 0) return {};
  require(w <= UINT32_MAX, "mask too wide");
  const uint16_t L = clamp_u16(std::max(params.min_length, 2.0f));
  const uint16_t tmin = clamp_u16(std::ceil(std::max(params.min_thickness, 1.0f)));
  const uint16_t tmax = clamp_u16(std::max(params.max_thickness, 0.0f));
  const uint32_t rmin = 2u * tmin < 4u ? 3u : 2u * tmin;

  // Qualifying runs of each row, found in parallel, then numbered row by row.
  // Horizontal runs are found within the row; only the vertical map is kept.
  std::vector<std::vector<Run>> rows(static_cast<std::size_t>(hgt));
  {
    parallel_for_throwing(static_cast<std::size_t>(hgt), row_grain(w), [&](std::size_t b, std::size_t e) {
      for (std::size_t y = b; y < e; ++y) {
        const uint8_t* row = mask.data.data() + y * w;
        const uint16_t* vr = v.data() + y * w;
        auto thick_ok = [&](uint64_t x) { return tmin <= vr[x] && vr[x] <= tmax; };
        uint64_t x = 0;
        while (x < w) {
          if (row[x] != 1) {
            ++x;
            continue;
          }
          uint64_t ink_end = x + 1;
          while (ink_end < w && row[ink_end] != 0) ++ink_end;
          if (std::min<uint64_t>(ink_end - x, 65535) >= L) {
            while (x < ink_end) {
              if (!thick_ok(x)) {
                ++x;
                continue;
              }
              uint64_t end = x + 1;
              while (end < ink_end && thick_ok(end)) ++end;
              if (end - x >= rmin) rows[y].push_back({static_cast<uint32_t>(x), static_cast<uint32_t>(end)});
              x = end;
            }
          }
          x = ink_end;
        }
      }
    });
  }
  std::vector<std::size_t> first_run(rows.size() + 1, 0);
  for (std::size_t y = 0; y < rows.size(); ++y) first_run[y + 1] = first_run[y] + rows[y].size();
  const std::size_t n = first_run.back();
  if (n == 0) return {};
  require(n < UINT32_MAX, "too many runs");
  std::vector<uint32_t> parent(n);
  std::iota(parent.begin(), parent.end(), 0u);

  // Runs join when they overlap by at least half the longer one: by half the
  // shorter, a wall would take in an attached block or the next step of a
  // stepped wall, and its thickness with it. Only runs that overlap can join,
  // so a merge walk over both rows finds them all.
  for (std::size_t y = 1; y < rows.size(); ++y) {
    const auto& cur = rows[y];
    const auto& up = rows[y - 1];
    std::size_t j0 = 0;
    for (std::size_t i = 0; i < cur.size(); ++i) {
      const Run r = cur[i];
      while (j0 < up.size() && up[j0].end <= r.start) ++j0;
      for (std::size_t j = j0; j < up.size() && up[j].start < r.end; ++j) {
        const Run q = up[j];
        const int64_t overlap = static_cast<int64_t>(std::min(r.end, q.end)) - std::max(r.start, q.start);
        const int64_t longer = std::max(r.end - r.start, q.end - q.start);
        if (2 * overlap >= longer) {
          const uint32_t a = find_root(parent, static_cast<uint32_t>(first_run[y] + i));
          const uint32_t b = find_root(parent, static_cast<uint32_t>(first_run[y - 1] + j));
          if (a != b) parent[a] = b;
        }
      }
    }
  }

  struct Record {
    std::vector<uint32_t> starts, ends;
    uint64_t first_row = 0, last_row = 0;
    // Pixels of its runs, and those whose run across is at most the
    // band's rows, and at most one more.
    uint64_t pixels = 0, within = 0, one_more = 0;
  };
  // Each run's record: its root's, kept at the run too once met.
  std::vector<uint32_t> record_of(n, UINT32_MAX);
  std::vector<Record> records;
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (std::size_t i = 0; i < rows[y].size(); ++i) {
      const uint32_t root = find_root(parent, static_cast<uint32_t>(first_run[y] + i));
      if (record_of[root] == UINT32_MAX) {
        record_of[root] = static_cast<uint32_t>(records.size());
        records.push_back({{}, {}, y, y});
      }
      record_of[first_run[y] + i] = record_of[root];
      Record& rec = records[record_of[root]];
      rec.starts.push_back(rows[y][i].start);
      rec.ends.push_back(rows[y][i].end);
      rec.last_row = y;
    }

  // A noisy threshold breaks a thin band's edge rows into runs too short to
  // count, and the band reads a row thinner than its ink. Its pixels' runs
  // across tell: when fewer than a quarter of them run no further than its
  // rows, but a quarter run at most one row further, the band is one row
  // thicker. A curve's short bands run much further across and stay as
  // they are.
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (std::size_t i = 0; i < rows[y].size(); ++i) {
      Record& rec = records[record_of[first_run[y] + i]];
      const uint64_t t = rec.last_row - rec.first_row + 1;
      const uint16_t* vr = v.data() + y * w;
      for (uint32_t x = rows[y][i].start; x < rows[y][i].end; ++x) {
        ++rec.pixels;
        rec.within += vr[x] <= t;
        rec.one_more += vr[x] <= t + 1;
      }
    }

  std::vector<DetectedSegment> out;
  for (auto& rec : records) {
    uint64_t rows_of = rec.last_row - rec.first_row + 1;
    const uint64_t quarter = rec.pixels / 4 + 1;
    if (rec.within < quarter && rec.one_more >= quarter) ++rows_of;
    const float t = static_cast<float>(rows_of);
    if (t < params.min_thickness || t > params.max_thickness) continue;
    const std::size_t m = rec.starts.size() / 2;
    std::nth_element(rec.starts.begin(), rec.starts.begin() + m, rec.starts.end());
    std::nth_element(rec.ends.begin(), rec.ends.begin() + m, rec.ends.end());
    const float x1 = static_cast<float>(rec.starts[m]), x2 = static_cast<float>(rec.ends[m]);
    if (x2 - x1 < 0.5f * params.min_length) continue;
    const float y = static_cast<float>(rec.first_row + rec.last_row + 1) * 0.5f;
    out.push_back({x1, y, x2, y, t});
  }
  return out;
}

std::vector<DetectedSegment> merge_collinear_segments(std::vector<DetectedSegment> segments) {
  const bool finite = all_finite(segments);
  if (segments.size() <= 20 || !finite) {
    for (std::size_t i = 1; i < segments.size(); ++i)
      for (std::size_t j = i; j > 0 && by_y_then_x(segments[j], segments[j - 1]); --j)
        std::swap(segments[j], segments[j - 1]);
  } else {
    std::stable_sort(segments.begin(), segments.end(), by_y_then_x);
  }
  if (finite) {
    while (merge_pass_indexed(segments)) {
    }
  } else {
    while (merge_pass_plain(segments)) {
    }
  }
  return segments;
}

std::vector<DetectedSegment> extract_axis_segments(const InkMask& mask, const DetectParams& params) {
  check_mask(mask);
  const InkMask transposed = transpose_mask(mask);
  AxisScratch scratch;
  return extract_axis_segments_with({&mask, &transposed, nullptr, false}, finite_params(params), scratch);
}

namespace {

struct Span {
  uint64_t x, top, bottom;  // rows [top, bottom) of column x
};

// Recomputes, in `runs` (the vertical runs of the mask before `added` was
// inked), the runs through every added pixel (x, y) of the 0/1 `mask`, and
// returns the runs it rewrote.
std::vector<Span> mend_vertical_runs(const InkMask& mask, RunLengths& runs,
                                     std::vector<std::pair<uint64_t, uint64_t>>& added) {
  const uint64_t w = mask.width, h = mask.height;
  std::sort(added.begin(), added.end());
  std::vector<Span> mended;
  mended.reserve(added.size());  // no allocation once `runs` changes
  for (const auto& [x, y] : added) {
    if (!mended.empty() && mended.back().x == x && y < mended.back().bottom) continue;
    uint64_t top = y, bottom = y + 1;
    while (top > 0 && mask.data[(top - 1) * w + x]) --top;
    while (bottom < h && mask.data[bottom * w + x]) ++bottom;
    const uint16_t len = static_cast<uint16_t>(std::min<uint64_t>(bottom - top, 65535));
    for (uint64_t r = top; r < bottom; ++r) runs[r * w + x] = len;
    mended.push_back({x, top, bottom});
  }
  return mended;
}

// Puts back the runs of the 0/1 `mask` where mend_vertical_runs rewrote them:
// each rewritten run of the closed mask holds whole runs of the mask.
void restore_vertical_runs(const InkMask& mask, RunLengths& runs, const std::vector<Span>& mended) noexcept {
  const uint64_t w = mask.width;
  for (const Span& s : mended) {
    uint64_t r = s.top;
    while (r < s.bottom) {
      if (!mask.data[r * w + s.x]) {
        runs[r * w + s.x] = 0;
        ++r;
        continue;
      }
      uint64_t end = r + 1;
      while (end < s.bottom && mask.data[end * w + s.x]) ++end;
      const uint16_t len = static_cast<uint16_t>(std::min<uint64_t>(end - r, 65535));
      for (; r < end; ++r) runs[r * w + s.x] = len;
    }
  }
}

}  // namespace

std::vector<DetectedSegment> walldetect::extract_axis_segments_with(const AxisInput& input,
                                                                    const DetectParams& params,
                                                                    AxisScratch& scratch) {
  const InkMask& mask = *input.mask;
  const InkMask& transposed = *input.transposed;
  check_mask(mask);
  check_mask(transposed);
  require(transposed.width == mask.height && transposed.height == mask.width,
          "transpose does not match its mask");
  const uint16_t k = clamp_u16(std::max(params.min_length, 2.0f));
  const uint64_t gap = clamp_u64(static_cast<double>(std::max(params.gap_fill, 0.0f)));
  auto run = [&](const InkMask& m, const RunLengths& vm, const InkMask& t, const RunLengths& vt) {
    std::vector<DetectedSegment> h = merge_collinear_segments(find_bands_with(m, vm, params));
    std::vector<DetectedSegment> v = merge_collinear_segments(find_bands_with(t, vt, params));
    for (auto& s : v) {
      std::swap(s.x1, s.y1);
      std::swap(s.x2, s.y2);
    }
    snap_ends<true>(h, v);
    snap_ends<false>(v, h);
    h.insert(h.end(), v.begin(), v.end());
    return h;
  };
  AxisMaps* maps = input.maps;
  const bool keep_vertical = maps && input.binary;
  if (gap == 0) {
    if (maps && maps->has_vertical) return run(mask, maps->vertical, transposed, maps->vertical_t);
    RunLengths& vm = keep_vertical ? maps->vertical : scratch.vertical;
    RunLengths& vt = keep_vertical ? maps->vertical_t : scratch.vertical_t;
    vertical_runs_into(mask, vm);
    vertical_runs_into(transposed, vt);
    if (keep_vertical) maps->has_vertical = true;
    return run(mask, vm, transposed, vt);
  }

  // close_double_lines on the mask and on its transpose at once: the gaps are
  // few, so each is written into both copies instead of transposing the
  // filled masks.
  const uint64_t w = mask.width, hgt = mask.height;
  std::vector<FillSpan> down, across;  // in the mask's columns, in its rows
  if (maps && !maps->has_columns) {
    horizontal_runs_into(mask, scratch.runs);
    ColumnInk c = column_ink(scratch.runs, w, hgt);
    horizontal_runs_into(transposed, scratch.runs);
    maps->columns_t = column_ink(scratch.runs, hgt, w);
    maps->columns = std::move(c);
    maps->has_columns = true;
  }
  if (maps) {
    down = parallel_pair_gaps(maps->columns, k, gap);
    across = parallel_pair_gaps(maps->columns_t, k, gap);
  } else {
    horizontal_runs_into(mask, scratch.runs);
    down = parallel_pair_gaps(scratch.runs, w, hgt, k, gap);
    horizontal_runs_into(transposed, scratch.runs);
    across = parallel_pair_gaps(scratch.runs, hgt, w, k, gap);
  }
  InkMask& closed = scratch.closed;
  InkMask& closed_t = scratch.closed_t;
  closed.width = w;
  closed.height = hgt;
  closed.data.resize(mask.data.size());
  closed_t.width = hgt;
  closed_t.height = w;
  closed_t.data.resize(transposed.data.size());
  parallel_for(mask.data.size(), 1u << 16, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t i = lo; i < hi; ++i) {
      closed.data[i] = mask.data[i] != 0;
      closed_t.data[i] = transposed.data[i] != 0;
    }
  });
  std::vector<std::pair<uint64_t, uint64_t>> added, added_t;  // (column, row) of each
  for (const FillSpan& f : down)
    for (uint64_t y = f.first; y < f.first + f.count; ++y) {
      closed.data[y * w + f.x] = 1;
      closed_t.data[f.x * hgt + y] = 1;
      if (keep_vertical) {
        added.push_back({f.x, y});
        added_t.push_back({y, f.x});
      }
    }
  for (const FillSpan& f : across)
    for (uint64_t x = f.first; x < f.first + f.count; ++x) {
      closed_t.data[x * hgt + f.x] = 1;
      closed.data[f.x * w + x] = 1;
      if (keep_vertical) {
        added_t.push_back({f.x, x});
        added.push_back({x, f.x});
      }
    }
  if (keep_vertical) {
    if (!maps->has_vertical) {
      vertical_runs_into(mask, maps->vertical);
      vertical_runs_into(transposed, maps->vertical_t);
      maps->has_vertical = true;
    }
    // Mended in place for this call and put back after it, even when the
    // band search throws: cheaper than copying the maps.
    struct Restore {
      const InkMask &mask, &transposed;
      AxisMaps& maps;
      std::vector<Span> mended, mended_t;
      ~Restore() {
        restore_vertical_runs(mask, maps.vertical, mended);
        restore_vertical_runs(transposed, maps.vertical_t, mended_t);
      }
    } restore{mask, transposed, *maps, {}, {}};
    restore.mended = mend_vertical_runs(closed, maps->vertical, added);
    restore.mended_t = mend_vertical_runs(closed_t, maps->vertical_t, added_t);
    return run(closed, maps->vertical, closed_t, maps->vertical_t);
  } else {
    vertical_runs_into(closed, scratch.vertical);
    vertical_runs_into(closed_t, scratch.vertical_t);
  }
  return run(closed, scratch.vertical, closed_t, scratch.vertical_t);
}

}  // namespace varnoke
