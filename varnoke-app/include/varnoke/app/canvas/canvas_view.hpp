#pragma once

#include <optional>
#include <span>

#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/core/project.hpp>

// The plan canvas's view: how plan pixels, metres and screen points map onto
// each other, fitting, and zooming. Screen = pan + plan pixels * zoom.
namespace varnoke {

inline constexpr float kFitMargin = 48.0f;
inline constexpr float kMinZoom = 0.02f;
inline constexpr float kMaxZoom = 40.0f;
inline constexpr float kWheelZoomRate = 0.002f;
// Scroll points per wheel notch, for the plan canvas and the 3D view alike.
inline constexpr float kWheelPointsPerNotch = 50.0f;

struct CanvasView {
  Vec2 pan;           // screen position of plan pixel (0, 0)
  float zoom = 1.0f;  // screen points per plan pixel, kept in [kMinZoom, kMaxZoom]
  bool fit_requested = false;
  bool auto_fit = false;  // refit whenever the canvas rectangle changes
  std::optional<ScreenRect> last_rect;
  bool operator==(const CanvasView&) const = default;
};

// The view as the application state holds it, and back.
CanvasView load_canvas_view(const AppState& state);
void store_canvas_view(AppState& state, const CanvasView& view);

// The mapping of one frame, for the hit tests, the tools and the drawing.
struct CanvasTransform {
  Vec2 pan;
  float zoom = 1.0f;
  float ppm = kDefaultPixelsPerMetre;  // plan pixels per metre
};
CanvasTransform canvas_transform(const FloorPlan& plan, const CanvasView& view);

Vec2 plan_px_to_screen(const CanvasTransform& t, Vec2 px);
Vec2 screen_to_plan_px(const CanvasTransform& t, Vec2 screen);
Vec2 metres_to_screen(const CanvasTransform& t, Vec2 metres);
Vec2 screen_to_metres(const CanvasTransform& t, Vec2 screen);

// The zoom that shows the whole image inside the rectangle less the margin,
// clamped to the zoom range; a NaN ratio of one side is ignored.
float fit_zoom(const ScreenRect& rect, float image_w, float image_h);
// Fits and centres the image; clears the request and sets auto_fit.
void fit_view(CanvasView& view, const ScreenRect& rect, float image_w, float image_h);
// Zooms by `factor` keeping the plan point under `point` in place.
void zoom_about(CanvasView& view, Vec2 point, float factor);

// The first view steps of a canvas frame: the requested or automatic fit and
// the remembered rectangle.
void begin_canvas_view(CanvasView& view, const ScreenRect& rect, float image_w, float image_h);

// Whether the canvas answers to a pointer at `pointer` (hover, readout, wheel
// zoom, a new press): inside the canvas and over none of the windows drawn
// above it, including one opened this frame before the toolkit knows it.
bool pointer_on_canvas(Vec2 pointer, const ScreenRect& canvas, std::span<const ScreenRect> windows_above);

// The zoom factor of this frame's pinch or wheel: a pinch factor other than 1
// wins, else exp(rate * scroll); none when neither moved.
std::optional<float> wheel_zoom_factor(float pinch_factor, float scroll_y);

}  // namespace varnoke
