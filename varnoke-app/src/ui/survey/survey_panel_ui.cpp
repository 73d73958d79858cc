/*
 * Draws the survey tab of the right panel, from choosing a survey through scanning, CSV exchange
 * and the comparison to the advanced settings. Most controls write straight to AppState. The
 * network filter and interpolation settings instead go through a SurveySettingsWork copy, which is
 * taken from the project, edited by the widgets and committed in the same frame. The survey name
 * has a copy and a commit of its own. When another tab is selected, the panel hands over to the
 * properties tab.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include <imgui.h>
#include <imgui_stdlib.h>

#include <varnoke/app/canvas/canvas_texts.hpp>
#include <varnoke/app/export/exports.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/look/text_util.hpp>
#include <varnoke/app/survey/survey_texts.hpp>
#include <varnoke/core/survey.hpp>

#include "look/style.hpp"
#include "look/widgets.hpp"
#include "panels/panels_ui.hpp"
#include "survey/survey_ui.hpp"

namespace varnoke::ui {
namespace {

void weak_label(const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(frame_palette().text_weak));
  // The text goes through "%s" because survey data such as skipped CSV rows may contain percent
  // signs, which must not be read as format codes.
  ImGui::TextWrapped("%s", text);
  ImGui::PopStyleColor();
}

void strong_label(const char* text) {
  ImGui::PushFont(font(FontFamily::Semibold, 14));
  ImGui::TextUnformatted(text);
  ImGui::PopFont();
}

std::string decimals(double value, int count) {
  return fixed_text(value, count);
}

void show_scanner_choice(AppState& state) {
  if (ImGui::RadioButton(label_with_id(tr(texts::kThisComputerWifi), "scanner-wlan").c_str(),
                         !state.use_simulated_scanner))
    state.use_simulated_scanner = false;
  // The tooltip belongs to the item drawn last, so it has to follow its radio button directly.
  item_tooltip(wlan_choice_tooltip(state, ui_lang()).c_str());
  if (ImGui::RadioButton(label_with_id(tr(texts::kSimulatedDemo), "scanner-sim").c_str(),
                         state.use_simulated_scanner))
    state.use_simulated_scanner = true;
  item_tooltip(tr(texts::kSimulatedTip));
}

// Shows one of three states. A running scan comes first, even while the measure tool is still
// active, so a new measurement cannot be started from here until the scan job is gone.
void show_measuring(AppState& state) {
  if (state.scan_job) {
    show_scanning_status(*state.scan_job);
  } else if (state.tool == Tool::Measure) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(59 / 255.0f, 130 / 255.0f, 246 / 255.0f, 1));
    ImGui::TextWrapped("%s", tr(texts::kClickWhereStanding));
    ImGui::PopStyleColor();
  } else if (labeled_row(tr(texts::kStartMeasuring), "start-measuring")) {
    start_measuring(state);
  }
}

// The comparison pointer may be null. mean_db is read without a further check, so comparison_text
// must return a line only when there is a comparison.
void show_comparison(AppState& state) {
  const SurveyComparison* comparison = state.heatmap_view.comparison.get();
  if (std::optional<std::string> line = comparison_text(comparison, state.heatmap_band, ui_lang())) {
    ImGui::TextWrapped("%s", line->c_str());
    weak_label(tr(comparison_verdict(comparison->mean_db)));
  } else {
    weak_label(tr(texts::kComparisonNone));
  }
  if (state.heatmap_source == HeatmapSource::Difference) {
    ImGui::TextUnformatted(tr(texts::kHideDifference));
    ImGui::SetNextItemWidth(-FLT_MIN);
    float value = state.diff_hide_db;
    // AlwaysClamp also holds values typed into the slider within the range, not just dragged ones.
    if (ImGui::SliderFloat("##diff-hide", &value, 0.0f, 15.0f, "%.1f", ImGuiSliderFlags_AlwaysClamp)) {
      const float settled = settle_numeric_edit(state.diff_hide_db, value, NumericRange{0.0f, 15.0f});
      // Rounds to steps of half a decibel: 3.3 doubles to 6.6, rounds to 7 and is stored as 3.5.
      // Both ends of the range are multiples of 0.5, so rounding cannot leave it.
      state.diff_hide_db = std::round(settled * 2.0f) / 2.0f;
    }
  }
}

// One row of the settings grid.
void grid_row(const char* label) {
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  // Leaves the cursor in the second column, where the caller must draw its field next; the full
  // width set here applies to that one item only.
  ImGui::TableSetColumnIndex(1);
  ImGui::SetNextItemWidth(-FLT_MIN);
}

// Edits a copy of the name and hands it to the commit every frame, changed or not, together with
// the current time. active_survey must be a valid index; the caller checks it.
void edit_survey_name(Document& document, std::size_t active_survey) {
  std::string name = document.project.surveys[active_survey].name;
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(tr(texts::kSurveyName));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-FLT_MIN);
  push_text_field_style();
  ImGui::InputText("##survey-name", &name);
  pop_text_field_style();
  commit_survey_name(document, active_survey, name, std::chrono::steady_clock::now());
}

// An empty SSID is a real entry, shown under the label for hidden networks. The ID comes from the
// row index, so it does not depend on the displayed text.
void show_network_filter_row(SurveySettingsWork& work, const std::string& ssid, std::size_t index) {
  bool included = std::find(work.ssids.begin(), work.ssids.end(), ssid) != work.ssids.end();
  const char* shown = ssid.empty() ? tr(texts::kHiddenNetwork) : ssid.c_str();
  if (ImGui::Checkbox(label_with_id(shown, "ssid-" + std::to_string(index)).c_str(), &included))
    set_network_included(work.ssids, ssid, included);
}

// Runs before edit_interpolation_params, so a change of method alters the parameter rows in the
// same frame.
void choose_interpolation_method(InterpolationSettings& interpolation) {
  if (ImGui::RadioButton("IDW##method-idw", interpolation.method == InterpolationMethod::Idw))
    interpolation.method = InterpolationMethod::Idw;
  ImGui::SameLine();
  if (ImGui::RadioButton("Kriging##method-kriging", interpolation.method == InterpolationMethod::Kriging))
    interpolation.method = InterpolationMethod::Kriging;
}

void edit_interpolation_params(SurveySettingsWork& work) {
  // EndTable may only be called when BeginTable returned true, hence the early return.
  if (!ImGui::BeginTable("##survey-params", 2, ImGuiTableFlags_SizingStretchProp)) return;
  InterpolationSettings& in = work.interpolation;
  // The power row is shown for IDW only; with Kriging the stored power is left untouched and is
  // there again after switching back.
  if (in.method == InterpolationMethod::Idw) {
    grid_row(tr(texts::kIdwPower));
    numeric_field("##idw-power", in.idw_power, 0.05f, NumericRange{1, 4}, "%.2f");
  }
  grid_row(tr(texts::kNeighbors));
  // The count is edited as a float and rounded to the nearest whole number, so 7.6 becomes 8. It
  // is written back only when the field reports a change.
  float neighbors = static_cast<float>(in.neighbors);
  if (numeric_field("##neighbors", neighbors, 0.25f, NumericRange{3, 32}, "%.0f"))
    in.neighbors = static_cast<uint64_t>(std::lround(neighbors));
  grid_row(tr(texts::kMaxDistance));
  numeric_field("##max-distance", in.max_distance_m, 0.1f, NumericRange{1, 50}, "%.1f m");
  item_tooltip(tr(texts::kMaxDistanceTip));
  grid_row(tr(texts::kMissingRssi));
  numeric_field("##missing-rssi", work.missing_rssi, 1.0f, NumericRange{-120, -80}, "%.0f dBm");
  ImGui::EndTable();
}

}  // namespace

// The order of the steps matters: the active index is clamped before anything uses it, and the
// choice of survey comes before the counts, so these describe the survey just picked, added or
// left after a deletion.
void show_survey_panel(AppState& state, Gui& gui) {
  if (state.right_tab != RightPanelTab::Survey) {
    show_properties_tab(state, gui);
    return;
  }
  // Both early returns come before the wrap position is pushed, which keeps push and pop balanced.
  if (!state.document) return;
  ImGui::PushTextWrapPos(0.0f);
  weak_label(tr(texts::kSurveyIntro));
  section_caption(tr(texts::kActiveSurvey));
  clamp_active_survey(state);
  choose_active_survey(state);
  if (const Survey* survey = current_survey(state))
    weak_label(survey_counts_text(*survey, ui_lang()).c_str());

  section_caption(tr(texts::kScanCaption));
  show_scanner_choice(state);
  show_measuring(state);

  ImGui::Dummy(ImVec2(0, 4));
  show_survey_csv_buttons(state, gui);
  if (!state.skipped_csv_rows.empty()) {
    // The heading gives the number of all skipped rows, while shown_skipped_rows decides which of
    // them are listed.
    const std::string heading =
        format_text(tr(texts::kRowsSkipped), {std::to_string(state.skipped_csv_rows.size())});
    if (ImGui::CollapsingHeader(label_with_id(heading, "skipped-rows").c_str()))
      show_skipped_csv_rows(shown_skipped_rows(state.skipped_csv_rows));
  }

  section_caption(tr(texts::kResultCaption));
  choose_data_source(state);
  show_comparison(state);

  // The working copies are taken before the section and written back after
  // it, every frame, whether it is open or not.
  Document& doc = *state.document;
  SurveySettingsWork work = survey_settings_work(doc.project);
  const std::size_t active = static_cast<std::size_t>(state.active_survey);
  // Looked up again instead of reusing the earlier pointer, since the import button in between may
  // have changed the surveys.
  const Survey* survey = current_survey(state);
  const std::vector<std::string> heard = survey ? survey_ssids(*survey) : std::vector<std::string>{};
  if (ImGui::CollapsingHeader(label_with_id(tr(texts::kAdvancedOptions), "survey-advanced").c_str()))
    show_survey_settings(doc, state, active, work, heard);
  commit_survey_settings(doc, work, std::chrono::steady_clock::now());
  ImGui::PopTextWrapPos();
}

// The clicks are only noted while the row is drawn and carried out at the end, so the survey list
// does not change under widgets still using it. At most one of adding and deleting happens in a
// frame.
void choose_active_survey(AppState& state) {
  const Survey* active = current_survey(state);
  ImGui::SetNextItemWidth(150);
  if (fitted_combo("##active-survey", active ? std::string_view(active->name) : tr(texts::kNoSurvey))) {
    // The list is drawn, and EndCombo called, only while the combo is open.
    list_survey_choices(state);
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  const bool add = ImGui::Button(label_with_id(tr(texts::kNewSurvey), "survey-new").c_str());
  ImGui::SameLine();
  const bool any = !state.document->project.surveys.empty();
  ImGui::BeginDisabled(!any);
  const bool remove = ImGui::Button(label_with_id(tr(texts::kDeleteSurvey), "survey-delete").c_str());
  ImGui::EndDisabled();
  if (add)
    add_survey(state);
  else if (remove && any)
    delete_active_survey(state);
}

void list_survey_choices(AppState& state) {
  const std::vector<Survey>& surveys = state.document->project.surveys;
  for (std::size_t i = 0; i < surveys.size(); ++i) {
    const bool selected = i == state.active_survey;
    // Surveys may share a name, so the index goes into the ID to tell the entries apart.
    if (ImGui::Selectable(label_with_id(surveys[i].name, "survey-" + std::to_string(i)).c_str(), selected))
      state.active_survey = i;
    // Puts the focus on the active survey when the list opens, which also brings it into view in a
    // long list.
    if (selected) ImGui::SetItemDefaultFocus();
  }
}

void show_scanning_status(const ScanJob& job) {
  busy_indicator(ImGui::GetTextLineHeight());
  ImGui::SameLine();
  ImGui::TextWrapped("%s", scanning_status_text(job.position, ui_lang()).c_str());
}

void show_survey_csv_buttons(AppState& state, Gui& gui) {
  if (ImGui::Button(label_with_id(tr(texts::kImportCsv), "survey-import").c_str()))
    import_survey_csv(state, gui);
  ImGui::SameLine();
  const bool enabled = survey_export_enabled(state);
  ImGui::BeginDisabled(!enabled);
  const bool exported = ImGui::Button(label_with_id(tr(texts::kExportCsv), "survey-export").c_str());
  ImGui::EndDisabled();
  // The enabled state is checked again here, so the export does not rest on the greyed-out button
  // alone.
  if (exported && enabled) export_survey_csv(state, gui);
}

void show_skipped_csv_rows(std::span<const std::string> rows) {
  for (const std::string& row : rows) weak_label(row.c_str());
}

// The loop index serves both as position in kSourceNames and as HeatmapSource value, so the names
// must be in the order of the enum and its values must run from 0 to 2.
void choose_data_source(AppState& state) {
  for (int i = 0; i < 3; ++i) {
    if (i > 0) ImGui::SameLine();
    const char* label = tr(texts::kSourceNames[i]);
    const bool selected = static_cast<int>(state.heatmap_source) == i;
    ImGui::PushID(i);
    // The size is taken from the label; a selectable without one would fill the whole width and
    // leave no room for the others on the line.
    if (ImGui::Selectable(label, selected, 0, ImGui::CalcTextSize(label)))
      state.heatmap_source = static_cast<HeatmapSource>(i);
    ImGui::PopID();
  }
}

void show_survey_settings(Document& document, AppState& state, std::size_t active_survey,
                          SurveySettingsWork& work, const std::vector<std::string>& heard) {
  // The index can lie outside the list, for instance when the project has no surveys; the name
  // field is then left out.
  if (active_survey < document.project.surveys.size()) edit_survey_name(document, active_survey);
  strong_label(tr(texts::kNetworksToInclude));
  // An empty filter means that all networks count, so the list below appears only once the filter
  // holds at least one name.
  bool all = work.ssids.empty();
  if (ImGui::Checkbox(label_with_id(tr(texts::kAllNetworks), "all-networks").c_str(), &all))
    set_all_networks(work.ssids, all, heard);
  if (!work.ssids.empty()) {
    const float row = ImGui::GetFrameHeightWithSpacing();
    // Grows with the number of networks up to 140 pixels and scrolls beyond that: at 24 per row,
    // three networks take 72 and ten stop at 140. Counting at least one row avoids a height of 0,
    // which ImGui would take as the rest of the available space.
    const float height = std::min(140.0f, row * static_cast<float>(std::max<std::size_t>(heard.size(), 1)));
    ImGui::BeginChild("##network-filter", ImVec2(0, height), false);
    for (std::size_t i = 0; i < heard.size(); ++i) show_network_filter_row(work, heard[i], i);
    ImGui::EndChild();
  }
  ImGui::Dummy(ImVec2(0, 4));
  strong_label(tr(texts::kInterpolation));
  choose_interpolation_method(work.interpolation);
  edit_interpolation_params(work);
  if (const std::optional<Variogram>& v = state.heatmap_view.variogram) {
    // The second figure is nugget and sill added together: 2.0 and 30.5 are shown as 2.0 and 32.5.
    weak_label(format_text(tr(texts::kVariogram),
                           {decimals(v->nugget, 1), decimals(v->nugget + v->sill, 1), decimals(v->range, 1)})
                   .c_str());
  }
}

}  // namespace varnoke::ui
