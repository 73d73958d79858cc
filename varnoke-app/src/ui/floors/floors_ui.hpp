#pragma once

#include <imgui.h>

#include <varnoke/app/floors/floors.hpp>
#include <varnoke/app/platform/gui.hpp>
#include <varnoke/app/shell/app_state.hpp>

// The left panel and the floor settings window: thin views whose rules live
// in <varnoke/app/floors/floors.hpp>.
namespace varnoke::ui {

// The left panel's body: a scroll area around the tools, the tool options
// card, the building section and the summary.
void show_left_panel(AppState& state, Gui& gui);
void show_left_panel_contents(AppState& state, Gui& gui);
// The floor rows and the add-floor row; carries out a switch or an addition
// chosen in this frame.
void show_building_section(AppState& state, Gui& gui);

// The body of the floor settings window: edits `edit` only.
void show_floor_settings_window(FloorSettingsEdit& edit, const Project& project);
// Frame step: the window while floor_settings_open is set and a project is
// open, and the application of what it changed.
void show_floor_settings(AppState& state, Gui& gui);

}  // namespace varnoke::ui
