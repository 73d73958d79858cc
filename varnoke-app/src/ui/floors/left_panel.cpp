/*
 * Draws the left panel top to bottom from AppState: tool rows, a card for the current tool, the
 * floors and the summary. Simple choices are written to the state as their widget is drawn, while
 * wall detection, a floor switch and an addition are noted first and started once their part is
 * drawn. The order carries data: the card reads the tool after the rows have handled a click, and
 * the summary comes after any floor switch. A document must be open, since the card, floor list
 * and summary dereference it untested.
 */
#include <chrono>
#include <optional>
#include <string>

#include <imgui.h>

#include <varnoke/app/floors/floor_texts.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/look/text_util.hpp>
#include <varnoke/app/shell/menus.hpp>
#include <varnoke/app/walls/wall_detect.hpp>

#include "floors/floors_ui.hpp"
#include "look/style.hpp"
#include "look/widgets.hpp"
#include "panels/panels_ui.hpp"

namespace varnoke::ui {
namespace {

namespace t = texts;

// Changes only the vertical item spacing and leaves it pushed: each call needs one PopStyleVar
// from the caller.
void spacing_y(float y) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, y));
}

void weak_paragraph(const TextPair& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(frame_palette().text_weak));
  // A wrap position of 0 breaks the text at the right edge of the window or column, so the
  // paragraph follows the panel's width.
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(tr(text));
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

void weak_label(const char* text) {
  text_in(ImGui::GetFont(), frame_palette().text_weak, text);
}

// A plain button with an icon; disabled ones still show their hover text.
bool icon_text_button(Icon icon, const TextPair& label, const char* id, bool enabled = true) {
  if (!enabled) ImGui::BeginDisabled();
  const bool clicked = ImGui::Button(label_with_id(with_icon(icon, tr(label)), id).c_str());
  if (!enabled) ImGui::EndDisabled();
  // The second test makes a disabled button report false whatever Button returned.
  return clicked && enabled;
}

// Uses the enum value as an index, so tool_rows() must list the tools in the order of the Tool
// enum, with none left out.
const ToolRow& row_of(Tool tool) {
  return tool_rows()[static_cast<std::size_t>(tool)];
}

void show_tools(AppState& state) {
  section_caption(tr(t::kToolsCaption));
  spacing_y(4);
  for (const ToolRow& row : tool_rows()) {
    // The id is built from the tool's number, so it stays the same when the label changes
    // language.
    const std::string id = "##tool-" + std::to_string(static_cast<int>(row.tool));
    const bool clicked = section_header(id.c_str(), row.icon, tr(row.label), row.key, state.tool == row.tool);
    item_tooltip(tr(row.tooltip));
    if (clicked) click_tool_row(state, row.tool);
  }
  ImGui::PopStyleVar();
  spacing_y(8);
  // The dummy's 2 pixels and the 8 of spacing that follow it make a gap of 10 before the card.
  ImGui::Dummy(ImVec2(0, 10 - 8));
  ImGui::PopStyleVar();
}

// Returns whether wall detection was asked for.
bool show_tool_options(AppState& state) {
  const Palette& p = frame_palette();
  const Project& project = state.document->project;
  // Detection is only noted here; show_left_panel_contents starts it after end_card, when no card
  // or item width is still open.
  bool detect = false;
  const Card card = begin_card(p.widget_bg, p.border, 10, ImVec2(12, 12));
  // The card is padded by 12 on the left and right, hence the 24: a card 260 wide leaves 236 for
  // its fields. It must match the padding given to begin_card.
  ImGui::PushItemWidth(card.width - 24);
  const ToolRow& row = row_of(state.tool);
  text_in(font(FontFamily::Proportional, 16), p.accent, icon_glyph(row.icon));
  ImGui::SameLine();
  semibold_text(tr(row.label));
  // No default case: a new Tool would show its icon and name with nothing below.
  switch (state.tool) {
    case Tool::Select: weak_paragraph(t::kSelectHelp); break;
    case Tool::Walls:
      weak_label(t::kMaterialLabel);
      show_wall_material_combo("##wall-material", project.materials, state.wall_material, card.width - 24);
      weak_label(tr(t::kThicknessLabel));
      // The second argument is looked up from the material chosen just above, so it follows a
      // change of material within the same frame.
      show_wall_thickness_field(state.new_wall_thickness,
                                reference_thickness_cm(project.materials, state.wall_material));
      weak_paragraph(t::kWallsHelp);
      // command_built decides whether the button is enabled, by the same command value the menus
      // use.
      if (icon_text_button(Icon::Properties, t::kEditMaterials, "edit-materials",
                           command_built(MenuCommand::WallMaterials)))
        state.materials_window_open = true;
      detect = icon_text_button(Icon::MagicWand, t::kDetectWallsBeta, "detect-walls",
                                command_built(MenuCommand::DetectWalls));
      break;
    case Tool::AccessPoints:
      weak_label(tr(t::kModelForNewAps));
      show_ap_model_picker("##new-ap-model", state.catalog_window.catalog, state.catalog_window.new_ap_model,
                           tr(t::kGenericModel), card.width - 24);
      weak_paragraph(t::kAccessPointsHelp);
      if (icon_text_button(Icon::Book, t::kBrowseCatalog, "browse-catalog",
                           command_built(MenuCommand::Catalog)))
        state.catalog_window.open = true;
      break;
    case Tool::Scale: {
      const CalibrationBadge b = calibration_badge(project.plan, ui_lang());
      // Green once the plan is calibrated, amber until then; text and colour come from the same
      // badge value.
      badge(b.text.c_str(), b.calibrated ? p.green : p.amber);
      weak_paragraph(t::kScaleHelp);
      break;
    }
    case Tool::Measure:
      weak_paragraph(t::kMeasureHelp);
      if (icon_text_button(Icon::Survey, t::kSurveyPanel, "survey-panel"))
        state.right_tab = RightPanelTab::Survey;
      break;
  }
  ImGui::PopItemWidth();
  end_card(card);
  return detect;
}

