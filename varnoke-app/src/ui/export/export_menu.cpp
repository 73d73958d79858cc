/*
 * Turns the list from export_menu_entries() into menu items, so a new entry there needs no change
 * here; a click passes its value to run_export_entry.
 */
#include "export/export_menu.hpp"

#include <imgui.h>

#include <varnoke/app/export/exports.hpp>
#include <varnoke/app/look/icons.hpp>
#include <varnoke/app/look/lang.hpp>

namespace varnoke::ui {

void show_export_menu(AppState& state, Gui& gui) {
  for (const ExportMenuEntry& e : export_menu_entries())
    if (ImGui::MenuItem(with_icon(e.icon, tr(e.label)).c_str())) run_export_entry(state, gui, e.entry);
}

}  // namespace varnoke::ui
