/*
 * Drives whole ImGui frames with a simulated pointer, keys and characters, and checks what happens
 * to a name typed into a text field when a command follows. SetUp opens a project with a path; a
 * test then clicks the field, types over its text and presses the command, in that order, because
 * typing needs an active field. Results are read from the document and from the file written to
 * disk. The last test puts keys to the unsaved-changes question in the same way.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include <varnoke/app/shell/shell.hpp>
#include <varnoke/io/project_file.hpp>

#include "app_frame.hpp"
#include "glfw_keys.hpp"

// Text fields end their typing with the commands as number fields do, and
// the questions the program asks answer Esc and Enter.
namespace varnoke {
namespace {

namespace fs = std::filesystem;

using test::kEnter, test::kEscape, test::kLeftControl, test::kLeftShift;

// The using lines make these base members public, because the lambdas in the case table reach them
// through a TextTyping reference.
class TextTyping : public test::AppFrameTest {
 public:
  using AppFrameTest::frame;
  using AppFrameTest::gui_;
  using AppFrameTest::state_;

  void SetUp() override {
    AppFrameTest::SetUp();
    map_typing_keys();
    dir_ = config_ / "projects";
    fs::create_directories(dir_);
    Project p = one_ap_project();
    p.name = "Office";
    set_document(*state_, gui_, new_document(std::move(p), std::nullopt, dir_ / "office.vnk"));
    // The right panel has to be drawn before click_first_text_field can find it by name.
    frame();
    frame();
  }

  // The first text field of the right panel, found by the pointer shape it
  // asks for, then clicked.
  void click_first_text_field() {
    ImGuiIO& io = ImGui::GetIO();
    const ImGuiWindow* panel = ImGui::FindWindowByName("##right_panel");
    ASSERT_NE(panel, nullptr);
    // Probes one column 60% of the way across: a panel at x 900 that is 300 wide is searched at x
    // 1080.
    const float x = panel->Pos.x + panel->Size.x * 0.6f;
    std::optional<float> found;
    for (float y = panel->Pos.y; y < panel->Pos.y + panel->Size.y && !found; y += 3) {
      io.MousePos = ImVec2(x, y);
      frame();
      // ImGui resets the cursor shape at the start of each frame, so this shape means a text field
      // is under the pointer now.
      if (ImGui::GetMouseCursor() == ImGuiMouseCursor_TextInput) found = y;
    }
    ASSERT_TRUE(found.has_value()) << "no text field in the right panel";
    // The pointer still rests on the found row. Press and release get a frame each, or ImGui would
    // not see a click.
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
  }

  void type(const char* text) {
    ImGuiIO& io = ImGui::GetIO();
    // Ctrl+A first, so the text replaces the old one.
    io.KeyMap[ImGuiKey_A] = 'A';
    // ImGui reads modifiers from KeyCtrl, apart from KeysDown, so both are set and both are
    // released.
    io.KeysDown[kLeftControl] = io.KeyCtrl = true;
    io.KeysDown['A'] = true;
    frame();
    io.KeysDown['A'] = io.KeysDown[kLeftControl] = io.KeyCtrl = false;
    frame();
    // Each byte is sent as one character, so the text has to be ASCII.
    for (const char* c = text; *c; ++c) io.AddInputCharacter(static_cast<unsigned>(*c));
    frame();
  }

  void press(int key, bool ctrl = false, bool shift = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[kLeftControl] = io.KeyCtrl = ctrl;
    io.KeysDown[kLeftShift] = io.KeyShift = shift;
    io.KeysDown[key] = true;
    frame();
    io.KeysDown[key] = io.KeysDown[kLeftControl] = io.KeysDown[kLeftShift] = false;
    io.KeyCtrl = io.KeyShift = false;
    frame();
    frame();
  }

  // Reads the file, not the open document. A missing file or access point gives a marker text, so
  // a failed comparison shows which it was.
  static std::string stored_name(const fs::path& path, bool ap) {
    auto file = open_project_file(path);
    if (!file) return "(none)";
    if (!ap) return file->project.name;
    return file->project.aps.empty() ? "(no AP)" : file->project.aps[0].name;
  }

  const std::string& name(bool ap) const {
    return ap ? state_->document->project.aps[0].name : state_->document->project.name;
  }

  fs::path dir_;
};

TEST_F(TextTyping, ACommandEndsTheTypingAndALaterEscHasNothingToRevert) {
  using Check = std::function<void(TextTyping&, bool)>;
  struct Case {
    const char* what;
    std::function<void(TextTyping&)> command;
    Check outcome;
  };
  const Case cases[] = {
      {"Ctrl+S", [](TextTyping& t) { t.press('S', true); },
       [](TextTyping& t, bool ap) {
         EXPECT_EQ(stored_name(t.dir_ / "office.vnk", ap), "Server Rooms");
         EXPECT_FALSE(t.state_->document->dirty);
         EXPECT_EQ(t.name(ap), "Server Rooms");
       }},
      {"Ctrl+Shift+S",
       [](TextTyping& t) {
         t.gui_.dialogs.answers = {t.dir_ / "copy.vnk"};
         t.press('S', true, true);
       },
       [](TextTyping& t, bool ap) {
         EXPECT_EQ(stored_name(t.dir_ / "copy.vnk", ap), "Server Rooms");
         EXPECT_FALSE(t.state_->document->dirty);
       }},
      {"Ctrl+Z", [](TextTyping& t) { t.press('Z', true); },
       [](TextTyping& t, bool ap) {
         EXPECT_EQ(t.name(ap), ap ? "AP-1" : "Office");
         // All twelve characters of "Server Rooms" make one step, not one each.
         EXPECT_EQ(t.state_->document->redo_stack.size(), 1u);
       }},
  };
  for (bool ap : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(ap ? "access point name, " : "project name, ") + c.what);
      // The test framework runs SetUp before the test and TearDown after it, so this order keeps
      // the calls paired while each case starts from a new project.
      TearDown();
      SetUp();
      if (ap) {
        // Selecting the access point makes its name the first text field of the right panel.
        state_->selection = SelectAccessPoint{1};
        frame();
        frame();
      }
      click_first_text_field();
      type("Server Rooms");
      // A text field writes to the document while it is being typed into. Esc could still take the
      // text back if the command left the field active, which is what the Esc below tries.
      ASSERT_EQ(name(ap), "Server Rooms");
      c.command(*this);
      EXPECT_FALSE(ImGui::GetIO().WantTextInput) << "the field still types after the command";
      press(kEscape);
      c.outcome(*this, ap);
    }
  }
}

TEST_F(TextTyping, TheUnsavedChangesQuestionAnswersEscAndEnter) {
  state_->document->dirty = true;
  state_->pending_action = PendingAction::CloseProject;
  frame();
  frame();
  press('W');
  EXPECT_EQ(state_->tool, Tool::Select) << "a tool key acted behind the question";
  press(kEscape);
  EXPECT_FALSE(state_->pending_action.has_value()) << "Esc did not cancel";
  ASSERT_TRUE(state_->document.has_value());
  EXPECT_TRUE(state_->document->dirty);

  // Esc cleared the action, so it is set again to bring the question back for Enter.
  state_->pending_action = PendingAction::CloseProject;
  frame();
  frame();
  press(kEnter);
  EXPECT_FALSE(state_->pending_action.has_value());
  EXPECT_FALSE(state_->document.has_value()) << "Enter did not save and close";
  // The project is closed by now, so only the file can show that Enter saved it.
  EXPECT_EQ(stored_name(dir_ / "office.vnk", false), "Office");
}

}  // namespace
}  // namespace varnoke
