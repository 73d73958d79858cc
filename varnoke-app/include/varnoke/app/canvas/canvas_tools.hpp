#pragma once

#include <cstdint>
#include <optional>

#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/canvas/canvas_view.hpp>
#include <varnoke/core/catalog.hpp>
#include <varnoke/core/project.hpp>

// What the plan canvas does with clicks and drags, tool by tool, as a
// function of the application state, one frame's input and the frame's
// transform, so that it runs without a window. Every change to the project
// takes one undo snapshot first; an item drag takes it at its start.
namespace varnoke {

// One frame of the canvas's input. Positions are screen points.
struct CanvasInput {
  std::optional<Vec2> pointer;  // hovered pointer, or the ongoing drag's
  bool primary_click = false;   // released without a drag
  bool secondary_click = false;
  bool double_click = false;  // the second primary click of a double click
  bool long_touch = false;
  std::optional<Vec2> click_pos;  // where the click was reported
  bool drag_started = false;      // primary-button drag begins this frame
  bool dragging = false;          // a drag is under way (includes its first frame)
  bool drag_stopped = false;
  bool primary_down = false;
  std::optional<Vec2> press_pos;  // where the button went down for the drag
  Vec2 drag_delta;                // pointer movement since the previous frame
  bool shift = false;
};

// What the frame's tools ask of the caller beyond the state they changed.
struct CanvasToolOutcome {
  bool repaint = false;         // panels drawn earlier in the frame are stale
  std::optional<Vec2> scan_at;  // a Measure click asks for a scan here (metres)
};

// Runs the active tool on the current floor. Requires an open document.
CanvasToolOutcome run_canvas_tools(AppState& state, CanvasView& view, const CanvasInput& input,
                                   const CanvasTransform& t);

// 1 + the largest access-point id of every floor (1 without any); when that
// would pass the largest id, the smallest id no access point has.
uint32_t next_access_point_id(const Project& project);

// The three default radios of the n-th access point of a floor (2.4 GHz on,
// 5 GHz on, 6 GHz off), their channels spread by n.
std::vector<Radio> default_radios(std::size_t n);

// A new access point at `position` (metres) with the next id, generic
// defaults and, when `model` names a catalog model, that model's radios.
AccessPoint new_access_point(const Project& project, Vec2 position, const ApCatalog& catalog,
                             const std::optional<ModelKey>& model);

// An aim angle from the marker to the pointer (screen points), in [0, 360);
// with `snap` the nearest multiple of 15 degrees.
float aim_angle_deg(Vec2 marker, Vec2 pointer, bool snap);

}  // namespace varnoke
