/*
 * Shows a running file job as a centred modal with a progress bar, and takes the modal down once
 * the job is gone. Whether state.file_job is set picks between the two paths, so the function can
 * be called every frame. The Cancel button and Escape only set a flag, which is acted on after the
 * popup has ended.
 */
#include <string>

#include <imgui.h>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/look/text_util.hpp>
#include <varnoke/app/look/texts.hpp>
#include <varnoke/app/shell/file_job.hpp>
#include <varnoke/app/shell/project_texts.hpp>
#include <varnoke/app/shell/shell.hpp>
#include <varnoke/core/text_format.hpp>

#include "look/style.hpp"
#include "shell/project_windows.hpp"

namespace varnoke::ui {

void host_file_job_window(AppState& state) {
  constexpr const char* kId = "###file-job";
  if (!state.file_job) {
    // The job ended (answered or cancelled): its modal goes with it.
    if (ImGui::IsPopupOpen(kId) && ImGui::BeginPopupModal(kId, nullptr, ImGuiWindowFlags_NoTitleBar)) {
      // ImGui closes the current popup only from inside its begin and end, so the modal is begun
      // once more just to close it.
      ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
    }
    return;
  }
  // Repeated in every frame of the job; a popup already open under this id stays open.
  ImGui::OpenPopup(kId);
  const FileJob& job = *state.file_job;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  bool cancel = false;
  if (ImGui::BeginPopupModal(kId, nullptr,
                             ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove)) {
    semibold_text(tr(job.kind == FileJobKind::OpenProject ? texts::kOpeningProject : texts::kImportingPlan));
    ImGui::TextUnformatted(path_display_name(job.path).c_str());
    ImGui::Dummy(ImVec2(0, 4));
    const uint64_t total = job.progress->total.load(), done = job.progress->done.load();
    // A total of zero gives an empty bar instead of a division by zero; 3 of 12 gives 0.25.
    const float fraction = total > 0 ? static_cast<float>(done) / static_cast<float>(total) : 0.0f;
    // Never an empty bar: until the pages are counted it says it reads.
    const std::string overlay = file_job_progress_text(*job.progress);
    ImGui::PushStyleColor(ImGuiCol_PlotHistogram, to_vec4(frame_palette().accent_bg));
    ImGui::ProgressBar(fraction, ImVec2(320, 0), overlay.c_str());
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, 4));
    if (ImGui::Button(label_with_id(tr(texts::kAnswerCancel), "cancel-file-job").c_str()) ||
        ImGui::IsKeyPressed(ImGui::GetIO().KeyMap[ImGuiKey_Escape], false))
      cancel = true;
    ImGui::EndPopup();
  }
  // The reference job points into state.file_job, so cancelling waits until its last use is past.
  if (cancel) cancel_file_job(state);
}

}  // namespace varnoke::ui
