#include <varnoke/app/survey/survey_record.hpp>

#include <varnoke/core/ids.hpp>

#include <cmath>

#include <varnoke/app/canvas/canvas_hit.hpp>
#include <varnoke/app/canvas/canvas_texts.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/look/texts.hpp>
#include <varnoke/app/platform/thread.hpp>
#include <varnoke/app/shell/document.hpp>
#include <varnoke/app/shell/shell.hpp>
#include <varnoke/app/survey/survey_texts.hpp>
#include <varnoke/scan/simulated.hpp>
#include <varnoke/scan/wlan.hpp>
#include <varnoke/core/text_format.hpp>

namespace varnoke {
namespace {

std::string one_decimal(double value) {
  return fixed_text(value, 1);
}

bool on_job_floor(const AppState& state, const ScanJob& job) {
  return state.document && job.document_serial == state.document_serial &&
         current_plan(*state.document)->serial == job.plan_serial;
}

void fail_scan(AppState& state, const ScanJob& job, std::string text) {
  // Only the computer's adapter is remembered as unavailable.
  if (job.scanner_name != kSimulatedScannerName) state.adapter_error = text;
  set_status(state, std::move(text), true);
}

}  // namespace

int64_t wall_clock_ms() {
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return std::max<int64_t>(since.count(), 0);
}

uint32_t next_measurement_id(const Survey& survey) {
  std::vector<uint32_t> used;
  used.reserve(survey.measurements.size());
  for (const Measurement& m : survey.measurements) used.push_back(m.id);
  return next_free_id(std::move(used));
}

std::string source_after_scan(const Survey& survey, const std::string& scanner_name) {
  if (survey.measurements.empty()) return scanner_name;
  if (survey.source == scanner_name || survey.source.starts_with("Mixed")) return survey.source;
  return "Mixed (" + survey.source + " + " + scanner_name + ")";
}

Vec2 rescaled_scan_position(const ScanJob& job, const FloorPlan& plan) {
  const float now_ppm = pixels_per_metre(plan);
  const float f = job.pixels_per_metre / now_ppm;
  Vec2 p = job.position;
  if (std::isfinite(f) && f > 0 && f != 1.0f) p = Vec2{p.x * f, p.y * f};
  return clamp_to_plan(plan, p);
}

std::optional<Vec2> scan_marker_position(const AppState& state) {
  if (!state.scan_job || !on_job_floor(state, *state.scan_job)) return std::nullopt;
  return rescaled_scan_position(*state.scan_job, state.document->project.plan);
}

void start_scan(AppState& state, Gui& gui, Vec2 position) {
  start_scan(state, gui, position, [] { return open_wlan_scanner(); });
}

void start_scan(AppState& state, Gui& gui, Vec2 position, const WlanOpener& open_wlan) {
  if (!state.document) return;
  if (state.scan_job) {
    set_status(state, tr(texts::kScanAlreadyRunning), true);
    return;
  }
  const Project& project = state.document->project;
  std::unique_ptr<Scanner> scanner;
  const bool simulated = state.use_simulated_scanner;
  if (simulated) {
    scanner = new_simulated_scanner(project.aps, project.walls, project.materials, project.settings,
                                    static_cast<uint64_t>(wall_clock_ms()));
  } else {
    scanner = std::move(state.wlan_scanner);
    if (!scanner) {
      Result<std::unique_ptr<Scanner>, ScanError> opened = open_wlan();
      if (!opened) {
        std::string text = format_scan_error(opened.error());
        state.adapter_error = text;
        set_status(state, std::move(text), true);
        return;
      }
      state.adapter_error.reset();
      scanner = std::move(*opened);
    }
  }

  ScanJob job;
  job.scanner_name = scanner->name();
  job.position = position;
  job.document_serial = state.document_serial;
  job.plan_serial = current_plan(*state.document)->serial;
  job.pixels_per_metre = pixels_per_metre(project.plan);
  ChannelEnds<ScanMessage> channel = make_channel<ScanMessage>();
  job.receiver = std::move(channel.receiver);
  // std::function must be copyable; the thread's one-owner arguments ride in
  // a shared box, released with the closure when the thread cannot start.
  auto args = std::make_shared<ScanThreadArgs>(ScanThreadArgs{std::move(channel.sender), std::move(scanner),
                                                              position, !simulated, gui.repaint_handle()});
  Result<Unit, std::string> started =
      spawn_named_thread("wifi-scan", [args] { run_scan_thread(std::move(*args)); });
  if (!started) {
    set_status(state, std::move(started.error()), true);
    return;
  }
  job.started = std::chrono::steady_clock::now();
  state.scan_job = std::move(job);
}

void take_scan_result(AppState& state) {
  if (!state.scan_job) return;
  // Recording selects the new point, which takes the fields being typed
  // into off the screen: the answer waits for the typing to end, so the
  // typed value lands first on what it was typed for.
  if (state.scan_job->receiver.ready() &&
      wait_for_typing(state, [](AppState& s, Gui&) { take_scan_result(s); }))
    return;
  TryRecv<ScanMessage> got = state.scan_job->receiver.try_recv();
  if (got.status == RecvStatus::Empty) return;
  const ScanJob job = std::move(*state.scan_job);
  state.scan_job.reset();
  if (got.status == RecvStatus::Disconnected) {
    // A thread that ended without answering is a failed scan, so the next
    // click can start another; no scanner came back, so the adapter is
    // opened anew.
    fail_scan(state, job, format_text(tr(texts::kJobLost), {tr(texts::kJobScan)}));
    return;
  }
  ScanMessage message = std::move(*got.value);
  // Before the result is looked at: a failed adapter scan hands its scanner
  // back too.
  if (message.scanner) state.wlan_scanner = std::move(message.scanner);
  if (!message.result) {
    fail_scan(state, job, format_scan_error(message.result.error()));
    return;
  }
  if (!state.document) return;
  if (!on_job_floor(state, job)) {
    set_status(state, tr(texts::kScanAfterChange), true);
    return;
  }
  Document& doc = *state.document;
  Project& project = doc.project;
  const Vec2 position = rescaled_scan_position(job, project.plan);

  doc.last_edit.reset();
  push_undo(doc);
  if (project.surveys.empty()) {
    project.surveys.push_back(Survey{tr(texts::kFirstSurveyName), job.scanner_name, {}});
    state.active_survey = 0;
  }
  const std::size_t target = std::min<std::size_t>(state.active_survey, project.surveys.size() - 1);
  Survey& survey = project.surveys[target];
  survey.source = source_after_scan(survey, job.scanner_name);
  const uint32_t id = next_measurement_id(survey);
  std::vector<BssReading> readings = std::move(message.result).value();
  const std::size_t heard = readings.size();
  survey.measurements.push_back(Measurement{id, position, wall_clock_ms(), std::move(readings)});
  state.selection = SelectSurveyPoint{id};

  const auto elapsed = std::chrono::steady_clock::now() - job.started;
  const float seconds = elapsed.count() < 0 ? 0.0f : std::chrono::duration<float>(elapsed).count();
  std::string text = format_text(tr(texts::kPointRecorded),
                                 {std::to_string(id), std::to_string(heard), one_decimal(seconds)});
  // An adapter whose driver gives no dBm figure would otherwise leave points
  // that heard nothing, with no word why.
  // Appended in two steps: GCC 12 misreads " " + std::string&& as an
  // out-of-bounds copy at -O3.
  if (message.unitless_networks > 0) {
    text += ' ';
    text += format_text(tr(texts::kUnitlessNetworksLeftOut), {std::to_string(message.unitless_networks)});
  }
  set_status(state, std::move(text), false);
}

}  // namespace varnoke
