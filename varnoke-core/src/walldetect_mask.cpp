// Mask primitives, parameter estimation, the closing of double-line walls and
// the resolution a plan's ink is detected at.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "walldetect_internal.hpp"

namespace varnoke {

using namespace walldetect;

namespace {

// Columns per task in column-wise passes: wide enough to stream whole cache
// lines of every row.
constexpr std::size_t kColumnBlock = 256;

std::size_t column_blocks(uint64_t width) {
  return static_cast<std::size_t>((width + kColumnBlock - 1) / kColumnBlock);
}

// Ends the band of one column that started at `start` before `end_row`: with
// the band above it (if any) it may form a parallel pair within `limit`,
// reported as pair(x, upper_start, upper_thickness, gap, lower_thickness);
// then it becomes the band above.
template <typename Pair>
void close_pair_band(uint64_t x, uint64_t start, uint64_t end_row, bool& has_upper, uint64_t& upper_start,
                     uint64_t& upper_t, uint64_t limit, Pair&& pair) {
  const uint64_t t = end_row - start;
  if (has_upper) {
    const uint64_t ta = upper_t, tb = t;
    const uint64_t g = start - (upper_start + upper_t);
    if (g >= 2 && g <= limit && ta <= 6 && tb <= 6 && ta <= g && tb <= g &&
        std::max(ta, tb) <= 2 * std::min(ta, tb) + 1)
      pair(x, upper_start, ta, g, tb);
  }
  has_upper = true;
  upper_start = start;
  upper_t = t;
}

// Walks the bands of long pixels (run >= k) of columns [x0, x1) top to bottom,
// all columns side by side so that every row is read in order, and calls
// pair(x, upper_start, upper_thickness, gap, lower_thickness) for every two
// consecutive bands of a column that form a parallel pair within `limit`.
template <typename Pair>
void walk_column_pairs(const RunLengths& h, uint64_t width, uint64_t height, uint64_t x0, uint64_t x1,
                       uint16_t k, uint64_t limit, Pair&& pair) {
  struct State {
    uint64_t start = 0;      // first row of the open band
    bool open = false;       // inside a band
    bool has_upper = false;  // a finished band lies above
    uint64_t upper_start = 0, upper_t = 0;
  };
  // Background has no run, so it is never long, whatever the threshold:
  // the walk over a column's ink alone sees the same bands.
  const uint16_t least = std::max<uint16_t>(k, 1);
  const uint64_t n = x1 - x0;
  std::vector<State> st(n);
  auto close_band = [&](uint64_t x, State& s, uint64_t end_row) {
    close_pair_band(x, s.start, end_row, s.has_upper, s.upper_start, s.upper_t, limit, pair);
    s.open = false;
  };
  for (uint64_t y = 0; y < height; ++y) {
    const uint16_t* row = h.data() + y * width;
    for (uint64_t i = 0; i < n; ++i) {
      State& s = st[i];
      const bool is_long = row[x0 + i] >= least;
      if (is_long && !s.open) {
        s.open = true;
        s.start = y;
      } else if (!is_long && s.open) {
        close_band(x0 + i, s, y);
      }
    }
  }
  for (uint64_t i = 0; i < n; ++i)
    if (st[i].open) close_band(x0 + i, st[i], height);
}

// One histogram of `bins` per band of rows, filled in parallel by
// `count(pixel_index, hist)`; the caller adds them up.
template <class Count>
std::vector<std::vector<uint64_t>> pixel_histograms(const InkMask& mask, std::size_t bins,
                                                    const Count& count) {
  const uint64_t w = mask.width;
  const std::size_t rows = static_cast<std::size_t>(mask.height);
  const std::size_t grain = std::max<std::size_t>(row_grain(w), 16);
  const std::size_t chunks = (rows + grain - 1) / grain;
  std::vector<std::vector<uint64_t>> partial(chunks);
  parallel_for_throwing(chunks, 1, [&](std::size_t b, std::size_t e) {
    for (std::size_t c = b; c < e; ++c) {
      auto& hist = partial[c];
      hist.assign(bins, 0);
      const std::size_t y1 = std::min(rows, (c + 1) * grain);
      for (std::size_t i = c * grain * w; i < y1 * w; ++i) count(static_cast<uint64_t>(i), hist);
    }
  });
  return partial;
}

// Whether the pixels on either side of pixel i along a stroke (left and
// right of it for a horizontal stroke, above and below for a vertical one)
// are no wider across than such a stroke may be. A pixel of a thick line's
// edge that the threshold's noise parts from its neighbours along the edge
// has a short run along it and the line's thickness across: it would read as
// a hairline running into the line, and a soft scan of a plan as a plan of
// hairlines.
bool along_holds_width(const InkMask& mask, const RunLengths& across_runs, uint64_t i, bool horizontal,
                       uint64_t across) {
  const uint64_t w = mask.width, step = horizontal ? 1 : w;
  const bool has_prev = horizontal ? i % w > 0 : i >= w;
  const bool has_next = horizontal ? i % w + 1 < w : i + w < mask.data.size();
  const uint64_t most = 2 * across + 1;
  return !(has_prev && across_runs[i - step] > most) && !(has_next && across_runs[i + step] > most);
}

}  // namespace

// [SECTION] Primitives

InkMask transpose_mask(const InkMask& mask) {
  check_mask(mask);
  InkMask out;
  out.width = mask.height;
  out.height = mask.width;
  out.data.resize(mask.data.size());
  const uint64_t w = mask.width, h = mask.height;
  // Tiles keep both the reads and the writes within a few cache lines.
  constexpr uint64_t kTile = 64;
  const std::size_t tiles_y = static_cast<std::size_t>((w + kTile - 1) / kTile);  // output rows
  parallel_for(tiles_y, 1, [&](std::size_t b, std::size_t e) {
    for (std::size_t ty = b; ty < e; ++ty) {
      const uint64_t c0 = ty * kTile, c1 = std::min(w, c0 + kTile);
      for (uint64_t r0 = 0; r0 < h; r0 += kTile) {
        const uint64_t r1 = std::min(h, r0 + kTile);
        for (uint64_t c = c0; c < c1; ++c) {
          uint8_t* dst = out.data.data() + c * h;
          for (uint64_t r = r0; r < r1; ++r) dst[r] = mask.data[r * w + c] != 0;
        }
      }
    }
  });
  return out;
}

InkMask downsample_mask(const InkMask& mask, uint64_t factor) {
  check_mask(mask);
  if (factor < 2) return mask;
  InkMask out;
  out.width = (mask.width + factor - 1) / factor;
  out.height = (mask.height + factor - 1) / factor;
  out.data.resize(out.width * out.height);
  const uint64_t w = mask.width, ow = out.width;
  parallel_for(static_cast<std::size_t>(out.height), 1, [&](std::size_t b, std::size_t e) {
    for (std::size_t oy = b; oy < e; ++oy) {
      uint8_t* dst = out.data.data() + oy * ow;
      std::memset(dst, 0, ow);
      const uint64_t y1 = std::min<uint64_t>(mask.height, (oy + 1) * factor);
      for (uint64_t y = oy * factor; y < y1; ++y) {
        const uint8_t* src = mask.data.data() + y * w;
        for (uint64_t x = 0; x < w; ++x) dst[x / factor] |= src[x] != 0;
      }
    }
  });
  return out;
}

RunLengths horizontal_run_lengths(const InkMask& mask) {
  RunLengths out;
  horizontal_runs_into(mask, out);
  return out;
}

void walldetect::horizontal_runs_into(const InkMask& mask, RunLengths& out) {
  check_mask(mask);
  out.resize(mask.data.size());
  const uint64_t w = mask.width;
  parallel_for(static_cast<std::size_t>(mask.height), row_grain(w), [&](std::size_t b, std::size_t e) {
    for (std::size_t y = b; y < e; ++y) {
      const uint8_t* row = mask.data.data() + y * w;
      uint16_t* dst = out.data() + y * w;
      uint64_t x = 0;
      while (x < w) {
        if (row[x] != 1) {
          dst[x++] = 0;
          continue;
        }
        uint64_t end = x + 1;
        while (end < w && row[end] != 0) ++end;
        const uint16_t v = static_cast<uint16_t>(std::min<uint64_t>(end - x, 65535));
        for (; x < end; ++x) dst[x] = v;
      }
    }
  });
}

RunLengths vertical_run_lengths(const InkMask& mask) {
  RunLengths out;
  vertical_runs_into(mask, out);
  return out;
}

void walldetect::vertical_runs_into(const InkMask& mask, RunLengths& out) {
  check_mask(mask);
  out.resize(mask.data.size());
  const uint64_t w = mask.width, h = mask.height;
  if (h == 0) return;
  parallel_for(column_blocks(w), 1, [&](std::size_t b, std::size_t e) {
    const uint64_t x0 = b * kColumnBlock, x1 = std::min<uint64_t>(w, e * kColumnBlock);
    // The rule of the horizontal runs, down the columns: a 1 starts a run,
    // any other ink only continues one. Counts going down (0 outside runs);
    // then, in place, each run gets the count of its lowest pixel going up.
    for (uint64_t x = x0; x < x1; ++x) out[x] = mask.data[x] == 1 ? 1 : 0;
    for (uint64_t y = 1; y < h; ++y) {
      const uint8_t* row = mask.data.data() + y * w;
      const uint16_t* above = out.data() + (y - 1) * w;
      uint16_t* cur = out.data() + y * w;
      for (uint64_t x = x0; x < x1; ++x)
        cur[x] = row[x] == 1 || (row[x] != 0 && above[x] != 0)
                     ? static_cast<uint16_t>(above[x] == 65535 ? 65535 : above[x] + 1)
                     : 0;
    }
    for (uint64_t y = h - 1; y-- > 0;) {
      const uint16_t* below = out.data() + (y + 1) * w;
      uint16_t* cur = out.data() + y * w;
      for (uint64_t x = x0; x < x1; ++x)
        if (cur[x] != 0 && below[x] != 0) cur[x] = below[x];
    }
  });
}

// [SECTION] Double lines

void count_double_line_gaps(const InkMask& mask, uint16_t run_threshold, std::vector<uint64_t>& histogram) {
  check_mask(mask);
  if (histogram.empty()) return;
  const RunLengths h = horizontal_run_lengths(mask);
  const uint64_t limit = histogram.size() - 1;
  const std::size_t blocks = column_blocks(mask.width);
  std::vector<std::vector<uint64_t>> partial(blocks);
  parallel_for_throwing(blocks, 1, [&](std::size_t b, std::size_t e) {
    for (std::size_t blk = b; blk < e; ++blk) {
      auto& hist = partial[blk];
      hist.assign(histogram.size(), 0);
      const uint64_t x0 = blk * kColumnBlock, x1 = std::min<uint64_t>(mask.width, x0 + kColumnBlock);
      walk_column_pairs(h, mask.width, mask.height, x0, x1, run_threshold, limit,
                        [&](uint64_t, uint64_t, uint64_t, uint64_t g, uint64_t) { ++hist[g]; });
    }
  });
  for (const auto& p : partial)
    for (std::size_t i = 0; i < p.size(); ++i) histogram[i] += p[i];
}

InkMask fill_between_parallel_lines(const InkMask& mask, const RunLengths& horizontal_runs,
                                    uint16_t run_threshold, uint64_t gap_limit) {
  check_mask(mask);
  require(horizontal_runs.size() == mask.data.size(), "run-length map does not match its mask");
  InkMask out = mask;
  const uint64_t w = mask.width;
  parallel_for_throwing(column_blocks(w), 1, [&](std::size_t b, std::size_t e) {
    for (std::size_t blk = b; blk < e; ++blk) {
      const uint64_t x0 = blk * kColumnBlock, x1 = std::min<uint64_t>(w, x0 + kColumnBlock);
      walk_column_pairs(horizontal_runs, w, mask.height, x0, x1, run_threshold, gap_limit,
                        [&](uint64_t x, uint64_t upper_start, uint64_t ta, uint64_t g, uint64_t) {
                          const uint64_t first = upper_start + ta;
                          for (uint64_t y = first; y < first + g; ++y) out.data[y * w + x] = 1;
                        });
    }
  });
  return out;
}

std::vector<FillSpan> walldetect::parallel_pair_gaps(const RunLengths& horizontal_runs, uint64_t width,
                                                     uint64_t height, uint16_t run_threshold,
                                                     uint64_t gap_limit) {
  require(horizontal_runs.size() == width * height, "run-length map does not match its mask");
  const std::size_t blocks = column_blocks(width);
  std::vector<std::vector<FillSpan>> partial(blocks);
  parallel_for_throwing(blocks, 1, [&](std::size_t b, std::size_t e) {
    for (std::size_t blk = b; blk < e; ++blk) {
      const uint64_t x0 = blk * kColumnBlock, x1 = std::min<uint64_t>(width, x0 + kColumnBlock);
      walk_column_pairs(horizontal_runs, width, height, x0, x1, run_threshold, gap_limit,
                        [&](uint64_t x, uint64_t upper_start, uint64_t ta, uint64_t g, uint64_t) {
                          partial[blk].push_back({x, upper_start + ta, g});
                        });
    }
  });
  std::vector<FillSpan> out;
  for (const auto& p : partial) out.insert(out.end(), p.begin(), p.end());
  return out;
}

ColumnInk walldetect::column_ink(const RunLengths& h, uint64_t w, uint64_t height) {
  require(h.size() == w * height, "run-length map does not match its mask");
  require(height <= UINT32_MAX, "mask too tall");
  ColumnInk out;
  out.start.assign(static_cast<std::size_t>(w + 1), 0);
  for (uint64_t y = 0; y < height; ++y) {
    const uint16_t* row = h.data() + y * w;
    for (uint64_t x = 0; x < w; ++x) out.start[x + 1] += row[x] != 0;
  }
  for (uint64_t x = 0; x < w; ++x) out.start[x + 1] += out.start[x];
  out.ink.resize(out.start[w]);
  std::vector<uint64_t> next(out.start.begin(), out.start.end() - 1);
  for (uint64_t y = 0; y < height; ++y) {
    const uint16_t* row = h.data() + y * w;
    for (uint64_t x = 0; x < w; ++x)
      if (row[x]) out.ink[next[x]++] = {static_cast<uint32_t>(y), row[x]};
  }
  return out;
}

std::vector<FillSpan> walldetect::parallel_pair_gaps(const ColumnInk& columns, uint16_t run_threshold,
                                                     uint64_t gap_limit) {
  const uint64_t w = columns.start.empty() ? 0 : columns.start.size() - 1;
  const std::size_t blocks = column_blocks(w);
  std::vector<std::vector<FillSpan>> partial(blocks);
  parallel_for_throwing(blocks, 1, [&](std::size_t b, std::size_t e) {
    for (std::size_t blk = b; blk < e; ++blk) {
      const uint64_t x0 = blk * kColumnBlock, x1 = std::min<uint64_t>(w, x0 + kColumnBlock);
      auto pair = [&](uint64_t x, uint64_t upper_start, uint64_t ta, uint64_t g, uint64_t) {
        partial[blk].push_back({x, upper_start + ta, g});
      };
      for (uint64_t x = x0; x < x1; ++x) {
        // Only ink can be long, so the column's ink is all the walk needs.
        bool open = false, has_upper = false;
        uint64_t start = 0, last = 0, upper_start = 0, upper_t = 0;
        for (uint64_t i = columns.start[x]; i < columns.start[x + 1]; ++i) {
          const ColumnInk::Pixel p = columns.ink[i];
          const bool is_long = p.run >= run_threshold;
          if (open && (p.row != last + 1 || !is_long)) {
            close_pair_band(x, start, last + 1, has_upper, upper_start, upper_t, gap_limit, pair);
            open = false;
          }
          if (is_long && !open) {
            open = true;
            start = p.row;
          }
          last = p.row;
        }
        if (open) close_pair_band(x, start, last + 1, has_upper, upper_start, upper_t, gap_limit, pair);
      }
    }
  });
  std::vector<FillSpan> out;
  for (const auto& p : partial) out.insert(out.end(), p.begin(), p.end());
  return out;
}

InkMask close_double_lines(const InkMask& mask, uint16_t run_threshold, uint64_t gap_limit) {
  check_mask(mask);
  if (gap_limit == 0) return mask;
  InkMask a = fill_between_parallel_lines(mask, horizontal_run_lengths(mask), run_threshold, gap_limit);
  InkMask b;
  {
    const InkMask t = transpose_mask(mask);
    b = transpose_mask(fill_between_parallel_lines(t, horizontal_run_lengths(t), run_threshold, gap_limit));
  }
  const std::size_t n = a.data.size();
  parallel_for(n, 1u << 16, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t i = lo; i < hi; ++i) a.data[i] = (a.data[i] | b.data[i]) != 0;
  });
  return a;
}

