#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include <imgui.h>

#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/platform/gui.hpp>

// The shell's drawing steps, called by the per-frame update in its order.
namespace varnoke::ui {

// The start-up sequence: settings, language, fonts, theme, catalog, the
// "heatmap" worker, the update check and the command-line path. Needs a
// current ImGui context; stops the program when the worker cannot start.
std::unique_ptr<AppState> create_app_state(Gui& gui, std::optional<std::filesystem::path> start_path);

// Everything the shell does in one frame, between the toolkit's NewFrame and
// Render.
void update_app_frame(AppState& state, Gui& gui);

// Frame steps.
void poll_background_answers(AppState& state, Gui& gui);
void show_panels(AppState& state, Gui& gui);
void show_status_notice(AppState& state, Gui& gui);
void show_windows(AppState& state, Gui& gui);

// Panel contents.
void top_panel_contents(AppState& state, Gui& gui);
void show_menu_bar(AppState& state, Gui& gui, bool has_document);
void show_file_menu(AppState& state, Gui& gui, bool has_document);
void show_edit_menu(AppState& state, Gui& gui, bool has_document);
void show_view_menu(AppState& state, Gui& gui);
void show_help_menu(AppState& state, Gui& gui);
// Three radio choices editing the theme; true when one was clicked.
bool show_theme_menu(Theme& theme);
// "Español" / "English", editing the flag (true = English); true when one
// was clicked.
bool show_language_options(bool& english);
void show_start_screen(AppState& state, Gui& gui);
void show_about_window();
void show_shortcuts_window();

}  // namespace varnoke::ui
