/*
 * Maps between plan pixels, metres and screen points, and changes the pan and zoom behind that
 * mapping. A CanvasView is copied out of AppState, altered by the fitting and zooming functions,
 * and has to be stored back before the state sees the change. Plan pixel (0, 0) lands on pan, so
 * the inverse mappings need a non-zero zoom, and the metre ones a non-zero ppm too.
 */
#include <varnoke/app/canvas/canvas_view.hpp>

#include <algorithm>
#include <cmath>

namespace varnoke {

CanvasView load_canvas_view(const AppState& state) {
  return CanvasView{state.pan, state.zoom, state.fit_requested, state.auto_fit, state.last_canvas_size};
}

void store_canvas_view(AppState& state, const CanvasView& view) {
  state.pan = view.pan;
  state.zoom = view.zoom;
  state.fit_requested = view.fit_requested;
  state.auto_fit = view.auto_fit;
  state.last_canvas_size = view.last_rect;
}

CanvasTransform canvas_transform(const FloorPlan& plan, const CanvasView& view) {
  return CanvasTransform{view.pan, view.zoom, pixels_per_metre(plan)};
}

Vec2 plan_px_to_screen(const CanvasTransform& t, Vec2 px) {
  return {t.pan.x + px.x * t.zoom, t.pan.y + px.y * t.zoom};
}

Vec2 screen_to_plan_px(const CanvasTransform& t, Vec2 s) {
  return {(s.x - t.pan.x) / t.zoom, (s.y - t.pan.y) / t.zoom};
}

Vec2 metres_to_screen(const CanvasTransform& t, Vec2 m) {
  return {t.pan.x + m.x * t.ppm * t.zoom, t.pan.y + m.y * t.ppm * t.zoom};
}

Vec2 screen_to_metres(const CanvasTransform& t, Vec2 s) {
  // The same rounding as pixels_to_metres: multiply by the reciprocal.
  const Vec2 px = screen_to_plan_px(t, s);
  const float r = 1.0f / t.ppm;
  return {px.x * r, px.y * r};
}

// The tighter side decides, so the whole image fits. A side of 800 left after the margin and an
// image 1600 wide give 0.5, before the clamp.
float fit_zoom(const ScreenRect& rect, float image_w, float image_h) {
  const float zx = std::max(rect.width - kFitMargin, 1.0f) / image_w;
  const float zy = std::max(rect.height - kFitMargin, 1.0f) / image_h;
  // fmin drops a NaN side (0 / 0); a zero side gives +inf and yields.
  const float z = std::fmin(zx, zy);
  if (std::isnan(z)) return kMaxZoom;
  return std::clamp(z, kMinZoom, kMaxZoom);
}

void fit_view(CanvasView& view, const ScreenRect& rect, float image_w, float image_h) {
  view.zoom = fit_zoom(rect, image_w, image_h);
  view.pan = {rect.x + rect.width * 0.5f - image_w * view.zoom * 0.5f,
              rect.y + rect.height * 0.5f - image_h * view.zoom * 0.5f};
  view.fit_requested = false;
  view.auto_fit = true;
}

// Keeps the plan spot under point still. With point 100, pan 40, zoom 1 and factor 2, pan becomes
// 100 + (40 - 100) * 2 = -20, and plan pixel 60 stays at 100.
void zoom_about(CanvasView& view, Vec2 point, float factor) {
  const float z = std::clamp(view.zoom * factor, kMinZoom, kMaxZoom);
  if (std::isnan(z)) return;
  // The ratio comes from the clamped zoom, not from factor, so the pan stays put once the zoom
  // limit is reached.
  const float ratio = z / view.zoom;
  view.pan = {point.x + (view.pan.x - point.x) * ratio, point.y + (view.pan.y - point.y) * ratio};
  view.zoom = z;
}

// With auto_fit on, a missing last_rect counts as a changed canvas.
void begin_canvas_view(CanvasView& view, const ScreenRect& rect, float image_w, float image_h) {
  if (view.fit_requested || (view.auto_fit && (!view.last_rect || *view.last_rect != rect)))
    fit_view(view, rect, image_w, image_h);
  view.last_rect = rect;
}

std::optional<float> wheel_zoom_factor(float pinch_factor, float scroll_y) {
  if (pinch_factor != 1.0f) return pinch_factor;
  if (scroll_y == 0.0f) return std::nullopt;
  // The exponential makes equal scrolls up and down cancel out.
  return std::exp(kWheelZoomRate * scroll_y);
}

bool pointer_on_canvas(Vec2 pointer, const ScreenRect& canvas, std::span<const ScreenRect> windows_above) {
  auto inside = [&](const ScreenRect& r) {
    return pointer.x >= r.x && pointer.y >= r.y && pointer.x <= r.x + r.width && pointer.y <= r.y + r.height;
  };
  if (!inside(canvas)) return false;
  for (const ScreenRect& w : windows_above)
    if (inside(w)) return false;
  return true;
}

}  // namespace varnoke
