#pragma once

// Helpers shared by the wall-detection sources.
#include <cmath>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

#include <varnoke/core/invariant.hpp>
#include <varnoke/core/parallel.hpp>
#include <varnoke/core/walldetect.hpp>

namespace varnoke::walldetect {

inline void check_mask(const InkMask& m) {
  require(m.width == 0 || m.height <= UINT64_MAX / m.width, "InkMask size overflows");
  require(m.data.size() == m.width * m.height, "InkMask data does not match its size");
}

// Saturating conversions: clamp to the target range first (NaN reads as 0),
// then truncate toward zero.
inline uint16_t clamp_u16(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 65535.0f) return 65535;
  return static_cast<uint16_t>(v);
}
inline uint64_t clamp_u64(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 18446744073709549568.0) return UINT64_MAX;
  return static_cast<uint64_t>(v);
}

// Detection parameters as every pass reads them: a non-finite value (NaN
// would read as 0 in one comparison and fail the next) is the smallest, 0,
// which each use then raises to its own floor.
inline DetectParams finite_params(DetectParams p) {
  for (float* v : {&p.min_length, &p.min_thickness, &p.max_thickness, &p.gap_fill})
    if (!std::isfinite(*v)) *v = 0.0f;
  return p;
}

struct PointF {
  float x, y;
};

// Closest point of segment (a, b) to p, by the one rule every pass uses.
inline PointF closest_point(float ax, float ay, float bx, float by, float px, float py) {
  const float dx = bx - ax, dy = by - ay;
  const float dd = dx * dx + dy * dy;
  if (dd < 1e-9f) return {ax, ay};
  float t = ((px - ax) * dx + (py - ay) * dy) / dd;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  return {ax + t * dx, ay + t * dy};
}
inline float distance_to_segment(const DetectedSegment& s, float px, float py) {
  const PointF c = closest_point(s.x1, s.y1, s.x2, s.y2, px, py);
  return std::hypot(px - c.x, py - c.y);
}

// Direction difference folded into [0, pi/2].
inline float fold(float x) {
  constexpr float kPi = 3.14159265358979f;
  float r = std::fmod(x, kPi);
  if (r < 0.0f) r += kPi;
  return std::min(r, kPi - r);
}

inline float direction(const DetectedSegment& s) {
  return std::atan2(s.y2 - s.y1, s.x2 - s.x1);
}
inline float length(const DetectedSegment& s) {
  return std::hypot(s.x1 - s.x2, s.y1 - s.y2);
}

// parallel_for whose bodies may throw (std::bad_alloc): the first exception is
// kept and rethrown on the calling thread after the join.
template <typename Body>
void parallel_for_throwing(std::size_t count, std::size_t grain, Body&& body) {
  std::exception_ptr failure;
  std::mutex lock;
  parallel_for(count, grain, [&](std::size_t b, std::size_t e) {
    try {
      body(b, e);
    } catch (...) {
      std::lock_guard<std::mutex> g(lock);
      if (!failure) failure = std::current_exception();
    }
  });
  if (failure) std::rethrow_exception(failure);
}

// Rows per task for a pass over `width`-wide rows: about 64 KiB of pixels.
inline std::size_t row_grain(uint64_t width) {
  const uint64_t w = width ? width : 1;
  const uint64_t g = (64u << 10) / w;
  return static_cast<std::size_t>(g ? g : 1);
}

// [SECTION] Pieces of detection that take what a cache keeps

// The run-length maps into a buffer kept between calls.
void horizontal_runs_into(const InkMask& mask, RunLengths& out);
void vertical_runs_into(const InkMask& mask, RunLengths& out);

// Gap rows of one column that close_double_lines fills: rows [first,
// first + count) of column x.
struct FillSpan {
  uint64_t x, first, count;
};
// The gaps of every parallel pair in the columns of a width x height mask
// whose horizontal run-length map is `horizontal_runs`, column by column.
std::vector<FillSpan> parallel_pair_gaps(const RunLengths& horizontal_runs, uint64_t width, uint64_t height,
                                         uint16_t run_threshold, uint64_t gap_limit);
// The ink of every column of a mask, top to bottom, with each pixel's
// horizontal run length: all a walk over the columns' bands of long pixels
// needs, at any run threshold.
struct ColumnInk {
  struct Pixel {
    uint32_t row;
    uint16_t run;
  };
  std::vector<uint64_t> start;  // column x holds ink[start[x] .. start[x + 1])
  std::vector<Pixel> ink;
};
ColumnInk column_ink(const RunLengths& horizontal_runs, uint64_t width, uint64_t height);
// parallel_pair_gaps from a mask's column ink.
std::vector<FillSpan> parallel_pair_gaps(const ColumnInk& columns, uint16_t run_threshold,
                                         uint64_t gap_limit);
// find_horizontal_wall_bands with the mask's vertical run-length map given.
std::vector<DetectedSegment> find_bands_with(const InkMask& mask, const RunLengths& vertical_runs,
                                             const DetectParams& params);
// Buffers of one axis extraction, kept between calls by their owner.
struct AxisScratch {
  RunLengths runs, vertical, vertical_t;
  InkMask closed, closed_t;
};
// What axis extraction keeps of one mask and its transpose between calls:
// their vertical run-length maps (only for a mask of 0 and 1, whose closed
// form follows the same rule, so the maps can be mended after closing) and
// their column ink.
struct AxisMaps {
  bool has_vertical = false;
  RunLengths vertical, vertical_t;
  bool has_columns = false;
  ColumnInk columns, columns_t;
};
struct AxisInput {
  const InkMask* mask = nullptr;
  const InkMask* transposed = nullptr;
  AxisMaps* maps = nullptr;  // used, and filled in where missing; none for a one-off
  bool binary = false;       // the mask holds only 0 and 1
};
// extract_axis_segments on what `input` holds. The closed masks' vertical
// runs are the kept maps mended where the closing added ink.
std::vector<DetectedSegment> extract_axis_segments_with(const AxisInput& input, const DetectParams& params,
                                                        AxisScratch& scratch);

// What the curve pass derives from the mask and max_thickness alone: the
// distance map and the ink left once thick blobs and their surroundings go.
struct CurveInput {
  std::vector<float> distance;
  MaskBytes residual;
};
CurveInput prepare_curves(const InkMask& mask, float max_thickness);
// trace_curved_walls with `input` from prepare_curves (same mask and
// max_thickness as `params`).
std::vector<DetectedSegment> trace_curved_walls_with(const InkMask& mask, const DetectParams& params,
                                                     const std::vector<DetectedSegment>& straight,
                                                     const CurveInput& input);

}  // namespace varnoke::walldetect
