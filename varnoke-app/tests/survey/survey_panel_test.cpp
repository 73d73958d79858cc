/*
 * Exercises the functions behind the survey panel directly on an AppState, with a fake GUI in
 * place of real dialogs. A shared fixture opens an in-memory project and a temporary directory, so
 * a test can write a CSV, queue it as the dialog's answer and run the import. Edits act on the
 * document and its undo stack, while the active survey index, selection, notice and skipped rows
 * live beside it in the state. Undo leaves that index as it was, which is why several tests call
 * the clamp afterwards. Time-dependent edits take their clock value as an argument, so merging is
 * tested without sleeping.
 */
#include <varnoke/app/survey/survey_panel.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include <sys/stat.h>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/shell/shell.hpp>
#include <varnoke/app/survey/survey_texts.hpp>
#include <varnoke/scan/simulated.hpp>

// The survey panel's rules: the active survey, the hover and comparison
// texts, the CSV import, the settings' write-back and the point editor.
namespace varnoke {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Stands for an opened adapter where the name is what matters; its scan succeeds with an empty
// list.
class NamedScanner final : public Scanner {
 public:
  const char* name() const override { return "Linux nl80211"; }
  ScanResult scan(float, float) override { return std::vector<BssReading>{}; }
};

// The default BSSID is the same for every reading, so a test that counts networks has to pass its
// own.
BssReading reading(std::string ssid, float rssi, std::string bssid = "02:00:00:00:00:01") {
  return {std::move(bssid), std::move(ssid), rssi, 5180, SecurityKind::Open};
}

// The source is filled in here, which sets these surveys apart from one made by add_survey, whose
// source starts empty.
Survey survey(std::string name, std::vector<Measurement> points = {}) {
  return Survey{std::move(name), "CSV: x.csv", std::move(points)};
}

// Each test gets its own directory and an open 800 by 600 project without surveys.
class SurveyPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/varnoke-survey-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    open({});
  }
  void TearDown() override {
    // The language flag is global and outlives the fixture; without the reset, a test that chose
    // English would change the texts of the next one.
    ui_is_english = false;
    fs::remove_all(dir_);
  }
  // Replaces the whole document, so undo counts start again from zero. The active index and the
  // skipped rows belong to the state, and tests that depend on them set them afterwards.
  void open(std::vector<Survey> surveys) {
    Project p;
    p.materials = default_materials();
    p.plan = FloorPlan{800, 600, std::nullopt};
    p.surveys = std::move(surveys);
    set_document(state_, gui_, new_document(std::move(p), std::nullopt, std::nullopt));
  }
  // The reference belongs to the current document. Ask for it again after open() or an undo
  // instead of keeping it, and do not call it when no document is open.
  Project& project() { return state_.document->project; }
  std::size_t undo_steps() { return state_.document->undo_stack.size(); }

  fs::path write(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    // The stream is a temporary that closes at the end of this statement, so the whole text is on
    // disk before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // A file of `good` readable rows and `bad` rows with an impossible signal.
  fs::path csv(const std::string& name, int good, int bad) {
    std::string text = "point,x_m,y_m,bssid,rssi_dbm,frequency_mhz\n";
    for (int i = 0; good + bad > 0; ++i) {
      // A bad row falls on every seventh line from index 3 while both kinds remain, and on each
      // line once the good ones run out. With 17 good and 3 bad rows, indices 3, 10 and 17 are
      // bad; with 5 and 120, index 3 is bad and so is everything from index 6 on.
      const bool is_bad = bad > 0 && (good == 0 || i % 7 == 3);
      (is_bad ? bad : good) -= 1;
      text += std::to_string(i + 1) + "," + std::to_string(i) + ".5,1,aa:bb:cc:dd:ee:0" +
              std::to_string(i % 10) + "," + (is_bad ? "-200" : "-61") + ",5180\n";
    }
    return write(name, text);
  }
  void import_answering(std::optional<fs::path> path) {
    // Queues one answer for the next file dialog; nullopt plays the user's cancel.
    gui_.dialogs.answers = {std::move(path)};
    import_survey_csv(state_, gui_);
  }

  fs::path dir_;
  FakeGui gui_;
  AppState state_;
};

