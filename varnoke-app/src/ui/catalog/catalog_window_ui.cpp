/*
 * Draws the model catalogue's contents for one frame: a search row, two columns with the model
 * list beside either the editor or the datasheet, and a bottom bar of actions. The parts share
 * CatalogWindowState, so what one part changes is seen by those drawn after it in the same frame.
 * Button handlers pass their messages back through the caller's `status`, which keeps its value
 * while no action sets it. Tables and combos are ended only when their begin call returned true,
 * but child windows are ended in either case.
 */
#include "catalog/catalog_window_ui.hpp"

#include <algorithm>
#include <cfloat>
#include <string>

#include <imgui.h>
#include <imgui_stdlib.h>

#include <varnoke/app/catalog/catalog_texts.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/look/text_util.hpp>
#include <varnoke/core/channel.hpp>

#include "look/style.hpp"
#include "look/widgets.hpp"

namespace varnoke::ui {
namespace {

// What a name or path takes: `text` shortened to the room left on the row.
void fitted_weak_text(const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(frame_palette().text_weak));
  fitted_text(text, ImGui::GetContentRegionAvail().x);
  ImGui::PopStyleColor();
}

void weak_text(const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(frame_palette().text_weak));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

// The buffer grows with the text: an imported model's long notes or address
// survive an edit whole.
bool text_field(const char* id, std::string& text) {
  // The result tells whether the text changed; the callers here ignore it because the edit already
  // sits in `text`.
  return ImGui::InputText(id, &text);
}

void catalog_search_row(CatalogWindowState& state) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(tr(texts::kCatalogSearch));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(240);
  // Drawn before the list, so the list rows built later in this frame already get the new search
  // text.
  text_field("##catalog-search", state.search);
  ImGui::SameLine();
  weak_text(catalog_count_text(state.catalog, ui_lang()).c_str());
}

void catalog_model_list(CatalogWindowState& state) {
  // A list of its own for this frame: a click may change the state without disturbing the loop,
  // and the highlight follows in the next frame.
  const std::vector<CatalogListRow> rows = catalog_list_rows(state, ui_lang());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const CatalogListRow& row = rows[i];
    // Headings are plain text and cannot be selected, but they still use up an index.
    if (row.heading) {
      semibold_text(row.text.c_str());
      continue;
    }
    // Each row uses the same "##row" label, so the index is what keeps their IDs apart.
    ImGui::PushID(static_cast<int>(i));
    // The label is empty, so the selectable spans the row for clicks yet takes no layout width.
    // With zero spacing the name then starts at the row's left edge, and a "##" inside a name is
    // shown rather than read as an ID.
    if (ImGui::Selectable("##row", row.selected)) select_catalog_row(state, row.key);
    ImGui::SameLine(0, 0);
    ImGui::TextUnformatted(row.text.c_str());
    ImGui::PopID();
  }
}

