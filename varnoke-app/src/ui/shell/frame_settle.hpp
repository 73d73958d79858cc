#pragma once

#include <cstdint>

#include <imgui.h>

namespace varnoke::ui {

// A fingerprint of everything one frame draws: vertices, indices, clip
// rectangles and textures. Two frames with the same fingerprint look the
// same, so the event loop can tell when the toolkit has settled (a window
// that appeared is measured first and shown a frame later, tables fit their
// columns over a few frames) and only then wait for the next event.
uint64_t draw_data_fingerprint(const ImDrawData& data);

// Whether a window that appeared in the frame just ended (a popup, a
// drop-down list, a menu, a new window) is still hidden while the toolkit
// measures it. It shows only in a later frame, though this one may draw
// exactly what the last did: the loop must not wait for input yet. A child
// window kept hidden because it is scrolled out of sight does not count.
// Call after ImGui::Render(), with the context of the frame.
bool window_waits_to_show();

}  // namespace varnoke::ui
