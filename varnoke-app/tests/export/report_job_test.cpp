/*
 * Follows a PDF report from the save dialog through a background thread to the status message.
 * start_report() asks for the path and starts the thread, whose body sends a ReportOutcome through
 * a channel, and poll_report_outcome() takes it on the window's side. Some tests let the real
 * thread run and poll for it, while others pass their own thread starter or channel to fix the
 * order of events. Every way out must leave the chosen file either complete or untouched, with no
 * temporary file beside it.
 */
#include <varnoke/app/export/report_job.hpp>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/shell/shell.hpp>

#include "plan_files.hpp"

namespace varnoke {
namespace {

namespace fs = std::filesystem;

// An extension already present is kept even when it is not PDF, so "report.txt" stays as it is,
// and ".PDF" is not doubled.
TEST(ReportJobRules, ExtensionIsJudgedOnTheLastComponent) {
  const std::pair<const char*, const char*> cases[] = {
      {"/tmp/out/report", "/tmp/out/report.pdf"},
      {"/tmp/plans.v2/report", "/tmp/plans.v2/report.pdf"},
      {"/tmp/report.txt", "/tmp/report.txt"},
      {"/tmp/report.PDF", "/tmp/report.PDF"},
      {"/tmp/.hidden", "/tmp/.hidden.pdf"},  // a leading dot is no extension
      {"/tmp/a.", "/tmp/a."},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(with_report_extension(in), fs::path(out)) << in;
}

// Each character that is neither a letter, a digit nor a hyphen becomes one underscore, so the
// colon and space in "Año: ñandú" give two. Characters count whole, not by their bytes. An empty
// name falls back to "project".
TEST(ReportJobRules, SuggestedNameIsTheSanitisedStem) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "project-report.pdf"},
      {"Oficina 2.0/ala-b", "Oficina_2_0_ala-b-report.pdf"},
      {"Año: ñandú", "Año__ñandú-report.pdf"},
      {"Plan² 中", "Plan²_中-report.pdf"},
      {"a\u00a0b\u2014c", "a_b_c-report.pdf"},  // non-ASCII space and dash are no letters
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(suggested_report_name(in), out) << in;
}

TEST(ReportJobRules, BandListFollowsTheBandsInUse) {
  using Choices = std::vector<std::pair<Band, bool>>;
  // Bands still in use keep their tick, new ones arrive ticked, and those no longer used are
  // dropped. The result takes the order of the bands in use, not that of the old list.
  struct Case {
    Choices before;
    std::vector<Band> in_use;
    Choices after;
  };
  const Case cases[] = {
      {{}, {Band::G2_4, Band::G5}, {{Band::G2_4, true}, {Band::G5, true}}},
      {{{Band::G2_4, false}, {Band::G5, true}},
       {Band::G2_4, Band::G5, Band::G6},
       {{Band::G2_4, false}, {Band::G5, true}, {Band::G6, true}}},
      {{{Band::G5, false}, {Band::G6, false}},
       {Band::G2_4, Band::G5},
       {{Band::G2_4, true}, {Band::G5, false}}},  // 6 GHz went; 2.4 GHz sorted first
      {{{Band::G5, true}}, {}, {}},
  };
  for (const auto& c : cases) {
    Choices choices = c.before;
    refresh_report_bands(choices, c.in_use);
    EXPECT_EQ(choices, c.after);
  }
}

Project small_project() {
  Project p;
  p.name = "Casa";
  p.materials = default_materials();
  // Must match the size of the PNG that test_png() makes for this plan.
  p.plan.width_px = 120;
  p.plan.height_px = 80;
  p.grid_cell_m = 0.5f;
  AccessPoint ap;
  ap.id = 1;
  ap.name = "AP-1";
  ap.position = {3, 2};
  ap.height_m = 2.5f;
  // The only radio is on 5 GHz, so the report has a single band to offer.
  ap.radios = {Radio{Channel{Band::G5, 36, ChannelWidth::Mhz20}, 20, 4, true}};
  p.aps.push_back(ap);
  return p;
}

class ReportJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_is_english = true;
    set_document(state_, gui_, new_document(small_project(), test_png(), std::nullopt));
    // Fills the band list as the report window would. Without a ticked band, start_report()
    // refuses before it opens a dialog.
    refresh_report_bands(state_.report_bands, bands_in_use(state_.document->project));
  }
  void TearDown() override { ui_is_english = false; }

  static RasterBytes test_png() { return RasterBytes{"png", test::make_png(120, 80)}; }
  std::string status() const { return state_.status ? state_.status->text : std::string(); }
  bool status_is_error() const { return state_.status && state_.status->is_error; }

  // Polls like the frame does until the report answers (generous deadline).
  void wait_for_outcome() {
    // The deadline turns a report that never answers into a failed test instead of a hang. The
    // steady clock is not affected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (state_.report_job && std::chrono::steady_clock::now() < deadline) {
      poll_report_outcome(state_);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A fatal assertion here leaves only this helper; the calling test goes on with its own
    // checks.
    ASSERT_FALSE(state_.report_job) << "the report did not answer";
  }
  void answer_dialog(const fs::path& p) { gui_.dialogs.answers.push_back(p); }
  std::vector<fs::path> files_in(const fs::path& dir) const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    return out;
  }

  test::TempDir dir_;
  FakeGui gui_;
  // Declared last and therefore destroyed first, before the fake dialogs and the temporary folder.
  AppState state_;
};

