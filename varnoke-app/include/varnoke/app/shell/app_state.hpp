#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <varnoke/app/canvas/canvas_types.hpp>
#include <varnoke/app/export/report_job.hpp>
#include <varnoke/app/platform/channel.hpp>
#include <varnoke/app/shell/document.hpp>
#include <varnoke/app/platform/gui.hpp>
#include <varnoke/app/heatmap/heatmap.hpp>
#include <varnoke/app/shell/file_job.hpp>
#include <varnoke/app/shell/prefs.hpp>
#include <varnoke/app/shell/status.hpp>
#include <varnoke/app/survey/scan_thread.hpp>
#include <varnoke/app/update/release.hpp>
#include <varnoke/app/walls/wall_detect.hpp>
#include <varnoke/core/catalog_state.hpp>
#include <varnoke/core/channel.hpp>
#include <varnoke/core/metrics.hpp>
#include <varnoke/core/project.hpp>

// The whole state of the running application, owned by the GUI thread and
// handed by reference to every panel, menu and dialog each frame.
//
// [SECTION] Editing types
// [SECTION] Background jobs
// [SECTION] The record
namespace varnoke {

// [SECTION] Editing types

enum class Tool : uint8_t { Select = 0, Walls = 1, AccessPoints = 2, Scale = 3, Measure = 4 };
enum class RightPanelTab : uint8_t { Properties = 0, Survey = 1 };
enum class PendingAction : uint8_t { NewFromPlan = 0, Open = 1, CloseProject = 2, Quit = 3 };
enum class UnsavedChoice : uint8_t { Save = 0, Discard = 1, Cancel = 2 };

struct SelectAccessPoint {
  uint32_t id = 0;
  bool operator==(const SelectAccessPoint&) const = default;
};
struct SelectWall {
  uint64_t index = 0;
  bool operator==(const SelectWall&) const = default;
};
struct SelectSurveyPoint {
  uint32_t id = 0;
  bool operator==(const SelectSurveyPoint&) const = default;
};
// std::monostate: nothing selected.
using Selection = std::variant<std::monostate, SelectAccessPoint, SelectWall, SelectSurveyPoint>;

// The two clicked plan points (pixels) and the distance typed so far.
struct PendingCalibration {
  Vec2 point_a;
  Vec2 point_b;
  std::string distance_text;
};

// Camera of the 3D view; distance 0 lets the view choose one on first display.
struct OrbitCamera {
  std::optional<std::array<float, 3>> target;  // unset: the plan centre
  float yaw = 0.35f;
  float pitch = 0.85f;
  float distance = 0.0f;
  bool operator==(const OrbitCamera&) const = default;
};

struct ScreenRect {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// Which floor and which shared plan image the plan texture was made from.
struct PlanTextureKey {
  uint64_t floor = 0;
  uint64_t plan_serial = 0;  // PlanEntry::serial
  bool operator==(const PlanTextureKey&) const = default;
};

// [SECTION] Background jobs
//
// The parts of the newest heat-map result that the view holds.
struct HeatmapView {
  std::optional<TextureHandle> heatmap_texture;
  std::shared_ptr<const MetricRaster> heatmap_raster;
  std::shared_ptr<const SurveyComparison> comparison;
  std::optional<Variogram> variogram;
  uint64_t measured_networks = 0;
  std::optional<std::chrono::nanoseconds> compute_time;
  uint64_t rasters_recomputed = 0;
};

// [SECTION] The record

struct AppState {
  AppState() = default;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Heat-map view and the link to the "heatmap" worker.
  HeatmapView heatmap_view;
  float heatmap_opacity = 0.6f;
  float diff_hide_db = 0.0f;
  bool show_heatmap = true;
  Band heatmap_band = Band::G5;
  HeatmapSource heatmap_source = HeatmapSource::Predicted;
  HeatmapMetric heatmap_metric = HeatmapMetric::Signal;
  Sender<HeatmapJob> heatmap_jobs;
  Receiver<HeatmapResult> heatmap_results;
  std::optional<HeatmapRequest> last_request;
  uint64_t request_generation = 0;
  uint64_t result_generation = 0;
  // Results of generations below this answer an earlier document or floor and
  // are dropped; `request_floor` is the floor of the last request sent.
  uint64_t heatmap_accept_from = 0;
  std::optional<uint64_t> request_floor;
  bool heatmap_worker_lost = false;  // the worker ended; reported once

  // Plan texture and logo.
  std::optional<PlanTextureKey> plan_texture_key;
  std::optional<TextureHandle> plan_texture;
  std::optional<TextureHandle> logo_handle;

  // Background jobs: a present slot means its job runs.
  std::optional<ScanJob> scan_job;
  std::optional<std::string> adapter_error;
  std::unique_ptr<Scanner> wlan_scanner;
  bool use_simulated_scanner = false;
  std::vector<std::string> skipped_csv_rows;
  uint64_t active_survey = 0;
  std::optional<RunningReport> report_job;
  WallDetectState wall_detect;
  std::optional<FileJob> file_job;  // a plan import or project open under way
  // How jobs start their threads; tests put a fake in its place.
  ThreadSpawner spawn_thread = spawn_named_thread;
  std::optional<Receiver<UpdateMessage>> update_check;
  std::optional<Release> available_release;
  bool update_check_manual = false;

  // Settings and catalog.
  UiPrefs prefs;
  CatalogWindowState catalog_window;

  // The open project; installed and removed only through set_document.
  std::optional<Document> document;
  // Raised by every set_document, so a job can tell the document it started
  // on from a later one.
  uint64_t document_serial = 0;

  // Editing state of the plan canvas.
  Tool tool = Tool::Select;
  Selection selection;
  std::optional<CanvasDrag> drag;
  std::optional<Vec2> wall_anchor;
  std::optional<Vec2> scale_first_point;
  std::optional<PendingCalibration> pending_calibration;
  uint32_t wall_material = 1;
  std::optional<float> new_wall_thickness;

  // Plan view and 3D view.
  Vec2 pan;
  float zoom = 1.0f;
  bool fit_requested = false;
  bool auto_fit = false;
  std::optional<ScreenRect> last_canvas_size;
  std::optional<std::string> hover_info;
  OrbitCamera orbit_camera;
  bool view_3d = false;
  bool show_other_floors = true;

  // Windows and panels.
  RightPanelTab right_tab = RightPanelTab::Properties;
  bool floor_settings_open = false;
  bool materials_window_open = false;
  bool requirements_window_open = false;
  bool about_open = false;
  bool shortcuts_open = false;
  bool report_window_open = false;
  std::string report_author;
  std::vector<std::pair<Band, bool>> report_bands;
  bool report_english = false;
  bool report_compare = true;
  bool update_window_open = false;

  // Status and closing.
  std::optional<StatusMessage> status;
  std::optional<PendingAction> pending_action;
  bool close_allowed = false;

  // A text or number field was being typed into when the frame started.
  // Commands that read or replace the document wait in `after_typing` while
  // it is, and the frame runs them, in order, once the typing has ended as
  // Enter ends it and the typed value is in the document.
  bool typing_open = false;
  std::vector<std::function<void(AppState&, Gui&)>> after_typing;
};

// Posts the one status notice, replacing the current one, stamped now.
void set_status(AppState& state, std::string text, bool is_error);

bool has_selection(const AppState& state);

}  // namespace varnoke
