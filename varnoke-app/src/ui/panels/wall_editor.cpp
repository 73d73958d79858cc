/*
 * Draws the editor of one wall, and the material menu and thickness field that serve other places
 * too. show_wall_section copies the selected wall, lets show_wall_editor change the copy and gets
 * back what kind of edit was made, if any. The document is written only when there is such a kind,
 * which is passed on to the commit. Each widget changes the value it was lent and reports that it
 * did, so both must be kept in step.
 */
#include <algorithm>
#include <chrono>
#include <string>

#include <imgui.h>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/look/text_util.hpp>
#include <varnoke/app/panels/panel_texts.hpp>
#include <varnoke/app/shell/shell.hpp>

#include "look/style.hpp"
#include "look/widgets.hpp"
#include "panels/panels_ui.hpp"

namespace varnoke::ui {
namespace {

std::string whole(float value) {
  return fixed_text(value, 0);
}

// Sets no item width, unlike a row whose widget fills the cell: the menu and the thickness field
// choose their own.
void row(const char* label) {
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  ImGui::TableSetColumnIndex(1);
}

void weak_text(const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(frame_palette().text_weak));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

// One entry of the material list: swatch, name and its 5 GHz loss. True when
// it picked another material.
bool show_material_option(const Material& material, uint32_t& current) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float line = ImGui::GetTextLineHeight();
  ImGui::Dummy(ImVec2(14, line));
  // The stored colour is straight RGBA, which is what the toolkit takes.
  const Rgba c = material.color;
  // Centres the swatch, 14 pixels high, on the text line: a line of 18 puts it 2 pixels down.
  const float top = pos.y + (line - 14) / 2;
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(pos.x, top), ImVec2(pos.x + 14, top + 14),
                                            IM_COL32(c.r, c.g, c.b, c.a), 3);
  ImGui::SameLine();
  const std::string loss = whole(material.attenuation[Band::G5]) + " dB";
  const float loss_w = ImGui::CalcTextSize(loss.c_str()).x;
  // The name takes what the loss text leaves: 200 free, a loss 40 wide and a spacing of 8 give
  // 152. It never gets less than 40.
  const float name_w =
      std::max(ImGui::GetContentRegionAvail().x - loss_w - ImGui::GetStyle().ItemSpacing.x, 40.0f);
  const bool selected = material.id == current;
  bool picked = false;
  // Names are outside text: the entry's id is its material id. A name the
  // list is too narrow for ends in "…" and shows whole on hover.
  const std::string name = material_display_name(material.name, ui_lang());
  const std::string shown = fit_with_ellipsis(
      name, "", name_w - ImGui::GetStyle().ItemSpacing.x,
      [](std::string_view t) { return ImGui::CalcTextSize(t.data(), t.data() + t.size()).x; });
  // Clicking the current material changes nothing and reports no edit.
  if (ImGui::Selectable(label_with_id(shown, std::to_string(material.id)).c_str(), selected, 0,
                        ImVec2(name_w, 0)) &&
      !selected) {
    current = material.id;
    picked = true;
  }
  const std::string tip = material_option_tooltip(material, ui_lang());
  item_tooltip((shown == name ? tip : name + "\n\n" + tip).c_str());
  ImGui::SameLine();
  weak_text(loss.c_str());
  return picked;
}

}  // namespace

