#pragma once

#include <cstddef>
#include <optional>

#include <imgui.h>

#include <varnoke/app/look/icons.hpp>
#include <varnoke/app/look/palette.hpp>
#include <varnoke/app/panels/properties.hpp>
#include <varnoke/app/platform/gui.hpp>
#include <varnoke/app/shell/app_state.hpp>

// The right panel's drawing: thin views over AppState whose rules live in
// <varnoke/app/panels/properties.hpp>. Editors change a copy; the sections
// write it back at the end of their frame.
namespace varnoke::ui {

// A framed box around what is drawn between begin_card and end_card, as wide
// as the available width. Cards do not nest.
struct Card {
  ImVec2 start;
  float width = 0;
  ImVec2 padding;
  Color fill;
  Color border;
  float rounding = 0;
};
Card begin_card(Color fill, Color border, float rounding, ImVec2 padding);
void end_card(const Card& card);

// The panel body: the two tabs, then the chosen tab in a scroll area.
void show_right_panel(AppState& state, Gui& gui);
void show_right_panel_tabs(RightPanelTab& tab);
// Nothing without a document; else the section the selection chooses.
void show_properties_tab(AppState& state, Gui& gui);
// The badge with the glyph and the title of an editor section.
void show_editor_header(Icon icon, const char* title);
// One checklist card; true when its button was clicked. `button` null: none.
bool show_step_card(StepState state, const char* title, const char* detail, const char* button,
                    bool button_enabled);

// Access point: the section, the main grid's rows (inside a two-column
// table), the radio boxes and the body of "More details".
void show_access_point_section(AppState& state, Gui& gui);
// `empty_choice` is the model menu's text for no catalog model.
void show_access_point_editor(AccessPoint& copy, const ApCatalog& catalog, std::optional<ModelKey>& key,
                              std::size_t index, const char* empty_choice);
void show_radio_box(Radio& radio);
void show_more_details(AccessPoint& copy, const std::optional<ModelKey>& key, const ApCatalog& catalog,
                       Gui& gui);
// The model menu, at most `width` wide; true when the key changed in this
// frame.
bool show_ap_model_picker(const char* id, const ApCatalog& catalog, std::optional<ModelKey>& key,
                          const char* empty_choice, float width = 220);

// Wall: the section, and the two widgets the left panel's wall tool and the
// wall-detection window share.
void show_wall_section(AppState& state);
// The four rows of the wall grid; the kind of edit made this frame, if any.
std::optional<WallEditKind> show_wall_editor(const MaterialLibrary& materials, Wall& copy);
// True when another material was picked.
bool show_wall_material_combo(const char* id, const MaterialLibrary& materials, uint32_t& material,
                              float width);
// Thickness when dragged or typed, Plain when reset to the typical value.
std::optional<WallEditKind> show_wall_thickness_field(std::optional<float>& thickness, float typical_cm);

}  // namespace varnoke::ui
