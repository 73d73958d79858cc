#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/platform/gui.hpp>

// The shell's actions that menus, keys, cards and start-up share.
namespace varnoke {

// Whether this frame's close request goes through: refused while closing is
// not yet allowed and the open document has unsaved changes.
bool close_must_wait(bool close_allowed, bool has_document, bool dirty);

// True when a field is being typed into (`typing_open`): `command` then waits in
// `after_typing` for the typing to end, and the caller does nothing more.
bool wait_for_typing(AppState& state, std::function<void(AppState&, Gui&)> command);
// Runs the commands that waited for the typing, in the order they came;
// they run as if nothing were being typed.
void run_after_typing(AppState& state, Gui& gui);

// Step 1 of the frame: answers the window's close request. A file job under
// way is cancelled first; then unsaved changes are asked about.
void handle_close_request(AppState& state, Gui& gui);

// Carries out an action that may now run: the import or open dialog, closing
// the project, or quitting.
void run_pending_action(AppState& state, Gui& gui, PendingAction action);
// Runs the action at once, or keeps it for the unsaved-changes question while
// the open document has unsaved changes. CloseProject without unsaved changes
// closes directly.
void request_guarded_action(AppState& state, Gui& gui, PendingAction action);

// Installs `document` (none closes the project) and returns every piece of
// per-document view and job state to its start value.
void set_document(AppState& state, Gui& gui, std::optional<Document> document);

// The path a file dialog gave, if any. A dialog that could not be shown
// posts an error status with its cause; a cancel stays silent.
std::optional<std::filesystem::path> dialog_path(AppState& state, DialogAnswer answer);

// Opening, importing and saving report their outcome in the status notice; a
// failure leaves the open document as it was. These block the frame; the
// window's commands start the same reading off its thread (start_file_job),
// and the finish_ forms apply what it read.
void open_project(AppState& state, Gui& gui, const std::filesystem::path& path);
void import_plan_as_new_project(AppState& state, Gui& gui, const std::filesystem::path& path);
void finish_open_project(AppState& state, Gui& gui, const std::filesystem::path& path,
                         FileResult<ProjectFile> file);
void finish_plan_import(AppState& state, Gui& gui, const std::filesystem::path& path,
                        FileResult<std::vector<ImportedPlan>> imported);
// Nothing without a document.
void save_project(AppState& state, Gui& gui, bool save_as);
// One step back or forward through the open document's history; nothing
// without a document or with an empty stack.
void undo(AppState& state);
void redo(AppState& state);
// Deletes the selected access point, wall or survey point of the current
// floor as one undo step; nothing without a selection or for a wall index
// past the end.
void delete_selection(AppState& state);

// The command-line path, classified and opened or imported.
void handle_start_path(AppState& state, Gui& gui, const std::filesystem::path& path);

// The error notice for a job whose thread ended without answering.
void report_lost_job(AppState& state, const TextPair& job_name);

}  // namespace varnoke
