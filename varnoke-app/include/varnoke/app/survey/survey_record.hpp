#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <varnoke/app/platform/gui.hpp>
#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/core/project.hpp>
#include <varnoke/core/result.hpp>
#include <varnoke/scan/scanner.hpp>

// Recording survey points: a Measure click starts the "wifi-scan" thread, and
// the frame's poll turns its answer into a point of the active survey.
// GUI thread only.
namespace varnoke {

// Opens the computer's adapter scanner; open_wlan_scanner in the program.
using WlanOpener = std::function<Result<std::unique_ptr<Scanner>, ScanError>()>;

// Starts a scan at `position` (metres on the current floor's plan, already
// clamped to it by the canvas). Refused with an error notice while a scan
// runs. The simulated choice builds a scanner of the current floor; else the
// kept adapter scanner is lent to the thread, or a new one opened (a failure
// goes to adapter_error and the notice, and no job starts). Nothing without a
// document.
void start_scan(AppState& state, Gui& gui, Vec2 position, const WlanOpener& open_wlan);
void start_scan(AppState& state, Gui& gui, Vec2 position);

// One non-blocking poll of the scan job. A handed-back scanner is kept for
// the next scan; a failure (or a thread that ended without answering) clears
// the job and posts its text, also into adapter_error unless it was a
// simulated scan. Readings become one undo step: a point of the active
// survey of the current floor (a first survey is created), selected and
// reported. Readings are dropped silently without a document, and with an
// error notice when the document or floor is not the one clicked. An answer
// that arrives while a field is typed into waits in `after_typing`.
void take_scan_result(AppState& state);

// 1 + the largest id of the survey (1 without points); when that would pass
// the largest id, the smallest id no point has.
uint32_t next_measurement_id(const Survey& survey);

// The survey's source after a scan by `scanner_name`: the name for a survey
// without points; kept when equal or "Mixed…"; else "Mixed (old + name)".
std::string source_after_scan(const Survey& survey, const std::string& scanner_name);

// The job's position on `plan` as it is now: scaled by the pixels per metre
// of the click over those of today, clamped to the plan.
Vec2 rescaled_scan_position(const ScanJob& job, const FloorPlan& plan);

// Where the scan marker goes on the current floor (metres), or none: no
// job, another document or another floor.
std::optional<Vec2> scan_marker_position(const AppState& state);

// Milliseconds since 1970 on the wall clock, 0 before 1970.
int64_t wall_clock_ms();

}  // namespace varnoke
