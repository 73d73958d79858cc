/*
 * Places the controls that float over the canvas and words the notice for a band without active
 * radios. The functions are pure: sizes measured by the caller go in, and positions come out. The
 * toolbar wraps into centred rows, the plan is fitted into the area left below what covers the
 * top, and the zoom control and hint move up when the legend needs their room.
 */
#include <varnoke/app/canvas/overlay_layout.hpp>

#include <algorithm>

#include <varnoke/app/canvas/canvas_readout.hpp>
#include <varnoke/app/canvas/canvas_texts.hpp>
#include <varnoke/app/canvas/canvas_view.hpp>
#include <varnoke/core/channel.hpp>

namespace varnoke {
namespace {

// The overlays' padding and their distance from the view's edges.
constexpr float kOverlayPadding = 8;
constexpr float kEdge = 12;
constexpr float kGap = 8;
constexpr float kHintAboveBottom = 92;

}  // namespace

// For widths 100, 100 and 60, spacing 10 and a limit of 220, the second item starts at 110 and the
// third wraps, since 210 + 10 + 60 is too wide. The rows measure 210 and 60, so the third item
// shifts to 75. An item wider than the limit gets a row to itself.
std::vector<ToolbarSlot> toolbar_slots(std::span<const float> widths, float spacing, float max_width) {
  std::vector<ToolbarSlot> slots(widths.size());
  std::vector<float> row_widths;
  std::vector<std::size_t> row_of(widths.size());
  float x = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    const bool starts = i == 0 || x + spacing + widths[i] > max_width;
    if (starts) {
      row_widths.push_back(0);
      x = 0;
    } else {
      x += spacing;
    }
    slots[i] = {starts, x};
    x += widths[i];
    row_widths.back() = x;
    row_of[i] = row_widths.size() - 1;
  }
  // Without items there is no widest row, and the dereference below would be invalid.
  if (row_widths.empty()) return slots;
  const float widest = *std::max_element(row_widths.begin(), row_widths.end());
  for (std::size_t i = 0; i < slots.size(); ++i) slots[i].x += (widest - row_widths[row_of[i]]) * 0.5f;
  return slots;
}

float toolbar_max_width(float view_width) {
  return std::max(view_width - 2 * kOverlayPadding - 2 * kGap, 1.0f);
}

ScreenRect fit_area(const ScreenRect& canvas, float covered_to) {
  const float bottom = canvas.y + canvas.height;
  // fit_zoom already leaves half of kFitMargin free on each side, so that half is taken off here
  // to avoid counting the gap twice. The clamp keeps the height from going negative.
  const float top = std::clamp(covered_to + kGap - kFitMargin * 0.5f, canvas.y, bottom);
  return {canvas.x, top, canvas.width, bottom - top};
}

BottomOverlays bottom_overlays(const ScreenRect& r, const std::optional<ScreenRect>& legend, Vec2 zoom_size) {
  const float right = r.x + r.width - kEdge;
  const float bottom = r.y + r.height - kEdge;
  BottomOverlays out{{right, bottom}, r.y + r.height - kHintAboveBottom};
  // The zoom control stays in the corner if the legend ends at least kGap before it. With right at
  // 388 and a control 80 wide, a legend ending at 312 is too close: 320 exceeds 308.
  if (!legend || legend->x + legend->width + kGap <= right - zoom_size.x) return out;
  out.zoom_corner.y = legend->y - kGap;
  out.hint_bottom = std::min(out.hint_bottom, out.zoom_corner.y - zoom_size.y - kGap);
  return out;
}

std::optional<std::string> empty_band_text(std::span<const AccessPoint> aps, Band band, Lang lang) {
  if (aps.empty()) return std::nullopt;
  bool any_radio = false;
  for (const AccessPoint& ap : aps) {
    if (access_point_active_on(ap, band)) return std::nullopt;
    any_radio = any_radio || std::any_of(ap.radios.begin(), ap.radios.end(),
                                         [band](const Radio& r) { return r.channel.band == band; });
  }
  const TextPair& text = any_radio ? texts::kNoRadioOnInBand : texts::kNoRadioInBand;
  return format_text(text.in(lang), {band_label(band)});
}

}  // namespace varnoke