// [SECTION] Estimation

namespace {

// Length of lines thicker than the thinnest class, as a share of the thin
// ones', below which the thin lines are the walls.
constexpr double kThickerWallShare = 0.1;

// The thinnest lines' width (0 without strokes) and the stroke lengths by
// width it was read from.
struct ThinnestLines {
  uint64_t width = 0;
  std::vector<double> strokes;
};
ThinnestLines thinnest_lines(const InkMask& mask);
std::vector<double> plan_long_lines(const InkMask& mask);
bool lines_run_long(const ThinnestLines& thin, uint64_t t, const std::vector<double>& long_lines);
bool lines_run_long(const ThinnestLines& thin, const std::vector<double>& long_lines);
int wider_line_classes(const std::vector<double>& long_lines, uint64_t t);

// What the reduction and the estimate read of one mask's lines, each
// measured once: its thinnest lines, and its long lines once asked for.
struct LineReadings {
  ThinnestLines thin;
  std::vector<double> long_lines;  // empty until measured

  const std::vector<double>& long_lines_of(const InkMask& mask) {
    if (long_lines.empty()) long_lines = plan_long_lines(mask);
    return long_lines;
  }
};

// Ink pixels of the lines at least `least` long, by their width across: a
// pixel counts once for each way it runs that long.
std::vector<uint64_t> long_line_pixels(const InkMask& mask, uint64_t least, uint64_t max_width) {
  const RunLengths h = horizontal_run_lengths(mask);
  const RunLengths v = vertical_run_lengths(mask);
  const auto partial = pixel_histograms(mask, max_width + 1, [&](uint64_t i, std::vector<uint64_t>& hist) {
    if (!mask.data[i]) return;
    if (h[i] >= least && v[i] <= max_width) ++hist[v[i]];
    if (v[i] >= least && h[i] <= max_width) ++hist[h[i]];
  });
  std::vector<uint64_t> out(max_width + 1, 0);
  for (const auto& p : partial)
    for (std::size_t i = 0; i < p.size(); ++i) out[i] += p[i];
  return out;
}

// Lengths (px) of lines by their width across, from their pixels by width.
std::vector<double> line_lengths(const std::vector<uint64_t>& pixels) {
  std::vector<double> out(pixels.size(), 0.0);
  for (std::size_t t = 1; t < pixels.size(); ++t) out[t] = static_cast<double>(pixels[t]) / static_cast<double>(t);
  return out;
}

// Length (px) of the ink lines at least `least` long, by their width across.
std::vector<double> long_line_widths(const InkMask& mask, uint64_t least, uint64_t max_width) {
  return line_lengths(long_line_pixels(mask, least, max_width));
}

// estimate_detect_params, with what was already read of the same mask's
// lines (null: nothing).
DetectParams estimate_params(const InkMask& mask, LineReadings* known) {
  check_mask(mask);
  const float L =
      (mask.width == 0 && mask.height == 0) ? 1.0f : static_cast<float>(std::max(mask.width, mask.height));
  const uint16_t K = clamp_u16(std::max(L / 60.0f, 12.0f));
  const uint64_t G = static_cast<uint64_t>(std::max(L / 80.0f, 6.0f));
  const uint64_t R = static_cast<uint64_t>(std::max(L / 25.0f, 8.0f));

  std::vector<uint64_t> gaps(G + 1, 0);
  count_double_line_gaps(mask, K, gaps);
  count_double_line_gaps(transpose_mask(mask), K, gaps);
  uint64_t mode = 0, peak = 0, total = 0;
  for (uint64_t i = 0; i <= G; ++i) {
    total += gaps[i];
    if (gaps[i] >= peak) {
      peak = gaps[i];
      mode = i;
    }
  }
  float gap_fill = 0.0f;
  if (4 * peak > total && peak > static_cast<uint64_t>(L) / 2)
    gap_fill = std::ceil(static_cast<float>(mode) * 1.3f);

  const InkMask closed = close_double_lines(mask, K, static_cast<uint64_t>(gap_fill));
  const std::vector<uint64_t> thick = long_line_pixels(closed, K, R);
  const uint64_t c1 = thick[1], c2 = thick[2] / 2, c3 = thick[3] / 3;
  const uint64_t M = std::max({c1, c2, c3});
  float w = 5.5f;
  // A width class is line work once its lines run a quarter as long as the
  // commonest thin class's, or a quarter of the mask's longer side where
  // they are no edge of wider lines (as long as the next class at least),
  // and a twentieth of that side always, which stray strokes and letters
  // seldom reach.
  const auto counts = [&](uint64_t c, uint64_t wider) {
    const float len = static_cast<float>(c);
    return len >= L / 20.0f && (4 * c >= M || (len >= L / 4.0f && c >= wider));
  };
  const uint64_t c4 = thick[4] / 4;  // R is 8 at least
  const bool thin1 = counts(c1, c2), thin2 = counts(c2, c3), thin3 = counts(c3, c4);
  float wall_floor = 0;  // least width of a wall, where the thinnest lines are walls
  float length_floor = 0;  // the width class whose least wall length applies
  bool thin_walls = false;  // the 2 px lines are walls (their least length stays the class's)
  // The mask's thinnest lines and its long lines, read once where asked for.
  LineReadings own;
  LineReadings* read = known;
  const auto lines = [&]() -> LineReadings& {
    if (!read) {
      own.thin = thinnest_lines(mask);
      read = &own;
    }
    return *read;
  };
  if (thin1) {
    w = 2.5f;
  } else if (!thin2) {
    // No class of 1 or 2 px: 3 px lines, or a few stray strokes beside walls
    // drawn alone, or line work 4 px wide and more (an enlargement read as it
    // is). The thinnest lines tell which: walls run long (3 px partitions
    // beside thicker outer walls do; furniture and letters do not). Where
    // they are the walls, nothing much thinner is one (the strokes of an
    // enlarged plan's room names are wider than 2 px, not as wide as its
    // walls), and nothing shorter than six of their widths, the length the
    // classes ask of line work: an enlarged plan's letters stay as short
    // beside its walls as they were.
    const ThinnestLines& thin = lines().thin;
    const auto run_long = [&](uint64_t t) { return lines_run_long(thin, t, lines().long_lines_of(mask)); };
    if (thin.width == 0 ? !thin3 : run_long(thin.width)) {
      w = 2.5f;
      wall_floor = static_cast<float>(thin.width) - 1.0f;
    } else if (thin3 && thin.width > 0 && thin.width < 3 && run_long(3)) {
      // Strokes thinner than the 3 px class that make no class of long
      // lines (room names, a hatching's slivers) are no line work to
      // measure the walls against. Where the 3 px lines run long they are
      // the walls (thin walls drawn beside letters, or 2 px lines that a
      // sharpening reduction reads 3 px wide), and nothing thinner than
      // they are, nor shorter than 3 px line work, is one.
      w = 2.5f;
      wall_floor = 3.0f;
      length_floor = 5.5f;
    } else if (M == 0) {
      w = 2.5f;
    }
  } else {
    w = 4.0f;
    // Line work read 2 and 3 px wide alike, with no hairlines and few 4 px
    // lines (2 px lines enlarged by some 1.5 that no grid was read for, or
    // a plan drawn heavier): a wall runs at least as long as beside 3 px
    // line work, or the arcs of ring tables drawn as wide as the partitions
    // pass for walls. A fill under the lines thins some of them by a pixel.
    if (static_cast<float>(c1) < L / 20.0f && 3 * c3 >= 2 * c2 && c2 + c3 >= c4) length_floor = 5.5f;
    // 2 px lines that run long are the ring tables and furniture of many
    // plans as often as their partitions. They are the partitions where the
    // only wider long lines are one class of walls: a plan drawn in two
    // weights (a smooth one, or one reduced, whose thin walls read 2 px).
    // Where a class lies between (partitions beside outer walls, tables
    // beside walls), they stay line work.
    // The classes are read off the lines measured above, which costs nothing
    // more; only a plan that passes has its thinnest lines read.
    thin_walls = wider_line_classes(line_lengths(thick), 2) <= 1 && lines().thin.width == 2 &&
                 lines_run_long(lines().thin, lines().long_lines_of(mask));
  }
  const uint64_t d = static_cast<uint64_t>(std::ceil(w));
  uint64_t I = d, best = 0;
  for (uint64_t i = d; i <= R; ++i)
    if (thick[i] >= best) {
      best = thick[i];
      I = i;
    }

  DetectParams p;
  p.min_length = std::max({L / 100.0f, 6.0f * std::max({w, wall_floor, length_floor}), 10.0f});
  p.min_thickness = thin_walls ? 1.5f : std::max(w, wall_floor);
  p.max_thickness = std::max(w + 6.0f, 3.0f * static_cast<float>(I));
  p.gap_fill = gap_fill;
  // The thinnest class is line work beside thicker walls. Where there are
  // none (a plan drawn with walls 2 or 3 px thick, double lines already
  // closed), the thin lines are the walls. A line a pixel wider for its
  // soft edges is still of the class.
  if (M > 0) {
    const uint64_t t = d / 2;  // the class's width: 1, 2 or 3
    double thin = 0, thicker = 0;
    for (uint64_t i = 1; i <= R; ++i)
      (i <= t + 1 ? thin : thicker) += static_cast<double>(thick[i]) / static_cast<double>(i);
    if (thicker < kThickerWallShare * thin) p.min_thickness = std::max(static_cast<float>(t) - 0.5f, 1.0f);
  }
  return p;
}

}  // namespace

