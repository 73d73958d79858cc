/*
 * Draws the property editor of one access point: name, model, height, mounting, aim, antenna,
 * radios and finer details. show_access_point_section looks up the selected id, copies that access
 * point and lends the copy by reference to the grid, the radio boxes and the details, whose
 * widgets change it in place. The optional model key travels beside the copy, so a pick in the
 * menu reaches the details and the commit of the same frame. The copy goes back to the document
 * once, after the last widget, and a deletion is carried out only after that.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include <imgui.h>
#include <imgui_stdlib.h>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/look/text_util.hpp>
#include <varnoke/app/panels/panel_texts.hpp>
#include <varnoke/app/shell/shell.hpp>

#include "look/style.hpp"
#include "look/widgets.hpp"
#include "panels/panels_ui.hpp"

// [SECTION] Access-point section
// [SECTION] Main grid
// [SECTION] Aim dial
// [SECTION] More details
// [SECTION] Radios
// [SECTION] Model picker
namespace varnoke::ui {
namespace {

constexpr float kPi = 3.14159265358979323846f;

// A label cell, then the value cell, its widget as wide as the cell.
void grid_row(const char* label) {
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  ImGui::TableSetColumnIndex(1);
  // The width holds for the next widget only. A row that wants another size calls SetNextItemWidth
  // again before its widget, as the channel menu does.
  ImGui::SetNextItemWidth(-FLT_MIN);
}

bool begin_grid(const char* id) {
  // On false no table is open, so callers draw rows and call EndTable only after true. The label
  // column is as wide as its longest label, and the value column takes the rest.
  if (!ImGui::BeginTable(id, 2, ImGuiTableFlags_None)) return false;
  ImGui::TableSetupColumn("##label", ImGuiTableColumnFlags_WidthFixed);
  ImGui::TableSetupColumn("##value", ImGuiTableColumnFlags_WidthStretch);
  return true;
}

void weak_text(const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(frame_palette().text_weak));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

// [SECTION] Aim dial

void show_aim_control(float& orientation_deg) {
  const Palette& p = frame_palette();
  constexpr float kSide = 58;
  // The top left corner is read before the button moves the cursor. All drawing below is relative
  // to the centre, 29 pixels right of it and 29 down.
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImVec2 centre(pos.x + kSide / 2, pos.y + kSide / 2);
  ImGui::InvisibleButton("##aim-dial", ImVec2(kSide, kSide));
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  item_tooltip(tr(texts::kDialTip));
  // The button stays active while the mouse is held, so a drag goes on turning the aim outside the
  // dial. When dial_orientation gives no value for the offset, the aim keeps its last one.
  if (ImGui::IsItemActive()) {
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    if (auto aim = dial_orientation(mouse.x - centre.x, mouse.y - centre.y)) orientation_deg = *aim;
  }

  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddCircleFilled(centre, 27, to_u32(p.widget_bg), 48);
  dl->AddCircle(centre, 27, to_u32(p.border), 48, 1.0f);
  // Eight ticks, 45 degrees apart, end at radius 27. Even ones start at 21 and are 6 pixels long;
  // odd ones start at 24 and are 3 long, so i = 1 draws a short tick at 45 degrees.
  for (int i = 0; i < 8; ++i) {
    const float a = static_cast<float>(i) * kPi / 4;
    const float inner = i % 2 == 0 ? 21.0f : 24.0f;
    dl->AddLine(ImVec2(centre.x + inner * std::cos(a), centre.y + inner * std::sin(a)),
                ImVec2(centre.x + 27 * std::cos(a), centre.y + 27 * std::sin(a)), to_u32(p.text_weak), 1.0f);
  }
  // A stored non-finite aim is drawn pointing right, as its compass name reads.
  const float shown = std::isfinite(orientation_deg) ? orientation_deg : 0.0f;
  // Screen y grows downwards, so angles run clockwise from the right: 90 degrees puts the tip at
  // (centre.x, centre.y + 22), straight below the centre.
  const float a = shown * kPi / 180;
  const ImVec2 tip(centre.x + 22 * std::cos(a), centre.y + 22 * std::sin(a));
  const ImU32 pointer = IM_COL32(59, 130, 246, 255);
  dl->AddLine(centre, tip, pointer, 3.0f);
  dl->AddCircleFilled(tip, 4.5f, pointer, 16);
  dl->AddCircleFilled(centre, 3, to_u32(p.text), 16);

  ImGui::SameLine();
  ImGui::BeginGroup();
  // The name is taken after the drag above but before the number field below, so it follows a drag
  // at once and a typed angle one frame later.
  ImGui::TextUnformatted(tr(texts::kCompassNames[compass_index(orientation_deg)]));
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 60.0f));
  numeric_field("##orientation", orientation_deg, 1.0f, NumericRange{0, 359}, "%.0f\u00b0");
  ImGui::EndGroup();
}

// [SECTION] Radios

void show_radio_details(std::size_t index, std::optional<std::size_t>& removal, Radio& radio) {
  ImGui::Separator();
  semibold_text(format_text(texts::kRadioNumber, {std::to_string(index + 1)}).c_str());
  ImGui::SameLine();
  // Only the index is noted here. The list must keep its length while show_more_details is still
  // looping over it.
  if (ImGui::SmallButton(label_with_id(tr(texts::kRemove), "remove").c_str())) removal = index;

  // The menu works on a local band, and the channel is adapted to it once, after the table. That
  // call also runs when the band is unchanged or the table is not drawn.
  Band band = radio.channel.band;
  if (begin_grid("##radio-details")) {
    grid_row(tr(texts::kBand));
    if (ImGui::BeginCombo("##band", band_label(band))) {
      for (Band b : kAllBands)
        if (ImGui::Selectable(band_label(b), b == band)) band = b;
      ImGui::EndCombo();
    }
    grid_row(tr(texts::kAntennaGain));
    numeric_field("##gain", radio.antenna_gain, 0.1f, NumericRange{-5, 25}, "%.1f dBi");
    grid_row(texts::kEirp);
    // Computed after the gain field, and after the radio box drew its power field, so the text
    // follows either edit in the same frame.
    ImGui::TextUnformatted(eirp_text(radio).c_str());
    item_tooltip(tr(texts::kEirpTip));
    ImGui::EndTable();
  }
  radio.channel = channel_for_band(radio.channel, band);
}

}  // namespace

// [SECTION] Access-point section

void show_access_point_section(AppState& state, Gui& gui) {
  // The document must exist: it is dereferenced unchecked. show_properties_tab returns early when
  // there is none.
  Document& doc = *state.document;
  const ApCatalog& catalog = state.catalog_window.catalog;
  const auto* selected = std::get_if<SelectAccessPoint>(&state.selection);
  const std::optional<std::size_t> found =
      selected ? access_point_index(doc.project, selected->id) : std::nullopt;
  // Covers both a selection of another kind and an id that is no longer in the project. Either way
  // the selection is cleared and nothing is drawn.
  if (!found) {
    state.selection = std::monostate{};
    return;
  }
  const std::size_t index = *found;
  AccessPoint copy = doc.project.aps[index];
  show_editor_header(Icon::Antenna, tr(texts::kAccessPointHeader));
  // Starts as the model stored in the document. The menu may change it below, and the later steps
  // use the changed key.
  std::optional<ModelKey> key = model_key_of(catalog, doc.project.aps[index]);

  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 4));
  if (begin_grid("##ap-grid")) {
    // Without a catalog model the closed menu and its empty choice name the
    // model as the project's list does.
    const std::optional<std::string> model_name = access_point_model_name(catalog, copy, ui_lang());
    // The custom text is used when a catalog model is set or when no name is known; otherwise the
    // model's own name is. The string is a local because the editor only borrows its characters.
    const std::string empty_choice = key || !model_name ? std::string(tr(texts::kModelCustom)) : *model_name;
    show_access_point_editor(copy, catalog, key, index, empty_choice.c_str());
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();

  section_caption(texts::kRadios);
  for (std::size_t i = 0; i < copy.radios.size(); ++i) {
    // The boxes reuse the same widget ids, so the index on the id stack is what tells one radio's
    // checkbox and menus from the next one's.
    ImGui::PushID(static_cast<int>(i));
    show_radio_box(copy.radios[i]);
    ImGui::PopID();
  }
  // One identity in both languages keeps the section's open state.
  if (ImGui::CollapsingHeader(label_with_id(tr(texts::kMoreDetails), "more-details").c_str()))
    show_more_details(copy, key, catalog, gui);

  ImGui::Dummy(ImVec2(0, 10));
  // The click is only remembered here, because the copy has not been written back yet.
  const bool remove =
      danger_button(with_icon(Icon::Trash, tr(texts::kDeleteAccessPoint)).c_str(), "delete-ap");
  // Runs in each frame that draws the section, not only after an edit. The copy is moved from and
  // must not be read below.
  commit_access_point_edit(doc, catalog, key, index, std::move(copy), std::chrono::steady_clock::now());
  // After the write-back, so an edit and a deletion are two steps.
  if (remove) delete_selection(state);
}

// [SECTION] Main grid

void show_access_point_editor(AccessPoint& copy, const ApCatalog& catalog, std::optional<ModelKey>& key,
                              std::size_t index, const char* empty_choice) {
  // Expects an open two-column table, since each row only moves to the next cells and never begins
  // a table.
  grid_row(tr(texts::kName));
  push_text_field_style();
  ImGui::InputText("##ap-name", &copy.name);
  pop_text_field_style();

  grid_row(tr(texts::kModel));
  // The model is applied only in the frame the key changes, so later edits by hand are not
  // overwritten. Whatever it changes in the copy, the rows below show at once.
  if (show_ap_model_picker("ap-model", catalog, key, empty_choice))
    apply_picked_model(catalog, key, copy, index);

  grid_row(tr(texts::kHeight));
  numeric_field("##height", copy.height_m, 0.05f, NumericRange{0, 30}, "%.2f m");
  item_tooltip(tr(texts::kHeightTip));

  grid_row(tr(texts::kMounting));
  const struct {
    Mount mount;
    const TextPair* text;
    const char* id;
  } mounts[] = {{Mount::Ceiling, &texts::kMountCeiling, "mount-ceiling"},
                {Mount::Wall, &texts::kMountWall, "mount-wall"}};
  for (std::size_t i = 0; i < std::size(mounts); ++i) {
    if (i > 0) ImGui::SameLine();
    const char* text = tr(*mounts[i].text);
    ImGui::AlignTextToFramePadding();
    // The explicit size keeps both choices on one line: a Selectable without one would stretch
    // over the rest of the cell. The fixed id is independent of the language.
    if (ImGui::Selectable(label_with_id(text, mounts[i].id).c_str(), copy.mount == mounts[i].mount, 0,
                          ImGui::CalcTextSize(text)))
      choose_mount(copy, mounts[i].mount);
  }

  // Tests the mount after the choice above, so switching to the wall brings up the aim and antenna
  // rows in the same frame.
  if (copy.mount != Mount::Wall) return;
  grid_row(tr(texts::kPointsTo));
  show_aim_control(copy.orientation_deg);

  grid_row(tr(texts::kAntenna));
  if (ImGui::BeginCombo("##antenna", antenna_preset_label(copy.pattern, ui_lang()))) {
    // Null when the pattern matches no preset; then no entry is highlighted and any pick replaces
    // the pattern. Entries are compared by address, so this pointer must refer into the list that
    // antenna_presets() returns.
    const AntennaPreset* current = matching_antenna_preset(copy.pattern);
    for (const AntennaPreset& preset : antenna_presets())
      if (ImGui::Selectable(tr(preset.label), &preset == current) && &preset != current)
        copy.pattern = preset.pattern;
    ImGui::EndCombo();
  }
}

// [SECTION] More details

void show_more_details(AccessPoint& copy, const std::optional<ModelKey>& key, const ApCatalog& catalog,
                       Gui& gui) {
  if (begin_grid("##placement")) {
    grid_row(tr(texts::kPosition));
    // Splits the cell between x and y: with 208 pixels free and a spacing of 8, each field gets
    // 100. Neither goes below 40.
    const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2;
    ImGui::SetNextItemWidth(std::max(half, 40.0f));
    numeric_field("##x", copy.position.x, 0.05f, std::nullopt, "x %.2f m");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(std::max(half, 40.0f));
    numeric_field("##y", copy.position.y, 0.05f, std::nullopt, "y %.2f m");
    // These fields edit the same pattern the antenna menu sets, so a value changed here can leave
    // the menu without a matching preset.
    if (copy.mount == Mount::Wall) {
      grid_row(tr(texts::kBeamwidth));
      numeric_field("##beamwidth", copy.pattern.beamwidth_deg, 1.0f, NumericRange{20, 360}, "%.0f\u00b0");
      item_tooltip(tr(texts::kBeamwidthTip));
      grid_row(tr(texts::kFrontToBack));
      numeric_field("##front-to-back", copy.pattern.front_to_back_db, 0.5f, NumericRange{0, 40}, "%.1f dB");
      item_tooltip(tr(texts::kFrontToBackTip));
    }
    ImGui::EndTable();
  }

  // Filled by a Remove button and applied after the loop. Erasing inside it would shift the later
  // radios: with three radios and index 1 removed, the third would move to index 1 and be skipped.
  std::optional<std::size_t> removal;
  for (std::size_t i = 0; i < copy.radios.size(); ++i) {
    // The extra level keeps these ids apart from those of the radio boxes, which push the same
    // indices in the same window.
    ImGui::PushID("adv");
    ImGui::PushID(static_cast<int>(i));
    show_radio_details(i, removal, copy.radios[i]);
    ImGui::PopID();
    ImGui::PopID();
  }
  remove_radio(copy.radios, removal);
  if (ImGui::Button(label_with_id(tr(texts::kAddRadio), "add-radio").c_str()))
    copy.radios.push_back(added_radio());

  // Without a datasheet for the key, neither the gap nor the link is drawn.
  if (datasheet_link(catalog, key)) {
    ImGui::Dummy(ImVec2(0, 4));
    if (link_text(tr(texts::kModelDatasheet), "##datasheet")) open_datasheet(gui.url_opener(), catalog, key);
  }
}

void show_radio_box(Radio& radio) {
  const Palette& p = frame_palette();
  const Card card = begin_card(p.widget_bg, p.border, 10, ImVec2(10, 10));
  // The card itself does not limit the table's width, so the padding is taken off by hand: a card
  // 240 wide with padding 10 leaves 220.
  const float inner = card.width - 2 * card.padding.x;
  ImGui::PushFont(font(FontFamily::Semibold, 14));
  // Stands outside the disabled block, so a radio that is off can be switched on again. Nothing
  // changes the flag between BeginDisabled and EndDisabled, which keeps the two calls paired.
  ImGui::Checkbox(label_with_id(band_label(radio.channel.band), "enabled").c_str(), &radio.enabled);
  ImGui::PopFont();

  // The menus change these locals, and the channel is settled once at the end from number and
  // width together.
  uint16_t number = radio.channel.number;
  const Band band = radio.channel.band;
  ChannelWidth width = radio.channel.width;
  if (!radio.enabled) ImGui::BeginDisabled();
  if (ImGui::BeginTable("##radio-grid", 2, ImGuiTableFlags_None, ImVec2(inner, 0))) {
    ImGui::TableSetupColumn("##label", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("##value", ImGuiTableColumnFlags_WidthStretch);
    grid_row(tr(texts::kChannel));
    ImGui::SetNextItemWidth(70);
    // Applies to the popup list, which scrolls once it is taller than 300 pixels.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, 300));
    if (ImGui::BeginCombo("##channel", std::to_string(number).c_str())) {
      for (uint16_t n : channels_for_band(band))
        if (ImGui::Selectable(std::to_string(n).c_str(), n == number)) number = n;
      ImGui::EndCombo();
    }
    ImGui::SameLine();
    // Wide enough for "160 MHz" whole (the closed text ends in "…" when the
    // panel leaves less).
    ImGui::SetNextItemWidth(std::min(110.0f, ImGui::GetContentRegionAvail().x));
    if (fitted_combo("##width", width_text(width), tr(texts::kChannelWidthTip))) {
      for (ChannelWidth w : allowed_widths(band))
        if (ImGui::Selectable(width_text(w).c_str(), w == width)) width = w;
      ImGui::EndCombo();
    }
    grid_row(tr(texts::kPower));
    numeric_field("##power", radio.tx_power, 0.25f, NumericRange{-10, 36}, "%.2f dBm");
    item_tooltip(tr(texts::kPowerTip));
    ImGui::EndTable();
  }
  if (!radio.enabled) ImGui::EndDisabled();
  end_card(card);
  // A combination the band does not allow is dropped; the power stays.
  radio.channel = settle_channel_edit(radio.channel, band, number, width);
}

// [SECTION] Model picker

bool show_ap_model_picker(const char* id, const ApCatalog& catalog, std::optional<ModelKey>& key,
                          const char* empty_choice, float width) {
  const std::optional<ModelKey> before = key;
  const std::string closed = model_picker_closed_text(key, empty_choice);
  // At most the given width, and otherwise what the cell has left, but not under 60: for a width
  // of 220, 180 free gives 180 and 40 free gives 60.
  ImGui::SetNextItemWidth(std::min(width, std::max(ImGui::GetContentRegionAvail().x, 60.0f)));
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, 420));
  ImGui::PushID(id);
  if (fitted_combo("##picker", closed)) {
    const std::vector<PickerItem> items = model_picker_items(catalog, empty_choice, ui_lang());
    for (std::size_t i = 0; i < items.size(); ++i) {
      const PickerItem& item = items[i];
      // Vendor lines are headings: they are drawn as plain text and cannot be picked.
      if (item.kind == PickerItem::Kind::Vendor) {
        ImGui::Separator();
        weak_text(item.text.c_str());
        continue;
      }
      // Model names are outside text: the item's id is its index.
      if (ImGui::Selectable(label_with_id(item.text, std::to_string(i)).c_str(),
                            picker_item_selected(item, key)))
        pick_item(item, key);
    }
    ImGui::EndCombo();
  }
  ImGui::PopID();
  // Comparing with the key at entry means that choosing the current model again returns false, and
  // the caller does not apply it a second time.
  return key != before;
}

}  // namespace varnoke::ui