TEST_F(SurveyPanel, NewDeleteAndClampKeepTheActiveSurveyOnTheFloor) {
  ui_is_english = true;
  // "New" numbers by count, even when that name exists already.
  open({survey("A"), survey("Survey 3")});
  add_survey(state_);
  ASSERT_EQ(project().surveys.size(), 3u);
  EXPECT_EQ(project().surveys[2].name, "Survey 3");
  EXPECT_EQ(project().surveys[2].source, "");
  // The new survey becomes the active one, at the end of the list.
  EXPECT_EQ(state_.active_survey, 2u);
  EXPECT_EQ(undo_steps(), 1u);
  undo(state_);
  EXPECT_EQ(project().surveys.size(), 2u);
  // Undo took the third survey away but left the index at 2, so the clamp moves it to the last one
  // left, 1.
  clamp_active_survey(state_);
  EXPECT_EQ(state_.active_survey, 1u);

  struct Case {
    std::size_t surveys;
    uint64_t active;
    uint64_t active_after;
  };
  // Deleting the first of three keeps index 0, which now means S1. Deleting the last of three
  // steps back from 2 to 1. Deleting the sole survey leaves 0 with an empty list.
  for (Case c : {Case{3, 0, 0}, Case{3, 2, 1}, Case{1, 0, 0}}) {
    SCOPED_TRACE(c.active);
    std::vector<Survey> list;
    for (std::size_t i = 0; i < c.surveys; ++i)
      list.push_back(survey(std::string("S").append(std::to_string(i))));
    open(list);
    state_.active_survey = c.active;
    // Set so that the check below can show that deleting a survey also drops the selected point.
    state_.selection = SelectSurveyPoint{1};
    EXPECT_TRUE(delete_active_survey(state_));
    EXPECT_EQ(project().surveys.size(), c.surveys - 1);
    EXPECT_EQ(state_.active_survey, c.active_after);
    EXPECT_FALSE(has_selection(state_));
    EXPECT_EQ(undo_steps(), 1u);
    if (c.active == 0 && c.surveys == 3) {
      EXPECT_EQ(project().surveys[0].name, "S1");
    }
  }
  EXPECT_EQ(current_survey(state_), nullptr);
  // The last case left no surveys, so there is nothing to delete. The call must report false and
  // add no undo step; the one counted next is from the loop's own deletion.
  EXPECT_FALSE(delete_active_survey(state_));
  EXPECT_EQ(undo_steps(), 1u);
  EXPECT_FALSE(survey_export_enabled(state_));

  open({survey("A"), survey("B")});
  // An index past the end counts as no survey for the export until the clamp brings it back to the
  // last one.
  state_.active_survey = 7;
  EXPECT_FALSE(survey_export_enabled(state_));
  clamp_active_survey(state_);
  EXPECT_EQ(state_.active_survey, 1u);
  EXPECT_TRUE(survey_export_enabled(state_));
}

