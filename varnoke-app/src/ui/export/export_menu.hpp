#pragma once

#include <varnoke/app/platform/gui.hpp>
#include <varnoke/app/shell/app_state.hpp>

namespace varnoke::ui {

// The four entries inside the File menu's Export submenu (the submenu itself
// is the shell's); a clicked one runs at once, inside this frame.
void show_export_menu(AppState& state, Gui& gui);

}  // namespace varnoke::ui