DetectParams estimate_detect_params(const InkMask& mask) {
  return estimate_params(mask, nullptr);
}

// [SECTION] Line weight and working resolution

namespace {

// Stroke length by stroke width: every ink pixel of a stroke that runs along
// one axis (its run that way at least twice its run across, plus one) counts
// 1 / width at its width across, so a line t wide and n long adds about n at t.
// Bit 0: the pixel's vertical run has ink two pixels past one of its ends,
// one pixel of paper between; bit 1: the same for its horizontal run. Such
// a run is a sliver of a line's soft edge (or the edge it leaves), parted
// from the line by the threshold, not a line of its own.
MaskBytes sliver_runs(const InkMask& mask) {
  const uint64_t w = mask.width, h = mask.height;
  MaskBytes out(mask.data.size(), 0);
  auto ink = [&](uint64_t x, uint64_t y) { return mask.data[y * w + x] != 0; };
  // Horizontal runs, row by row.
  parallel_for(static_cast<std::size_t>(h), row_grain(w), [&](std::size_t b, std::size_t e) {
    for (std::size_t y = b; y < e; ++y) {
      uint64_t x = 0;
      while (x < w) {
        if (!ink(x, y)) {
          ++x;
          continue;
        }
        uint64_t end = x + 1;
        while (end < w && ink(end, y)) ++end;
        const bool sliver = (x >= 2 && ink(x - 2, y)) || (end + 1 < w && ink(end + 1, y));
        if (sliver)
          for (uint64_t i = x; i < end; ++i) out[y * w + i] |= 2;
        x = end;
      }
    }
  });
  // Vertical runs: the flag of a run's top end carried down it, then the
  // bottom end's carried up.
  parallel_for(column_blocks(w), 1, [&](std::size_t b, std::size_t e) {
    const uint64_t x0 = b * kColumnBlock, x1 = std::min<uint64_t>(w, e * kColumnBlock);
    std::vector<uint8_t> flag(static_cast<std::size_t>(x1 - x0), 0);
    for (uint64_t y = 0; y < h; ++y)
      for (uint64_t x = x0; x < x1; ++x) {
        if (!ink(x, y)) continue;
        uint8_t& f = flag[x - x0];
        if (y == 0 || !ink(x, y - 1)) f = y >= 2 && ink(x, y - 2);
        out[y * w + x] |= f;
      }
    for (uint64_t y = h; y-- > 0;)
      for (uint64_t x = x0; x < x1; ++x) {
        if (!ink(x, y)) continue;
        uint8_t& f = flag[x - x0];
        if (y + 1 == h || !ink(x, y + 1)) f = y + 2 < h && ink(x, y + 2);
        out[y * w + x] |= f;
      }
  });
  return out;
}

std::vector<double> stroke_widths(const InkMask& mask, uint64_t max_width) {
  const RunLengths h = horizontal_run_lengths(mask);
  const RunLengths v = vertical_run_lengths(mask);
  const MaskBytes sliver = sliver_runs(mask);
  const auto partial = pixel_histograms(mask, max_width + 1, [&](uint64_t i, std::vector<uint64_t>& hist) {
    const uint32_t a = h[i], b = v[i];
    const uint32_t across = std::min(a, b), along = std::max(a, b);
    if (across == 0 || across > max_width || along < 2 * across + 1) return;
    // Measured across: the vertical run of a horizontal stroke.
    const bool horizontal = across == b;
    if (sliver[i] & (horizontal ? 1 : 2)) return;
    if (!along_holds_width(mask, horizontal ? v : h, i, horizontal, across)) return;
    ++hist[across];
  });
  std::vector<double> out(max_width + 1, 0.0);
  for (const auto& p : partial)
    for (std::size_t t = 1; t < p.size(); ++t) out[t] += static_cast<double>(p[t]) / static_cast<double>(t);
  return out;
}

// Reduction by `factor` in which a pixel is ink when at least half of its
// block is: unlike the OR-reduction, lines keep their width in proportion
// (a 6 px line reduced by 3 is 2 px, not 3), and lines at least `factor`
// wide never vanish.
InkMask reduce_by_coverage(const InkMask& mask, uint64_t factor) {
  const uint64_t w = (mask.width + factor - 1) / factor, h = (mask.height + factor - 1) / factor;
  InkMask out{MaskBytes(w * h), w, h};
  parallel_for_throwing(static_cast<std::size_t>(h), 1, [&](std::size_t b, std::size_t e) {
    std::vector<uint32_t> count(w);
    for (std::size_t oy = b; oy < e; ++oy) {
      std::fill(count.begin(), count.end(), 0);
      const uint64_t y0 = oy * factor, y1 = std::min<uint64_t>(mask.height, y0 + factor);
      for (uint64_t y = y0; y < y1; ++y) {
        const uint8_t* row = mask.data.data() + y * mask.width;
        for (uint64_t x = 0; x < mask.width; ++x) count[x / factor] += row[x] != 0;
      }
      uint8_t* dst = out.data.data() + oy * w;
      for (uint64_t ox = 0; ox < w; ++ox) {
        const uint64_t bw = std::min<uint64_t>(mask.width, (ox + 1) * factor) - ox * factor;
        dst[ox] = 2 * static_cast<uint64_t>(count[ox]) >= bw * (y1 - y0);
      }
    }
  });
  return out;
}

// Share of the thinnest lines' stroke length in long lines above which they
// are walls: 0.98 and more on walls-only plans, 0.75 at most where they are
// line work, enlarged or not.
constexpr double kWallLinesLongShare = 0.9;

// Length of the mask's lines a twentieth of its longer side long or more,
// by their width across, up to the widths its strokes are measured to.
std::vector<double> plan_long_lines(const InkMask& mask) {
  const uint64_t longer = std::max<uint64_t>(std::max(mask.width, mask.height), 1);
  return long_line_widths(mask, std::max<uint64_t>(longer / 20, 2), std::max<uint64_t>(longer / 25, 8));
}

// Whether the lines `t` px wide of the strokes measured in `thin` (and a
// pixel wider, for soft edges) run long enough to be walls rather than line
// work: text, furniture, glass and dimensions run mostly in short strokes,
// walls in lines a twentieth of the plan long or more (`long_lines`,
// plan_long_lines of the same mask).
bool lines_run_long(const ThinnestLines& thin, uint64_t t, const std::vector<double>& long_lines) {
  const uint64_t R = std::min(thin.strokes.size(), long_lines.size()) - 1;
  if (t == 0 || t > R) return false;
  double all = 0, in_long = 0;
  for (uint64_t i = t; i <= std::min(t + 1, R); ++i) all += thin.strokes[i], in_long += long_lines[i];
  return all > 0 && in_long >= kWallLinesLongShare * all;
}

// Whether the thinnest lines run long (lines_run_long at their width).
bool lines_run_long(const ThinnestLines& thin, const std::vector<double>& long_lines) {
  return lines_run_long(thin, thin.width, long_lines);
}

// How many classes of long lines wider than the `t` px ones and their soft
// edges there are: peaks of the lines' length by width (`long_lines`), each
// at least a quarter as long as the t px class, two peaks counting apart
// where the length between them falls below half the lower one.
int wider_line_classes(const std::vector<double>& long_lines, uint64_t t) {
  const auto& ll = long_lines;
  if (ll.size() < t + 3) return 0;
  const double least = 0.25 * (ll[t] + ll[t + 1]);
  int classes = 0;
  double peak = 0, valley = 0;
  for (std::size_t i = t + 2; i < ll.size(); ++i) {
    const double v = ll[i];
    if (v >= least && v >= ll[i - 1] && (i + 1 == ll.size() || v >= ll[i + 1])) {
      if (classes == 0 || valley < 0.5 * std::min(peak, v)) {
        ++classes;
        peak = v;
      } else {
        peak = std::max(peak, v);
      }
      valley = v;
    } else if (classes > 0) {
      valley = std::min(valley, v);
    }
  }
  return classes;
}

ThinnestLines thinnest_lines(const InkMask& mask) {
  check_mask(mask);
  const uint64_t L = std::max<uint64_t>(std::max(mask.width, mask.height), 1);
  ThinnestLines out;
  out.strokes = stroke_widths(mask, std::max<uint64_t>(L / 25, 8));
  double most = 0;
  for (double l : out.strokes) most = std::max(most, l);
  // A width counts once its strokes reach an eighth of the commonest width's
  // length or a quarter of the mask's longer side: a plan's thin lines (text,
  // window glass, dimensions) are few beside its walls and furniture.
  const double enough = std::min(most / 8.0, static_cast<double>(L) / 4.0);
  for (uint64_t t = 1; t < out.strokes.size(); ++t)
    if (out.strokes[t] > 0 && out.strokes[t] >= enough) {
      out.width = t;
      break;
    }
  return out;
}

}  // namespace

