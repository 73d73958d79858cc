/*
 * Tests how a WiFi scan becomes a survey point. start_scan opens or borrows a scanner and leaves a
 * job in the state, and take_scan_result polls that job's channel and then records a point, posts
 * a failure or drops the answer. Most tests build the job by hand with post(), so the answer is
 * waiting and no thread is needed; the tests near the end run real scans and wait for them. The
 * job remembers which document, plan and scale it was started on, and the answer is judged against
 * those when it arrives.
 */
#include <varnoke/app/survey/survey_record.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/shell/shell.hpp>
#include <varnoke/scan/simulated.hpp>

// Recording survey points: the scan's start on a Measure click and the
// frame's handling of its answer.
namespace varnoke {
namespace {

using namespace std::chrono_literals;

// The adapter's name in these tests. The name stored in the job also decides whether a failure is
// remembered as an adapter error.
constexpr const char* kWlan = "Windows WLAN API";

// A scanner that answers from a script; counts its scans.
class ScriptedScanner final : public Scanner {
 public:
  // The name is kept as a bare pointer, so whatever is passed must outlive the scanner; the tests
  // pass string constants.
  explicit ScriptedScanner(const char* name = kWlan, ScanResult result = std::vector<BssReading>{})
      : name_(name), result_(std::move(result)) {}
  const char* name() const override { return name_; }
  // Hands out a copy, so the same scanner can answer several scans, as the test that lends it
  // twice needs.
  ScanResult scan(float, float) override { return result_; }

 private:
  const char* name_;
  ScanResult result_;
};

BssReading bss_reading(const char* bssid, float rssi) {
  return {bssid, "Lab", rssi, 5180, SecurityKind::Wpa2Personal};
}

Measurement point(uint32_t id) {
  return Measurement{id, {1, 1}, 5, {bss_reading("02:00:00:00:00:01", -60)}};
}

// Points are stored in the order of the ids given, so a test can place the largest id in the
// middle of a survey.
Survey survey_of(std::string name, std::string source, std::vector<uint32_t> ids) {
  Survey s{std::move(name), std::move(source), {}};
  for (uint32_t id : ids) s.measurements.push_back(point(id));
  return s;
}

class SurveyRecord : public ::testing::Test {
 protected:
  // The plan has no calibration, so the scale is the default one, 20 px per metre according to the
  // scale test below.
  void SetUp() override { open(project_with(800, 600, {})); }
  void TearDown() override { ui_is_english = false; }

  static Project project_with(uint32_t w, uint32_t h, std::vector<Survey> surveys) {
    Project p;
    p.name = "Site";
    p.materials = default_materials();
    p.plan = FloorPlan{w, h, std::nullopt};
    p.surveys = std::move(surveys);
    return p;
  }
  // Each call makes a new document, even from an equal project, and the tests rely on a waiting
  // job noticing that.
  void open(Project project) {
    set_document(state_, gui_, new_document(std::move(project), std::nullopt, std::nullopt));
  }
  Project& project() { return state_.document->project; }

  // A job clicked now on the current floor, its answer already waiting
  // (none: the thread ended without one).
  void post(std::string scanner_name, std::optional<ScanResult> result,
            std::unique_ptr<Scanner> back = nullptr, Vec2 position = {10, 8}, std::size_t unitless = 0) {
    // The sender dies when this function returns. A message already sent can still be received;
    // with none, the receiver finds the channel closed.
    ChannelEnds<ScanMessage> channel = make_channel<ScanMessage>();
    ScanJob job;
    job.receiver = std::move(channel.receiver);
    job.scanner_name = std::move(scanner_name);
    job.started = std::chrono::steady_clock::now();
    job.position = position;
    // The two serials and the scale are a snapshot of the moment of the click. The serials later
    // tell whether the answer still belongs to this document and plan, and the scale lets the
    // position follow a recalibration.
    job.document_serial = state_.document_serial;
    job.plan_serial = current_plan(*state_.document)->serial;
    job.pixels_per_metre = pixels_per_metre(project().plan);
    // The scanner travels in the same message as the result, so it comes back whether the scan
    // succeeded or failed.
    if (result) channel.sender.send(ScanMessage{std::move(back), std::move(*result), unitless});
    state_.scan_job = std::move(job);
  }

