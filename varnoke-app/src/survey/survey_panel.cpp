/*
 * Keeps a project's surveys and the state around them: which one is active, adding and deleting,
 * import from a CSV file, edits of settings and names, and the texts and lookups shown for them.
 * The active survey is an index into the project's survey vector, so it is checked against the
 * size before use and set again after the vector changes. Changes to the project push an undo step
 * before they write, and the commit functions compare first, so an unchanged value leaves no step.
 * An import goes from the dialog through a bounded read to the parser, and touches the document
 * only once both have succeeded.
 */
#include <varnoke/app/survey/survey_panel.hpp>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <memory>
#include <new>
#include <streambuf>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <varnoke/app/canvas/canvas_texts.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/look/text_util.hpp>
#include <varnoke/app/shell/shell.hpp>
#include <varnoke/app/look/texts.hpp>
#include <varnoke/app/survey/survey_texts.hpp>
#include <varnoke/core/channel.hpp>
#include <varnoke/core/numeric.hpp>
#include <varnoke/core/survey.hpp>
#include <varnoke/io/file_error.hpp>
#include <varnoke/io/survey_csv.hpp>

namespace varnoke {
namespace {

std::string decimals(double value, int count, bool sign = false) {
  return fixed_text(value, count, sign);
}

// The file name an import names its survey after.
std::string import_file_name(const std::filesystem::path& path) {
  // filename() is empty for a path that ends in a separator, and "." or ".." names a folder, so
  // all three fall back to the default name.
  const std::filesystem::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return texts::kDefaultCsvName;
  return lossy_utf8(name.string());
}

// Takes a pointer because that is what unique_ptr hands its deleter; the descriptor itself stays
// in a local of read_csv_bytes.
void close_fd(int* fd) {
  ::close(*fd);
}

// The chosen file, whole, or the cause the user reads behind the file name.
// The type and size are checked on the open descriptor before any byte is
// read: O_NONBLOCK keeps a named pipe from blocking the window in open().
Result<std::string, std::string> read_csv_bytes(const std::filesystem::path& path, Lang lang) {
  // Cleared so that a failure that sets no errno is reported as EIO and not as the cause of some
  // earlier call.
  errno = 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return err(describe_file_error(FileError::from_errno(errno != 0 ? errno : EIO)));
  // Made only after open() succeeded, so it never closes -1. It closes the descriptor on every
  // later return and also when a resize throws.
  const std::unique_ptr<int, void (*)(int*)> closer(&fd, close_fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return err(describe_file_error(FileError::from_errno(errno)));
  // Opening a folder read-only succeeds on POSIX, so this is where folders, pipes and devices are
  // turned away.
  if (!S_ISREG(st.st_mode)) return err(texts::kCsvNotAFile.in(lang));
  // The shift turns bytes into whole MiB for the message, which both size checks below share.
  const std::string too_large =
      format_text(texts::kCsvTooLarge.in(lang), {std::to_string(kMaxSurveyCsvBytes >> 20)});
  if (static_cast<uint64_t>(st.st_size) > kMaxSurveyCsvBytes) return err(too_large);
  std::string bytes;
  // One byte more than the bound tells a file that grew since fstat.
  bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
  // Bytes read so far, never more than bytes.size(). For a file of 1000 bytes the buffer holds
  // 1001: the reads bring 1000, the next returns 0 and the loop ends without growing the buffer.
  std::size_t done = 0;
  for (;;) {
    // A full buffer means the file grew. The buffer doubles, capped at one byte over the bound,
    // and when even that is full the file is too large.
    if (done == bytes.size()) {
      if (bytes.size() > kMaxSurveyCsvBytes) return err(too_large);
      bytes.resize(std::min<std::size_t>(bytes.size() * 2, kMaxSurveyCsvBytes + 1));
    }
    const ssize_t n = ::read(fd, bytes.data() + done, std::min<std::size_t>(bytes.size() - done, 1u << 20));
    // A signal came before any byte was read; nothing is lost by asking again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return err(describe_file_error(FileError::from_errno(errno)));
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Cuts the unused tail, whose zero bytes would otherwise reach the parser as text.
  bytes.resize(done);
  return bytes;
}

// Reads the bytes in place, without a copy.
struct BytesBuf : std::streambuf {
  // The whole string is the read area, and the base class reports the end of input after it. The
  // string must outlive the buffer and must not be resized meanwhile.
  explicit BytesBuf(std::string& bytes) { setg(bytes.data(), bytes.data(), bytes.data() + bytes.size()); }
};

// Joins the bounded read and the parser, and turns the failure of either into text for the user.
// Running out of memory in either one is caught here too, so it ends the import and not the
// program.
Result<SurveyCsv, std::string> read_csv_file(const std::filesystem::path& path, const std::string& name,
                                             const FloorPlan& plan, Lang lang) {
  try {
    auto bytes = read_csv_bytes(path, lang);
    if (!bytes) return err(std::move(bytes).error());
    BytesBuf buf(*bytes);
    std::istream in(&buf);
    FileResult<SurveyCsv> read = read_survey_csv(in, name, plan);
    if (!read) return err(describe_file_error(read.error()));
    return std::move(read).value();
  } catch (const std::bad_alloc&) {
    return err(texts::kCsvNoMemory.in(lang));
  }
}

}  // namespace

// [SECTION] Active survey

void clamp_active_survey(AppState& state) {
  if (!state.document) return;
  const std::size_t n = state.document->project.surveys.size();
  // Zero surveys are handled apart because n - 1 would wrap around. With three surveys an index of
  // 5 becomes 2.
  state.active_survey = n == 0 ? 0 : std::min<uint64_t>(state.active_survey, n - 1);
}

// The pointer leads into the project's vector, so adding or erasing a survey makes it invalid. It
// is null without a document and when the index is past the end.
const Survey* current_survey(const AppState& state) {
  if (!state.document) return nullptr;
  const std::vector<Survey>& surveys = state.document->project.surveys;
  return state.active_survey < surveys.size() ? &surveys[state.active_survey] : nullptr;
}

void add_survey(AppState& state) {
  if (!state.document) return;
  Document& doc = *state.document;
  push_plain_undo(doc);
  std::vector<Survey>& surveys = doc.project.surveys;
  // The size is read before the append, so with two surveys the new one is numbered 3.
  surveys.push_back(Survey{
      format_text(tr(texts::kNewSurveyName), {std::to_string(surveys.size() + 1)}), std::string(), {}});
  state.active_survey = surveys.size() - 1;
}

bool delete_active_survey(AppState& state) {
  if (!current_survey(state)) return false;
  Document& doc = *state.document;
  push_plain_undo(doc);
  doc.project.surveys.erase(doc.project.surveys.begin() + static_cast<std::ptrdiff_t>(state.active_survey));
  // Moves to the survey before the deleted one. When the first is deleted the index stays 0, which
  // is then the next survey, or none if the list is empty.
  if (state.active_survey > 0) --state.active_survey;
  // The selection and the drag may refer to a point of the survey just erased.
  state.selection = std::monostate{};
  state.drag.reset();
  return true;
}

std::string survey_counts_text(const Survey& survey, Lang lang) {
  return format_text(texts::kSurveyCounts.in(lang), {std::to_string(survey.measurements.size()),
                                                     std::to_string(survey_networks(survey).size())});
}

// [SECTION] Scanning and comparison

std::string wlan_choice_tooltip(const AppState& state, Lang lang) {
  // An open scanner gives its own name. start_scan moves it out of the state and take_scan_result
  // puts it back, so during an adapter scan the general text shows unless an error is remembered.
  if (state.wlan_scanner) return state.wlan_scanner->name();
  if (!state.adapter_error || state.adapter_error->empty()) return texts::kOsWifiAdapter.in(lang);
  return format_text(texts::kAdapterUnavailable.in(lang), {*state.adapter_error});
}

std::string scanning_status_text(Vec2 position, Lang lang) {
  return format_text(texts::kScanningAt.in(lang), {decimals(position.x, 1), decimals(position.y, 1)});
}

void start_measuring(AppState& state) {
  state.tool = Tool::Measure;
  // Drops what other tools left half done, so that a wall or a scale line is not continued later
  // from an old point.
  state.wall_anchor.reset();
  state.scale_first_point.reset();
  state.drag.reset();
  state.right_tab = RightPanelTab::Survey;
}

std::optional<std::string> comparison_text(const SurveyComparison* comparison, Band band, Lang lang) {
  // Without deltas there is no mean to report. The mean carries its sign, while a root mean square
  // is never negative and goes without one.
  if (!comparison || comparison->deltas.empty()) return std::nullopt;
  return format_text(texts::kComparison.in(lang),
                     {std::to_string(comparison->deltas.size()), band_label(band),
                      decimals(comparison->mean_db, 1, true), decimals(comparison->rms_db, 1)});
}

const TextPair& comparison_verdict(float mean_db) {
  // Exactly 3 dB either way still counts as a match.
  if (mean_db > 3.0f) return texts::kComparisonStronger;
  if (mean_db < -3.0f) return texts::kComparisonWeaker;
  return texts::kComparisonMatches;
}

// [SECTION] CSV import

std::span<const std::string> shown_skipped_rows(const std::vector<std::string>& rows) {
  // The span borrows from rows, which must outlive it. The count is bounded first because first()
  // must not be asked for more than there is.
  return std::span<const std::string>(rows).first(std::min(rows.size(), kMaxSkippedRowsShown));
}

bool survey_export_enabled(const AppState& state) {
  return current_survey(state) != nullptr;
}

void import_survey_csv(AppState& state, Gui& gui) {
  const std::vector<FileFilter> filters = {{texts::kCsvFilter, {"csv", "txt"}}};
  const std::optional<std::filesystem::path> path =
      dialog_path(state, gui.file_dialogs().open_file(tr(texts::kImportCsvTitle), filters));
  if (!path || !state.document) return;
  const std::string name = import_file_name(*path);
  // Read and parsed before anything changes, so a failed import leaves the project, its undo steps
  // and the earlier list of skipped rows as they were.
  Result<SurveyCsv, std::string> read = read_csv_file(*path, name, state.document->project.plan, ui_lang());
  if (!read) {
    set_status(state, format_text(tr(texts::kCouldNotImport), {name, read.error()}), true);
    return;
  }
  SurveyCsv imported = std::move(read).value();
  Document& doc = *state.document;
  try {
    // Room first, so the survey's append below cannot fail after the undo step.
    doc.project.surveys.reserve(doc.project.surveys.size() + 1);
    push_plain_undo(doc);
  } catch (const std::bad_alloc&) {
    set_status(state, format_text(tr(texts::kCouldNotImport), {name, tr(texts::kCsvNoMemory)}), true);
    return;
  }
  // Counted now, because the move below takes the measurements away.
  const std::size_t points = imported.survey.measurements.size();
  doc.project.surveys.push_back(std::move(imported.survey));
  state.active_survey = doc.project.surveys.size() - 1;
  // Replaces the list of the import before, so an import without warnings also clears it.
  state.skipped_csv_rows = std::move(imported.warnings);
  if (state.skipped_csv_rows.empty())
    set_status(state, format_text(tr(texts::kImported), {std::to_string(points), name}), false);
  else
    set_status(state,
               format_text(tr(texts::kImportedSkipped),
                           {std::to_string(points), name, std::to_string(state.skipped_csv_rows.size())}),
               true);
}

// [SECTION] Settings

SurveySettingsWork survey_settings_work(const Project& project) {
  const MeasuredSettings& s = project.survey_settings;
  // These are the fields that same_survey_settings compares and commit_survey_settings writes
  // back; the three must be kept in step.
  return {s.interpolation, s.ssids, s.missing_rssi};
}

bool same_survey_settings(const SurveySettingsWork& work, const MeasuredSettings& stored) {
  const InterpolationSettings& a = work.interpolation;
  const InterpolationSettings& b = stored.interpolation;
  return a.method == b.method && same_float(a.idw_power, b.idw_power) && a.neighbors == b.neighbors &&
         same_float(a.max_distance_m, b.max_distance_m) && work.ssids == stored.ssids &&
         same_float(work.missing_rssi, stored.missing_rssi);
}

// Returns true only when something was stored. The undo step is pushed between the comparison and
// the writes, so it holds the old values.
bool commit_survey_settings(Document& document, const SurveySettingsWork& work, SteadyTime now) {
  MeasuredSettings& stored = document.project.survey_settings;
  if (same_survey_settings(work, stored)) return false;
  push_undo_tagged_at(document, "survey-settings", now);
  stored.interpolation = work.interpolation;
  stored.ssids = work.ssids;
  stored.missing_rssi = work.missing_rssi;
  return true;
}

bool commit_survey_name(Document& document, std::size_t survey, const std::string& name, SteadyTime now) {
  std::vector<Survey>& surveys = document.project.surveys;
  // An index past the end is refused as well, so a survey deleted during typing does no harm here.
  if (survey >= surveys.size() || surveys[survey].name == name) return false;
  push_undo_tagged_at(document, "survey-name", now);
  surveys[survey].name = name;
  return true;
}

void set_all_networks(std::vector<std::string>& ssids, bool all, const std::vector<std::string>& heard) {
  // An empty list stands for all networks. Switching "all" off starts with the first network
  // heard; if none was heard the list stays empty and so still means all.
  ssids.clear();
  if (!all && !heard.empty()) ssids.push_back(heard.front());
}

void set_network_included(std::vector<std::string>& ssids, const std::string& ssid, bool included) {
  // Adds without looking for a copy, so the caller must not include a name twice. Removing the
  // last name leaves the list empty, which set_all_networks uses for all networks.
  if (included)
    ssids.push_back(ssid);
  else
    std::erase(ssids, ssid);
}

// [SECTION] Survey-point editor

std::optional<uint16_t> channel_from_frequency(uint32_t f) {
  // These two channels lie off the 5 MHz steps of their bands, so they are matched by value before
  // the formulas.
  if (f == 2484) return 14;
  if (f == 5935) return 2;
  // The range test comes first, so the unsigned subtraction cannot wrap. 2437 gives 6, 5955 gives
  // 1 in the 6 GHz band and 5180 gives 36; a value between steps, such as 5182, gives nothing.
  if (f >= 2412 && f <= 2472 && (f - 2407) % 5 == 0) return static_cast<uint16_t>((f - 2407) / 5);
  if (f >= 5955 && f <= 7115 && (f - 5950) % 5 == 0) return static_cast<uint16_t>((f - 5950) / 5);
  if (f >= 5150 && f <= 5925 && f % 5 == 0) return static_cast<uint16_t>((f - 5000) / 5);
  return std::nullopt;
}

std::vector<BssReading> readings_by_signal(std::vector<BssReading> readings) {
  // The IEEE total order as a signed integer: negative floats' magnitude bits
  // are flipped so that they count down.
  auto key = [](float v) {
    // Plain bits would rank -70 (0xC28C0000) above -40 (0xC2200000). Flipping all but the sign bit
    // gives 0xBD73FFFF and 0xBDDFFFFF, so -40 comes first. A NaN gets a fixed place too, where
    // comparing floats directly would break the order the sort relies on.
    const auto bits = std::bit_cast<int32_t>(v);
    return bits ^ static_cast<int32_t>(static_cast<uint32_t>(bits >> 31) >> 1);
  };
  std::stable_sort(readings.begin(), readings.end(),
                   [&](const BssReading& a, const BssReading& b) { return key(a.rssi) > key(b.rssi); });
  return readings;
}

std::optional<float> point_delta(const SurveyComparison* comparison, uint32_t id) {
  if (!comparison) return std::nullopt;
  for (const PointDelta& d : comparison->deltas)
    if (d.id == id) return d.delta_db;
  return std::nullopt;
}

// Returns a copy, so later edits to the survey do not reach it. A selected point that the active
// survey no longer holds is deselected on the way; selections of other kinds are left alone.
std::optional<Measurement> selected_survey_point(AppState& state) {
  const auto* selected = std::get_if<SelectSurveyPoint>(&state.selection);
  if (!selected) return std::nullopt;
  const Survey* survey = current_survey(state);
  if (survey)
    for (const Measurement& m : survey->measurements)
      if (m.id == selected->id) return m;
  state.selection = std::monostate{};
  return std::nullopt;
}

}  // namespace varnoke