uint64_t thinnest_line_weight(const InkMask& mask) {
  return thinnest_lines(mask).width;
}

namespace {

// working_reduction, keeping in `lines` what it read of the mask's lines.
uint64_t reduction_of(const InkMask& mask, LineReadings& lines) {
  // Lines of 1 to 3 px are what estimation's width classes read.
  lines.thin = thinnest_lines(mask);
  const uint64_t t = lines.thin.width;
  if (t == 0) return 1;
  uint64_t f = 1;
  if (t >= 4) {
    // Thinnest lines that run long are walls, whatever their width: a plan
    // drawn with walls alone stays as it is, blurred or enlarged.
    if (lines_run_long(lines.thin, lines.long_lines_of(mask))) return 1;
    // Half the width brings lines drawn 2 px wide back; hairlines enlarged
    // to the same width need more, which the reduced mask itself tells.
    f = (t + 1) / 2;
    for (; f < t; ++f)
      if (thinnest_line_weight(reduce_by_coverage(mask, f)) <= 2) break;
  }
  // Never below the lines' own width.
  return std::max<uint64_t>(std::min(f, t), 1);
}

}  // namespace

uint64_t working_reduction(const InkMask& mask) {
  LineReadings lines;
  return reduction_of(mask, lines);
}

namespace {

// Enlargement of an image per pixel of middle grey along each pixel of its
// ink's edges, measured on plans enlarged 3.4 and 4 times. An image whose
// soft edges show it enlarged 2.5 times or more is read as published: its
// line work, enlarged to wall widths, is no wall to lose.
constexpr double kSoftEdgeToScale = 2.75;

// Ink pixels with a background pixel right of or below them, and the
// other way round: the length of the ink's edges in pixels.
uint64_t ink_edges(const InkMask& mask) {
  const uint64_t w = mask.width, h = mask.height;
  std::vector<uint64_t> partial(static_cast<std::size_t>(h), 0);
  parallel_for_throwing(static_cast<std::size_t>(h), row_grain(w), [&](std::size_t b, std::size_t e) {
    for (std::size_t y = b; y < e; ++y) {
      const uint8_t* row = mask.data.data() + y * w;
      const uint8_t* below = y + 1 < h ? row + w : nullptr;
      uint64_t n = 0;
      for (uint64_t x = 0; x < w; ++x) {
        const bool a = row[x] != 0;
        if (x + 1 < w) n += a != (row[x + 1] != 0);
        if (below) n += a != (below[x] != 0);
      }
      partial[y] = n;
    }
  });
  uint64_t total = 0;
  for (uint64_t n : partial) total += n;
  return total;
}

// Length (mask px) of the long lines that detection with `params` takes
// for walls: double lines closed, then as thick as a wall may be.
double long_wall_length(const InkMask& mask, const DetectParams& params, uint64_t least) {
  const uint64_t gap = static_cast<uint64_t>(std::max(params.gap_fill, 0.0f));
  const InkMask closed = close_double_lines(mask, clamp_u16(std::max(params.min_length, 2.0f)), gap);
  const uint64_t most = static_cast<uint64_t>(std::clamp(params.max_thickness, 0.0f, 65535.0f));
  const std::vector<double> len = long_line_widths(closed, std::max<uint64_t>(least, 2), most);
  double total = 0;
  for (uint64_t t = static_cast<uint64_t>(std::ceil(std::max(params.min_thickness, 1.0f))); t < len.size();
       ++t)
    total += len[t];
  return total;
}

// Share of the long walls of the unreduced ink a reduction must keep. What
// a reduction is for takes away only thin line work (text, furniture,
// glass), which holds little of a plan's long lines; walls drawn alone, or
// thin walls beside thick ones, are most of them.
constexpr double kKeptWallShare = 0.75;

}  // namespace