TEST_F(SurveyPanel, HoverScanningAndCountTexts) {
  EXPECT_EQ(wlan_choice_tooltip(state_, Lang::En), "OS WiFi adapter");
  EXPECT_EQ(wlan_choice_tooltip(state_, Lang::Es), "adaptador WiFi del sistema");
  // An empty error text is treated like no error, so the tooltip does not end in a bare
  // "unavailable: ".
  state_.adapter_error = "";
  EXPECT_EQ(wlan_choice_tooltip(state_, Lang::En), "OS WiFi adapter");
  state_.adapter_error = "no WiFi adapter found (is WiFi turned on?)";
  EXPECT_EQ(wlan_choice_tooltip(state_, Lang::En), "unavailable: no WiFi adapter found (is WiFi turned on?)");
  EXPECT_EQ(wlan_choice_tooltip(state_, Lang::Es),
            "no disponible: no WiFi adapter found (is WiFi turned on?)");
  // The error from above is still set, which shows that an open scanner's name takes precedence
  // over it.
  state_.wlan_scanner = std::make_unique<NamedScanner>();
  EXPECT_EQ(wlan_choice_tooltip(state_, Lang::En), "Linux nl80211");

  // 3.25 is exact in binary and lies halfway between two tenths; the tie goes to the even digit
  // and gives 3.2. The 0.04 rounds down to 0.0.
  EXPECT_EQ(scanning_status_text({3.25f, 0.04f}, Lang::En), "Scanning at (3.2, 0.0) m… stay still");
  EXPECT_EQ(scanning_status_text({3.25f, 0.04f}, Lang::Es), "Escaneando en (3.2, 0.0) m… no te muevas");

  // Three readings carry two distinct BSSIDs, because the second point hears the first BSSID again
  // under another SSID. The count must therefore run over the whole survey and not add up the
  // points.
  Survey s = survey(
      "A", {Measurement{
                1, {}, 0, {reading("x", -50, "02:00:00:00:00:01"), reading("x", -60, "02:00:00:00:00:02")}},
            Measurement{2, {}, 0, {reading("y", -50, "02:00:00:00:00:01")}}});
  EXPECT_EQ(survey_counts_text(s, Lang::En), "2 points · 2 networks (BSSID)");
  EXPECT_EQ(survey_counts_text(s, Lang::Es), "2 puntos · 2 redes (BSSID)");

  state_.tool = Tool::Walls;
  // Half-finished clicks of the wall and scale tools. Switching to measuring must drop both, or
  // they would still be pending when those tools are used again.
  state_.wall_anchor = Vec2{1, 1};
  state_.scale_first_point = Vec2{2, 2};
  start_measuring(state_);
  EXPECT_EQ(state_.tool, Tool::Measure);
  EXPECT_FALSE(state_.wall_anchor || state_.scale_first_point);
  EXPECT_EQ(state_.right_tab, RightPanelTab::Survey);
}

TEST_F(SurveyPanel, TheComparisonCountsThreeDecibelsEitherWayAsMatching) {
  struct Case {
    float mean;
    const TextPair* verdict;
  };
  // The 3 dB limit belongs to "matches" on both sides: 3.0 and -3.0 match, while 3.01 is stronger
  // and -3.01 weaker.
  for (Case c : {Case{3.0f, &texts::kComparisonMatches}, Case{-3.0f, &texts::kComparisonMatches},
                 Case{0.0f, &texts::kComparisonMatches}, Case{3.01f, &texts::kComparisonStronger},
                 Case{-3.01f, &texts::kComparisonWeaker}}) {
    SCOPED_TRACE(c.mean);
    // Compares addresses, so the function has to return a reference to the shared text pair
    // itself; a copy with equal words would fail.
    EXPECT_EQ(&comparison_verdict(c.mean), c.verdict);
  }
  // The point count is the number of deltas, here 2. The mean is printed with its sign and one
  // decimal, 3.24 as +3.2, and the typical error without a sign, 1.96 as 2.0.
  SurveyComparison cmp{3.24f, 1.96f, {{1, 3.0f}, {2, 3.5f}}};
  EXPECT_EQ(
      comparison_text(&cmp, Band::G5, Lang::En),
      std::optional<std::string>("At 2 points (5 GHz): +3.2 dB mean difference, typical error 2.0 dB."));
  cmp.mean_db = -0.96f;
  EXPECT_EQ(
      comparison_text(&cmp, Band::G2_4, Lang::Es),
      std::optional<std::string>("En 2 puntos (2.4 GHz): -1.0 dB de diferencia media, error típico 2.0 dB."));
  // Both a missing comparison and one without deltas give no text at all, instead of a sentence
  // about 0 points.
  EXPECT_EQ(comparison_text(nullptr, Band::G5, Lang::En), std::nullopt);
  cmp.deltas.clear();
  EXPECT_EQ(comparison_text(&cmp, Band::G5, Lang::En), std::nullopt);
}

