#pragma once

#include <cstdint>

#include <imgui.h>

#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/platform/gui.hpp>
#include <varnoke/app/look/palette.hpp>

// The central panel with the plan canvas, its overlays, the heat-map panel
// and the legend. GUI thread only.
namespace varnoke::ui {

// The panel's contents for one frame, inside the window the shell opened
// for it: the start screen without a document, else the view and its
// overlays.
void show_central_panel(AppState& state, Gui& gui);

// One frame of the plan canvas over `rect`: view steps, tools, drawing and
// the hover readout. A fit shows the plan inside `fit` (the part of `rect`
// no toolbar covers). Requires an open document.
void show_plan_canvas(AppState& state, Gui& gui, const ScreenRect& rect, const ScreenRect& fit);

// The heat-map legend at the lower left of a view whose left and bottom
// edges are given.
void show_heatmap_legend(ImDrawList* painter, float left, float bottom, uint8_t kind, uint8_t source,
                         const Requirements& requirements);

// The heat-map panel's row (toggles, metric, band, source, opacity, busy).
void show_heatmap_panel(AppState& state, const ScreenRect& r, Color weak_text);

// A soft shadow under a rounded rectangle (the toolkit draws no blur).
void draw_soft_shadow(ImDrawList* painter, ImVec2 min, ImVec2 max, float rounding, ImVec2 offset, float blur,
                      uint8_t alpha);

}  // namespace varnoke::ui
