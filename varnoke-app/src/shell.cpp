#include <varnoke/app/shell.hpp>

#include <varnoke/app/cmdline.hpp>
#include <varnoke/app/lang.hpp>
#include <varnoke/app/texts.hpp>
#include <varnoke/app/text_util.hpp>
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

bool close_must_wait(bool close_allowed, bool has_document, bool dirty) {
  return !close_allowed && has_document && dirty;
}

void handle_close_request(AppState& state, Gui& gui) {
  if (!gui.close_requested()) return;
  if (close_must_wait(state.close_allowed, state.document.has_value(), document_dirty(state))) {
    gui.cancel_close();
    state.pending_action = PendingAction::Quit;
  }
}

void run_pending_action(AppState& state, Gui& gui, PendingAction action) {
  switch (action) {
    case PendingAction::NewFromPlan:
      if (auto path = gui.file_dialogs().open_file(tr(texts::kImportPlanTitle), plan_filters()))
        import_plan_as_new_project(state, gui, *path);
      return;
    case PendingAction::Open:
      if (auto path = gui.file_dialogs().open_file(tr(texts::kOpenProjectTitle), project_filters()))
        open_project(state, gui, *path);
      return;
    case PendingAction::CloseProject: set_document(state, gui, std::nullopt); return;
    case PendingAction::Quit:
      state.close_allowed = true;
      gui.send_close();
      return;
  }
}

void request_guarded_action(AppState& state, Gui& gui, PendingAction action) {
  if (document_dirty(state)) {
    state.pending_action = action;
    return;
  }
  run_pending_action(state, gui, action);
}

void set_document(AppState& state, Gui& gui, std::optional<Document> document) {
  state.document = std::move(document);
  state.plan_texture_key.reset();
  state.floor_settings_open = false;
  // The plan texture follows the new floor in the frame's texture step.
  state.selection = std::monostate{};
  state.wall_detect = WallDetectState{};
  state.orbit_camera = OrbitCamera{};
  state.view_3d = false;
  state.show_other_floors = true;
  state.pending_calibration.reset();
  state.hover_info.reset();
  state.drag.reset();
  state.wall_anchor.reset();
  state.scale_first_point.reset();
  state.last_canvas_size.reset();
  state.auto_fit = false;
  if (state.heatmap_view.heatmap_texture) gui.free_texture(*state.heatmap_view.heatmap_texture);
  state.heatmap_view.heatmap_texture.reset();
  state.heatmap_view.heatmap_raster.reset();
  state.heatmap_view.comparison.reset();
  state.active_survey = 0;
  state.last_request.reset();
  state.fit_requested = true;
  state.wall_material = 1;
  if (state.document && !state.document->project.materials.materials.empty())
    state.wall_material = state.document->project.materials.materials.front().id;
}

void open_project(AppState& state, Gui&, const std::filesystem::path& path) {
  // The project reader is not linked into this build yet.
  const FileError error = FileError::unsupported("this build cannot open project files yet");
  set_status(state, format_text(tr(texts::kCouldNotOpen), {path_text(path), describe_file_error(error)}),
             true);
}

void import_plan_as_new_project(AppState& state, Gui&, const std::filesystem::path& path) {
  // The plan import is not linked into this build yet.
  const FileError error = FileError::unsupported("this build cannot import floor plans yet");
  set_status(state, format_text(tr(texts::kCouldNotImport), {path_text(path), describe_file_error(error)}),
             true);
}

void save_project(AppState& state, Gui&, bool) {
  if (!state.document) return;
  // Saving arrives with the project writer; until then a document cannot be
  // opened either, so this is never reached with one.
}

namespace {

void step_history(AppState& state, bool forward) {
  if (!state.document) return;
  Document& doc = *state.document;
  auto& from = forward ? doc.redo_stack : doc.undo_stack;
  auto& to = forward ? doc.undo_stack : doc.redo_stack;
  if (from.empty()) return;
  Snapshot snapshot = std::move(from.back());
  from.pop_back();
  Snapshot replaced{std::move(doc.project), std::move(doc.plans)};
  doc.project = std::move(snapshot.project);
  doc.plans = std::move(snapshot.plans);
  to.push_back(std::move(replaced));
  doc.last_edit.reset();
  doc.dirty = true;
  state.selection = std::monostate{};
}

}  // namespace

void undo(AppState& state) {
  step_history(state, false);
}
void redo(AppState& state) {
  step_history(state, true);
}

void handle_start_path(AppState& state, Gui& gui, const std::filesystem::path& path) {
  if (classify_start_path(path) == StartPathKind::Project)
    open_project(state, gui, path);
  else
    import_plan_as_new_project(state, gui, path);
}

void report_lost_job(AppState& state, const TextPair& job_name) {
  set_status(state, format_text(tr(texts::kJobLost), {tr(job_name)}), true);
}

}  // namespace varnoke