TEST_F(SurveyPanel, ImportReadsANewActiveSurveyAndKeepsTheSkippedRows) {
  ui_is_english = true;
  open({survey("A")});
  import_answering(csv("walk.csv", 17, 3));
  ASSERT_EQ(project().surveys.size(), 2u);
  EXPECT_EQ(state_.active_survey, 1u);
  EXPECT_EQ(project().surveys[1].name, "walk.csv");
  EXPECT_EQ(project().surveys[1].measurements.size(), 17u);
  EXPECT_EQ(state_.skipped_csv_rows.size(), 3u);
  ASSERT_TRUE(state_.status.has_value());
  EXPECT_EQ(state_.status->text, "Imported 17 points from walk.csv; 3 rows skipped (see Survey).");
  // A partly successful import still posts its notice as an error, so that the skipped rows stand
  // out; the clean import further down does not.
  EXPECT_TRUE(state_.status->is_error);
  EXPECT_EQ(undo_steps(), 1u);
  ASSERT_EQ(gui_.dialogs.requests.size(), 1u);
  EXPECT_EQ(gui_.dialogs.requests[0].title, "Import survey CSV");
  EXPECT_EQ(gui_.dialogs.requests[0].filters[0].extensions, (std::vector<std::string>{"csv", "txt"}));

  // 120 skipped rows: all kept, the first 50 listed.
  import_answering(csv("noisy.csv", 5, 120));
  EXPECT_EQ(state_.skipped_csv_rows.size(), 120u);
  // The display list is a prefix in file order, so its entry 49 is the stored entry 49, while the
  // state keeps all 120.
  const auto shown = shown_skipped_rows(state_.skipped_csv_rows);
  ASSERT_EQ(shown.size(), 50u);
  EXPECT_EQ(shown[49], state_.skipped_csv_rows[49]);
  EXPECT_EQ(shown_skipped_rows({"a", "b"}).size(), 2u);

  // Failures change nothing but the notice: a file without a usable row, a
  // file that is not there.
  const std::vector<std::string> kept = state_.skipped_csv_rows;
  const std::size_t surveys = project().surveys.size();
  import_answering(csv("bad.csv", 0, 4));
  // rfind with position 0 is a starts-with test. The tail holds the detailed reason, which for an
  // I/O error can depend on the system, so it is left open and printed on failure.
  EXPECT_EQ(state_.status->text.rfind("Could not import bad.csv: invalid file: ", 0), 0u)
      << state_.status->text;
  EXPECT_TRUE(state_.status->is_error);
  import_answering(dir_ / "gone.csv");
  EXPECT_EQ(state_.status->text.rfind("Could not import gone.csv: I/O error: ", 0), 0u)
      << state_.status->text;
  EXPECT_EQ(state_.skipped_csv_rows, kept);
  EXPECT_EQ(project().surveys.size(), surveys);
  // The two steps are walk.csv and noisy.csv; neither failed import added one.
  EXPECT_EQ(undo_steps(), 2u);

  // A cancel does nothing at all.
  state_.status.reset();
  import_answering(std::nullopt);
  EXPECT_FALSE(state_.status.has_value());

  // A clean file empties the list; undoing it leaves the clamp to pick the
  // last survey left.
  import_answering(csv("clean.csv", 4, 0));
  EXPECT_TRUE(state_.skipped_csv_rows.empty());
  EXPECT_EQ(state_.status->text, "Imported 4 points from clean.csv.");
  EXPECT_FALSE(state_.status->is_error);
  // The list is now A, walk.csv, noisy.csv and clean.csv. Undo removes the last, index 3 points
  // past the end, and the clamp settles on 2.
  EXPECT_EQ(state_.active_survey, 3u);
  undo(state_);
  clamp_active_survey(state_);
  EXPECT_EQ(state_.active_survey, 2u);
  EXPECT_EQ(project().surveys[2].name, "noisy.csv");
}

