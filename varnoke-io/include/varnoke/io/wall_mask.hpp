#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <varnoke/core/walldetect.hpp>
#include <varnoke/io/file_error.hpp>
#include <varnoke/io/plan_import.hpp>
#include <varnoke/io/project_file.hpp>

// The wall mask of a floor plan: drawn from the plan's PDF drawing when it
// has one and inks enough, else thresholded from its raster. Pure functions,
// safe on any thread.
namespace varnoke {

// [SECTION] Drawing device
// What the PDF reader hands over, in a form the drawing functions take
// without the reader, so that they are tested on their own.

struct MaskPoint {
  double x = 0, y = 0;
  bool operator==(const MaskPoint&) const = default;
};

// User space to mask pixels: x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// One path element; p[0] is the point of a move or line, the control point(s)
// then the end point of a curve.
struct PathElement {
  enum class Kind : uint8_t { MoveTo, LineTo, QuadTo, CubicTo, Close };
  Kind kind = Kind::MoveTo;
  MaskPoint p[3];
};

// Polyline k holds points[starts[k]] up to the next start (or the end).
struct Polylines {
  std::vector<MaskPoint> points;
  std::vector<std::size_t> starts;
  void clear() {
    points.clear();
    starts.clear();
  }
};

// A solid colour as 8-bit RGBA, or a pattern or shading (never drawn).
struct MaskPaint {
  bool solid = true;
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Grey (one component) or RGB (three; missing ones count as 0) colour
// components in 0..1 and alpha, rounded to bytes.
MaskPaint solid_paint(std::span<const float> components, float alpha);

enum class FillRule : uint8_t { NonZero, EvenOdd };
enum class DrawMode : uint8_t { Fill, Stroke, FillThenStroke, Nothing };

struct StrokeStyle {
  float line_width = 1;     // user-space units
  std::vector<float> dash;  // any element above 0: not drawn
};

struct DrawOp {
  DrawMode mode = DrawMode::Fill;
  FillRule rule = FillRule::NonZero;
  StrokeStyle stroke;
};

// Work units (pixels written, samples, crossings, points) a page may spend
// per mask pixel before its drawing counts as too complex.
inline constexpr uint64_t kDrawWorkPerPixel = 64;

// The mask being drawn, with the page's work budget. Drawing stops once the
// budget is spent (exhausted() then stays true).
struct WallMaskDevice {
  InkMask mask;
  uint64_t work_left = UINT64_MAX;
  Polylines scratch;  // reused between drawings
  // The page's abort flag, set from another thread (a PDF reader's watchdog):
  // once set, the budget counts as spent. None when null.
  int* abort = nullptr;

  // An all-0 mask of the given size with the page budget for its area.
  static WallMaskDevice blank(uint64_t width, uint64_t height);
  bool exhausted() const { return work_left == 0; }
  // Takes `units` from the budget; false once it is spent.
  bool spend(uint64_t units) {
    if (units >= work_left || (abort && std::atomic_ref<int>(*abort).load(std::memory_order_relaxed) != 0)) {
      work_left = 0;
      return false;
    }
    work_left -= units;
    return true;
  }
};

// Draws one path operation: dark opaque paint inks, very light paint erases,
// everything else is ignored. A path with a non-finite transformed point is
// not drawn.
void fill_path_into_mask(WallMaskDevice& device, std::span<const PathElement> path, const Affine& transform,
                         const MaskPaint& paint, const DrawOp& op);
// Adds a move-to, line-to or close-path element (mask pixels) to the polylines;
// curves are flattened by fill_path_into_mask before they get here.
void push_path_element(Polylines& polylines, const PathElement& element);
// Square-brush stroke; dashed strokes draw nothing.
void stroke_polylines_into_mask(const Polylines& polylines, double stroke_scale, uint8_t value,
                                WallMaskDevice& device, const StrokeStyle& stroke);
// Scan-line fill at pixel centres.
void fill_polygon_into_mask(WallMaskDevice& device, const Polylines& polylines, FillRule rule, uint8_t value);

// [SECTION] Masks

// Draws the page's vector drawing (content, then visible annotations) into a
// width x height mask. InvalidFile errors: "cannot read PDF: ...", "the PDF
// has no page N", "the PDF page has an empty size", and "cannot read PDF: the
// drawing is too complex" for a page the plan import would not draw either
// (the same bound on drawing work, at the mask's size). In the PDF worker's
// own library (varnoke-pdf-reader); the program draws through the worker.
FileResult<InkMask> render_pdf_wall_mask(std::span<const uint8_t> pdf, uint64_t page, uint64_t width,
                                         uint64_t height);

// The scale (image pixels per pixel) of the smaller raster an enlarged image
// was made from, read from the grid its edges keep (their spacings, then
// their positions across the whole image) or, for an image whose edges are
// as soft as an enlargement's (a smooth plan enlarged by a filter), from the
// grid where its grey bends or at which its rows and columns are exactly a
// common filter's kernels added up (Lanczos, cubic B-spline, Catmull-Rom,
// Mitchell, triangle; from 2x): 1.4 to about 6.5, or 0 when the image shows
// no such grid (a drawing rendered at its own size, a scan of a print, a
// blurred drawing). `threshold` parts ink (darker) from paper.
double drawn_pixel_scale(const Rgba8Image& image, uint32_t threshold);

// The floor's WallMask at most 3000 px per side, from the PDF page when given
// and it inks more than 1/500 of the mask, else from the raster. A page
// holding a scanned plan (its finest image covering a quarter of the page
// that carries ink, upright or turned a quarter, and holding nearly all of
// the raster's ink) is read as that image at its own pixels, whatever the
// page is rendered at. A raster enlarged from a smaller one is read back at
// the smaller one's pixels, from its grey at their centres or, where a
// known filter made it, as the pixels whose kernels sum to it (least
// squares); any other is brought to the resolution its line work was
// drawn for (wall_mask_from_ink). The mask's scale and offset on each axis
// carry proposals back to the raster (to_plan_pixels). Never fails.
// `cancel` is polled between steps; a cancelled call returns a partial mask.
WallMask build_wall_mask(const Rgba8Image& image, const std::optional<SharedBytes>& pdf, uint64_t page,
                         const CancelCheck& cancel = {});

}  // namespace varnoke