void model_datasheet(const ApModel& model) {
  if (!ImGui::BeginTable("##datasheet", 6, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) return;
  ImGui::TableNextRow();
  int column = 0;
  // Headers and cells are matched by position alone: a column added or moved here needs the same
  // change in the cell list below and in the table's column count.
  for (const TextPair* h : {&texts::kSheetBand, &texts::kSheetMaxTx, &texts::kSheetDesignTx,
                            &texts::kSheetGain, &texts::kSheetMimo, &texts::kSheetMaxWidth}) {
    ImGui::TableSetColumnIndex(column++);
    semibold_text(tr(*h));
  }
  for (const DatasheetRow& r : datasheet_rows(model)) {
    ImGui::TableNextRow();
    column = 0;
    for (const std::string* cell : {&r.band, &r.max_tx, &r.design_tx, &r.gain, &r.mimo, &r.max_width}) {
      ImGui::TableSetColumnIndex(column++);
      ImGui::TextUnformatted(cell->c_str());
    }
  }
  ImGui::EndTable();
}

void model_actions(CatalogWindowState& state, const ApModel& m, bool custom,
                   std::optional<CatalogStatus>& status) {
  // Kept in a local so that BeginDisabled and EndDisabled stay paired even if the click handler
  // between them changes what the check would answer.
  const bool enabled = use_for_new_enabled(state, m);
  if (!enabled) ImGui::BeginDisabled();
  if (ImGui::Button(label_with_id(tr(texts::kUseForNewAps), "use-for-new").c_str()))
    use_for_new_aps(state, m);
  if (!enabled) ImGui::EndDisabled();
  ImGui::SameLine();
  if (ImGui::Button(label_with_id(tr(texts::kEditAsCustom), "edit-as-custom").c_str()))
    edit_as_custom(state, m, custom);
  if (custom) {
    // On a row of its own when the row has no room left for it whole.
    const float needed = ImGui::CalcTextSize(tr(texts::kDeleteCustom)).x +
                         2 * ImGui::GetStyle().FramePadding.x + ImGui::GetStyle().ItemSpacing.x;
    ImGui::SameLine();
    // SameLine has already moved past the gap, so the spacing in `needed` is slack. With a
    // 90-point text, padding of 4 a side and spacing of 8, it is 106; with 100 points left,
    // NewLine ends the row and the button starts the next one.
    if (ImGui::GetContentRegionAvail().x < needed) ImGui::NewLine();
    if (danger_button(tr(texts::kDeleteCustom), "delete-custom"))
      status = delete_custom_model(state, m, ui_lang());
  }
}

void datasheet_column(CatalogWindowState& state, Gui& gui, std::optional<CatalogStatus>& status) {
  if (!state.selected) {
    weak_text(tr(texts::kSelectModelHint));
    return;
  }
  const std::optional<ShownModel> shown = shown_model(state);
  // A selection can exist without a model to show for it; the column then stays empty, without the
  // hint.
  if (!shown) return;
  const ApModel& m = shown->model;
  semibold_text(ap_model_display(m).c_str());
  ImGui::TextUnformatted((m.standard + " · " + environment_label(m.environment, ui_lang())).c_str());
  model_datasheet(m);
  weak_text(format_text(tr(texts::kMaxTxBasis), {power_basis_label(m.tx_power_basis, ui_lang())}).c_str());
  // Position 0 wraps at the column's right edge. The notes go through TextUnformatted, so a
  // percent sign in them is plain text.
  ImGui::PushTextWrapPos(0);
  weak_text(tr(texts::kDesignTxNote));
  if (!m.notes.empty()) ImGui::TextUnformatted(m.notes.c_str());
  ImGui::PopTextWrapPos();
  // The link is drawn only for a model with a usable source; otherwise the condition stops before
  // link_text.
  if (model_source_link(m) && link_text(tr(texts::kSource), "##source"))
    open_model_source(gui.url_opener(), m);
  ImGui::Dummy(ImVec2(0, 6));
  model_actions(state, m, shown->custom, status);
}

// Edits the model in place, with no copy or undo here: each widget writes to `m` in the frame of
// the change.
void model_editor_fields(ApModel& m) {
  // The labels' column fits them and the fields take the rest: in a column
  // that fits its contents, fields of no width of their own were squeezed to
  // a sliver.
  if (!ImGui::BeginTable("##editor-fields", 2, ImGuiTableFlags_None)) return;
  ImGui::TableSetupColumn("##label", ImGuiTableColumnFlags_WidthFixed);
  ImGui::TableSetupColumn("##value", ImGuiTableColumnFlags_WidthStretch);
  // Leaves the cursor in the value column with the full width set for the next item only, so each
  // call must be followed directly by its one widget.
  auto row = [](const TextPair& label) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(tr(label));
    ImGui::TableSetColumnIndex(1);
    ImGui::SetNextItemWidth(-FLT_MIN);
  };
  row(texts::kFieldVendor);
  text_field("##vendor", m.vendor);
  row(texts::kFieldModel);
  text_field("##model", m.model);
  row(texts::kFieldStandard);
  text_field("##standard", m.standard);
  row(texts::kFieldEnvironment);
  // The stored values stay "indoor" and "outdoor"; only their labels follow
  // the language.
  if (fitted_combo("##environment", environment_label(m.environment, ui_lang()))) {
    // The stored word also serves as the ID, which keeps it the same in both languages. A model
    // whose value is neither word has no choice marked and keeps its value until one is picked.
    for (const char* env : {"indoor", "outdoor"})
      if (ImGui::Selectable(label_with_id(environment_label(env, ui_lang()), env).c_str(),
                            m.environment == env))
        m.environment = env;
    ImGui::EndCombo();
  }
  row(texts::kFieldPowerBasis);
  if (fitted_combo("##basis", power_basis_label(m.tx_power_basis, ui_lang()))) {
    for (const TxPowerBasis b : {TxPowerBasis::VendorMax, TxPowerBasis::AggregateConducted,
                                 TxPowerBasis::PerChainConducted, TxPowerBasis::Eirp}) {
      // The ID comes from the enumerator's number, 2 giving "basis-2", so it does not change with
      // the translated label.
      const std::string id = "basis-" + std::to_string(static_cast<int>(b));
      if (ImGui::Selectable(label_with_id(power_basis_label(b, ui_lang()), id).c_str(),
                            m.tx_power_basis == b))
        m.tx_power_basis = b;
    }
    ImGui::EndCombo();
  }
  row(texts::kFieldSourceUrl);
  text_field("##source", m.source);
  row(texts::kFieldNotes);
  text_field("##notes", m.notes);
  ImGui::EndTable();
}

