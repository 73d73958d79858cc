#include <string>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/look/texts.hpp>

#include <varnoke/app/catalog/catalog_texts.hpp>

#include "catalog/catalog_window_ui.hpp"
#include "export/report_window_ui.hpp"
#include "shell/project_windows.hpp"
#include "look/style.hpp"
#include "shell/ui.hpp"
#include "look/widgets.hpp"
#include "walls/walls_ui.hpp"

namespace varnoke::ui {
namespace {

// A window title in the interface language with an id of its own, so that
// the window keeps its place when the language changes.
std::string window_title(const char* title, const char* id) {
  return std::string(title) + "###" + id;
}

constexpr ImGuiWindowFlags kFixedWindow = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_AlwaysAutoResize |
                                          ImGuiWindowFlags_NoSavedSettings;

}  // namespace

void show_about_window() {
  ImGui::TextUnformatted(texts::kProgramVersionLine);
  ImGui::TextUnformatted(tr(texts::kAboutTagline));
  ImGui::TextUnformatted(tr(texts::kAboutLicence));
}

void show_shortcuts_window() {
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit;
  if (!ImGui::BeginTable("##shortcuts", 2, flags)) return;
  for (const auto& row : texts::kShortcutRows) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    semibold_text(tr(row.keys));
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(tr(row.description));
  }
  ImGui::EndTable();
}

void show_windows(AppState& state, Gui& gui) {
  // 1. The unsaved-changes question, first, as a modal.
  host_unsaved_question(state, gui);

  // 2. About.
  if (state.about_open) {
    if (ImGui::Begin(window_title(tr(texts::kAboutTitle), "about").c_str(), &state.about_open, kFixedWindow))
      show_about_window();
    ImGui::End();
  }

  // 3. Keyboard shortcuts.
  if (state.shortcuts_open) {
    if (ImGui::Begin(window_title(tr(texts::kShortcutsTitle), "shortcuts").c_str(), &state.shortcuts_open,
                     kFixedWindow))
      show_shortcuts_window();
    ImGui::End();
  }

  // 4. Calibrate scale.
  host_calibrate_window(state);

  // 5. Wall materials.
  host_wall_materials_window(state);

  // 6. Requirements and prediction.
  host_requirements_window(state);

  // 7. The access-point catalog, with or without a project.
  if (state.catalog_window.open) {
    std::optional<CatalogStatus> status;
    ImGui::SetNextWindowSize(ImVec2(760, 520), ImGuiCond_FirstUseEver);
    if (ImGui::Begin(window_title(tr(texts::kCatalogTitle), "catalog").c_str(), &state.catalog_window.open,
                     ImGuiWindowFlags_NoSavedSettings))
      catalog_window_ui(state.catalog_window, gui, status);
    ImGui::End();
    if (status) set_status(state, status->text, status->error);
  }

  // 8. The PDF report.
  host_report_window(state, gui);

  // 9. Detect walls; its flag cannot outlive the project.
  host_detect_walls_window(state);

  // 10. A plan import or project open under way, as a modal over the rest.
  host_file_job_window(state);
}

}  // namespace varnoke::ui
