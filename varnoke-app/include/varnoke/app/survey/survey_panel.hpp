#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <varnoke/app/heatmap/heatmap.hpp>
#include <varnoke/app/platform/gui.hpp>
#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/shell/document.hpp>
#include <varnoke/core/project.hpp>
#include <varnoke/core/text.hpp>

// The survey panel's rules apart from drawing: the active survey, the scanner
// choice's hover text, the comparison lines, the CSV import, the settings'
// write-back and the survey-point editor's channel and order. GUI thread.
//
// [SECTION] Active survey
// [SECTION] Scanning and comparison
// [SECTION] CSV import
// [SECTION] Settings
// [SECTION] Survey-point editor
namespace varnoke {

// [SECTION] Active survey

// Keeps active_survey on the current floor's last survey (0 when it has none).
void clamp_active_survey(AppState& state);
// The current floor's survey at active_survey; null without one.
const Survey* current_survey(const AppState& state);

// "New": one plain undo step, a survey "Survey {n}" (n = surveys before + 1)
// appended and made active. Nothing without a document.
void add_survey(AppState& state);
// "Delete": one plain undo step removing the active survey; the survey before
// it becomes active and the selection is cleared. False, changing nothing,
// without an active survey.
bool delete_active_survey(AppState& state);

// "{points} points · {BSSIDs} networks (BSSID)".
std::string survey_counts_text(const Survey& survey, Lang lang);

// [SECTION] Scanning and comparison

// The hover text of "This computer's WiFi": the kept scanner's name, else the
// adapter's state.
std::string wlan_choice_tooltip(const AppState& state, Lang lang);
// "Scanning at (x, y) m… stay still", one decimal.
std::string scanning_status_text(Vec2 position, Lang lang);
// What the key S does: the Measure tool, no pending wall or scale point, no
// drag, the Survey tab.
void start_measuring(AppState& state);

// The comparison's first line, with the band shown; none without deltas.
std::optional<std::string> comparison_text(const SurveyComparison* comparison, Band band, Lang lang);
// The verdict of a mean difference: stronger above 3 dB, weaker below -3 dB,
// matching from -3 to 3 inclusive.
const TextPair& comparison_verdict(float mean_db);

// [SECTION] CSV import

// At most this many skipped rows are listed.
inline constexpr std::size_t kMaxSkippedRowsShown = 50;
// The skipped rows the panel lists: the first 50.
std::span<const std::string> shown_skipped_rows(const std::vector<std::string>& rows);
// "Export CSV…" is enabled with an active survey on the current floor.
bool survey_export_enabled(const AppState& state);

// The largest survey CSV file "Import CSV…" reads.
inline constexpr uint64_t kMaxSurveyCsvBytes = uint64_t{64} << 20;

// "Import CSV…": asks for a file, reads it into a new active survey of the
// current floor as one plain undo step, keeps the skipped rows' messages and
// reports the outcome. A cancel, or no document, does nothing; a failure
// posts one error notice and changes nothing else. Anything but a regular
// file (a folder, a named pipe, a device) and files over kMaxSurveyCsvBytes
// are refused before they are read; running out of memory is a failure too.
void import_survey_csv(AppState& state, Gui& gui);

// [SECTION] Settings

// Working copies of the project's survey settings for one frame.
struct SurveySettingsWork {
  InterpolationSettings interpolation;
  std::vector<std::string> ssids;
  float missing_rssi = 0;
};
SurveySettingsWork survey_settings_work(const Project& project);

// Floats by same_float (a stored NaN equals itself), the rest exactly.
bool same_survey_settings(const SurveySettingsWork& work, const MeasuredSettings& stored);

// The write-back after the section: when the copies differ, an edit tagged
// "survey-settings" at `now` and the store. True when it stored.
bool commit_survey_settings(Document& document, const SurveySettingsWork& work, SteadyTime now);
// The name field's write-back: when `name` differs from the survey's, an
// edit tagged "survey-name" and the store. False for an index past the end.
bool commit_survey_name(Document& document, std::size_t survey, const std::string& name, SteadyTime now);

// "All networks" toggled: checked empties the list; unchecked selects the
// first SSID heard (none heard: stays empty).
void set_all_networks(std::vector<std::string>& ssids, bool all, const std::vector<std::string>& heard);
// One network's box: checking appends it, unchecking removes every copy.
void set_network_included(std::vector<std::string>& ssids, const std::string& ssid, bool included);

// [SECTION] Survey-point editor

// The channel number of a centre frequency (MHz); none off the channel plans.
// The band is not told: 2412 and 5955 MHz are both channel 1.
std::optional<uint16_t> channel_from_frequency(uint32_t frequency_mhz);
// Strongest first by the floats' total order (a NaN without sign first);
// equal values keep their order.
std::vector<BssReading> readings_by_signal(std::vector<BssReading> readings);
// The first delta of the point in the comparison, if any.
std::optional<float> point_delta(const SurveyComparison* comparison, uint32_t id);
// The selected survey point of the active survey; none (and the selection
// cleared) when it is not there.
std::optional<Measurement> selected_survey_point(AppState& state);

}  // namespace varnoke
