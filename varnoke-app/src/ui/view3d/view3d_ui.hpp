#pragma once

#include <imgui.h>

#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/view3d/view3d.hpp>

// The 3D view of the central panel. GUI thread only.
namespace varnoke::ui {

// One frame of the 3D view over `rect`: the camera steps on the frame's
// pointer input, the scene painted far to near through the draw list, the
// legend, and the instructions in hover_info. Requires an open document.
void show_view_3d(AppState& state, const ScreenRect& rect);

// Paints a sorted face list in order. With 16-bit indices and a renderer
// that cannot offset vertices, it stops before a face that would pass the
// index limit, keeping `reserve` vertices for what the list's owner draws
// after it; false when it stopped early.
bool paint_sorted_faces(ImDrawList* painter, const std::vector<SceneFace>& faces, int reserve);

}  // namespace varnoke::ui
