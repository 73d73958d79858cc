#include <varnoke/app/shell/document.hpp>
#include <varnoke/app/export/report_job.hpp>
#include <varnoke/app/heatmap/heatmap_request.hpp>
#include <varnoke/app/canvas/plan_texture.hpp>
#include <varnoke/app/shell/shell.hpp>
#include <varnoke/app/look/texts.hpp>
#include <varnoke/app/survey/survey_record.hpp>
#include <varnoke/app/update/update_check.hpp>
#include <varnoke/app/walls/wall_detect.hpp>

#include "floors/floors_ui.hpp"
#include "shell/project_windows.hpp"
#include "look/style.hpp"
#include "look/widgets.hpp"
#include "shell/ui.hpp"
#include "update/update_ui.hpp"

namespace varnoke::ui {
namespace {

// One receive of a job's slot; a job that ended without answering is
// reported once and its slot freed, so no window waits for it forever.
template <typename T, typename Handle>
void poll_job(AppState& state, std::optional<Receiver<T>>& slot, const TextPair& job_name, Handle&& handle) {
  std::optional<T> answer;
  switch (poll_slot(slot, answer)) {
    case SlotPoll::Answer: handle(std::move(*answer)); break;
    case SlotPoll::Lost: report_lost_job(state, job_name); break;
    case SlotPoll::Waiting:
    case SlotPoll::Idle: break;
  }
}

}  // namespace

void poll_background_answers(AppState& state, Gui& gui) {
  // Each answer's handling arrives with its job; until then the answer is
  // taken and dropped so that the slot frees. The update check comes first.
  take_update_answer(state);

  // Every waiting heat-map result is taken; only the newest counts.
  std::optional<HeatmapResult> newest;
  for (;;) {
    TryRecv<HeatmapResult> got = state.heatmap_results.try_recv();
    if (got.status == RecvStatus::Value) {
      newest = std::move(got.value);
      continue;
    }
    if (got.status == RecvStatus::Disconnected && !state.heatmap_worker_lost && state.heatmap_results) {
      state.heatmap_worker_lost = true;
      report_lost_job(state, texts::kJobHeatmap);
    }
    break;
  }
  if (newest) accept_heatmap_result(state, gui, std::move(*newest));

  take_scan_result(state);
  poll_report_outcome(state);
  // The wall mask, then the wall detection.
  take_wall_detection_answers(state);
  take_file_job_answer(state, gui);
}

namespace {

// The commands that waited for the typing run once no field types any
// more: a field still typed into (it had drawn before the command asked)
// ends in the next frame, and they run after it.
void run_commands_after_typing(AppState& state, Gui& gui) {
  if (state.after_typing.empty()) return;
  if (typing_open(true)) {
    end_typing();
  } else {
    run_after_typing(state, gui);
  }
  gui.repaint_after(std::chrono::milliseconds(0));
}

}  // namespace

void update_app_frame(AppState& state, Gui& gui) {
  select_frame_style(gui);
  state.typing_open = typing_open();

  // 1. Close request.
  handle_close_request(state, gui);
  // 2. Window title, sent every frame.
  gui.set_title(window_title(state.document ? &*state.document : nullptr));
  // 3-4. Command shortcuts, then the plain tool and view keys.
  handle_keys(state, gui);
  // 5. The plan texture of the current floor.
  sync_plan_texture(state, gui);
  // 6. One receive of each background answer.
  poll_background_answers(state, gui);
  // A command of the keys, or an answer that changes what is drawn, waits
  // for the typed value, which the field, drawn later in this frame, hands
  // over as Enter would.
  if (!state.after_typing.empty()) end_typing();
  // 7. A due "wall-detect" job starts here.
  start_due_wall_detection(state, gui.repaint_handle());
  // 8-9. Palette of the frame and the panels.
  show_panels(state, gui);
  // 10. Status notice.
  show_status_notice(state, gui);
  // 11. Dialogs.
  show_windows(state, gui);
  // 12. Floor settings window, while open and a project is open.
  show_floor_settings(state, gui);
  // 13. Update notice window, while open.
  show_update_notice(state, gui);
  // The commands that waited for a typed number, now in the document.
  run_commands_after_typing(state, gui);
  // 14. With a project open, the heat-map request is rebuilt and sent only
  //     when it differs from the last one.
  send_heatmap_request(state, gui.max_texture_side());
}

}  // namespace varnoke::ui