// What the dialog hands over is checked before a byte is read: a named pipe
// would block the window, a huge file would take all memory.
TEST_F(SurveyPanel, ImportRefusesAnythingButASmallRegularFile) {
  const fs::path fifo = dir_ / "pipe.csv";
  // Opening a pipe for reading waits for a writer, and there is none here, so an import that
  // opened it before checking its type would hang this test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = dir_ / "folder.csv";
  fs::create_directory(folder);
  // Sparse: its size is what counts, no disk space is taken.
  const fs::path huge = write("huge.csv", "point,x_m,y_m,bssid,rssi_dbm,frequency_mhz\n");
  // One byte over the limit is enough to be refused.
  fs::resize_file(huge, kMaxSurveyCsvBytes + 1);

  struct Case {
    fs::path path;
    bool english;
    std::string text;
  };
  const std::vector<Case> cases = {
      {fifo, true, "Could not import pipe.csv: it is not a regular file"},
      {fifo, false, "No se pudo importar pipe.csv: no es un archivo normal"},
      {folder, true, "Could not import folder.csv: it is not a regular file"},
      {huge, true, "Could not import huge.csv: the file is larger than 64 MiB"},
      {huge, false, "No se pudo importar huge.csv: el archivo pasa de 64 MiB"},
  };
  open({survey("A")});
  // Rows left from an earlier import; the refusals below must not clear or replace them.
  state_.skipped_csv_rows = {"line 9: invalid position"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ui_is_english = c.english;
    import_answering(c.path);
    ASSERT_TRUE(state_.status.has_value());
    EXPECT_EQ(state_.status->text, c.text);
    EXPECT_TRUE(state_.status->is_error);
  }
  EXPECT_EQ(project().surveys.size(), 1u);
  EXPECT_EQ(undo_steps(), 0u);
  EXPECT_EQ(state_.skipped_csv_rows, std::vector<std::string>{"line 9: invalid position"});
}

TEST_F(SurveyPanel, ImportWithoutAProjectDoesNothing) {
  // With no document open, the import must end silently even though a readable file is waiting as
  // the dialog's answer.
  set_document(state_, gui_, std::nullopt);
  import_answering(csv("walk.csv", 3, 0));
  EXPECT_FALSE(state_.status.has_value());
  EXPECT_TRUE(state_.skipped_csv_rows.empty());
}

TEST_F(SurveyPanel, SettingsEditsMergeByTagAndTime) {
  const SteadyTime t0 = std::chrono::steady_clock::now();
  Document& doc = *state_.document;
  // A 3 s drag, a frame every 16 ms, is one step.
  SurveySettingsWork work = survey_settings_work(doc.project);
  // 188 commits, the last at 2992 ms. The drag lasts longer than the 1.5 s merge window, so each
  // commit has to renew the time the next one is measured from.
  for (int frame = 0; frame <= 3000 / 16; ++frame) {
    work.interpolation.max_distance_m = 6.0f + 0.1f * static_cast<float>(frame);
    commit_survey_settings(doc, work, t0 + frame * 16ms);
  }
  EXPECT_EQ(doc.undo_stack.size(), 1u);
  // The merged step must still store the newest value, about 24.7 after the last frame.
  EXPECT_FLOAT_EQ(doc.project.survey_settings.interpolation.max_distance_m,
                  work.interpolation.max_distance_m);
  // A second drag 2 s after the first ended is another.
  const SteadyTime t1 = t0 + 3s + 2s;
  work.interpolation.max_distance_m = 2.0f;
  EXPECT_TRUE(commit_survey_settings(doc, work, t1));
  EXPECT_EQ(doc.undo_stack.size(), 2u);
  // Nothing changed: nothing stored, no step.
  EXPECT_FALSE(commit_survey_settings(doc, work, t1 + 5s));
  EXPECT_EQ(doc.undo_stack.size(), 2u);

  // The name and then "Neighbors" within 1.5 s: two tags, two steps; a name
  // typed letter by letter is one.
  doc.project.surveys.push_back(survey("S"));
  const SteadyTime t2 = t1 + 10s;
  EXPECT_TRUE(commit_survey_name(doc, 0, "Sa", t2));
  EXPECT_TRUE(commit_survey_name(doc, 0, "Sal", t2 + 300ms));
  EXPECT_TRUE(commit_survey_name(doc, 0, "Sala", t2 + 600ms));
  work.interpolation.neighbors = 20;
  commit_survey_settings(doc, work, t2 + 900ms);
  // Two steps from the drags, one for the three name commits and one for the neighbors. The last
  // came 300 ms after the name, so the differing tag is what separates them.
  EXPECT_EQ(doc.undo_stack.size(), 4u);
  EXPECT_EQ(doc.project.surveys[0].name, "Sala");
  EXPECT_FALSE(commit_survey_name(doc, 0, "Sala", t2 + 2s));
  // There is one survey, so index 3 is out of range and must be refused without touching the list.
  EXPECT_FALSE(commit_survey_name(doc, 3, "x", t2 + 2s));
}