void show_wall_section(AppState& state) {
  Document& doc = *state.document;
  const auto* selected = std::get_if<SelectWall>(&state.selection);
  // Walls are selected by index, so an index past the end of the list is caught before it is used.
  if (!selected || selected->index >= doc.project.walls.size()) {
    state.selection = std::monostate{};
    return;
  }
  const std::size_t index = selected->index;
  Wall copy = doc.project.walls[index];
  show_editor_header(Icon::BrickWall, tr(texts::kWallHeader));
  std::optional<WallEditKind> kind;
  if (ImGui::BeginTable("##wall-grid", 2, ImGuiTableFlags_None)) {
    ImGui::TableSetupColumn("##label", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("##value", ImGuiTableColumnFlags_WidthStretch);
    kind = show_wall_editor(doc.project.materials, copy);
    ImGui::EndTable();
  }
  // The edit is committed before the delete button is handled, so the index still refers to the
  // wall that was copied.
  if (kind) commit_wall_edit(doc, index, copy, *kind, std::chrono::steady_clock::now());

  ImGui::Dummy(ImVec2(0, 10));
  if (danger_button(with_icon(Icon::Trash, tr(texts::kDeleteWall)).c_str(), "delete-wall"))
    delete_selection(state);
}

std::optional<WallEditKind> show_wall_editor(const MaterialLibrary& materials, Wall& copy) {
  std::optional<WallEditKind> kind;
  row(tr(texts::kMaterial));
  if (show_wall_material_combo("wall-mat", materials, copy.material, 170)) kind = WallEditKind::Plain;

  row(tr(texts::kLength));
  ImGui::TextUnformatted((fixed_text(wall_length_m(copy), 2) + " m").c_str());

  // Looked up after the menu, so the typical thickness and the losses belong to a material picked
  // in this very frame.
  const Material* material = find_material(materials, copy.material);
  row(tr(texts::kThickness));
  // A material change keeps its Plain kind even if the thickness also changed this frame; the copy
  // holds both changes.
  if (auto edit = show_wall_thickness_field(copy.thickness_cm, typical_thickness_cm(material)))
    if (!kind) kind = edit;
  // Without a known material there are no losses to compute, so that row is left out.
  if (!material) return kind;

  row(tr(texts::kLoss));
  const PerBand loss = wall_losses(copy, *material);
  const std::string text =
      whole(loss[Band::G2_4]) + " / " + whole(loss[Band::G5]) + " / " + whole(loss[Band::G6]) + " dB";
  ImGui::TextUnformatted(text.c_str());
  item_tooltip(tr(material->thickness_cm ? texts::kLossScaledTip : texts::kLossFixedTip));
  return kind;
}

bool show_wall_material_combo(const char* id, const MaterialLibrary& materials, uint32_t& material,
                              float width) {
  // The closed text is made before the list is drawn, so a new pick shows in it from the next
  // frame.
  const Material* current = find_material(materials, material);
  const std::string closed = current ? material_display_name(current->name, ui_lang()) : texts::kNoMaterial;
  bool changed = false;
  ImGui::PushID(id);
  ImGui::SetNextItemWidth(width);
  // The list is as wide as its widest entry (swatch, name, loss), within
  // the main window: the entries' names fill what the list leaves them.
  const ImGuiStyle& style = ImGui::GetStyle();
  // Swatch 14, name 120, loss 40, three spacings of 8 and two paddings of 8 make 214, which beats
  // a menu width of 170.
  float widest = width;
  for (const Material& m : materials.materials) {
    const float entry = 14 + ImGui::CalcTextSize(material_display_name(m.name, ui_lang()).c_str()).x +
                        ImGui::CalcTextSize((whole(m.attenuation[Band::G5]) + " dB").c_str()).x +
                        3 * style.ItemSpacing.x + 2 * style.WindowPadding.x;
    widest = std::max(widest, entry);
  }
  // Capped at half of the main window, but never below the menu's own width: a window 300 wide
  // allows max(170, 150) = 170.
  widest = std::min(widest, std::max(width, ImGui::GetMainViewport()->WorkSize.x * 0.5f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(widest, 0), ImVec2(FLT_MAX, 420));
  if (fitted_combo("##combo", closed)) {
    // The |= evaluates its right side each time, so the remaining entries are still drawn after a
    // pick.
    for (const Material& m : materials.materials) changed |= show_material_option(m, material);
    ImGui::EndCombo();
  }
  ImGui::PopID();
  return changed;
}

std::optional<WallEditKind> show_wall_thickness_field(std::optional<float>& thickness, float typical_cm) {
  std::optional<WallEditKind> edit;
  // An unset thickness shows the typical value without storing it; only an edit turns it into a
  // value of the wall's own.
  float value = thickness.value_or(typical_cm);
  ImGui::SetNextItemWidth(90);
  if (numeric_field("##thickness", value, 0.2f, NumericRange{1, 100}, "%.1f cm")) {
    thickness = value;
    edit = WallEditKind::Thickness;
  }
  item_tooltip(tr(texts::kThicknessTip));
  ImGui::SameLine();
  // Tested after the field, so the reset button appears in the frame of the first edit. Resetting
  // empties the optional, and the wall follows its typical value again.
  if (thickness) {
    if (ImGui::SmallButton((std::string(icon_glyph(Icon::ResetValue)) + "##reset-thickness").c_str())) {
      thickness.reset();
      edit = WallEditKind::Plain;
    }
    item_tooltip(format_text(tr(texts::kTypicalThicknessTip), {whole(typical_cm)}).c_str());
  } else {
    ImGui::AlignTextToFramePadding();
    weak_text(tr(texts::kTypical));
  }
  return edit;
}

}  // namespace varnoke::ui
