#pragma once

#include <span>
#include <string>
#include <vector>

#include <varnoke/app/platform/gui.hpp>
#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/survey/survey_panel.hpp>

// The survey panel and the survey-point editor: thin views whose rules live
// in <varnoke/app/survey/survey_panel.hpp>. Survey names, file names,
// skipped-row messages, SSIDs and BSSIDs are shown as given, never as format
// strings or widget ids.
namespace varnoke::ui {

// The right panel's body: the survey panel on the Survey tab, else the
// Properties tab. Nothing without a document.
void show_survey_panel(AppState& state, Gui& gui);

// The panel's pieces, top to bottom.
void choose_active_survey(AppState& state);
void list_survey_choices(AppState& state);
void show_scanning_status(const ScanJob& job);
void show_survey_csv_buttons(AppState& state, Gui& gui);
void show_skipped_csv_rows(std::span<const std::string> rows);
void choose_data_source(AppState& state);

// The body of "Advanced options": the name field edits the survey in place,
// the rest edits the working copies that the panel writes back.
void show_survey_settings(Document& document, AppState& state, std::size_t active_survey,
                          SurveySettingsWork& work, const std::vector<std::string>& heard);

// The Properties tab's section for a selected survey point.
void show_survey_point_section(AppState& state);
// The four-column table of the readings, in the order given.
void show_heard_networks_table(const std::vector<BssReading>& readings);

}  // namespace varnoke::ui
