/*
 * Draws the material library editor: a table with one row per material, and below it the buttons
 * that add materials. Each frame the host copies the document's library, lets the widgets edit the
 * copy and commits it against the untouched reference once the window has ended. A deletion is
 * only noted while the rows are drawn and carried out after the table, and additions come later
 * still, so the list does not change under the rows.
 */
#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>

#include <imgui.h>
#include <imgui_stdlib.h>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/look/text_util.hpp>
#include <varnoke/app/walls/wall_materials.hpp>
#include <varnoke/app/walls/wall_texts.hpp>

#include "look/style.hpp"
#include "look/widgets.hpp"
#include "walls/walls_ui.hpp"

namespace varnoke::ui {
namespace {

namespace t = texts;

// Clamping comes before scaling, so the result stays within 0 to 255. Rounding instead of
// truncating lets a byte survive the trip to float and back; 0.5 gives 127.5 and becomes 128.
uint8_t to_byte(float v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// The colour is replaced only when the widget reports an edit, so merely drawing the cell leaves
// the stored bytes alone.
void show_color_cell(Rgba& color) {
  float rgba[4] = {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f};
  if (ImGui::ColorEdit4("##color", rgba, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_AlphaBar))
    color = Rgba{to_byte(rgba[0]), to_byte(rgba[1]), to_byte(rgba[2]), to_byte(rgba[3])};
}

}  // namespace

// The checkbox decides whether a thickness exists at all. Clearing it drops the value, so ticking
// it again starts from kNewReferenceThicknessCm and not from the number entered before.
void reference_thickness_field(std::optional<float>& thickness_cm) {
  bool has = thickness_cm.has_value();
  if (ImGui::Checkbox("##has-reference", &has)) {
    if (has)
      thickness_cm = kNewReferenceThicknessCm;
    else
      thickness_cm.reset();
  }
  // Tested after the checkbox, so the field appears or goes in the same frame as the click. The
  // dereference below relies on this return.
  if (!thickness_cm) return;
  ImGui::SameLine();
  ImGui::SetNextItemWidth(56);
  numeric_field("##reference", *thickness_cm, 0.2f, kReferenceThicknessRange, "%.1f cm");
}

// Must be called inside a table of seven columns. Each row finds its material again by id and is
// skipped if the id is gone; at most one deletion is handed back through delete_request, and the
// list itself keeps its length.
void show_material_rows(const std::vector<uint32_t>& ids, const Document& document, MaterialLibrary& working,
                        std::optional<uint32_t>& delete_request) {
  ImGui::TableNextRow();
  const char* headers[] = {
      tr(t::kColumnName), t::kColumnColor, "2.4 GHz", "5 GHz", "6 GHz", tr(t::kColumnReference), ""};
  // The headers must stay in the order of the cells drawn below. Index 5, counted from 0, is the
  // reference thickness, the one header with a tooltip.
  for (std::size_t column = 0; column < std::size(headers); ++column) {
    ImGui::TableNextColumn();
    semibold_text(headers[column]);
    if (column == 5) item_tooltip(tr(t::kReferenceTip));
  }

  for (uint32_t id : ids) {
    const bool in_use = material_in_use(document.project, id);
    auto found = std::find_if(working.materials.begin(), working.materials.end(),
                              [id](const Material& m) { return m.id == id; });
    if (found == working.materials.end()) continue;
    Material& m = *found;
    // Rows are told apart by the material id, never by its name.
    ImGui::PushID(std::to_string(id).c_str());
    ImGui::TableNextRow();

    ImGui::TableNextColumn();
    // The field edits the display name for the interface language. The stored name is overwritten
    // only on an edit, so showing a row does not replace it with the displayed form.
    std::string shown = material_display_name(m.name, ui_lang());
    ImGui::SetNextItemWidth(170);
    push_text_field_style();
    if (ImGui::InputText("##name", &shown)) m.name = shown;
    pop_text_field_style();

    ImGui::TableNextColumn();
    show_color_cell(m.color);

    for (Band band : {Band::G2_4, Band::G5, Band::G6}) {
      ImGui::TableNextColumn();
      // The three loss fields share the label "##loss", so the band index is pushed to keep their
      // ids apart.
      ImGui::PushID(static_cast<int>(band_index(band)));
      ImGui::SetNextItemWidth(52);
      numeric_field("##loss", m.attenuation[band], 0.1f, kMaterialLossRange, "%.1f dB");
      ImGui::PopID();
    }

    ImGui::TableNextColumn();
    reference_thickness_field(m.thickness_cm);

    ImGui::TableNextColumn();
    // in_use is fixed at the start of the row, so BeginDisabled and EndDisabled always pair up.
    if (in_use) ImGui::BeginDisabled();
    const bool clicked = ImGui::Button(label_with_id(tr(t::kDeleteMaterial), "delete").c_str());
    if (in_use) ImGui::EndDisabled();
    if (in_use) item_tooltip(tr(t::kMaterialInUse));
    if (clicked && !in_use) delete_request = id;
    ImGui::PopID();
  }
}

void show_material_list_buttons(std::vector<Material> missing, MaterialLibrary& working) {
  if (ImGui::Button(label_with_id(tr(t::kAddMaterial), "add-material").c_str()))
    working.materials.push_back(new_material(working, ui_lang()));
  if (missing.empty()) return;
  ImGui::SameLine();
  const std::string label = format_text(tr(t::kAddMissingPresets), {std::to_string(missing.size())});
  const bool clicked = ImGui::Button(label_with_id(label, "add-presets").c_str());
  item_tooltip(tr(t::kAddMissingTip));
  if (clicked) add_missing_presets(working, std::move(missing));
}

void show_materials_window(MaterialLibrary& working, const Document& document) {
  ImGui::PushTextWrapPos(0.0f);
  text_in(ImGui::GetFont(), frame_palette().text_weak, tr(t::kMaterialsIntro));
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, 4));

  // The ids are taken before any widget runs, so the rows follow the library as it was at the
  // start of the window.
  std::vector<uint32_t> ids;
  ids.reserve(working.materials.size());
  for (const Material& m : working.materials) ids.push_back(m.id);
  std::optional<uint32_t> delete_request;
  if (ImGui::BeginTable("##materials-grid", 7, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
    show_material_rows(ids, document, working, delete_request);
    ImGui::EndTable();
  }
  // Done before missing_presets is asked, so the count on the presets button reflects the library
  // after the removal.
  if (delete_request) (void)remove_material(working, *delete_request);
  show_material_list_buttons(missing_presets(working), working);
}

void host_wall_materials_window(AppState& state) {
  if (!state.materials_window_open || !state.document) return;
  Document& document = *state.document;
  // Both copies start equal: working takes the edits, while reference keeps the state from before
  // them for the commit. Until then the document is unchanged, so the in-use checks read a steady
  // project.
  const MaterialLibrary reference = document.project.materials;
  MaterialLibrary working = reference;
  bool open = true;
  ImGui::SetNextWindowSize(ImVec2(600, 0), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSizeConstraints(ImVec2(600, 0), ImVec2(FLT_MAX, FLT_MAX));
  const std::string title = std::string(tr(t::kMaterialsTitle)) + "###wall-materials";
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoSavedSettings))
    show_materials_window(working, document);
  ImGui::End();
  (void)commit_material_edit(document, state.wall_material, reference, std::move(working),
                             std::chrono::steady_clock::now());
  // Stored after the commit, so an edit made in the frame that closes the window is still handed
  // over.
  state.materials_window_open = open;
}

}  // namespace varnoke::ui