TEST_F(ReportJobTest, WritesTheReportAndAnnouncesItsSize) {
  answer_dialog(dir_.path() / "informe");
  start_report(state_, gui_);
  ASSERT_EQ(gui_.dialogs.requests.size(), 1u);
  EXPECT_EQ(gui_.dialogs.requests[0].title, "Save report");
  EXPECT_EQ(gui_.dialogs.requests[0].proposed_name, "Casa-report.pdf");
  ASSERT_EQ(gui_.dialogs.requests[0].filters.size(), 1u);
  EXPECT_EQ(gui_.dialogs.requests[0].filters[0].name, "PDF");
  // Checked before waiting, since wait_for_outcome() would return at once if no report had
  // started.
  ASSERT_TRUE(state_.report_job) << status();
  wait_for_outcome();

  const fs::path written = dir_.path() / "informe.pdf";
  ASSERT_TRUE(fs::exists(written)) << status();
  // Whole KiB, rounded down: 2500 bytes would be announced as 2 KB.
  const uint64_t kib = fs::file_size(written) >> 10;
  EXPECT_EQ(status(), "Report saved: " + written.string() + " (" + std::to_string(kib) + " KB).");
  EXPECT_FALSE(status_is_error());
  std::ifstream in(written, std::ios::binary);
  std::string head(5, '\0');
  in.read(head.data(), 5);
  // The signature that every PDF starts with, enough to tell that a real document was written.
  EXPECT_EQ(head, "%PDF-");
  EXPECT_EQ(files_in(dir_.path()), std::vector<fs::path>{"informe.pdf"});  // no temporary file
}

TEST_F(ReportJobTest, CancelledDialogChangesNothing) {
  start_report(state_, gui_);
  EXPECT_EQ(gui_.dialogs.requests.size(), 1u);
  EXPECT_FALSE(state_.report_job);
  EXPECT_FALSE(state_.status);
}

TEST_F(ReportJobTest, NoTickedBandIsRefusedBeforeTheDialog) {
  for (auto& b : state_.report_bands) b.second = false;
  // A path is queued on purpose: if the band check came after the dialog, the request and the
  // report file would give it away.
  answer_dialog(dir_.path() / "r.pdf");
  start_report(state_, gui_);
  EXPECT_TRUE(gui_.dialogs.requests.empty());
  EXPECT_EQ(status(), "Select at least one band.");
  EXPECT_TRUE(status_is_error());
  EXPECT_FALSE(state_.report_job);
  EXPECT_TRUE(files_in(dir_.path()).empty());
}

TEST_F(ReportJobTest, OptionsFollowTheWindow) {
  state_.report_author = "Ana";
  state_.report_english = true;
  // The project has no survey yet, so this index points at nothing. It still passes into the
  // options unchanged.
  state_.active_survey = 3;
  // The compare box counts only with a survey on the current floor.
  EXPECT_TRUE(state_.report_compare);
  ReportOptions o = report_options_for(state_);
  EXPECT_FALSE(o.compare_with_survey);
  EXPECT_EQ(o.bands, std::vector<Band>{Band::G5});
  EXPECT_EQ(o.author, "Ana");
  EXPECT_EQ(o.survey_index, 3u);
  EXPECT_EQ(o.map_width_px, 1400u);
  EXPECT_FALSE(o.date);
  EXPECT_TRUE(o.english);
  // One survey is enough to enable the comparison, although index 3 lies past it: the rule asks
  // whether the floor has surveys, not whether the index is valid.
  state_.document->project.surveys.push_back(Survey{});
  EXPECT_TRUE(report_options_for(state_).compare_with_survey);
  state_.report_compare = false;
  EXPECT_FALSE(report_options_for(state_).compare_with_survey);
}

TEST_F(ReportJobTest, ThreadStartFailureIsReported) {
  answer_dialog(dir_.path() / "r.pdf");
  // The third argument replaces the thread starter. This one never runs the body it is given and
  // returns an error, as a system out of threads would.
  start_report(state_, gui_, [](std::string name, std::function<void()>) -> Result<Unit, std::string> {
    EXPECT_EQ(name, "report");
    return err(std::string("Resource temporarily unavailable"));
  });
  EXPECT_EQ(status(), "Could not start the report: Resource temporarily unavailable");
  EXPECT_TRUE(status_is_error());
  // No job may remain, or the window would wait for an answer that nobody will send.
  EXPECT_FALSE(state_.report_job);
}