WallMask wall_mask_from_ink(InkMask ink, const InkPlacement& placement, double soft_edge_area) {
  WallMask out;
  LineReadings lines;
  uint64_t r = reduction_of(ink, lines);
  // Thinnest lines of 2 or 3 px with soft edges are hairlines enlarged, or
  // lines drawn that wide and blurred: their own width brings them back to
  // hairlines only where the walls survive it. Where they run long they are
  // the walls, as for wider lines.
  const uint64_t thin = lines.thin.width;
  const bool thin_unreduced = r == 1 && (thin == 2 || thin == 3);
  const double edges =
      (r > 1 || thin_unreduced) && soft_edge_area > 0 ? static_cast<double>(ink_edges(ink)) : 0;
  const double soft_scale = edges > 0 ? kSoftEdgeToScale * soft_edge_area / edges : 0;
  // The soft edges tell an enlargement, not its factor: a scanner's blur
  // softens them as much as a filter's enlargement does. The factor is the
  // lines' own.
  const bool enlarged = soft_scale >= 2.5;
  const bool soft_thin = thin_unreduced && enlarged && !lines_run_long(lines.thin, lines.long_lines_of(ink));
  if (soft_thin) r = thin;
  if (r > 1) {
    InkMask reduced = reduce_by_coverage(ink, r);
    const DetectParams reduced_params = estimate_detect_params(reduced);
    // Walls are long: a twentieth of the plan, whatever its size. Lines of
    // 4 px and more (what a reduction is for) are all walls to the ink's own
    // estimate, so its long lines of 3 px and more stand for its walls.
    const uint64_t longer = std::max(ink.width, ink.height), least = longer / 20;
    const std::vector<double>& long_lines = lines.long_lines_of(ink);
    double own = 0;
    for (std::size_t t = 3; t < long_lines.size(); ++t) own += long_lines[t];
    const double kept = long_wall_length(reduced, reduced_params, least / r) * static_cast<double>(r);
    // Soft edges spare lines of 4 px and more the check (enlarged line work
    // is no wall to lose), not lines of 2 or 3 px, which a blur softens too.
    if ((!enlarged || soft_thin) && own > 0 && kept < kKeptWallShare * own) {
      r = 1;
      out.mask = std::move(ink);
      out.params = estimate_params(out.mask, &lines);
    } else {
      out.mask = std::move(reduced);
      out.params = reduced_params;
    }
  } else {
    out.mask = std::move(ink);
    out.params = estimate_params(out.mask, &lines);
  }
  const double f = static_cast<double>(r);
  out.scale = static_cast<float>(placement.scale_x * f);
  out.scale_y = static_cast<float>(placement.scale_y * f);
  out.offset_x = static_cast<float>(placement.offset_x);
  out.offset_y = static_cast<float>(placement.offset_y);
  out.from_raster = true;
  return out;
}

