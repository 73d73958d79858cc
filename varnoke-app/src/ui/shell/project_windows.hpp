#pragma once

#include <optional>
#include <string>

#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/shell/calibrate.hpp>
#include <varnoke/app/platform/gui.hpp>
#include <varnoke/app/shell/requirements.hpp>

// The keys of the frame, the unsaved-changes question, the Calibrate scale
// dialog and the Requirements and prediction window.
namespace varnoke::ui {

// Frame steps 3 and 4: the Ctrl shortcuts, then the plain keys.
void handle_keys(AppState& state, Gui& gui);

// Hosted windows; each shows itself only while its condition holds and
// carries out what the user chose.
void host_unsaved_question(AppState& state, Gui& gui);
void host_calibrate_window(AppState& state);
// The running plan import or project open: what it reads, the pages done and
// Cancel, as a modal over the window.
void host_file_job_window(AppState& state);
void host_requirements_window(AppState& state);

// Window bodies.
void show_unsaved_changes_dialog(std::optional<UnsavedChoice>& answer);
void show_calibrate_window(std::string& distance_text, Vec2 point_a, Vec2 point_b, CalibrateAction& action);
void show_requirements_window(RequirementsValues& values);

}  // namespace varnoke::ui
