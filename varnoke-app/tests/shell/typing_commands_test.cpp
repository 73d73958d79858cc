/*
 * Types a floor height into a number field over whole ImGui frames, gives a command while the
 * field is still active, and checks the document, the saved file and the undo history. The project
 * starts at 3.0 and the tests type 4.5, so the height found afterwards tells whether the typing
 * was applied or dropped. SetUp leaves the floor settings window open and drawn, which type_height
 * needs in order to find the field.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include <imgui.h>
#include <imgui_internal.h>

#include <varnoke/app/shell/pending.hpp>
#include <varnoke/app/shell/shell.hpp>
#include <varnoke/io/project_file.hpp>

#include "app_frame.hpp"
#include "glfw_keys.hpp"

// Commands given while a number is being typed into a field: the typed value
// is in the document before the command reads or replaces it, as if Enter
// had been pressed first, and no typed value outlives its project.
namespace varnoke {
namespace {

namespace fs = std::filesystem;

using test::kEnter, test::kEscape, test::kLeftControl, test::kLeftShift;

class TypingAndCommands : public test::AppFrameTest {
 public:
  using AppFrameTest::frame;
  using AppFrameTest::gui_;
  using AppFrameTest::state_;

  void SetUp() override {
    AppFrameTest::SetUp();
    map_typing_keys();
    dir_ = config_ / "projects";
    fs::create_directories(dir_);
    set_document(*state_, gui_, new_document(project(3.0f), std::nullopt, dir_ / "office.vnk"));
    // The height field exists only while this window is drawn.
    state_->floor_settings_open = true;
    frame();
    frame();
  }

  static Project project(float height_m) {
    Project p;
    p.name = "Office";
    p.materials = default_materials();
    p.plan = FloorPlan{400, 300, std::nullopt};
    p.floor_info.height_m = height_m;
    return p;
  }

  // The floor height field of the floor settings window.
  static ImGuiID height_field() {
    ImGuiWindow* window = ImGui::FindWindowByName("###floor-settings");
    // ImGui gives no widget the id 0, so this stands for a field that cannot be found.
    if (!window) return 0;
    // Rebuilds the id as ImGui does, each name hashed with the id before it as the seed: window,
    // then "##floor-fields", then "##floor-height". It has to follow the names and nesting the
    // window uses, or type_height opens nothing.
    return ImHashStr("##floor-height", 0, window->GetID("##floor-fields"));
  }

  // Typing opened in the field as a click opens it, then `text` typed.
  void type_height(const char* text) {
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    // Has to come between NewFrame, which clears this request, and the drawing of the field, which
    // reads it. That is why this frame is written out by hand.
    GImGui->NavActivateInputId = height_field();
    ui::update_app_frame(*state_, gui_);
    ImGui::Render();
    frame();
    ASSERT_TRUE(ImGui::TempInputIsActive(height_field()));
    // The field opens with its old text selected, so the characters replace it.
    for (const char* c = text; *c; ++c) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*c));
    frame();
  }

  // The key down for a frame with the modifiers given, then up.
  void press(int key, bool ctrl = false, bool shift = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[kLeftControl] = io.KeyCtrl = ctrl;
    io.KeysDown[kLeftShift] = io.KeyShift = shift;
    io.KeysDown[key] = true;
    frame();
    io.KeysDown[key] = io.KeysDown[kLeftControl] = io.KeysDown[kLeftShift] = false;
    io.KeyCtrl = io.KeyShift = false;
    frame();
  }

  float height() const { return state_->document->project.floor_info.height_m; }

  static float stored_height(const fs::path& path) {
    auto file = open_project_file(path);
    // A file that cannot be read gives -1, which no test expects as a height.
    return file ? file->project.floor_info.height_m : -1.0f;
  }

  fs::path dir_;
};

TEST_F(TypingAndCommands, EachCommandFindsTheTypedValueInTheDocument) {
  using Check = std::function<void(TypingAndCommands&)>;
  struct Case {
    const char* what;
    Check command;
    // The height in the document right after the command: 4.5 where the typing is kept, 3.0 where
    // the command itself undoes it.
    float height_after;
    Check outcome;
  };
  const Case cases[] = {
      {"Ctrl+S saves it", [](TypingAndCommands& t) { t.press('S', true); }, 4.5f,
       [](TypingAndCommands& t) {
         EXPECT_EQ(stored_height(t.dir_ / "office.vnk"), 4.5f);
         EXPECT_FALSE(t.state_->document->dirty);
       }},
      {"Ctrl+Shift+S saves it under the new name",
       [](TypingAndCommands& t) {
         t.gui_.dialogs.answers = {t.dir_ / "copy.vnk"};
         t.press('S', true, true);
       },
       4.5f, [](TypingAndCommands& t) { EXPECT_EQ(stored_height(t.dir_ / "copy.vnk"), 4.5f); }},
      {"closing the window asks about it",
       [](TypingAndCommands& t) {
         // The request lasts one frame, as a click on the close button would; left on, the next
         // frame would ask to close again.
         t.gui_.close_request = true;
         t.frame();
         t.gui_.close_request = false;
         t.frame();
       },
       4.5f,
       [](TypingAndCommands& t) {
         // The typed value reaches the document first and makes it dirty, so the close is held
         // back and the question waits instead.
         EXPECT_TRUE(t.gui_.close_cancelled);
         EXPECT_EQ(t.gui_.close_commands, 0);
         EXPECT_EQ(t.state_->pending_action, PendingAction::Quit);
         EXPECT_TRUE(t.state_->document->dirty);
       }},
      {"Ctrl+Z undoes it as one step", [](TypingAndCommands& t) { t.press('Z', true); }, 3.0f,
       [](TypingAndCommands& t) {
         // One redo step, and one Ctrl+Y that brings back 4.5, show that the typing was recorded
         // as a single edit.
         EXPECT_EQ(t.state_->document->redo_stack.size(), 1u);
         t.press('Y', true);
         EXPECT_EQ(t.height(), 4.5f);
       }},
      {"Ctrl+N asks about it", [](TypingAndCommands& t) { t.press('N', true); }, 4.5f,
       [](TypingAndCommands& t) {
         EXPECT_EQ(t.state_->pending_action, PendingAction::NewFromPlan);
         EXPECT_TRUE(t.gui_.dialogs.requests.empty());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    // What the fake window recorded is cleared, so each case counts only its own dialogs and close
    // calls.
    gui_.dialogs = {};
    gui_.close_cancelled = false;
    gui_.close_commands = 0;
    type_height("4.5");
    // Unlike a text field, the number field keeps its text to itself until the typing ends.
    EXPECT_EQ(height(), 3.0f) << "applied while still typing";
    c.command(*this);
    EXPECT_FALSE(ImGui::TempInputIsActive(height_field())) << "typing goes on after the command";
    EXPECT_EQ(height(), c.height_after);
    // Applying the value may add one step; after Ctrl+Z there is none left.
    EXPECT_LE(state_->document->undo_stack.size(), 1u);
    c.outcome(*this);
    EXPECT_TRUE(state_->after_typing.empty());
  }
}

// Esc ends the typing without applying it, so the save that follows writes 3.0 and no undo step
// appears.
TEST_F(TypingAndCommands, EscStillDropsTheTypedValueBeforeACommand) {
  type_height("4.5");
  press(kEscape);
  press('S', true);
  EXPECT_EQ(stored_height(dir_ / "office.vnk"), 3.0f);
  EXPECT_TRUE(state_->document->undo_stack.empty());
}

TEST_F(TypingAndCommands, ATypedValueNeverReachesTheProjectOpenedAfterIt) {
  const fs::path other = dir_ / "other.vnk";
  // The three heights differ: 3.0 in the old project, 4.5 typed and 2.5 in this file, so the last
  // checks can tell where a value came from.
  ASSERT_TRUE(save_project_file(ProjectFile{project(2.5f), {}}, other));
  type_height("4.5");
  press('O', true);
  ASSERT_EQ(state_->pending_action, PendingAction::Open);
  EXPECT_EQ(height(), 4.5f) << "the old project had it before the question";
  // Queued before the answer, since Discard lets the open dialog go ahead and ask for a path.
  gui_.dialogs.answers = {other};
  answer_pending_action(*state_, gui_, UnsavedChoice::Discard);
  frame();
  // The file is read by a job, so the new document is there only once that has finished.
  wait_for_file_job();
  ASSERT_EQ(state_->document->path, other);
  // If the field still held the typed text, Enter would apply it here, giving 4.5, a dirty
  // document and an undo step.
  press(kEnter);
  EXPECT_EQ(height(), 2.5f);
  EXPECT_FALSE(state_->document->dirty);
  EXPECT_TRUE(state_->document->undo_stack.empty());
}

}  // namespace
}  // namespace varnoke
