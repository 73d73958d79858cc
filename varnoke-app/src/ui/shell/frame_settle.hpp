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

}  // namespace varnoke::ui
