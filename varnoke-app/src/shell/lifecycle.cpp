/*
 * Turns a floor plan file or a stored project into the open Document and writes the open Document
 * back to disk. Import and open each come in two halves: the first reads the file, the finish_
 * half takes a result already read, so the reading can be done elsewhere. Both finish halves build
 * a complete Document before set_document replaces the current one, so a failed read leaves the
 * old document in place and only sets an error status. Saving copies the Document into a
 * ProjectFile and marks it saved only after the write succeeds.
 */
#include <varnoke/app/shell/lifecycle.hpp>

#include <utility>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/shell/project_texts.hpp>
#include <varnoke/app/shell/shell.hpp>
#include <varnoke/app/look/text_util.hpp>
#include <varnoke/app/look/texts.hpp>
#include <varnoke/app/walls/wall_detect.hpp>
#include <varnoke/io/file_error.hpp>
#include <varnoke/io/files.hpp>
#include <varnoke/io/plan_import.hpp>
#include <varnoke/io/project_file.hpp>

namespace varnoke {

std::filesystem::path project_save_target(const std::filesystem::path& chosen) {
  return with_default_extension(chosen, kProjectExtension);
}

void import_plan_as_new_project(AppState& state, Gui& gui, const std::filesystem::path& path) {
  finish_plan_import(state, gui, path, import_plans(path));
}

void finish_plan_import(AppState& state, Gui& gui, const std::filesystem::path& path,
                        FileResult<std::vector<ImportedPlan>> imported) {
  if (!imported) {
    set_status(state, format_text(tr(texts::kCouldNotImport), {path_text(path), describe_file_error(imported.error(), ui_lang())}),
               true);
    return;
  }
  std::vector<ImportedPlan>& pages = *imported;
  if (pages.empty()) {
    set_status(state, format_text(tr(texts::kNoPages), {path_text(path)}), true);
    return;
  }

  // The sizes are copied out first because new_project needs them, while the pages themselves are
  // moved into the document afterwards.
  std::vector<PlanSize> sizes;
  sizes.reserve(pages.size());
  for (const ImportedPlan& page : pages) sizes.push_back({page.image.width, page.image.height});
  Project project = new_project(path.string(), sizes);
  // The name comes from a file path, which need not be valid UTF-8.
  project.name = lossy_utf8(project.name);

  // The loop below writes plans[k] for each page, so it relies on new_document giving one plan
  // slot per floor.
  Document document = new_document(std::move(project), std::nullopt, std::nullopt);
  // Floors come from new_project in page order; each takes its page.
  for (std::size_t k = 0; k < pages.size(); ++k)
    document.plans[k] = make_plan_entry(floor_plan_copy(std::move(pages[k])));
  // Taken before the clear, as the status text below still needs it: 1 gives the plain message, 3
  // puts "3" in the PDF one.
  const std::size_t count = pages.size();
  pages.clear();  // the decoded sizes are all that was kept; the bytes moved

  set_document(state, gui, std::move(document));
  // Must follow set_document, since detection reaches the new plans only through state.
  if (state.prefs.auto_detect_walls) start_wall_detection(state, gui.repaint_handle());
  state.tool = Tool::Scale;
  if (count == 1)
    set_status(state, tr(texts::kPlanImported), false);
  else
    set_status(state, format_text(tr(texts::kPdfImported), {std::to_string(count)}), false);
}

void open_project(AppState& state, Gui& gui, const std::filesystem::path& path) {
  finish_open_project(state, gui, path, open_project_file(path));
}

void finish_open_project(AppState& state, Gui& gui, const std::filesystem::path& path,
                         FileResult<ProjectFile> file) {
  if (!file) {
    set_status(state, format_text(tr(texts::kCouldNotOpen), {path_text(path), describe_file_error(file.error())}),
               true);
    return;
  }
  Document document = new_document(std::move(file->project), std::nullopt, path);
  // The slots made by new_document are dropped so that the stored plans start at index 0;
  // sync_plan_slots then runs on the refilled list.
  document.plans.clear();
  for (StoredPlan& plan : file->plans) document.plans.push_back(make_plan_entry(std::move(plan)));
  sync_plan_slots(document);
  set_document(state, gui, std::move(document));
  add_recent_project(state.prefs, path);
  set_status(state, format_text(tr(texts::kOpened), {path_display_name(path)}), false);
}

void save_project(AppState& state, Gui& gui, bool save_as) {
  if (!state.document) return;
  // A number still being typed is not in the project yet, so the save is queued and runs again
  // with the same save_as once typing ends.
  if (wait_for_typing(state, [save_as](AppState& s, Gui& g) { save_project(s, g, save_as); })) return;
  Document& document = *state.document;
  std::filesystem::path target;
  // A document without a path, such as a fresh import, asks for a target even on a plain save;
  // cancelling the dialog leaves it unsaved.
  if (save_as || !document.path) {
    const std::vector<FileFilter> filters{{texts::kProjectFilter, {kProjectExtension}}};
    const std::string proposed = document.project.name + "." + kProjectExtension;
    std::optional<std::filesystem::path> chosen =
        dialog_path(state, gui.file_dialogs().save_file(tr(texts::kSaveProjectTitle), proposed, filters));
    if (!chosen) return;
    target = project_save_target(*chosen);
  } else {
    target = *document.path;
  }

  ProjectFile file;
  file.project = clone_project(document.project);
  file.plans.reserve(document.plans.size());
  // An empty slot is written as an empty StoredPlan instead of being skipped, so later plans keep
  // their index.
  for (const PlanHandle& plan : document.plans) file.plans.push_back(plan ? StoredPlan(*plan) : StoredPlan{});

  FileResult<Unit> saved = save_project_file(file, target);
  if (!saved) {
    set_status(state, format_text(tr(texts::kCouldNotSave), {path_text(target), describe_file_error(saved.error())}),
               true);
    return;
  }
  // Reached only after a successful write: on failure the document keeps its old path and its
  // dirty mark.
  document.path = target;
  document.dirty = false;
  add_recent_project(state.prefs, target);
  set_status(state, format_text(tr(texts::kSaved), {path_display_name(target)}), false);
}

}  // namespace varnoke
