#pragma once

#include <cstdint>

#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/platform/gui.hpp>
#include <varnoke/app/heatmap/heatmap.hpp>

// The shell's side of the heat-map exchange: the request built each frame,
// sent only when it changed, and the newest result taken into the view.
// GUI thread only.
namespace varnoke {

// Largest grid a request may carry; a finer cell size is coarsened to fit.
inline constexpr uint64_t kMaxHeatmapCells = 4194304;

// The analysis grid of a plan: cell size clamped to 0.05-5 m, then raised by
// the smallest factor that keeps the grid within kMaxHeatmapCells and each
// side within `max_side` (the largest texture side).
GridSpec heatmap_grid(const FloorPlan& plan, float grid_cell_m, uint32_t max_side);

// Field-by-field equality of two requests; floats by value with two NaNs
// equal, so a NaN read from a file does not count as a change every frame.
bool same_request(const HeatmapRequest& a, const HeatmapRequest& b);

// The request of the open document's current floor; stops the program
// without a document.
HeatmapRequest build_heatmap_request(const AppState& state, uint32_t max_side);

// Last step of the frame: with a document open, sends a job when the request
// differs from the last one sent. A new document or another floor makes the
// results of earlier jobs stale and takes the map shown off the screen.
void send_heatmap_request(AppState& state, uint32_t max_side);

// Takes one result into the view: generation, texture "heatmap", raster and
// the other values. A stale result (see send_heatmap_request) is dropped.
void accept_heatmap_result(AppState& state, Gui& gui, HeatmapResult result);

}  // namespace varnoke
