#pragma once

#include <cstdint>

#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/platform/gui.hpp>
#include <varnoke/io/plan_import.hpp>

// The GPU texture "floor-plan" of the current floor, rebuilt only when the
// floor shown or its plan entry changes.
namespace varnoke {

// Keeps plan_texture in step with the current floor's plan entry. Without a
// document only the key is cleared. A rebuild under a plan that was already
// shown (a floor switch, a replaced plan, undo across either) also resets
// the view state that belonged to the old plan. A plan that fails to decode
// is reported once and not tried again until the key changes.
void sync_plan_texture(AppState& state, Gui& gui);
// Clears what belonged to the plan that was on screen: selection, drags, tool
// points, hover, the heat-map texture and raster, the active survey.
void reset_plan_view(AppState& state, Gui& gui);

// The image unchanged when its longer side fits `max_side` (0 counts as 1);
// otherwise shrunk by the whole factor n = ceil(longer / max_side) to
// floor(w / n) x floor(h / n), each pixel the truncated per-channel mean of
// its n x n block (rows and columns past the last whole block dropped).
Rgba8Image shrink_plan_image(Rgba8Image image, uint32_t max_side);

}  // namespace varnoke
