#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <imgui.h>

#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/shell/document.hpp>
#include <varnoke/app/shell/prefs.hpp>
#include <varnoke/app/walls/wall_detect.hpp>

// The Detect walls window, its preview on the plan and the Wall materials
// window: thin views over WallDetectState and a working copy of the
// materials. GUI thread only.
namespace varnoke::ui {

// [SECTION] Detect walls

// Step of the dialogs host: shows the window while detection is open for a
// project (closing it without one), then adds the proposals or drops them.
void host_detect_walls_window(AppState& state);
// The window body; edits the slider, the two materials and the replace
// option, and sets `apply` or `cancel` from its buttons.
void show_detect_walls_window(WallDetectState& detect, UiPrefs& prefs, const MaterialLibrary& materials,
                              bool floor_has_walls, bool& apply, bool& cancel);
// The proposals over the plan, orange thick and blue thin: `origin` is the
// screen position of plan pixel (0, 0), `zoom` screen pixels per plan pixel.
// Nothing unless the window is open.
void draw_wall_proposals(ImDrawList* painter, const WallDetectState& detect, ImVec2 origin, float zoom);
// The auto-detect check box with its BETA badge; a toggle saves the
// settings at once. Shared by the start screen and the window.
void show_auto_detect_option(UiPrefs& prefs);

// [SECTION] Wall materials

// Step of the dialogs host: the window while its flag is set and a project is
// open, then the working copy committed (undo merged under "materials").
void host_wall_materials_window(AppState& state);
// The window body over the working copy; `document` tells which ids walls use.
void show_materials_window(MaterialLibrary& working, const Document& document);
// The grid's header and one row per id of `ids`; a Delete click sets
// `delete_request`.
void show_material_rows(const std::vector<uint32_t>& ids, const Document& document, MaterialLibrary& working,
                        std::optional<uint32_t>& delete_request);
// The check box and, while set, the reference thickness (1-100 cm; ticking
// starts at 10 cm).
void reference_thickness_field(std::optional<float>& thickness_cm);
// "Add material" and, while presets are missing, the button adding them.
void show_material_list_buttons(std::vector<Material> missing, MaterialLibrary& working);

}  // namespace varnoke::ui