// Edits the radios in place but never erases one: a click on Remove only reports its index through
// `radio_to_remove`, which stays untouched otherwise.
void radio_spec_rows(std::vector<RadioSpec>& radios, std::optional<std::size_t>& radio_to_remove) {
  // The table takes the column's width: cells share it by weight and each
  // widget fills its cell; a header or choice too long for it ends in "…".
  if (!ImGui::BeginTable("##radio-specs", 6, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp))
    return;
  // The weights add up to 5.5, so 550 points of shared room split into 130, 100, 100, 80 and 140.
  // The sixth column is left out because it is fixed to the width of its Remove buttons.
  const float weights[] = {1.3f, 1.0f, 1.0f, 0.8f, 1.4f};
  for (int i = 0; i < 5; ++i)
    ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch, weights[i]);
  ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed);
  ImGui::TableNextRow();
  int column = 0;
  // A header too long for its column takes a second line, broken between
  // words; what still does not fit ends in "…" and shows whole on hover.
  ImGui::PushFont(font(FontFamily::Semibold, 14));
  for (const TextPair* h : {&texts::kSpecBand, &texts::kSpecMaxTx, &texts::kSpecGain, &texts::kSpecStreams,
                            &texts::kSpecMaxWidth}) {
    ImGui::TableSetColumnIndex(column++);
    const std::string whole = tr(*h);
    const std::vector<std::string> lines =
        header_lines(whole, ImGui::GetContentRegionAvail().x,
                     [](std::string_view t) { return ImGui::CalcTextSize(t.data(), t.data() + t.size()).x; });
    // The group makes the lines one item, so the tooltip answers over the whole header and not
    // just its last line.
    ImGui::BeginGroup();
    std::string shown;
    for (const std::string& line : lines) {
      ImGui::TextUnformatted(line.c_str());
      // Joined again with single spaces for the comparison below: "Max width" broken into two
      // lines comes back equal and gets no tooltip, while a shortened line differs and does.
      shown += (shown.empty() ? "" : " ") + line;
    }
    ImGui::EndGroup();
    if (shown != whole) item_tooltip(whole.c_str());
  }
  ImGui::PopFont();
  for (std::size_t i = 0; i < radios.size(); ++i) {
    RadioSpec& r = radios[i];
    // The widget labels repeat in each row; the index keeps one radio's fields from sharing an ID
    // with another's.
    ImGui::PushID(static_cast<int>(i));
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (fitted_combo("##band", band_label(r.band), nullptr, ImGuiComboFlags_NoArrowButton)) {
      for (Band b : {Band::G2_4, Band::G5, Band::G6})
        if (ImGui::Selectable(band_label(b), b == r.band)) r.band = b;
      ImGui::EndCombo();
    }
    ImGui::TableSetColumnIndex(1);
    ImGui::SetNextItemWidth(-FLT_MIN);
    numeric_field("##max-tx", r.max_tx_power_dbm, 0.5f, NumericRange{-10, 36}, "%.1f");
    ImGui::TableSetColumnIndex(2);
    ImGui::SetNextItemWidth(-FLT_MIN);
    numeric_field("##gain", r.antenna_gain_dbi, 0.1f, NumericRange{-5, 25}, "%.1f");
    ImGui::TableSetColumnIndex(3);
    ImGui::SetNextItemWidth(-FLT_MIN);
    // The widget needs an int, so a copy is edited and written back only on a change. The clamp to
    // 1..16 covers typed values too and keeps the narrowing cast from wrapping.
    int streams = r.spatial_streams;
    if (ImGui::DragInt("##streams", &streams, 0.25f, 1, 16, "%d", ImGuiSliderFlags_AlwaysClamp))
      r.spatial_streams = static_cast<uint8_t>(std::clamp(streams, 1, 16));
    ImGui::TableSetColumnIndex(4);
    // After the band cell, so a band change settles the width in the same frame.
    r.max_width = settled_spec_width(r.band, r.max_width);
    ImGui::SetNextItemWidth(-FLT_MIN);
    const std::string closed = std::to_string(width_mhz(r.max_width)) + " MHz";
    if (fitted_combo("##width", closed, nullptr, ImGuiComboFlags_NoArrowButton)) {
      // Reads the band after its cell was handled, so a band picked in this frame already decides
      // the widths offered.
      for (ChannelWidth w : allowed_widths(r.band))
        if (ImGui::Selectable((std::to_string(width_mhz(w)) + " MHz").c_str(), w == r.max_width))
          r.max_width = w;
      ImGui::EndCombo();
    }
    ImGui::TableSetColumnIndex(5);
    if (ImGui::SmallButton(label_with_id(tr(texts::kSpecRemove), "remove").c_str())) radio_to_remove = i;
    ImGui::PopID();
  }
  ImGui::EndTable();
}