TEST_F(SurveyPanel, AStoredNaNIsNoEdit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  MeasuredSettings& stored = project().survey_settings;
  // NaN never equals itself. With a plain == the panel would see an edit in each frame, mark the
  // project dirty and fill the undo stack, so two NaNs have to count as the same value here.
  stored.missing_rssi = nan;
  stored.interpolation.idw_power = nan;
  const SurveySettingsWork work = survey_settings_work(project());
  EXPECT_TRUE(same_survey_settings(work, stored));
  EXPECT_FALSE(commit_survey_settings(*state_.document, work, std::chrono::steady_clock::now()));
  EXPECT_FALSE(state_.document->dirty);

  struct Change {
    const char* what;
    void (*apply)(SurveySettingsWork&);
  };
  const Change changes[] = {
      {"method", [](SurveySettingsWork& w) { w.interpolation.method = InterpolationMethod::Kriging; }},
      {"neighbors", [](SurveySettingsWork& w) { w.interpolation.neighbors = 13; }},
      {"a number", [](SurveySettingsWork& w) { w.missing_rssi = -90; }},
      {"ssid order",
       [](SurveySettingsWork& w) {
         w.ssids = {"b", "a"};
       }},
  };
  // The working copies taken below start from this list, so the last case differs from it in order
  // alone, and order counts as a change.
  stored.ssids = {"a", "b"};
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case keeps the changes apart. The two NaNs are still stored, so the "a
    // number" case also shows that a number against NaN is a difference.
    SurveySettingsWork changed = survey_settings_work(project());
    c.apply(changed);
    EXPECT_FALSE(same_survey_settings(changed, stored));
  }
}

TEST_F(SurveyPanel, TheNetworkFilter) {
  const std::vector<std::string> heard = {"A", "B"};
  std::vector<std::string> ssids;
  // An empty list means every network, so "none" cannot be expressed; switching all off keeps the
  // first network heard.
  set_all_networks(ssids, false, heard);
  EXPECT_EQ(ssids, (std::vector<std::string>{"A"}));
  set_network_included(ssids, "B", true);
  // Including appends without looking for duplicates, so A is now in the list twice; the exclusion
  // that follows has to remove both copies or A would stay included.
  set_network_included(ssids, "A", true);
  EXPECT_EQ(ssids, (std::vector<std::string>{"A", "B", "A"}));
  set_network_included(ssids, "A", false);
  EXPECT_EQ(ssids, (std::vector<std::string>{"B"}));
  set_network_included(ssids, "B", false);
  EXPECT_TRUE(ssids.empty());  // back to every network
  set_all_networks(ssids, false, {});
  EXPECT_TRUE(ssids.empty());
  set_network_included(ssids, "", true);  // a hidden network
  EXPECT_EQ(ssids, (std::vector<std::string>{""}));
  set_all_networks(ssids, true, heard);
  EXPECT_TRUE(ssids.empty());
}

