/*
 * Drives project import, open, save and close through the shell's free functions, with real files
 * in a temporary folder and a scripted FakeGui in place of the window. Each test prepares its
 * input, calls those functions and reads the outcome back from state_: the document, the status
 * notice and the recent list. Dialog answers must be queued in gui_.dialogs.answers before a save
 * that asks. Import and open have finished when they return, whereas a file job changes nothing
 * until the test itself calls take_file_job_answer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <varnoke/app/floors/floors.hpp>
#include <varnoke/app/shell/file_job.hpp>
#include <varnoke/app/shell/lifecycle.hpp>
#include <varnoke/app/shell/shell.hpp>

#include "plan_files.hpp"

namespace varnoke {
namespace {

namespace fs = std::filesystem;

// gtest builds a new fixture object for each test, so folder, fake window and state never carry
// over from one test to the next.
class Lifecycle : public ::testing::Test {
 protected:
  // Builds the path without creating anything, so it also serves for files that have to be
  // missing, such as none.png.
  fs::path file(const std::string& name) const { return dir_.path() / name; }
  fs::path write_png(const std::string& name, uint32_t w, uint32_t h) {
    test::write_file(file(name), test::make_png(w, h));
    return file(name);
  }
  // Empty when no notice is up, so it can be streamed into a failing assertion without
  // dereferencing an empty status.
  std::string status() const { return state_.status ? state_.status->text : std::string(); }

  // Declared first and therefore destroyed last, after the state that was filled from its files.
  test::TempDir dir_;
  FakeGui gui_;
  AppState state_;
};

TEST_F(Lifecycle, ThreePdfPagesMakeThreeFloors) {
  test::write_file(file("plans.pdf"), test::make_pdf({{200, 100}, {100, 200}, {300, 300}}));
  import_plan_as_new_project(state_, gui_, file("plans.pdf"));
  ASSERT_TRUE(state_.document) << status();
  const Document& doc = *state_.document;
  ASSERT_EQ(doc.project.floor_count(), 3u);
  ASSERT_EQ(doc.plans.size(), 3u);
  EXPECT_EQ(doc.project.active_floor, 0u);
  EXPECT_EQ(doc.project.plan.width_px, 4096u);  // first page, longer side rendered at 4096
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(doc.plans[i]->raster);
    EXPECT_EQ(doc.plans[i]->page, i);
  }
  // The second page is 100 by 200, upright, so here the height is the longer side that comes out
  // at 4096.
  EXPECT_EQ(floor_view(doc.project, 1).plan.height_px, 4096u);
  EXPECT_EQ(state_.tool, Tool::Scale);
  // rfind with position 0 can match only at the start, which makes this a prefix test; the rest of
  // the notice is left open.
  EXPECT_EQ(status().rfind("PDF de 3 páginas", 0), 0u) << status();
  // An imported plan has no project file yet, and a fresh import does not count as unsaved work.
  EXPECT_FALSE(doc.path);
  EXPECT_FALSE(doc.dirty);
}

TEST_F(Lifecycle, ImageImportNamesProjectAfterTheFile) {
  import_plan_as_new_project(state_, gui_, write_png("plan.final.png", 30, 20));
  ASSERT_TRUE(state_.document) << status();
  // Only the last extension is dropped: plan.final.png gives plan.final.
  EXPECT_EQ(state_.document->project.name, "plan.final");
  EXPECT_EQ(state_.document->project.plan.width_px, 30u);
  EXPECT_EQ(state_.document->project.materials, default_materials());
  EXPECT_FALSE(state_.status->is_error);
  // set_document built the plan texture at once.
  ASSERT_TRUE(state_.plan_texture);
  EXPECT_EQ(state_.plan_texture->width, 30u);
}

TEST_F(Lifecycle, FailedImportOrOpenKeepsTheDocument) {
  import_plan_as_new_project(state_, gui_, write_png("a.png", 10, 10));
  // The history entry and the changed name mark this document, so that one rebuilt or replaced by
  // a failed call would show in the checks below.
  push_plain_undo(*state_.document);
  state_.document->project.name = "kept";
  test::write_file(file("notes.txt"), std::string("x"));
  test::write_file(file("broken.vnk"), std::string("not a zip"));
  struct Case {
    const char* name;
    fs::path path;
    bool open;
    const char* heading;
  };
  const Case cases[] = {
      {"unsupported extension", file("notes.txt"), false, "No se pudo importar "},
      {"missing image", file("none.png"), false, "No se pudo importar "},
      {"not an archive", file("broken.vnk"), true, "No se pudo abrir "},
      {"missing project", file("none.vnk"), true, "No se pudo abrir "},
  };
  // The failures run one after another on the same document, so each row also relies on the one
  // before having left it intact.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.open)
      open_project(state_, gui_, c.path);
    else
      import_plan_as_new_project(state_, gui_, c.path);
    ASSERT_TRUE(state_.document);
    EXPECT_EQ(state_.document->project.name, "kept");
    EXPECT_EQ(state_.document->undo_stack.size(), 1u);
    ASSERT_TRUE(state_.status);
    EXPECT_TRUE(state_.status->is_error);
    // The notice starts with the heading, the full path and a colon; the cause that follows is not
    // pinned.
    EXPECT_EQ(status().rfind(std::string(c.heading) + c.path.string() + ": ", 0), 0u) << status();
  }
  // Neither the successful import of a.png nor a failed open enters the recent list.
  EXPECT_TRUE(state_.prefs.recent.empty());
}

TEST_F(Lifecycle, SaveAsTargets) {
  struct Case {
    const char* typed;
    const char* written;
  };
  // The ending is added only to a name without an extension. By the rules of std::filesystem
  // plan.old has one and stays as typed, while the leading dot of .hidden belongs to the name, so
  // that becomes .hidden.vnk.
  const Case cases[] = {{"plan", "plan.vnk"}, {"plan.old", "plan.old"}, {".hidden", ".hidden.vnk"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(project_save_target(file(c.typed)), file(c.written));
  }
  import_plan_as_new_project(state_, gui_, write_png("a.png", 10, 10));
  // The dialog answers with the bare name; the file looked for below is plan.vnk, so the save has
  // to apply the rule above to the answer.
  gui_.dialogs.answers = {file("plan")};
  save_project(state_, gui_, false);  // no path yet: asks
  ASSERT_EQ(gui_.dialogs.requests.size(), 1u);
  EXPECT_EQ(gui_.dialogs.requests[0].title, "Guardar proyecto");
  EXPECT_EQ(gui_.dialogs.requests[0].proposed_name, "a.vnk");
  EXPECT_TRUE(fs::exists(file("plan.vnk")));
  EXPECT_EQ(state_.document->path, file("plan.vnk"));
  EXPECT_EQ(status(), "Guardado plan.vnk");
}

TEST_F(Lifecycle, CancelledOrFailedSaveAsChangesNothing) {
  import_plan_as_new_project(state_, gui_, write_png("a.png", 10, 10));
  // Set by hand, with no a.vnk on disk: the test needs only a project with a path and unsaved
  // edits, so that a change to either shows.
  state_.document->path = file("a.vnk");
  state_.document->dirty = true;
  // The import posted its own notice; it is cleared so that the check after the cancel sees only
  // what the save posts.
  state_.status.reset();
  // No answer is queued, which the scripted dialog treats as a cancel.
  save_project(state_, gui_, true);  // dialog cancelled
  EXPECT_FALSE(state_.status);
  // The folder "missing" does not exist, so the write fails after a path was chosen; the old path
  // and the unsaved mark must survive that.
  gui_.dialogs.answers = {file("missing/b.vnk")};
  save_project(state_, gui_, true);
  EXPECT_EQ(state_.document->path, file("a.vnk"));
  EXPECT_TRUE(state_.document->dirty);
  ASSERT_TRUE(state_.status);
  EXPECT_TRUE(state_.status->is_error);
}

TEST_F(Lifecycle, SaveAndReopenKeepProjectPlansAndRecentList) {
  test::write_file(file("two.pdf"), test::make_pdf({{100, 100}, {100, 100}}));
  import_plan_as_new_project(state_, gui_, file("two.pdf"));
  ASSERT_TRUE(state_.document);
  push_plain_undo(*state_.document);
  state_.document->project.walls.push_back(Wall{Segment{{1, 2}, {3, 4}}, 2, 12.0f});
  // Copies, because the document they come from is closed before the comparison.
  const Project saved = state_.document->project;
  const std::vector<uint8_t> plan1 = state_.document->plans[1]->raster->bytes;
  gui_.dialogs.answers = {file("site")};
  // true asks for a target even when the project has a path; false asks only while it has none.
  save_project(state_, gui_, true);
  ASSERT_FALSE(state_.document->dirty) << status();
  EXPECT_EQ(state_.document->undo_stack.size(), 1u);  // saving keeps the history
  save_project(state_, gui_, false);                   // with a path: no dialog, writes again
  EXPECT_EQ(gui_.dialogs.requests.size(), 1u);

  // Closed first, so that what is compared below can only have come from site.vnk.
  set_document(state_, gui_, std::nullopt);
  open_project(state_, gui_, file("site.vnk"));
  ASSERT_TRUE(state_.document) << status();
  EXPECT_EQ(state_.document->project, saved);
  ASSERT_EQ(state_.document->plans.size(), 2u);
  EXPECT_EQ(state_.document->plans[1]->raster->bytes, plan1);
  EXPECT_EQ(state_.document->path, file("site.vnk"));
  EXPECT_EQ(status(), "Abierto site.vnk");
  // Two saves and one open of the same file leave a single entry.
  ASSERT_EQ(state_.prefs.recent.size(), 1u);
  EXPECT_EQ(state_.prefs.recent[0], file("site.vnk"));
}

TEST_F(Lifecycle, ClosingResetsPerDocumentState) {
  import_plan_as_new_project(state_, gui_, write_png("a.png", 10, 10));
  // These fields are moved off their defaults first; otherwise the checks after the close would
  // pass without any reset.
  state_.selection = SelectAccessPoint{3};
  state_.floor_settings_open = true;
  state_.orbit_camera.yaw = 2.0f;
  state_.view_3d = true;
  state_.drag.emplace();
  state_.pending_calibration = PendingCalibration{};
  set_document(state_, gui_, std::nullopt);
  EXPECT_FALSE(state_.document);
  EXPECT_EQ(state_.selection, Selection{});
  EXPECT_FALSE(state_.floor_settings_open);
  EXPECT_EQ(state_.orbit_camera, OrbitCamera{});
  EXPECT_FALSE(state_.view_3d);
  EXPECT_FALSE(state_.drag);
  EXPECT_FALSE(state_.pending_calibration);
  EXPECT_FALSE(state_.plan_texture_key);
}


// Off the window's thread: the document changes only when the answer comes
// whole, and a cancelled import leaves it as it was, whenever its thread ends.
TEST_F(Lifecycle, FileJobsChangeTheDocumentOnlyWhenTheyAnswer) {
  // The result is applied on this thread by take_file_job_answer, so the loop has to keep calling
  // it until file_job is empty. The 60 second limit turns a hung job into failed checks instead of
  // an endless run.
  auto wait = [&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (state_.file_job && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      take_file_job_answer(state_, gui_);
    }
  };
  start_file_job(state_, gui_, FileJobKind::NewProjectFromPlan, write_png("a.png", 10, 10));
  wait();
  ASSERT_TRUE(state_.document) << status();
  // Compared again after the cancel, as a second sign beside the floor count that the document was
  // left alone.
  const uint64_t serial = state_.document_serial;

  test::write_file(file("plans.pdf"), test::make_pdf({{200, 100}, {100, 200}}));
  start_file_job(state_, gui_, FileJobKind::AddFloors, file("plans.pdf"), true);
  ASSERT_TRUE(state_.file_job);
  EXPECT_EQ(state_.document->project.floor_count(), 1u) << "nothing changes before the answer";
  // A shared copy, because cancelling empties file_job and the progress must still be readable
  // afterwards.
  const std::shared_ptr<FileJobProgress> progress = state_.file_job->progress;
  cancel_file_job(state_);
  EXPECT_FALSE(state_.file_job);
  EXPECT_TRUE(progress->cancelled);
  EXPECT_EQ(status(), "Importación cancelada.");
  // Whatever the ended job's thread still sends is never applied.
  for (int i = 0; i < 200; ++i) {
    // 200 rounds of 5 ms give the cancelled thread at least a second to finish, so a late answer
    // would be picked up here.
    take_file_job_answer(state_, gui_);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(state_.document->project.floor_count(), 1u);
  EXPECT_EQ(state_.document_serial, serial);

  // Not cancelled, the same import adds its floors with their pages counted.
  start_file_job(state_, gui_, FileJobKind::AddFloors, file("plans.pdf"), true);
  // Taken before wait(), which normally ends with file_job empty.
  const std::shared_ptr<FileJobProgress> counted = state_.file_job->progress;
  wait();
  // One floor from a.png plus the two pages of plans.pdf.
  EXPECT_EQ(state_.document->project.floor_count(), 3u) << status();
  EXPECT_EQ(counted->done.load(), 2u);
  EXPECT_EQ(counted->total.load(), 2u);
}

}  // namespace
}  // namespace varnoke