Color tone_color(ChipTone tone, const Palette& p) {
  switch (tone) {
    case ChipTone::Green: return p.green;
    case ChipTone::Amber: return p.amber;
    case ChipTone::Red: return p.red;
    case ChipTone::Weak: return p.text_weak;
    case ChipTone::Text: return p.text;
  }
  // Reached only by a value outside the enumerators, which then gets the normal text colour.
  return p.text;
}

// Reads the project anew instead of taking it from an earlier section, so its counts are those
// after a floor switch.
void show_summary(AppState& state) {
  const Palette& p = frame_palette();
  const Project& project = state.document->project;
  ImGui::Dummy(ImVec2(0, 6));
  section_caption(tr(t::kSummaryCaption));
  const Card card = begin_card(p.widget_bg, p.border, 10, ImVec2(12, 12));
  // EndTable runs only when BeginTable returned true, but end_card always runs, since the card is
  // open either way.
  if (ImGui::BeginTable("##summary", 3, ImGuiTableFlags_SizingStretchSame, ImVec2(card.width - 24, 0))) {
    const SummaryChip coverage = coverage_chip(state.heatmap_view.heatmap_raster.get(), project.aps.size());
    ImGui::TableNextColumn();
    summary_chip("##chip-coverage", coverage.value.c_str(), tr(t::kCoverageCaption),
                 tone_color(coverage.tone, p));
    ImGui::TableNextColumn();
    summary_chip("##chip-aps", std::to_string(project.aps.size()).c_str(), t::kApsCaption, p.text);
    ImGui::TableNextColumn();
    summary_chip("##chip-walls", std::to_string(project.walls.size()).c_str(), tr(t::kWallsCaption), p.text);
    ImGui::EndTable();
  }
  end_card(card);
}

}  // namespace

// Labels and floors share one index, which is also what a click passes to switch_floor.
void show_building_section(AppState& state, Gui& gui) {
  const Project& project = state.document->project;
  const std::vector<std::string> labels = floor_labels(project, ui_lang());
  ImGui::Dummy(ImVec2(0, 6));
  section_caption(tr(t::kBuildingCaption));
  spacing_y(4);
  std::optional<std::size_t> clicked;
  // Counts down so that the highest index is drawn on top: three floors give 2, 1, 0. Testing
  // before the decrement keeps the unsigned index from wrapping, and an empty list draws no row.
  for (std::size_t i = labels.size(); i-- > 0;) {
    // The id comes from the index; the label is drawn as text.
    const std::string id = "##floor-" + std::to_string(i);
    if (section_header(id.c_str(), Icon::Floor, labels[i].c_str(), "", i == project.active_floor))
      clicked = i;
    item_tooltip(tr(t::kFloorRowTip));
  }
  ImGui::PopStyleVar();

  // Kept until the popup has ended, as the addition may change the floors that are being drawn.
  std::optional<AddFloorChoice> choice;
  if (ImGui::Button(label_with_id(with_icon(Icon::Plus, tr(t::kAddFloor)), "add-floor").c_str()))
    ImGui::OpenPopup("##add-floor-menu");
  if (ImGui::BeginPopup("##add-floor-menu")) {
    for (const AddFloorEntry& entry : add_floor_entries()) {
      // Joins the two fields of the choice: above 1 with same_plan 0 gives "add-10". Entries must
      // differ in at least one of them to have separate ids.
      const std::string id =
          "add-" + std::to_string(entry.choice.above) + std::to_string(entry.choice.same_plan);
      // Selectables: buttons of the popup's width got none in a popup that
      // takes its width from its contents, and showed no labels.
      if (ImGui::Selectable(label_with_id(tr(entry.label), id).c_str())) choice = entry.choice;
    }
    ImGui::EndPopup();
  }
  const float button = std::max(32.0f, ImGui::GetFrameHeight());
  // Places the button against the right edge, but no further left than the cursor: with the
  // content ending at 280 and a button of 32, it starts at 248.
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - button));
  if (icon_button("floor-settings", Icon::FloorSettings, tr(t::kFloorSettings)))
    state.floor_settings_open = !state.floor_settings_open;

  // Done last, since `project` refers into the document and the rows above were drawn from the old
  // active floor.
  if (clicked) switch_floor(state, gui, *clicked);
  if (choice) start_add_floors(state, gui, *choice);
}

void show_left_panel_contents(AppState& state, Gui& gui) {
  // Must come first, so that the card below shows the tool just clicked and not the one before it.
  show_tools(state);
  if (show_tool_options(state)) start_wall_detection(state, gui.repaint_handle());
  show_building_section(state, gui);
  show_summary(state);
}

void show_left_panel(AppState& state, Gui& gui) {
  ImGui::BeginChild("##left-scroll", ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground);
  show_left_panel_contents(state, gui);
  // EndChild is due whatever BeginChild returned, so the result isn't tested.
  ImGui::EndChild();
}

}  // namespace varnoke::ui
