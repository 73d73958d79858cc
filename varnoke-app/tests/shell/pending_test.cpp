/*
 * Checks what becomes of an action such as Quit or Open when the project has unsaved changes, and
 * what the user is told when a file dialog cannot be shown. A close request on a dirty document is
 * cancelled and kept as state.pending_action; answer_pending_action then takes the user's choice
 * and either carries the action on or drops it. A failed save or a cancelled dialog leaves the
 * document open and dirty. Outcomes are read from AppState and from the counters of FakeGui, whose
 * dialogs are scripted beforehand.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/shell/pending.hpp>
#include <varnoke/app/shell/shell.hpp>

#include "plan_files.hpp"

namespace varnoke {
namespace {

namespace fs = std::filesystem;

// Each answer to each pending action, with the dialogs scripted.
TEST(UnsavedQuestion, AnswersForEachAction) {
  // Saved has a writable target, None has no path and so must ask for one, and Unwritable points
  // into a folder that does not exist.
  enum class Path { Saved, None, Unwritable };
  struct Case {
    const char* name;
    PendingAction action;
    UnsavedChoice choice;
    Path path;
    std::vector<std::optional<fs::path>> dialog_answers;
    // Expected afterwards.
    bool document_open;
    // Checked only while a document is still open; in the rows that close the project the value is
    // a filler.
    bool dirty;
    // Expected together with exactly one close command when quitting goes ahead, and false with no
    // command in the other rows.
    bool close_allowed;
    int close_commands;
    // Counts the dialogs asked for, whatever they answer. Saving to a known path asks nothing,
    // even if the write then fails.
    std::size_t dialog_requests;
  };
  const Case cases[] = {
      {"quit, cancel", PendingAction::Quit, UnsavedChoice::Cancel, Path::Saved, {}, true, true, false, 0, 0},
      {"quit, discard", PendingAction::Quit, UnsavedChoice::Discard, Path::Saved, {}, true, true, true, 1, 0},
      {"quit, save with a path", PendingAction::Quit, UnsavedChoice::Save, Path::Saved, {}, true, false, true, 1, 0},
      {"quit, save without a path, dialog cancelled", PendingAction::Quit, UnsavedChoice::Save, Path::None,
       {std::nullopt}, true, true, false, 0, 1},
      {"quit, save fails", PendingAction::Quit, UnsavedChoice::Save, Path::Unwritable, {}, true, true, false, 0, 0},
      // The edits stay, and stay marked unsaved, when the open dialog is cancelled.
      {"open, discard, dialog cancelled", PendingAction::Open, UnsavedChoice::Discard, Path::Saved, {std::nullopt},
       true, true, false, 0, 1},
      {"new from plan, discard, dialog cancelled", PendingAction::NewFromPlan, UnsavedChoice::Discard, Path::None,
       {std::nullopt}, true, true, false, 0, 1},
      {"new from plan, save fails: no dialog", PendingAction::NewFromPlan, UnsavedChoice::Save, Path::Unwritable,
       {}, true, true, false, 0, 0},
      {"close, discard", PendingAction::CloseProject, UnsavedChoice::Discard, Path::Saved, {}, false, false, false,
       0, 0},
      {"close, save", PendingAction::CloseProject, UnsavedChoice::Save, Path::Saved, {}, false, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New for each row, so that a site.vnk saved by one row cannot satisfy the check of another.
    test::TempDir dir;
    FakeGui gui;
    gui.dialogs.answers = c.dialog_answers;
    AppState state;
    std::optional<fs::path> path;
    if (c.path == Path::Saved) path = dir.path() / "site.vnk";
    if (c.path == Path::Unwritable) path = dir.path() / "missing" / "site.vnk";
    // The path is only recorded here and no file is written, so a site.vnk found afterwards comes
    // from the answer being tested.
    state.document = new_document(new_project("site.png", {{10, 10}}), std::nullopt, path);
    state.document->dirty = true;
    state.pending_action = c.action;

    answer_pending_action(state, gui, c.choice);

    // Any of the three answers settles the question, even when the save failed; the action is not
    // kept for a later retry.
    EXPECT_FALSE(state.pending_action.has_value());
    EXPECT_EQ(state.document.has_value(), c.document_open);
    if (state.document) {
      EXPECT_EQ(state.document->dirty, c.dirty);
    }
    EXPECT_EQ(state.close_allowed, c.close_allowed);
    EXPECT_EQ(gui.close_commands, c.close_commands);
    EXPECT_EQ(gui.dialogs.requests.size(), c.dialog_requests);
    // After "close, save" the document is gone, so the file on disk is the proof that it was
    // written before closing.
    if (c.choice == UnsavedChoice::Save && c.path == Path::Saved) {
      EXPECT_TRUE(fs::exists(*path));
    }
  }
}

TEST(UnsavedQuestion, CloseRequestWaitsOnlyForUnsavedChanges) {
  FakeGui gui;
  // The request stays set for all three calls and close_cancelled is not reset in between, so the
  // dirty case has to come last.
  gui.close_request = true;
  AppState state;
  handle_close_request(state, gui);  // no project
  EXPECT_FALSE(gui.close_cancelled);
  state.document = new_document(new_project("a.png", {{10, 10}}), std::nullopt, std::nullopt);
  handle_close_request(state, gui);  // clean
  EXPECT_FALSE(gui.close_cancelled);
  state.document->dirty = true;
  handle_close_request(state, gui);
  EXPECT_TRUE(gui.close_cancelled);
  EXPECT_EQ(state.pending_action, PendingAction::Quit);
}

TEST(UnsavedQuestion, OpenDialogOffersProjectFilesOnly) {
  FakeGui gui;
  AppState state;
  run_pending_action(state, gui, PendingAction::Open);
  ASSERT_EQ(gui.dialogs.requests.size(), 1u);
  const auto& request = gui.dialogs.requests[0];
  EXPECT_EQ(request.title, "Abrir proyecto");
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].extensions, (std::vector<std::string>{"vnk", "amtide"}));
}

// Without a dialog program, Open, New project, Import and Save as each say so
// in the status notice instead of doing nothing; a cancel stays silent.
TEST(FileDialogFailure, EveryDialogThatCannotShowSaysWhy) {
  const std::string cause = "zenity was not found; install the zenity package";
  enum class Via { Open, NewFromPlan, SaveAs };
  for (bool english : {false, true}) {
    ui_is_english = english;
    const std::string text =
        (english ? "Could not open the file dialog: " : "No se pudo abrir el diálogo de archivos: ") + cause;
    for (Via via : {Via::Open, Via::NewFromPlan, Via::SaveAs}) {
      // The cancelled round is the control: the same calls and the same single request, but no
      // notice.
      for (bool fails : {true, false}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(via)) + (fails ? " fails" : " cancelled"));
        FakeGui gui;
        if (fails) gui.dialogs.failure = cause;
        AppState state;
        if (via == Via::SaveAs) {
          state.document = new_document(new_project("site.png", {{10, 10}}), std::nullopt, std::nullopt);
          state.document->dirty = true;
          save_project(state, gui, true);
          // Neither a failed nor a cancelled dialog may clear the unsaved mark.
          EXPECT_TRUE(state.document->dirty);
        } else {
          run_pending_action(state, gui, via == Via::Open ? PendingAction::Open : PendingAction::NewFromPlan);
          EXPECT_FALSE(state.document.has_value());
        }
        // Exactly one request in both rounds: a dialog that cannot show is not tried again.
        EXPECT_EQ(gui.dialogs.requests.size(), 1u);
        if (fails) {
          ASSERT_TRUE(state.status.has_value());
          EXPECT_EQ(state.status->text, text);
          EXPECT_TRUE(state.status->is_error);
        } else {
          EXPECT_FALSE(state.status.has_value());
        }
      }
    }
  }
  // The flag is global and outlives this test, so it must be false again for tests that expect
  // Spanish texts.
  ui_is_english = false;
}

}  // namespace
}  // namespace varnoke
