#pragma once

#include <varnoke/app/shell/app_state.hpp>

// Where the Detect walls window stands: beside the plan, never past the main
// window's edges. Plain geometry in GUI points, no toolkit calls.
namespace varnoke {

// Gap between the window and the main window's right edge at first showing.
inline constexpr float kDetectWindowEdgeGap = 12;
// Its top at first showing, below the top of the main window's work area.
inline constexpr float kDetectWindowTop = 70;

// The first place of a window `width` wide: over the right panel, its right
// edge kDetectWindowEdgeGap inside the work area's, its top kDetectWindowTop
// below the area's top; kept inside the area.
ScreenRect detect_window_first_place(ScreenRect area, float width, float height);
// The window moved the least to lie inside the area; one larger than the
// area keeps its top-left corner at the area's.
ScreenRect keep_window_inside(ScreenRect window, ScreenRect area);

}  // namespace varnoke
