#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include <varnoke/core/project.hpp>

// Wall detection on a two-valued picture of a plan's line work: the mask types,
// the mask primitives, parameter estimation, axis-aligned, diagonal and curved
// wall extraction. Everything is a pure function of its arguments and safe on
// any thread; the heavy passes run on the data-parallel pool and give the same
// result whatever the number of threads. Memory exhaustion reaches the caller
// as std::bad_alloc.
namespace varnoke {

// Leaves new elements of a vector(n) or resize(n) uninitialised (a value given
// explicitly is still used): masks and maps are written in full by their
// producers, and zero-filling them first would cost a pass, and its page
// faults, on one thread.
template <typename T>
struct NoInitAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = NoInitAllocator<U>;
  };
  NoInitAllocator() = default;
  template <typename U>
  NoInitAllocator(const NoInitAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Pixel bytes of a mask; vector(n) leaves them undefined, vector(n, 0) clears.
using MaskBytes = std::vector<uint8_t, NoInitAllocator<uint8_t>>;

// One byte per pixel, row-major, top row first; 1 = ink, 0 = background.
// data.size() == width * height; a primitive handed anything else stops the
// program.
struct InkMask {
  MaskBytes data;
  uint64_t width = 0;
  uint64_t height = 0;
  bool operator==(const InkMask&) const = default;
};

// Detection parameters of one mask, in mask pixels. gap_fill 0 fills no gaps.
// Every detection function reads a non-finite value as 0.
struct DetectParams {
  float min_length = 0;
  float min_thickness = 0;
  float max_thickness = 0;
  float gap_fill = 0;
  bool operator==(const DetectParams&) const = default;
};

// A plan's wall mask (at most 3000 px per side) with its estimated
// parameters. A point x of the mask (pixel i covering [i, i + 1)) lies at
// x * scale + offset_x of the plan image, and likewise in y: `scale` is the
// plan-image pixels per mask pixel along x, `scale_y` along y. Never modified
// once built, so it is shared read-only.
struct WallMask {
  InkMask mask;
  DetectParams params;
  float scale = 1;
  bool from_raster = true;
  float scale_y = 1;
  float offset_x = 0, offset_y = 0;
  // The mask was read from the plan turned back by skew_deg (clockwise on
  // screen) about (skew_cx, skew_cy), in plan pixels: proposals turn forward.
  float skew_deg = 0;
  float skew_cx = 0, skew_cy = 0;
  bool operator==(const WallMask&) const = default;
};

// One proposed wall piece: its two ends and its width across its axis.
struct DetectedSegment {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  float thickness = 0;
  bool operator==(const DetectedSegment&) const = default;
};

// Polled between the steps of a long computation; true asks it to stop. A
// stopped computation returns an empty or partial value for the caller to
// discard.
using CancelCheck = std::function<bool()>;

// Same-size map of one unsigned 16-bit run length per pixel, saturating.
using RunLengths = std::vector<uint16_t, NoInitAllocator<uint16_t>>;

// Proposals of `mask` carried from mask pixels to plan-image pixels: ends by
// each axis's scale and offset, thickness by the scale across the piece, then
// turned by the mask's skew.
std::vector<DetectedSegment> to_plan_pixels(const WallMask& mask, std::vector<DetectedSegment> segments);

// [SECTION] Primitives
InkMask transpose_mask(const InkMask& mask);
// OR-reduction by `factor`; partial edge blocks count. Below 2: a copy.
InkMask downsample_mask(const InkMask& mask, uint64_t factor);
// Length of the horizontal (vertical) ink run through every ink pixel, 0 on
// background. A 1 starts a run; other non-zero values only continue one.
RunLengths horizontal_run_lengths(const InkMask& mask);
RunLengths vertical_run_lengths(const InkMask& mask);

// [SECTION] Parameter estimation and double lines
DetectParams estimate_detect_params(const InkMask& mask);
// Adds 1 to histogram[g] for every pair of thin parallel horizontal lines at
// least `run_threshold` long with gap g; the last index is the largest gap.
// Background is never long, even at threshold 0.
void count_double_line_gaps(const InkMask& mask, uint16_t run_threshold, std::vector<uint64_t>& histogram);
// The mask with the space between horizontal and vertical parallel pairs
// (gap up to `gap_limit`) filled; limit 0 gives a copy.
InkMask close_double_lines(const InkMask& mask, uint16_t run_threshold, uint64_t gap_limit);
// A copy of the mask with the gap rows of every parallel pair of every column
// set; the bands come from `horizontal_runs`, the input's run-length map.
InkMask fill_between_parallel_lines(const InkMask& mask, const RunLengths& horizontal_runs,
                                    uint16_t run_threshold, uint64_t gap_limit);

// A scan is seldom square to its plan: walls this close to the axes are
// walls of the axes.
constexpr double kMaxSkewDeg = 2.0;
// The rotation (degrees, clockwise on screen, within kMaxSkewDeg) at which
// the edges of the ink's long straight lines run along its rows and
// columns; 0 where the axes already fit as well, where the turn would move
// no point by a pixel and a half, or where there is too little line work.
double line_skew_deg(const InkMask& mask);

// Width in pixels of the mask's thinnest drawn lines: the thinnest stroke
// width (across a stroke running along a row or a column) whose strokes are
// an eighth as long as those of the commonest width, or a quarter of the
// mask's longer side, whichever is less. 0 without strokes.
uint64_t thinnest_line_weight(const InkMask& mask);
// The whole factor that brings the mask's thinnest lines, when they are
// 4 px or more, back to 1 or 2 px, the widths estimation and detection are
// made for: the smallest from half their width up that does. Never more
// than the lines' width; 1 when the lines are 3 px or thinner, when nearly
// all of their length runs in lines a twentieth of the mask's longer side
// long (walls, not line work), or when the mask has no lines.
uint64_t working_reduction(const InkMask& mask);
// Where a mask's pixels lie on the plan image: plan-image pixels per pixel
// along each axis, and the plan position of the mask's origin.
struct InkPlacement {
  double scale_x = 1, scale_y = 1;
  double offset_x = 0, offset_y = 0;
};
// The wall mask of a plan whose ink is `ink` (at most 3000 px per side),
// placed on the plan image as `placement` says: the ink reduced by
// working_reduction unless that loses walls the ink itself gives (a plan
// drawn with walls alone, whose thinnest lines are walls; an image whose
// `soft_edge_area`, the area in mask pixels of its pixels of middle grey,
// shows it enlarged is reduced all the same), its estimated parameters, and
// the scale and offset back to plan pixels. Thinnest lines of 2 or 3 px
// that do not run long, on an image whose soft edges show it enlarged, are
// reduced by their width where that keeps the walls.
WallMask wall_mask_from_ink(InkMask ink, const InkPlacement& placement, double soft_edge_area = 0);
// The same for ink that covers a plan image `image_width` px wide from its
// origin, its pixels square.
WallMask wall_mask_from_ink(InkMask ink, uint64_t image_width, double soft_edge_area = 0);

// [SECTION] Axis-aligned walls
// Horizontal segments first, then vertical ones, ends snapped at junctions.
std::vector<DetectedSegment> extract_axis_segments(const InkMask& mask, const DetectParams& params);
// Horizontal walls of one mask, unmerged, in no particular order.
std::vector<DetectedSegment> find_horizontal_wall_bands(const InkMask& mask, const DetectParams& params);
// Joins horizontal pieces of one wall (same line, touching or close).
std::vector<DetectedSegment> merge_collinear_segments(std::vector<DetectedSegment> segments);

// [SECTION] Wall detection
struct ScoreParams {
  uint16_t min_run = 0;
  uint16_t min_band = 0;
  uint16_t max_band = 0;
};

struct AnglePeak {
  float angle_deg = 0;
  uint64_t score = 0;
};

// A mask rotated about its centre, with what carries its points back.
struct RotatedMask {
  InkMask mask;
  float src_cx = 0, src_cy = 0;
  float dst_cx = 0, dst_cy = 0;
  float angle_rad = 0;
};

// Nearest-pixel rotation: a line of direction `angle_rad` (clockwise on
// screen) becomes horizontal. The copy holds 1 for any ink value, else 0.
RotatedMask rotate_mask(const InkMask& mask, float angle_rad);
// How much wall-like line work lies horizontally in `working` rotated by
// `angle_deg`: the sum of the run lengths of qualifying pixels.
uint64_t rotation_score(const InkMask& working, const ScoreParams& limits, float angle_deg);

// Proposals in mask pixels: axis walls, diagonal walls of up to four dominant
// directions, then curved-wall pieces. Never fails; an empty list when nothing
// is found (or when `cancel` stopped it).
std::vector<DetectedSegment> detect_walls(const InkMask& mask, const DetectParams& params,
                                          const CancelCheck& cancel = {});

// detect_walls on one mask, again and again as the sensitivity moves: keeps
// what detection derives from the mask before min_length and min_thickness
// are used (transposes, rotated copies, angle scores, distance maps), so a
// call whose parameters differ only in those two redoes only what depends on
// them. Each call gives exactly detect_walls(mask(), params, cancel). Not
// for two threads at once: a worker owns it, the mask is shared read-only.
class WallDetectCache {
 public:
  explicit WallDetectCache(std::shared_ptr<const InkMask> mask);
  ~WallDetectCache();
  WallDetectCache(WallDetectCache&&) noexcept;
  WallDetectCache& operator=(WallDetectCache&&) noexcept;

  const InkMask& mask() const;
  std::vector<DetectedSegment> detect(const DetectParams& params, const CancelCheck& cancel = {});

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// [SECTION] Curved walls
// Pieces of curved line work that `straight` does not explain.
std::vector<DetectedSegment> trace_curved_walls(const InkMask& mask, const DetectParams& params,
                                                const std::vector<DetectedSegment>& straight);
// 3-4 chamfer distance to the nearest background pixel, in pixel steps; 0 on
// background, the largest finite float where no background exists.
std::vector<float> chamfer_distance(const InkMask& mask);
// Douglas-Peucker; keeps the first and last point. Iterative, so any length.
std::vector<Vec2> simplify_polyline(std::span<const Vec2> points, float tolerance);
// Zhang-Suen thinning in place; data.size() must be width * height.
void thin_mask(std::span<uint8_t> data, uint64_t width, uint64_t height);

// [SECTION] Sensitivity
// The slider value in [0, 1] (0.5 leaves the parameters alone; a non-finite
// value reads as 0.5) applied to estimated parameters.
DetectParams scale_detect_params(const DetectParams& params, float sensitivity);

}  // namespace varnoke