  // Waits for the running job's thread to answer, with a generous deadline.
  bool wait_for_answer() {
    const auto until = std::chrono::steady_clock::now() + 30s;
    // The loop also ends when there is no job, and the return below then reports false, so a scan
    // that never started fails the caller's assertion at once instead of after 30 s.
    while (state_.scan_job && !state_.scan_job->receiver.ready()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(1ms);
    }
    return state_.scan_job.has_value();
  }

  FakeGui gui_;
  AppState state_;
};

TEST_F(SurveyRecord, ReadingsBecomeAPointOfTheActiveSurvey) {
  const std::string sim = kSimulatedScannerName;
  struct Case {
    const char* what;
    std::vector<Survey> surveys;
    // May lie past the end. With two surveys an index of 5 records into the last one, and with no
    // survey at all an index of 3 becomes 0 along with the newly created survey.
    uint64_t active;
    std::string scanner;
    bool english;
    std::size_t target;  // survey that receives the point
    uint32_t id;
    // A survey without points takes the scanner's name, even over an old "Mixed" text. Once it has
    // points, a different scanner turns the source into "Mixed (old + new)", and a source that is
    // already mixed stays as it is.
    std::string source;
    std::string name;  // of the target afterwards
  };
  // The new id is the highest one plus 1: {1, 2} gives 3 and {1, 3} gives 4, so a gap is not
  // filled. 4294967295 is the largest 32-bit value and adding 1 would wrap to 0, so there a small
  // free id is used instead: {1, 4294967295, 2} gives 3 and {4294967295} alone gives 1.
  const Case cases[] = {
      {"first scan, Spanish", {}, 0, kWlan, false, 0, 1, kWlan, "Medición 1"},
      {"first scan, English", {}, 3, sim, true, 0, 1, sim, "Survey 1"},
      {"after deleting the highest", {survey_of("A", kWlan, {1, 2})}, 0, kWlan, false, 0, 3, kWlan, "A"},
      {"after deleting a middle one", {survey_of("A", kWlan, {1, 3})}, 0, kWlan, false, 0, 4, kWlan, "A"},
      {"at the largest id", {survey_of("A", kWlan, {1, 4294967295u, 2})}, 0, kWlan, false, 0, 3, kWlan, "A"},
      {"only the largest id", {survey_of("A", kWlan, {4294967295u})}, 0, kWlan, false, 0, 1, kWlan, "A"},
      {"active past the end",
       {survey_of("A", kWlan, {}), survey_of("B", kWlan, {7})},
       5,
       kWlan,
       false,
       1,
       8,
       kWlan,
       "B"},
      {"other scanner mixes",
       {survey_of("A", kWlan, {1})},
       0,
       sim,
       false,
       0,
       2,
       "Mixed (Windows WLAN API + " + sim + ")",
       "A"},
      {"mixed stays", {survey_of("A", "Mixed (x + y)", {1})}, 0, kWlan, false, 0, 2, "Mixed (x + y)", "A"},
      {"empty survey takes the scanner",
       {survey_of("A", "Mixed (x + y)", {})},
       0,
       sim,
       false,
       0,
       1,
       sim,
       "A"},
      {"imported survey mixes",
       {survey_of("a.csv", "CSV: a.csv", {1})},
       0,
       kWlan,
       false,
       0,
       2,
       "Mixed (CSV: a.csv + Windows WLAN API)",
       "a.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui_is_english = c.english;
    open(project_with(800, 600, c.surveys));
    state_.active_survey = c.active;
    // A tagged edit made just now. If recording went through the merging path or left this tag in
    // place, the point could share an undo step with a settings edit.
    state_.document->last_edit = LastEdit{"survey-settings", std::chrono::steady_clock::now()};
    const std::vector<BssReading> heard = {bss_reading("02:00:00:00:00:0a", -50),
                                           bss_reading("02:00:00:00:00:0b", -70)};
    post(c.scanner, heard);
    take_scan_result(state_);

    EXPECT_FALSE(state_.scan_job.has_value());
    // A project without surveys gets one created for the point; otherwise the number of surveys
    // stays the same.
    ASSERT_EQ(project().surveys.size(), std::max<std::size_t>(c.surveys.size(), 1));
    const Survey& s = project().surveys[c.target];
    EXPECT_EQ(s.name, c.name);
    EXPECT_EQ(s.source, c.source);
    ASSERT_FALSE(s.measurements.empty());
    const Measurement& m = s.measurements.back();
    EXPECT_EQ(m.id, c.id);
    EXPECT_EQ(m.position, (Vec2{10, 8}));
    EXPECT_EQ(m.readings, heard);
    EXPECT_GT(m.timestamp_ms, 0);
    // The new point is selected by its id, not by its position in the list.
    EXPECT_EQ(state_.selection, Selection{SelectSurveyPoint{c.id}});
    if (c.surveys.empty()) {
      EXPECT_EQ(state_.active_survey, 0u);
    }
    // One undo step of its own, joined by no later tagged edit.
    EXPECT_EQ(state_.document->undo_stack.size(), 1u);
    EXPECT_FALSE(state_.document->last_edit.has_value());
    EXPECT_TRUE(state_.document->dirty);
    ASSERT_TRUE(state_.status.has_value());
    EXPECT_FALSE(state_.status->is_error);
    // Only the start of the notice is compared, because the duration that follows depends on the
    // clock.
    const std::string expected = c.english ? "Point " + std::to_string(c.id) + ": 2 networks heard in "
                                           : "Punto " + std::to_string(c.id) + ": 2 redes escuchadas en ";
    EXPECT_EQ(state_.status->text.rfind(expected, 0), 0u) << state_.status->text;
  }
}

TEST_F(SurveyRecord, AScanThatHeardNothingStillRecordsAPoint) {
  ui_is_english = true;
  // An empty list is a successful answer, unlike an error: it says that nothing was heard at this
  // place, and that is recorded.
  post(kWlan, std::vector<BssReading>{});
  take_scan_result(state_);
  ASSERT_EQ(project().surveys.size(), 1u);
  EXPECT_TRUE(project().surveys[0].measurements[0].readings.empty());
  // The time runs from the job's start to the taking of the answer, which here follow each other
  // directly and round to 0.0 s.
  EXPECT_EQ(state_.status->text, "Point 1: 0 networks heard in 0.0 s.");
}

TEST_F(SurveyRecord, NetworksWithoutADbmSignalAreNamedOnceInTheNotice) {
  const std::pair<bool, const char*> cases[] = {
      {true,
       "Point 1: 0 networks heard in 0.0 s. 3 more networks gave only a signal without a unit (not dBm) and "
       "were not recorded."},
      {false,
       "Punto 1: 0 redes escuchadas en 0.0 s. Otras 3 redes solo dieron una señal sin unidad (no en dBm) y "
       "no se "
       "registraron."},
  };
  for (const auto& [english, text] : cases) {
    ui_is_english = english;
    open(project_with(800, 600, {}));
    // The last argument is the number of networks without a dBm value. They are counted apart, so
    // the notice says 0 heard and 3 more, and the point stays without readings.
    post(kWlan, std::vector<BssReading>{}, std::make_unique<ScriptedScanner>(), {10, 8}, 3);
    take_scan_result(state_);
    ASSERT_EQ(project().surveys.size(), 1u);
    EXPECT_TRUE(project().surveys[0].measurements[0].readings.empty());
    ASSERT_TRUE(state_.status.has_value());
    // The notice stays an ordinary one, since the point itself was recorded.
    EXPECT_FALSE(state_.status->is_error);
    EXPECT_EQ(state_.status->text, text);
  }
}

TEST_F(SurveyRecord, FailuresPostTheTextHandTheScannerBackAndChangeNothing) {
  struct Case {
    const char* scanner;
    ScanError error;
    // The scanner must be kept even when its scan failed, so that the next click does not have to
    // open the adapter again.
    bool hands_back;
    bool sets_adapter_error;
    const char* text;
  };
  const Case cases[] = {
      {kWlan, ScanError::no_adapter(), true, true, "no WiFi adapter found (is WiFi turned on?)"},
      {kWlan, ScanError::permission_denied("run as admin"), true, true, "permission denied: run as admin"},
      {kSimulatedScannerName, ScanError::failed("boom"), false, false, "WiFi scan failed: boom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    open(project_with(800, 600, {survey_of("A", kWlan, {1})}));
    // A known old text shows whether the failure replaced it. The adapter's failures do, while the
    // simulated scanner's failure leaves it alone, as it says nothing about the adapter.
    state_.adapter_error = "earlier";
    // The case before may have handed a scanner back, which would make the check for this case
    // meaningless.
    state_.wlan_scanner.reset();
    post(c.scanner, ScanResult(err(c.error)), c.hands_back ? std::make_unique<ScriptedScanner>() : nullptr);
    take_scan_result(state_);
    EXPECT_FALSE(state_.scan_job.has_value());
    EXPECT_EQ(state_.wlan_scanner != nullptr, c.hands_back);
    EXPECT_EQ(*state_.adapter_error, c.sets_adapter_error ? c.text : "earlier");
    ASSERT_TRUE(state_.status.has_value());
    EXPECT_EQ(state_.status->text, c.text);
    EXPECT_TRUE(state_.status->is_error);
    EXPECT_EQ(project().surveys[0].measurements.size(), 1u);
    // A failed scan must not leave an empty undo step behind.
    EXPECT_TRUE(state_.document->undo_stack.empty());
  }
}

TEST_F(SurveyRecord, AClosedChannelIsAFailedScanThatFreesTheSlot) {
  ui_is_english = true;
  post(kWlan, std::nullopt);  // the sender is gone without an answer
  take_scan_result(state_);
  EXPECT_FALSE(state_.scan_job.has_value());
  EXPECT_EQ(state_.wlan_scanner, nullptr);  // so the next click opens a new one
  ASSERT_TRUE(state_.status && state_.adapter_error);
  EXPECT_TRUE(state_.status->is_error);
  // The scan went by the adapter's name, so the text is kept as the adapter's error as well as
  // shown in the notice.
  EXPECT_EQ(*state_.adapter_error, state_.status->text);
  EXPECT_TRUE(project().surveys.empty());
}

TEST_F(SurveyRecord, AWaitingJobStaysUntilItsAnswerArrives) {
  // Declared in the test so that its sender lives until the end. The channel made by post() has
  // already lost its sender and would count as answered or closed.
  ChannelEnds<ScanMessage> channel = make_channel<ScanMessage>();
  post(kWlan, std::vector<BssReading>{});
  state_.scan_job->receiver = std::move(channel.receiver);  // a sender still alive, nothing sent
  // Called on each frame, so it must return at once while nothing has arrived, leaving the job in
  // place and posting nothing.
  take_scan_result(state_);
  EXPECT_TRUE(state_.scan_job.has_value());
  EXPECT_FALSE(state_.status.has_value());
}

TEST_F(SurveyRecord, AnswersForAnotherDocumentOrFloorAreNotRecorded) {
  ui_is_english = true;
  const std::string notice =
      "The scan finished after the project or floor changed; the point was not recorded.";

  // No project open: dropped without a word, the scanner still kept.
  post(kWlan, std::vector<BssReading>{}, std::make_unique<ScriptedScanner>());
  // Closing the project while the scan runs. There is nobody to notify about a lost point, but the
  // scanner in the message must still return to the state, or the adapter would have to be opened
  // again.
  set_document(state_, gui_, std::nullopt);
  take_scan_result(state_);
  EXPECT_FALSE(state_.scan_job.has_value());
  EXPECT_FALSE(state_.status.has_value());
  EXPECT_NE(state_.wlan_scanner, nullptr);

  // Another project opened meanwhile.
  open(project_with(800, 600, {}));
  post(kWlan, std::vector<BssReading>{});
  // The second project equals the first, floor size included, so comparing contents would not
  // notice the change; the document's serial does.
  open(project_with(800, 600, {}));
  take_scan_result(state_);
  EXPECT_TRUE(project().surveys.empty());
  EXPECT_TRUE(state_.document->undo_stack.empty());
  ASSERT_TRUE(state_.status.has_value());
  EXPECT_EQ(state_.status->text, notice);
  EXPECT_TRUE(state_.status->is_error);

  // Another floor current when it arrives; back on the floor, it counts.
  Project two = project_with(800, 600, {});
  // The second floor gets a plan of the same size, so size cannot tell the floors apart either.
  two.other_floors.push_back(Floor{});
  two.other_floors.back().plan = FloorPlan{800, 600, std::nullopt};
  open(two);
  post(kWlan, std::vector<BssReading>{});
  set_active_floor(project(), 1);
  // The marker of the running scan is hidden as well while another floor is shown, since its
  // position means nothing there.
  EXPECT_FALSE(scan_marker_position(state_).has_value());
  take_scan_result(state_);
  EXPECT_TRUE(project().surveys.empty());
  EXPECT_EQ(state_.status->text, notice);
  set_active_floor(project(), 0);
  post(kWlan, std::vector<BssReading>{});
  // The floor is compared when the answer is taken, not watched in between, so leaving and coming
  // back costs nothing.
  set_active_floor(project(), 1);
  set_active_floor(project(), 0);
  take_scan_result(state_);
  EXPECT_EQ(project().surveys.size(), 1u);

  // The floor's plan replaced by another image: another place.
  post(kWlan, std::vector<BssReading>{});
  // The document and the floor stay the same here; the plan's new serial is what rejects the
  // answer. The count below stays at the one point recorded just before.
  set_floor_plan_image(*state_.document, StoredPlan{});
  take_scan_result(state_);
  EXPECT_EQ(project().surveys[0].measurements.size(), 1u);
  EXPECT_EQ(state_.status->text, notice);
}

TEST_F(SurveyRecord, AScaleChangedDuringTheScanMovesThePointWithThePlan) {
  post(kWlan, std::vector<BssReading>{}, nullptr, {10, 8});
  ASSERT_EQ(scan_marker_position(state_), (Vec2{10, 8}));
  // 100 px over 2.5 m: 40 px per metre where the click had 20.
  set_calibration(project(), Calibration{{0, 0}, {100, 0}, 2.5f});
  // The click is held to its place on the image: 10 m at 20 px per metre is 200 px, which at 40 px
  // per metre is 5 m, and 8 m becomes 160 px and then 4 m. The marker and the recorded point must
  // use the same conversion, or the point would jump when the scan ends.
  EXPECT_EQ(scan_marker_position(state_), (Vec2{5, 4}));
  take_scan_result(state_);
  ASSERT_EQ(project().surveys.size(), 1u);
  EXPECT_EQ(project().surveys[0].measurements[0].position, (Vec2{5, 4}));
}

TEST_F(SurveyRecord, UndoRemovesThePointAndTheSurveyTheScanCreated) {
  post(kWlan, std::vector<BssReading>{});
  take_scan_result(state_);
  post(kWlan, std::vector<BssReading>{});
  take_scan_result(state_);
  ASSERT_EQ(project().surveys[0].measurements.size(), 2u);
  // The second scan's step holds its point alone. The first scan's step holds both the survey and
  // its point, so the next undo removes the two together and leaves no empty survey behind.
  undo(state_);
  ASSERT_EQ(project().surveys.size(), 1u);
  EXPECT_EQ(project().surveys[0].measurements.size(), 1u);
  undo(state_);
  EXPECT_TRUE(project().surveys.empty());
}

TEST_F(SurveyRecord, StartScanRefusesWhileAScanRunsAndReportsAnAdapterThatWillNotOpen) {
  ui_is_english = true;
  int opened = 0;
  // Stands in for the function that opens the adapter, and counts its calls so that the test can
  // tell whether opening was tried.
  auto no_adapter = [&]() -> Result<std::unique_ptr<Scanner>, ScanError> {
    ++opened;
    return err(ScanError::no_adapter());
  };
  // The opening fails before any thread starts, so no job may remain; a job left behind would
  // block each later scan.
  start_scan(state_, gui_, {1, 1}, no_adapter);
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(state_.scan_job.has_value());
  EXPECT_EQ(state_.adapter_error, std::optional<std::string>("no WiFi adapter found (is WiFi turned on?)"));
  ASSERT_TRUE(state_.status.has_value());
  EXPECT_EQ(state_.status->text, *state_.adapter_error);
  EXPECT_TRUE(state_.status->is_error);

  post(kWlan, std::nullopt);
  ChannelEnds<ScanMessage> busy = make_channel<ScanMessage>();
  // The new receiver's sender stays alive in this test, so the job is truly pending and not
  // closed.
  state_.scan_job->receiver = std::move(busy.receiver);
  start_scan(state_, gui_, {2, 2}, no_adapter);
  // The refusal comes before the adapter is touched, so the count is still 1, and the running job
  // keeps its own position instead of taking the second click's.
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(state_.scan_job->position, (Vec2{10, 8}));
  EXPECT_EQ(state_.status->text, "A scan is already running; wait for it to finish.");
}

TEST_F(SurveyRecord, TheAdapterScannerIsOpenedOnceLentToEachScanAndHandedBack) {
  int opened = 0;
  auto open_one = [&]() -> Result<std::unique_ptr<Scanner>, ScanError> {
    ++opened;
    return std::unique_ptr<Scanner>(std::make_unique<ScriptedScanner>(
        kWlan, std::vector<BssReading>{bss_reading("02:00:00:00:00:0c", -44)}));
  };
  state_.adapter_error = "earlier";
  start_scan(state_, gui_, {3, 4}, open_one);
  ASSERT_TRUE(state_.scan_job.has_value());
  EXPECT_EQ(state_.scan_job->scanner_name, kWlan);
  EXPECT_FALSE(state_.adapter_error.has_value());  // a successful opening clears it
  EXPECT_EQ(state_.wlan_scanner, nullptr);         // lent to the thread
  // The answer comes from another thread, so taking it without waiting could find nothing yet and
  // make the checks below fail at random.
  ASSERT_TRUE(wait_for_answer());
  take_scan_result(state_);
  ASSERT_NE(state_.wlan_scanner, nullptr);
  ASSERT_EQ(project().surveys.size(), 1u);
  EXPECT_EQ(project().surveys[0].measurements[0].position, (Vec2{3, 4}));

  // The kept scanner makes opening unnecessary, and it is a successful opening that clears the
  // error. Neither this start nor the successful scan after it may remove the text.
  state_.adapter_error = "a later failure";
  start_scan(state_, gui_, {5, 5}, open_one);
  EXPECT_EQ(opened, 1);  // the kept scanner
  EXPECT_EQ(state_.adapter_error, std::optional<std::string>("a later failure"));
  ASSERT_TRUE(wait_for_answer());
  take_scan_result(state_);
  EXPECT_EQ(project().surveys[0].measurements.size(), 2u);
  EXPECT_EQ(state_.adapter_error, std::optional<std::string>("a later failure"));
}

TEST_F(SurveyRecord, TheSimulatedScannerLivesForOneScanAndLeavesTheAdapterAlone) {
  AccessPoint ap;
  ap.id = 1;
  ap.position = {10, 10};
  // One enabled radio close to the click, so the simulated scan is expected to hear exactly one
  // network.
  ap.radios = {Radio{Channel{Band::G5, 36, ChannelWidth::Mhz20}, 17, 5, true}};
  project().aps = {ap};
  state_.use_simulated_scanner = true;
  int opened = 0;
  // Must not be called: a simulated scan has to work on a machine without an adapter, and a call
  // would show up in the count.
  auto never = [&]() -> Result<std::unique_ptr<Scanner>, ScanError> {
    ++opened;
    return err(ScanError::no_adapter());
  };
  start_scan(state_, gui_, {11, 10}, never);
  ASSERT_TRUE(state_.scan_job.has_value());
  EXPECT_EQ(state_.scan_job->scanner_name, kSimulatedScannerName);
  ASSERT_TRUE(wait_for_answer());
  take_scan_result(state_);
  EXPECT_EQ(opened, 0);
  // The simulated scanner is not kept in the adapter's slot; if it were, a later adapter scan
  // would borrow it and record simulated values as measured ones.
  EXPECT_EQ(state_.wlan_scanner, nullptr);
  ASSERT_EQ(project().surveys.size(), 1u);
  EXPECT_EQ(project().surveys[0].source, kSimulatedScannerName);
  EXPECT_EQ(project().surveys[0].measurements[0].readings.size(), 1u);
}

}  // namespace
}  // namespace varnoke
