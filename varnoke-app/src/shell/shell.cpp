/*
 * Runs the commands that replace, close or change the open document, and holds them back while
 * something is unfinished. A guarded request first waits for open typing, then for the answer
 * about unsaved changes, and only then reaches run_pending_action. Commands waiting for typing sit
 * in after_typing and start again from their beginning when it ends, so their checks see the
 * finished value. Every document change made here passes through set_document, which resets the
 * view state tied to the previous one.
 */
#include <varnoke/app/shell/shell.hpp>

#include <varnoke/app/shell/cmdline.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/canvas/plan_texture.hpp>
#include <varnoke/app/look/texts.hpp>
#include <varnoke/app/look/text_util.hpp>
#include <varnoke/io/file_error.hpp>

namespace varnoke {
namespace {

std::vector<FileFilter> plan_filters() {
  return {{tr(texts::kFloorPlansFilter), {"png", "jpg", "jpeg", "pdf"}}};
}
std::vector<FileFilter> project_filters() {
  return {{texts::kProjectFilter, {"vnk", "amtide"}}};
}

bool document_dirty(const AppState& state) {
  return state.document && state.document->dirty;
}

}  // namespace

// close_allowed overrides the rest: once quitting has been agreed, a dirty document no longer
// holds the window open.
bool close_must_wait(bool close_allowed, bool has_document, bool dirty) {
  return !close_allowed && has_document && dirty;
}

// Returns true when the command was queued, and the caller must then return at once, or the
// command would run twice.
bool wait_for_typing(AppState& state, std::function<void(AppState&, Gui&)> command) {
  if (!state.typing_open) return false;
  state.after_typing.push_back(std::move(command));
  return true;
}

void run_after_typing(AppState& state, Gui& gui) {
  // The typing has ended: the commands run now, none waits again.
  state.typing_open = false;
  // The list is moved out before the loop because a command may itself add to after_typing, which
  // would invalidate the iteration.
  std::vector<std::function<void(AppState&, Gui&)>> commands = std::move(state.after_typing);
  state.after_typing.clear();
  for (auto& command : commands) command(state, gui);
}

void handle_close_request(AppState& state, Gui& gui) {
  if (!gui.close_requested()) return;
  // A file being read has changed nothing yet: the close ends its job first,
  // then asks as without one, so the job's window and the question never
  // stand together.
  if (state.file_job) cancel_file_job(state);
  // The typed number is not in the document yet: closing would find nothing
  // unsaved and drop it. The close is asked again once it is in.
  if (!state.close_allowed && state.typing_open) {
    gui.cancel_close();
    wait_for_typing(state, [](AppState& s, Gui& g) { request_guarded_action(s, g, PendingAction::Quit); });
    return;
  }
  // The close is cancelled and remembered as a pending Quit; answering the question later leads to
  // run_pending_action.
  if (close_must_wait(state.close_allowed, state.document.has_value(), document_dirty(state))) {
    gui.cancel_close();
    state.pending_action = PendingAction::Quit;
  }
}

// Does no checking of its own, so unsaved changes must be settled before the call. Cancelling a
// file dialog leaves the current document untouched.
void run_pending_action(AppState& state, Gui& gui, PendingAction action) {
  switch (action) {
    case PendingAction::NewFromPlan:
      if (auto path =
              dialog_path(state, gui.file_dialogs().open_file(tr(texts::kImportPlanTitle), plan_filters())))
        start_file_job(state, gui, FileJobKind::NewProjectFromPlan, *path);
      return;
    case PendingAction::Open:
      if (auto path = dialog_path(
              state, gui.file_dialogs().open_file(tr(texts::kOpenProjectTitle), project_filters())))
        start_file_job(state, gui, FileJobKind::OpenProject, *path);
      return;
    case PendingAction::CloseProject: set_document(state, gui, std::nullopt); return;
    case PendingAction::Quit:
      // Set before send_close, so that the close request that follows passes handle_close_request
      // without asking again.
      state.close_allowed = true;
      gui.send_close();
      return;
  }
}

// A dialog that failed puts its reason in the status line; one that was merely cancelled returns
// no path and says nothing.
std::optional<std::filesystem::path> dialog_path(AppState& state, DialogAnswer answer) {
  if (answer.failure)
    set_status(state, format_text(tr(texts::kCouldNotOpenFileDialog), {*answer.failure}), true);
  return std::move(answer.path);
}

void request_guarded_action(AppState& state, Gui& gui, PendingAction action) {
  if (wait_for_typing(state, [action](AppState& s, Gui& g) { request_guarded_action(s, g, action); })) return;
  if (document_dirty(state)) {
    // Only records the action; answer_pending_action runs or drops it later.
    state.pending_action = action;
    return;
  }
  run_pending_action(state, gui, action);
}

// Passing nullopt closes the project.
void set_document(AppState& state, Gui& gui, std::optional<Document> document) {
  state.document = std::move(document);
  ++state.document_serial;
  state.active_survey = 0;
  // Cleared before the sync, so the old document's key cannot match the new plan.
  state.plan_texture_key.reset();
  state.floor_settings_open = false;
  sync_plan_texture(state, gui);
  reset_plan_view(state, gui);
  state.orbit_camera = OrbitCamera{};
  state.view_3d = false;
  state.show_other_floors = true;
  state.last_request.reset();
  state.fit_requested = true;
  // 1 is the fallback when there is no document or its material list is empty; otherwise the first
  // listed material is chosen.
  state.wall_material = 1;
  if (state.document && !state.document->project.materials.materials.empty())
    state.wall_material = state.document->project.materials.materials.front().id;
}

void undo(AppState& state) {
  if (wait_for_typing(state, [](AppState& s, Gui&) { undo(s); })) return;
  // With nothing to undo, the selection and drag are left as they are.
  if (!state.document || !undo_document(*state.document)) return;
  // A drag holds indices into the floor it started on.
  state.selection = std::monostate{};
  state.drag.reset();
}
void redo(AppState& state) {
  if (wait_for_typing(state, [](AppState& s, Gui&) { redo(s); })) return;
  if (!state.document || !redo_document(*state.document)) return;
  state.selection = std::monostate{};
  state.drag.reset();
}

// Access points and survey points are found by id, walls by index. Each branch pushes its undo
// step before erasing, so the step still holds the item.
void delete_selection(AppState& state) {
  if (!state.document || std::holds_alternative<std::monostate>(state.selection)) return;
  Document& doc = *state.document;
  Project& project = doc.project;
  if (const auto* ap = std::get_if<SelectAccessPoint>(&state.selection)) {
    push_plain_undo(doc);
    std::erase_if(project.aps, [id = ap->id](const AccessPoint& a) { return a.id == id; });
  } else if (const auto* wall = std::get_if<SelectWall>(&state.selection)) {
    // A stale index leaves before the undo push, so no empty step is made.
    if (wall->index >= project.walls.size()) return;
    push_plain_undo(doc);
    project.walls.erase(project.walls.begin() + static_cast<std::ptrdiff_t>(wall->index));
  } else if (const auto* point = std::get_if<SelectSurveyPoint>(&state.selection)) {
    push_plain_undo(doc);
    if (state.active_survey < project.surveys.size())
      std::erase_if(project.surveys[state.active_survey].measurements,
                    [id = point->id](const Measurement& m) { return m.id == id; });
  }
  // After an erase the later walls move down by one, so a kept index would point at a different
  // wall.
  state.selection = std::monostate{};
  state.drag.reset();
}

// Whatever is not classified as a project is read as a floor plan.
void handle_start_path(AppState& state, Gui& gui, const std::filesystem::path& path) {
  start_file_job(state, gui,
                 classify_start_path(path) == StartPathKind::Project ? FileJobKind::OpenProject
                                                                     : FileJobKind::NewProjectFromPlan,
                 path);
}

void report_lost_job(AppState& state, const TextPair& job_name) {
  set_status(state, format_text(tr(texts::kJobLost), {tr(job_name)}), true);
}

}  // namespace varnoke