TEST_F(SurveyPanel, ChannelOfAFrequency) {
  struct Case {
    uint32_t mhz;
    std::optional<uint16_t> channel;
  };
  // Each band has its own base: 2412 is (2412 - 2407) / 5 = 1, 5180 is (5180 - 5000) / 5 = 36 and
  // 6115 is (6115 - 5950) / 5 = 33. 2484 and 5935 do not fit these formulas and need cases of
  // their own. Frequencies between the 5 MHz steps, such as 2413, or past the last channel, such
  // as 7120, have no channel.
  const Case cases[] = {{2484, 14},
                        {2467, 12},
                        {2412, 1},
                        {2472, 13},
                        {5180, 36},
                        {5935, 2},
                        {5955, 1},
                        {6115, 33},
                        {7115, 233},
                        {5150, 30},
                        {5925, 185},
                        {2410, std::nullopt},
                        {2413, std::nullopt},
                        {5000, std::nullopt},
                        {5927, std::nullopt},
                        {7120, std::nullopt},
                        {0, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(channel_from_frequency(c.mhz), c.channel) << c.mhz;
}

TEST_F(SurveyPanel, ReadingsAreListedStrongestFirstStably) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> rssi;
    std::vector<std::size_t> order;  // stored indices, in display order
  };
  // Equal signals keep their stored order, so 0 comes before 2 in the first case. The second needs
  // a total order over floats, with a positive NaN above every number and a negative one below; a
  // plain less-than is no valid sort order once NaN occurs.
  const Case cases[] = {
      {{-60, -75, -60, -50}, {3, 0, 2, 1}},
      {{-50, nan, -60, -nan}, {1, 0, 2, 3}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<BssReading> stored;
    // The SSID carries the stored index, which tells readings of equal signal apart after sorting.
    for (std::size_t i = 0; i < c.rssi.size(); ++i)
      stored.push_back(reading(std::string("n").append(std::to_string(i)), c.rssi[i]));
    const std::vector<BssReading> sorted = readings_by_signal(stored);
    ASSERT_EQ(sorted.size(), c.order.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(sorted[i].ssid, stored[c.order[i]].ssid) << i;
  }
}

TEST_F(SurveyPanel, TheSelectedPointIsFoundOrTheSelectionCleared) {
  // The ids 4 and 5 differ from the positions 0 and 1, so a lookup that mistook an id for an index
  // would fail.
  open({survey("A", {Measurement{4, {1, 2}, 0, {reading("x", -50)}}, Measurement{5, {3, 4}, 0, {}}})});
  state_.selection = SelectSurveyPoint{5};
  ASSERT_TRUE(selected_survey_point(state_).has_value());
  EXPECT_EQ(selected_survey_point(state_)->position, (Vec2{3, 4}));

  // Id 5 appears twice and the first entry wins, -0.96 rather than 9.0. An id that is not listed
  // gives no value.
  SurveyComparison cmp{0, 0, {{4, 3.24f}, {5, -0.96f}, {5, 9.0f}}};
  EXPECT_EQ(point_delta(&cmp, 5), std::optional<float>(-0.96f));
  EXPECT_EQ(point_delta(&cmp, 6), std::nullopt);
  EXPECT_EQ(point_delta(nullptr, 5), std::nullopt);

  // "Delete point" is one undo step; undo brings the point back, unselected.
  delete_selection(state_);
  EXPECT_EQ(project().surveys[0].measurements.size(), 1u);
  EXPECT_FALSE(has_selection(state_));
  undo(state_);
  ASSERT_EQ(project().surveys[0].measurements.size(), 2u);
  EXPECT_EQ(project().surveys[0].measurements[1].id, 5u);
  EXPECT_FALSE(has_selection(state_));

  for (Selection gone : {Selection{SelectSurveyPoint{9}}}) {
    // No point has id 9. The lookup itself clears such a stale selection, so it changes the state
    // and is more than a query.
    state_.selection = gone;
    EXPECT_FALSE(selected_survey_point(state_).has_value());
    EXPECT_FALSE(has_selection(state_));
  }
  state_.selection = SelectSurveyPoint{4};
  // Point 4 still exists in survey A, but the lookup goes through the active survey, and index 3
  // names none.
  state_.active_survey = 3;  // another survey chosen meanwhile
  EXPECT_FALSE(selected_survey_point(state_).has_value());
  EXPECT_FALSE(has_selection(state_));
}

}  // namespace
}  // namespace varnoke
