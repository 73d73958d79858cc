/*
 * Feeds scripted key presses to the two shortcut handlers and checks what they leave in the
 * application state and in the fake dialogs. Each row of the key table gets a KeyFrame of its own:
 * setup alters the state, run passes the presses to the command handler and then to the plain-key
 * handler, and check reads the result. The tests after the table call the handlers over several
 * frames or without a project, where what one frame leaves behind decides what the next key does.
 */
#include <gtest/gtest.h>

#include <functional>

#include <varnoke/app/shell/shell.hpp>
#include <varnoke/app/shell/shortcuts.hpp>

#include "plan_files.hpp"

namespace varnoke {
namespace {

using Press = FakeKeyboard::Press;

// The modifiers of Press follow the key in the order Ctrl, Shift, Alt, so ctrl(Key::S, false,
// true) is Ctrl+Alt+S.
Press ctrl(Key k, bool shift = false, bool alt = false) {
  return Press{k, true, shift, alt, false};
}
Press plain(Key k) {
  return Press{k};
}

// One frame of keys against a two-floor project saved at a path.
struct KeyFrame {
  test::TempDir dir;
  FakeGui gui;
  AppState state;
  FakeKeyboard keys;

  KeyFrame() {
    state.document = new_document(new_project("site.png", {{10, 10}, {10, 10}}), std::nullopt, dir.path() / "s.vnk");
    // The undo step is pushed before the rename, so undo brings back a name other than "edited"
    // and redo restores it. Rows without a setup of their own also count on the document being
    // dirty once this constructor is done.
    push_plain_undo(*state.document);
    state.document->project.name = "edited";
  }
  // Replaces the presses of the frame before but leaves keys.popups as it was, so a test can set
  // popups once and run several frames. Commands go first; a press that is consumed leaves
  // keys.presses, so the plain keys see only the rest.
  void run(std::vector<Press> presses, bool focused = false) {
    keys.presses = std::move(presses);
    keys.focused = focused;
    handle_command_shortcuts(state, gui, keys);
    handle_plain_keys(state, gui, keys);
  }
};

TEST(Shortcuts, KeyTable) {
  struct Case {
    const char* name;
    std::vector<Press> presses;
    // True when a text field has the keyboard: plain keys then belong to the field, while a
    // command such as Ctrl+Z still acts.
    bool focused;
    std::function<void(KeyFrame&)> setup;
    std::function<void(KeyFrame&)> check;
  };
  const auto none = [](KeyFrame&) {};
  const Case cases[] = {
      {"Ctrl+Shift+S saves as only", {ctrl(Key::S, true)}, false, none,
       [](KeyFrame& f) {
         ASSERT_EQ(f.gui.dialogs.requests.size(), 1u);  // cancelled save as, no plain save after it
         EXPECT_TRUE(f.gui.dialogs.requests[0].save);
         EXPECT_TRUE(f.state.document->dirty);
       }},
      {"Ctrl+S saves to the path", {ctrl(Key::S)}, false, none,
       [](KeyFrame& f) {
         EXPECT_TRUE(f.gui.dialogs.requests.empty());
         EXPECT_FALSE(f.state.document->dirty);
       }},
      {"Ctrl+Alt+S saves", {ctrl(Key::S, false, true)}, false, none,
       [](KeyFrame& f) { EXPECT_FALSE(f.state.document->dirty); }},
      {"Shift+V, Ctrl+V, Alt+V keep the tool",
       {Press{Key::V, false, true}, Press{Key::V, true}, Press{Key::V, false, false, true}}, false,
       [](KeyFrame& f) { f.state.tool = Tool::Walls; },
       [](KeyFrame& f) { EXPECT_EQ(f.state.tool, Tool::Walls); }},
      {"S in a text field", {plain(Key::S)}, true, none,
       [](KeyFrame& f) { EXPECT_EQ(f.state.tool, Tool::Select); }},
      {"S chooses Measure and the Survey tab", {plain(Key::S)}, false, none,
       [](KeyFrame& f) {
         EXPECT_EQ(f.state.tool, Tool::Measure);
         // The one key changes two things, so both are checked.
         EXPECT_EQ(f.state.right_tab, RightPanelTab::Survey);
       }},
      {"Ctrl+Z undoes while a field has the focus", {ctrl(Key::Z)}, true, none,
       [](KeyFrame& f) {
         EXPECT_NE(f.state.document->project.name, "edited");
         EXPECT_TRUE(f.keys.presses.empty());  // consumed
       }},
      {"Ctrl+Shift+Z redoes, not undoes", {ctrl(Key::Z, true)}, false, [](KeyFrame& f) { undo(f.state); },
       [](KeyFrame& f) { EXPECT_EQ(f.state.document->project.name, "edited"); }},
      {"Backspace in a field does not delete", {plain(Key::Backspace)}, true,
       [](KeyFrame& f) {
         f.state.document->project.walls.push_back(Wall{});
         f.state.selection = SelectWall{0};
       },
       [](KeyFrame& f) { EXPECT_EQ(f.state.document->project.walls.size(), 1u); }},
      {"Delete removes the selected wall", {plain(Key::Delete)}, false,
       [](KeyFrame& f) {
         f.state.document->project.walls.push_back(Wall{});
         f.state.selection = SelectWall{0};
       },
       [](KeyFrame& f) { EXPECT_TRUE(f.state.document->project.walls.empty()); }},
      {"Page Up on the top floor", {plain(Key::PageUp)}, false,
       [](KeyFrame& f) {
         // The floors are 0 and 1, so Page Up has nowhere to go. The dirty flag is cleared last,
         // so the check can tell that a move without effect leaves the document unchanged.
         set_active_floor(f.state.document->project, 1);
         f.state.document->dirty = false;
       },
       [](KeyFrame& f) {
         EXPECT_EQ(f.state.document->project.active_floor, 1u);
         EXPECT_FALSE(f.state.document->dirty);
       }},
      {"Page Down on floor 0", {plain(Key::PageDown)}, false, [](KeyFrame& f) { f.state.document->dirty = false; },
       [](KeyFrame& f) { EXPECT_FALSE(f.state.document->dirty); }},
      {"Page Up climbs, marks dirty, records no step and clears the old floor's view state",
       {plain(Key::PageUp)}, false,
       [](KeyFrame& f) {
         // Cleared so that only the floor change can set it again.
         f.state.document->dirty = false;
         // This and the lines below fill the view state with values that differ from the defaults;
         // otherwise the check could not tell a cleared field from one that was never set.
         f.state.drag.emplace();
         f.state.selection = SelectWall{0};
         f.state.wall_anchor = Vec2{1, 1};
         f.state.scale_first_point = Vec2{2, 2};
         f.state.pending_calibration = PendingCalibration{{0, 0}, {5, 0}, "1"};
         f.state.active_survey = 3;
       },
       [](KeyFrame& f) {
         EXPECT_EQ(f.state.document->project.active_floor, 1u);
         EXPECT_TRUE(f.state.document->dirty);
         // The one step is the one the KeyFrame constructor pushed; a second would mean that
         // changing floors was recorded.
         EXPECT_EQ(f.state.document->undo_stack.size(), 1u);
         EXPECT_FALSE(f.state.drag.has_value());
         EXPECT_EQ(f.state.selection, Selection{});
         EXPECT_FALSE(f.state.wall_anchor.has_value());
         EXPECT_FALSE(f.state.scale_first_point.has_value());
         EXPECT_FALSE(f.state.pending_calibration.has_value());
         EXPECT_EQ(f.state.active_survey, 0u);
       }},
      {"Page Down with Delete in one frame keeps the new floor's wall",
       {plain(Key::PageDown), plain(Key::Delete)}, false,
       [](KeyFrame& f) {
         f.state.document->project.walls.push_back(Wall{});  // floor 0's
         // project.walls means the walls of the active floor, so the next push_back goes to floor
         // 1 and both floors then hold one wall.
         set_active_floor(f.state.document->project, 1);
         f.state.document->project.walls.push_back(Wall{});
         f.state.selection = SelectWall{0};
       },
       [](KeyFrame& f) {
         EXPECT_EQ(f.state.document->project.active_floor, 0u);
         // The floor change drops the selection before Delete looks at it. Had SelectWall{0}
         // survived the move, Delete would have taken floor 0's wall and left 0 here.
         EXPECT_EQ(f.state.document->project.walls.size(), 1u);
         EXPECT_EQ(f.state.selection, Selection{});
       }},
      {"key 3 shows the overlay with SINR", {plain(Key::Num3)}, false,
       [](KeyFrame& f) { f.state.show_heatmap = false; },
       [](KeyFrame& f) {
         // The overlay was hidden in the setup, so the key has to switch it on as well as pick the
         // metric.
         EXPECT_TRUE(f.state.show_heatmap);
         EXPECT_EQ(f.state.heatmap_metric, HeatmapMetric::Sinr);
       }},
      {"Ctrl+N with unsaved changes asks first", {ctrl(Key::N)}, false, none,
       [](KeyFrame& f) {
         // The constructor left the document dirty, so the action waits for an answer and no
         // dialog opens yet.
         EXPECT_EQ(f.state.pending_action, PendingAction::NewFromPlan);
         EXPECT_TRUE(f.gui.dialogs.requests.empty());
       }},
      {"Ctrl+N when clean opens the import dialog", {ctrl(Key::N)}, false,
       [](KeyFrame& f) { f.state.document->dirty = false; },
       [](KeyFrame& f) {
         ASSERT_EQ(f.gui.dialogs.requests.size(), 1u);
         EXPECT_EQ(f.gui.dialogs.requests[0].title, "Importar plano");
       }},
      {"Ctrl+N then Ctrl+O: the question answers for Open", {ctrl(Key::N), ctrl(Key::O)}, false, none,
       [](KeyFrame& f) { EXPECT_EQ(f.state.pending_action, PendingAction::Open); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new KeyFrame for each row, so no state, undo step or dialog request carries over to the
    // next.
    KeyFrame f;
    c.setup(f);
    f.run(c.presses, c.focused);
    c.check(f);
  }
}

// Each run is one frame with one Esc, and each takes back a single level: first the wall being
// drawn, then the tool, and last the selection. The selection is therefore still there after the
// second press.
TEST(Shortcuts, EscapeOneLevelAtATime) {
  KeyFrame f;
  f.state.tool = Tool::Walls;
  f.state.wall_anchor = Vec2{1, 1};
  f.state.selection = SelectWall{0};
  f.run({plain(Key::Escape)});
  EXPECT_FALSE(f.state.wall_anchor.has_value());
  EXPECT_EQ(f.state.tool, Tool::Walls);
  f.run({plain(Key::Escape)});
  EXPECT_EQ(f.state.tool, Tool::Select);
  EXPECT_EQ(f.state.selection, Selection{SelectWall{0}});
  f.run({plain(Key::Escape)});
  EXPECT_EQ(f.state.selection, Selection{});
}

// Open popups come before the levels of the test above. With 2 popups, the first two presses bring
// the count to 1 and 0, and only the third reaches the wall anchor.
TEST(Shortcuts, EscapeClosesAnOpenPopupAndDoesNothingElse) {
  KeyFrame f;
  f.state.tool = Tool::Walls;
  f.state.wall_anchor = Vec2{1, 1};
  f.keys.popups = 2;  // a menu and its submenu
  f.run({plain(Key::Escape)});
  EXPECT_EQ(f.keys.popups, 1);
  f.run({plain(Key::Escape)});
  EXPECT_EQ(f.keys.popups, 0);
  EXPECT_TRUE(f.state.wall_anchor.has_value()) << "Esc also ended the wall behind the list";
  f.run({plain(Key::Escape)});
  EXPECT_FALSE(f.state.wall_anchor.has_value());
  EXPECT_EQ(f.state.tool, Tool::Walls);

  // Other keys of the same frame act as usual.
  f.keys.popups = 1;
  // Esc is used up by the popup, so the Walls tool stays, yet H in the same frame still switches
  // the overlay off.
  f.run({plain(Key::Escape), plain(Key::H)});
  EXPECT_EQ(f.keys.popups, 0);
  EXPECT_FALSE(f.state.show_heatmap);
  EXPECT_EQ(f.state.tool, Tool::Walls);

  // A text field with the keyboard takes Esc itself.
  f.keys.popups = 1;
  f.run({plain(Key::Escape)}, true);
  // The count stays at 1 because the focused field keeps the key from the popup.
  EXPECT_EQ(f.keys.popups, 1);

  // Without a project (the start screen's menus) too.
  FakeGui gui;
  AppState state;
  FakeKeyboard keys;
  keys.popups = 1;
  keys.presses = {plain(Key::Escape)};
  // The state has no document here, so the popup must close before anything needs a project.
  handle_plain_keys(state, gui, keys);
  EXPECT_EQ(keys.popups, 0);
}

TEST(Shortcuts, WithoutProjectOnlyNewAndOpenAct) {
  FakeGui gui;
  AppState state;
  FakeKeyboard keys;
  // The first four presses need a project and must do nothing. Ctrl+O comes last, which shows that
  // the ignored ones do not stop it.
  keys.presses = {ctrl(Key::S), ctrl(Key::Z), ctrl(Key::Y), plain(Key::W), ctrl(Key::O)};
  handle_command_shortcuts(state, gui, keys);
  handle_plain_keys(state, gui, keys);
  EXPECT_EQ(state.tool, Tool::Select);
  ASSERT_EQ(gui.dialogs.requests.size(), 1u);  // the open dialog, at once
  // Together with the count of 1 this rules out a save dialog from Ctrl+S.
  EXPECT_FALSE(gui.dialogs.requests[0].save);
}

}  // namespace
}  // namespace varnoke