// Works only while `state.editor` holds a value, which the caller checks. `height` is the room for
// the whole column, the message and buttons included.
void editor_column(CatalogWindowState& state, std::optional<CatalogStatus>& status, float height) {
  ApModel& edited = state.editor->edited;
  // Fields and radios scroll in the column; the message and Save and Cancel
  // stay below them in sight.
  const ImGuiStyle& style = ImGui::GetStyle();
  float below = ImGui::GetFrameHeightWithSpacing();
  if (state.editor_error) {
    const float wrap = ImGui::GetContentRegionAvail().x;
    // Measured with the wrap width the message will be drawn at, so a message of several lines
    // reserves its full height.
    below += ImGui::CalcTextSize(state.editor_error->c_str(), nullptr, false, wrap).y + style.ItemSpacing.y;
  }
  // With a height of 420, a button row of 27 and a message taking 21, the fields get 372. The
  // floor of 80 keeps them usable: at 120 with 48 below, 72 becomes 80 and the column runs 8
  // points over.
  if (ImGui::BeginChild("##editor-scroll", ImVec2(0, std::max(height - below, 80.0f)))) {
    semibold_text(tr(texts::kCustomModelHeading));
    model_editor_fields(edited);
    std::optional<std::size_t> radio_to_remove;
    radio_spec_rows(edited.radios, radio_to_remove);
    // Done after the table because its loop holds references into the vector, which erasing would
    // invalidate. Adding a radio waits for the same reason, as growth may move the elements.
    remove_radio_spec(edited.radios, radio_to_remove);
    if (ImGui::Button(label_with_id(tr(texts::kSpecAddRadio), "add-radio").c_str()))
      edited.radios.push_back(added_radio_spec());
  }
  ImGui::EndChild();
  // Copied after the fields, so this frame's edits are in it. `edited` refers into the state that
  // the save call may change, while the copy stays valid throughout.
  const ApModel saved = edited;
  if (state.editor_error) {
    ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(frame_palette().red));
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(state.editor_error->c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }
  // Both buttons are drawn before either acts, so the row stays complete in the frame of a click.
  const bool save = ImGui::Button(label_with_id(tr(texts::kEditorSave), "save").c_str());
  ImGui::SameLine();
  const bool cancel = ImGui::Button(label_with_id(tr(texts::kEditorCancel), "cancel").c_str());
  if (cancel) {
    cancel_model_editor(state);
  } else if (save) {
    // An empty result leaves the earlier status standing.
    if (auto s = save_model_editor(state, saved, ui_lang())) status = std::move(s);
  }
}

