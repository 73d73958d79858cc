#include <string>

#include <imgui.h>

#include <varnoke/app/heatmap/heatmap_worker.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/shell/shell.hpp>
#include <varnoke/app/platform/thread.hpp>
#include <varnoke/app/update/update_check.hpp>
#include <varnoke/core/invariant.hpp>
#include <varnoke/io/custom_models.hpp>

#include "look/style.hpp"
#include "shell/ui.hpp"

namespace varnoke::ui {

std::unique_ptr<AppState> create_app_state(Gui& gui, std::optional<std::filesystem::path> start_path) {
  // 1-2. Settings (defaults on any failure) and the interface language.
  UiPrefs prefs = load_ui_prefs();
  ui_is_english = prefs.english;

  // 3-4. Fonts and theme.
  register_fonts();
  apply_theme(gui, prefs.theme);
  // Every number field takes a plain click (no drag) as the start of typing;
  // the toolkit alone would want Ctrl+click or a double click.
  ImGui::GetIO().ConfigDragClickToInputText = true;

  // 5-6. The access-point catalog with the user's custom models; a custom
  // models file that cannot be read becomes the first status notice.
  CatalogStartup catalog = start_catalog(custom_models_path(), ui_lang());
  std::optional<std::string> startup_notice = std::move(catalog.error_status);

  // 7-8. The heat-map worker with its two unbounded channels.
  auto jobs = make_channel<HeatmapJob>();
  auto results = make_channel<HeatmapResult>();
  auto spawned = spawn_named_thread(
      "heatmap",
      [repaint = gui.repaint_handle(), rx = std::make_shared<Receiver<HeatmapJob>>(std::move(jobs.receiver)),
       tx = results.sender]() mutable { run_heatmap_worker(repaint, std::move(*rx), std::move(tx)); });
  if (!spawned) {
    const std::string message = "failed to spawn heat map thread: " + spawned.error();
    invariant_failed(message.c_str());
  }

  // 9. The record with its start values.
  auto state = std::make_unique<AppState>();
  state->heatmap_jobs = std::move(jobs.sender);
  state->heatmap_results = std::move(results.receiver);
  state->prefs = std::move(prefs);
  state->catalog_window = std::move(catalog.state);

  // 10. The start-up notice.
  if (startup_notice) set_status(*state, std::move(*startup_notice), true);

  // 11. The daily update check, when it is on and due.
  start_update_check_if_due(*state, gui.repaint_handle(), unix_now_seconds(),
                            [] { return fetch_update(product_update_request()); });

  // 12. The command-line path.
  if (start_path) handle_start_path(*state, gui, *start_path);
  return state;
}

}  // namespace varnoke::ui
