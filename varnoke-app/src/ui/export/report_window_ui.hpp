#pragma once

#include <utility>
#include <vector>

#include <varnoke/app/platform/gui.hpp>
#include <varnoke/app/shell/app_state.hpp>

// The PDF report window: its options and the "Save PDF…" button.
namespace varnoke::ui {

// Once per frame from the dialogs host: nothing unless the window is open and
// a project is open. Starts the report in the same frame when asked.
void host_report_window(AppState& state, Gui& gui);

// The window's content; `clicked` is set when "Save PDF…" was pressed.
void show_report_window(AppState& state, bool has_survey, bool& clicked);
// Language, author, bands and survey rows in a two-column grid.
void show_report_options_grid(AppState& state, bool has_survey);
// One check box per band in use, or the note that none is.
void show_band_checkboxes(std::vector<std::pair<Band, bool>>& bands);
// The spinner while a report runs, else the button.
void show_report_save_row(const AppState& state, bool& clicked);

}  // namespace varnoke::ui