void catalog_bottom_bar(CatalogWindowState& state, Gui& gui, std::optional<CatalogStatus>& status) {
  if (ImGui::Button(label_with_id(tr(texts::kNewCustomModel), "new-custom").c_str()))
    open_new_model_editor(state);
  ImGui::SameLine();
  // Unlike the export below, the import's result replaces the status without a check.
  if (ImGui::Button(label_with_id(tr(texts::kImportJson), "import").c_str()))
    status = import_models(state, gui.file_dialogs(), ui_lang());
  ImGui::SameLine();
  if (ImGui::Button(label_with_id(tr(texts::kExportCustom), "export").c_str())) {
    if (auto s = export_models(state, gui.file_dialogs(), ui_lang())) status = std::move(s);
  }
  if (auto label = custom_path_label(state, ui_lang())) {
    ImGui::SameLine();
    // Comes last on the row because the text is shortened to whatever room the buttons leave.
    fitted_weak_text(*label);
  }
}

}  // namespace

void catalog_window_ui(CatalogWindowState& state, Gui& gui, std::optional<CatalogStatus>& status) {
  catalog_search_row(state);
  ImGui::Separator();
  if (ImGui::BeginTable("##catalog-columns", 2, ImGuiTableFlags_SizingStretchSame)) {
    // The model names need less room than the editor's six radio columns,
    // whose headers fit whole at the window's default size this way.
    ImGui::TableSetupColumn("##list", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    // The weights 1 and 1.5 give the list two fifths of the width: about 400 of 1000 points,
    // against 600 for the detail column.
    ImGui::TableSetupColumn("##detail", ImGuiTableColumnFlags_WidthStretch, 1.5f);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    // The columns leave room for the separator and the bottom bar, so the
    // window needs no scrolling at its default size.
    const ImGuiStyle& style = ImGui::GetStyle();
    // With a frame height of 20, item spacing of 4 and cell padding of 2, this reserves 20 + 12 +
    // 4 + 2 = 38 points.
    const float bottom = ImGui::GetFrameHeight() + 3 * style.ItemSpacing.y + 2 * style.CellPadding.y + 2;
    // With 38 reserved, 400 points left give columns of 362, 500 give the cap of 420, and 100 give
    // the floor of 120, where the contents outgrow the window.
    const float height = std::min(420.0f, std::max(120.0f, ImGui::GetContentRegionAvail().y - bottom));
    if (ImGui::BeginChild("##model-list", ImVec2(0, height))) catalog_model_list(state);
    ImGui::EndChild();
    ImGui::TableSetColumnIndex(1);
    // An open editor takes the place of the datasheet, whatever is selected in the list.
    if (state.editor)
      editor_column(state, status, height);
    else
      datasheet_column(state, gui, status);
    ImGui::EndTable();
  }
  ImGui::Separator();
  // Runs after the columns, so an editor opened from here first appears in the next frame.
  catalog_bottom_bar(state, gui, status);
}

}  // namespace varnoke::ui