WallMask wall_mask_from_ink(InkMask ink, uint64_t image_width, double soft_edge_area) {
  // An empty plan has no pixels to scale; 1 keeps the value finite.
  const double k = ink.width ? static_cast<double>(image_width) / static_cast<double>(ink.width) : 1.0;
  return wall_mask_from_ink(std::move(ink), InkPlacement{k, k, 0, 0}, soft_edge_area);
}

std::vector<DetectedSegment> to_plan_pixels(const WallMask& mask, std::vector<DetectedSegment> segments) {
  const float sx = mask.scale, sy = mask.scale_y;
  for (DetectedSegment& s : segments) {
    const float dx = s.x2 - s.x1, dy = s.y2 - s.y1, len = std::hypot(dx, dy);
    // Across the piece: its normal (-dy, dx) scaled by each axis.
    const float across = len > 0 ? std::hypot(dy * sx, dx * sy) / len : std::sqrt(sx * sy);
    s.x1 = s.x1 * sx + mask.offset_x;
    s.x2 = s.x2 * sx + mask.offset_x;
    s.y1 = s.y1 * sy + mask.offset_y;
    s.y2 = s.y2 * sy + mask.offset_y;
    s.thickness *= across;
  }
  if (mask.skew_deg != 0) {
    const double a = static_cast<double>(mask.skew_deg) * 3.14159265358979323846 / 180;
    const double c = std::cos(a), sn = std::sin(a);
    auto turn = [&](float& x, float& y) {
      const double u = x - mask.skew_cx, v = y - mask.skew_cy;
      x = static_cast<float>(c * u - sn * v + mask.skew_cx);
      y = static_cast<float>(sn * u + c * v + mask.skew_cy);
    };
    for (DetectedSegment& s : segments) turn(s.x1, s.y1), turn(s.x2, s.y2);
  }
  return segments;
}

}  // namespace varnoke
