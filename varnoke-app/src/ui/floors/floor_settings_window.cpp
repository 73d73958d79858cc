/*
 * Edits the settings of a floor through a per-frame copy instead of the project itself.
 * show_floor_settings takes a FloorSettingsEdit from the project, lets the widgets change it, and
 * hands it to apply_floor_settings once the window is finished. Replacing the plan and deleting
 * the floor travel the same way, as flags in the edit, so the drawing code sees a const Project
 * and never changes it.
 */
#include <algorithm>
#include <cfloat>
#include <chrono>
#include <string>

#include <imgui.h>
#include <imgui_stdlib.h>

#include <varnoke/app/floors/floor_texts.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/look/text_util.hpp>

#include "floors/floors_ui.hpp"
#include "look/style.hpp"
#include "look/widgets.hpp"

namespace varnoke::ui {
namespace {

namespace t = texts;

// Leaves the cursor in the second column for the field that the caller draws next. `tooltip` may
// be null for a row without one.
void row_label(const TextPair& label, const TextPair* tooltip) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(tr(label));
  // item_tooltip concerns the item just drawn, so it must follow the caption before the column
  // changes.
  if (tooltip) item_tooltip(tr(*tooltip));
  ImGui::TableNextColumn();
}

// A preset writes its loss into the same float as the field beside it, so the two can't disagree
// and the field shows the choice.
void show_slab_loss_field(float& slab_loss_db) {
  ImGui::SetNextItemWidth(90);
  numeric_field("##slab", slab_loss_db, 0.2f, kSlabLossRange, "%.1f dB");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(90);
  if (ImGui::BeginCombo("##slab-presets", tr(t::kTypical), ImGuiComboFlags_HeightLarge)) {
    // One width for all, that of the longest label: the list grows to show
    // every name and loss whole.
    float width = 0;
    for (const SlabPreset& preset : slab_presets())
      width = std::max(width, ImGui::CalcTextSize(slab_preset_label(preset, ui_lang()).c_str()).x);
    // A button pads its text on both sides: with a longest label of 150 and a padding of 4, each
    // button is 158 wide.
    width += 2 * ImGui::GetStyle().FramePadding.x;
    for (std::size_t i = 0; i < slab_presets().size(); ++i) {
      // The index goes into the id, so presets with equal labels remain separate buttons.
      const SlabPreset& preset = slab_presets()[i];
      const std::string label =
          label_with_id(slab_preset_label(preset, ui_lang()), "slab-" + std::to_string(i));
      if (ImGui::Button(label.c_str(), ImVec2(width, 0))) {
        slab_loss_db = preset.loss_db;
        // A plain Button, unlike a Selectable, leaves the popup open, so the list is closed by
        // hand.
        ImGui::CloseCurrentPopup();
      }
    }
    ImGui::EndCombo();
  }
}

void show_floor_fields(FloorSettingsEdit& edit) {
  // Pushed before BeginTable because the table takes its cell padding from the style; both ways
  // out of the function pop it.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 4));
  if (!ImGui::BeginTable("##floor-fields", 2, ImGuiTableFlags_SizingFixedFit)) {
    ImGui::PopStyleVar();
    return;
  }
  row_label(t::kFloorName, nullptr);
  ImGui::SetNextItemWidth(180);
  push_text_field_style();
  ImGui::InputText("##floor-name", &edit.name);
  pop_text_field_style();
  row_label(t::kFloorHeight, &t::kFloorHeightTip);
  ImGui::SetNextItemWidth(90);
  numeric_field("##floor-height", edit.height_m, 0.05f, kFloorHeightRange, "%.2f m");
  row_label(t::kSlab, &t::kSlabTip);
  show_slab_loss_field(edit.slab_loss_db);
  row_label(t::kPlanOffset, &t::kPlanOffsetTip);
  ImGui::SetNextItemWidth(85);
  // The offsets pass nullopt where height and slab loss pass a range.
  numeric_field("##offset-x", edit.offset_m.x, 0.05f, std::nullopt, "X %.2f m");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(85);
  numeric_field("##offset-y", edit.offset_m.y, 0.05f, std::nullopt, "Y %.2f m");
  ImGui::EndTable();
  ImGui::PopStyleVar();
}

}  // namespace

// The two buttons only raise flags in `edit`; the caller's apply step acts on them after the
// window has ended.
void show_floor_settings_window(FloorSettingsEdit& edit, const Project& project) {
  show_floor_fields(edit);
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::Checkbox(label_with_id(tr(t::kCrossFloor), "cross-floor").c_str(), &edit.cross_floor);
  item_tooltip(tr(t::kCrossFloorTip));
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::Separator();
  if (ImGui::Button(label_with_id(with_icon(Icon::Picture, tr(t::kReplacePlan)), "replace-plan").c_str()))
    edit.replace_plan = true;
  // With one floor left the delete button isn't drawn, so the last floor can't be deleted from
  // this window.
  if (project.floor_count() >= 2) {
    ImGui::SameLine();
    if (danger_button(with_icon(Icon::Trash, tr(t::kDeleteFloor)).c_str(), "delete-floor"))
      edit.delete_floor = true;
  }
}

void show_floor_settings(AppState& state, Gui& gui) {
  if (!state.floor_settings_open || !state.document) return;
  // A fresh copy each frame: what the user changed last frame comes back through the project once
  // it has been applied.
  FloorSettingsEdit edit = floor_settings_edit(state.document->project);
  bool open = true;
  // The title follows the floor; the window's identity does not.
  const std::string title =
      label_with_id(floor_settings_title(state.document->project, ui_lang()), "floor-settings");
  // Auto-resize alone would take the contents' width: 360 is the least.
  ImGui::SetNextWindowSize(ImVec2(360, 0), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSizeConstraints(ImVec2(360, 0), ImVec2(FLT_MAX, FLT_MAX));
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize))
    show_floor_settings_window(edit, state.document->project);
  ImGui::End();
  // Called even when the window is collapsed, in which case the edit is as floor_settings_edit
  // made it. An edit made in the frame that closes the window is applied too.
  apply_floor_settings(state, gui, edit, std::chrono::steady_clock::now());
  // Reads the flag again instead of just storing `open`: if applying the edit cleared it, it stays
  // cleared.
  state.floor_settings_open = state.floor_settings_open && open;
}

}  // namespace varnoke::ui
