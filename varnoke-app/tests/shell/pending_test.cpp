#include <gtest/gtest.h>

#include <filesystem>

#include <varnoke/app/shell/pending.hpp>
#include <varnoke/app/shell/shell.hpp>

#include "plan_files.hpp"

namespace varnoke {
namespace {

namespace fs = std::filesystem;

// Each answer to each pending action, with the dialogs scripted.
TEST(UnsavedQuestion, AnswersForEachAction) {
  enum class Path { Saved, None, Unwritable };
  struct Case {
    const char* name;
    PendingAction action;
    UnsavedChoice choice;
    Path path;
    std::vector<std::optional<fs::path>> dialog_answers;
    // Expected afterwards.
    bool document_open;
    bool dirty;
    bool close_allowed;
    int close_commands;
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
    test::TempDir dir;
    FakeGui gui;
    gui.dialogs.answers = c.dialog_answers;
    AppState state;
    std::optional<fs::path> path;
    if (c.path == Path::Saved) path = dir.path() / "site.vnk";
    if (c.path == Path::Unwritable) path = dir.path() / "missing" / "site.vnk";
    state.document = new_document(new_project("site.png", {{10, 10}}), std::nullopt, path);
    state.document->dirty = true;
    state.pending_action = c.action;

    answer_pending_action(state, gui, c.choice);

    EXPECT_FALSE(state.pending_action.has_value());
    EXPECT_EQ(state.document.has_value(), c.document_open);
    if (state.document) {
      EXPECT_EQ(state.document->dirty, c.dirty);
    }
    EXPECT_EQ(state.close_allowed, c.close_allowed);
    EXPECT_EQ(gui.close_commands, c.close_commands);
    EXPECT_EQ(gui.dialogs.requests.size(), c.dialog_requests);
    if (c.choice == UnsavedChoice::Save && c.path == Path::Saved) {
      EXPECT_TRUE(fs::exists(*path));
    }
  }
}

TEST(UnsavedQuestion, CloseRequestWaitsOnlyForUnsavedChanges) {
  FakeGui gui;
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

}  // namespace
}  // namespace varnoke