TEST_F(ReportJobTest, WriteFailureKeepsTheOldFileAndLeavesNoTemporary) {
  struct Case {
    const char* what;
    bool read_only;
  };
  for (const Case c : {Case{"target is a folder", false}, Case{"read-only folder", true}}) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    fs::path target = dir.path() / "old.pdf";
    if (c.read_only) {
      // Skipped before the folder's permissions are changed, since root's write would succeed and
      // the case would prove nothing.
      if (::geteuid() == 0) continue;  // root writes into read-only folders
      test::write_file(target, std::vector<uint8_t>{'o', 'l', 'd'});
      ::chmod(dir.path().c_str(), 0555);
    } else {
      // The target path is itself a folder with content, so the finished report cannot be renamed
      // over it.
      fs::create_directories(target / "inside");
    }
    answer_dialog(target);
    start_report(state_, gui_);
    wait_for_outcome();
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_TRUE(status_is_error());
    EXPECT_EQ(status().rfind("Could not save the report: ", 0), 0u) << status();
    // The prefix alone is not enough; a reason must follow it.
    EXPECT_GT(status().size(), std::string("Could not save the report: ").size());
    // In the first case "old.pdf" is the folder, in the second the earlier file. Either way,
    // nothing else may be there.
    EXPECT_EQ(files_in(dir.path()), std::vector<fs::path>{"old.pdf"});
    if (c.read_only) {
      std::ifstream in(target);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    }
  }
}

TEST_F(ReportJobTest, ClosedChannelIsALostReport) {
  auto [sender, receiver] = make_channel<ReportOutcome>();
  // A running report made by hand, with no thread, so the test alone decides when the channel is
  // empty and when it closes.
  state_.report_job = RunningReport{std::move(receiver), std::make_shared<ReportTempFile>()};
  poll_report_outcome(state_);
  EXPECT_TRUE(state_.report_job);  // still running
  { auto gone = std::move(sender); }
  // The sender was destroyed at the end of the block above. Polling must now tell a closed
  // channel, which ends the job, from an empty one, which means keep waiting.
  poll_report_outcome(state_);
  EXPECT_FALSE(state_.report_job);
  EXPECT_EQ(status(), "PDF report: the background task ended without an answer.");
  EXPECT_TRUE(status_is_error());
}

TEST_F(ReportJobTest, SmallReportIsAnnouncedAsZeroKib) {
  auto [sender, receiver] = make_channel<ReportOutcome>();
  state_.report_job = RunningReport{std::move(receiver), nullptr};
  // The second field holds either the size in KiB or an error text. 1023 >> 10 is 0, and a size of
  // zero is still a success.
  sender.send(ReportOutcome{"/data/plans/r.pdf", uint64_t{1023} >> 10});
  poll_report_outcome(state_);
  EXPECT_EQ(status(), "Report saved: /data/plans/r.pdf (0 KB).");
  ui_is_english = false;
  auto [s2, r2] = make_channel<ReportOutcome>();
  state_.report_job = RunningReport{std::move(r2), nullptr};
  s2.send(ReportOutcome{"/x.pdf", std::string("disco lleno")});
  poll_report_outcome(state_);
  EXPECT_EQ(status(), "No se pudo guardar el reporte: disco lleno");
}

TEST_F(ReportJobTest, QuitDuringAReportLeavesNoFileBehind) {
  const fs::path target = dir_.path() / "keep.pdf";
  test::write_file(target, std::vector<uint8_t>{'o', 'l', 'd'});
  answer_dialog(target);
  std::function<void()> body;
  // Keeps the body instead of running it, so the test can abandon the report first and run the
  // thread's work afterwards.
  start_report(state_, gui_, [&](std::string, std::function<void()> b) -> Result<Unit, std::string> {
    body = std::move(b);
    return Unit{};
  });
  ASSERT_TRUE(state_.report_job);
  // Shares ownership, so the temporary file's record can still be examined after the report is
  // abandoned.
  std::shared_ptr<ReportTempFile> temp = state_.report_job->temp;
  // The way out: the shell abandons the report, then the thread goes on.
  abandon_running_report(state_);
  // The late body must find the report abandoned: it may neither create its temporary file nor
  // replace keep.pdf.
  body();
  EXPECT_EQ(files_in(dir_.path()), std::vector<fs::path>{"keep.pdf"});
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
  EXPECT_FALSE(temp->current());
}

// Abandoning is final. It deletes the current file and makes later create() calls fail, so a
// thread still at work cannot leave a file after the cleanup.
TEST(ReportTempFileTest, AbandonRemovesTheTemporaryAndRefusesNewOnes) {
  test::TempDir dir;
  ReportTempFile temp;
  const fs::path a = dir.path() / ".a.tmp";
  auto w = temp.create(a);
  ASSERT_TRUE(w);
  EXPECT_EQ(temp.current(), a);
  EXPECT_FALSE(temp.create(a));  // taken names are never reused
  temp.abandon();
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(temp.current());
  EXPECT_FALSE(temp.create(dir.path() / ".b.tmp"));
  EXPECT_FALSE(fs::exists(dir.path() / ".b.tmp"));
}

}  // namespace
}  // namespace varnoke
