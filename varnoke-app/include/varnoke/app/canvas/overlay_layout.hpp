#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/core/project.hpp>

// Where the overlays over the plan view go: the heat-map toolbar's rows, the
// rectangle a fit leaves free of the toolbar, the zoom box and the tool hint
// beside the legend. Plain arithmetic in screen points.
namespace varnoke {

// One toolbar control's place: whether it begins a row, and its left edge
// measured from the toolbar's content edge.
struct ToolbarSlot {
  bool row_start = false;
  float x = 0;
  bool operator==(const ToolbarSlot&) const = default;
};

// Flows controls of the given widths into rows no wider than `max_width`,
// `spacing` between neighbours, each row centred under the widest. A control
// wider than `max_width` gets a row of its own.
std::vector<ToolbarSlot> toolbar_slots(std::span<const float> widths, float spacing, float max_width);

// The widest content the toolbar may have inside a view `view_width` wide:
// the view less its padding and a margin on both sides, at least 1.
float toolbar_max_width(float view_width);

// The rectangle the plan is fitted into: the canvas less the band from its
// top down to `covered_to` (the toolbar's bottom edge), with the fit margin's
// upper half replaced by a small gap under the toolbar. A band that leaves
// no room gives the canvas's lowest point as the area.
ScreenRect fit_area(const ScreenRect& canvas, float covered_to);

// The zoom box's bottom-right corner and the tool hint's bottom edge, in the
// view `r`. Beside the legend (box given while it is drawn) when both fit on
// the bottom edge, else the zoom box stands above the legend and the hint
// above both.
struct BottomOverlays {
  Vec2 zoom_corner;
  float hint_bottom = 0;
};
BottomOverlays bottom_overlays(const ScreenRect& r, const std::optional<ScreenRect>& legend, Vec2 zoom_size);

// What the map says when the shown band has no access point to draw: none
// when there is no access point at all (the place-APs hint speaks then) or
// when one has an enabled radio in the band.
std::optional<std::string> empty_band_text(std::span<const AccessPoint> aps, Band band, Lang lang);

}  // namespace varnoke
