#include <varnoke/app/shell/file_job.hpp>

#include <new>
#include <string>
#include <utility>

#include <varnoke/app/floors/floors.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/look/texts.hpp>
#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/shell/shell.hpp>
#include <varnoke/core/text_format.hpp>

namespace varnoke {
namespace {

FileJobAnswer read_file(FileJobKind kind, const std::filesystem::path& path, const PlanImportControl& control) {
  try {
    if (kind == FileJobKind::OpenProject) return open_project_file(path);
    if (kind == FileJobKind::ReplacePlan) return import_plan(path, control);
    return import_plans(path, control);
  } catch (const std::bad_alloc&) {
    const FileError e = FileError::io(tr(texts::kNotEnoughMemory));
    if (kind == FileJobKind::OpenProject) return FileResult<ProjectFile>(err(e));
    if (kind == FileJobKind::ReplacePlan) return FileResult<ImportedPlan>(err(e));
    return FileResult<std::vector<ImportedPlan>>(err(e));
  }
}

void apply_answer(AppState& state, Gui& gui, const FileJob& job, FileJobAnswer&& answer) {
  switch (job.kind) {
    case FileJobKind::NewProjectFromPlan:
      finish_plan_import(state, gui, job.path, std::get<0>(std::move(answer)));
      return;
    case FileJobKind::AddFloors:
      (void)finish_add_floors(state, gui, job.above, job.path, std::get<0>(std::move(answer)));
      return;
    case FileJobKind::OpenProject: finish_open_project(state, gui, job.path, std::get<1>(std::move(answer))); return;
    case FileJobKind::ReplacePlan:
      finish_replace_plan(state, gui, job.path, std::get<2>(std::move(answer)));
      return;
  }
}

// Floors and a plan go only to the document, and a plan only to the floor,
// they were read for. Neither can change while the job's window holds the
// screen; this keeps it so on any other route.
bool answer_still_fits(const AppState& state, const FileJob& job) {
  switch (job.kind) {
    case FileJobKind::NewProjectFromPlan:
    case FileJobKind::OpenProject: return true;
    case FileJobKind::AddFloors: return state.document && job.document_serial == state.document_serial;
    case FileJobKind::ReplacePlan:
      return state.document && job.document_serial == state.document_serial &&
             job.floor == state.document->project.active_floor;
  }
  return false;
}

}  // namespace

void start_file_job(AppState& state, Gui& gui, FileJobKind kind, const std::filesystem::path& path, bool above) {
  if (state.file_job) return;
  auto channel = make_channel<FileJobAnswer>();
  const uint64_t floor = state.document ? state.document->project.active_floor : 0;
  FileJob job{kind,
              path,
              above,
              state.document_serial,
              floor,
              std::make_shared<FileJobProgress>(),
              std::move(channel.receiver)};
  std::shared_ptr<RepaintHandle> repaint = gui.repaint_handle();
  auto body = [kind, path, progress = job.progress, sender = std::move(channel.sender), repaint]() mutable {
    PlanImportControl control;
    control.progress = [&](uint64_t done, uint64_t total) {
      progress->total = total;
      progress->done = done;
      if (repaint) repaint->request_repaint();
    };
    control.cancel = [&] { return progress->cancelled.load() || sender.receiver_gone(); };
    FileJobAnswer answer = read_file(kind, path, control);
    (void)sender.send(std::move(answer));
    // Let go of the channel before the repaint, so the frame it brings finds
    // the answer and a closed job.
    sender = Sender<FileJobAnswer>();
    if (repaint) repaint->request_repaint();
  };
  auto spawned = state.spawn_thread(kind == FileJobKind::OpenProject ? "project-open" : "plan-import", std::move(body));
  if (!spawned) {
    apply_answer(state, gui, job, read_file(kind, path, {}));
    return;
  }
  state.file_job = std::move(job);
}

void take_file_job_answer(AppState& state, Gui& gui) {
  if (!state.file_job) return;
  std::optional<FileJobAnswer> answer;
  switch (poll_slot(state.file_job->answer, answer)) {
    case SlotPoll::Answer: {
      FileJob job = std::move(*state.file_job);
      state.file_job.reset();
      if (!answer_still_fits(state, job)) return;
      apply_answer(state, gui, job, std::move(*answer));
      return;
    }
    case SlotPoll::Lost:
      state.file_job.reset();
      report_lost_job(state, texts::kJobFileRead);
      return;
    case SlotPoll::Waiting:
    case SlotPoll::Idle: return;
  }
}

void cancel_file_job(AppState& state) {
  if (!state.file_job) return;
  state.file_job->progress->cancelled = true;
  const bool opening = state.file_job->kind == FileJobKind::OpenProject;
  // The thread finds the receiver gone and drops its answer.
  state.file_job.reset();
  set_status(state, tr(opening ? texts::kOpenCancelled : texts::kPlanImportCancelled), false);
}

std::string file_job_pages_text(const FileJobProgress& progress) {
  const uint64_t total = progress.total.load();
  if (total == 0) return {};
  return std::to_string(progress.done.load()) + " / " + std::to_string(total);
}

std::string file_job_progress_text(const FileJobProgress& progress) {
  const std::string pages = file_job_pages_text(progress);
  if (pages.empty()) return tr(texts::kReadingFile);
  return format_text(tr(texts::kPagesDone), {pages});
}

}  // namespace varnoke
