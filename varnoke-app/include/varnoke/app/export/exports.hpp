#pragma once

namespace varnoke {

struct AppState;
class Gui;

// Asks for a file name and writes the active survey's measurements as CSV,
// one row per network heard at a point; the outcome is a status notice.
void export_survey_csv(AppState& state, Gui& gui);

}  // namespace varnoke
