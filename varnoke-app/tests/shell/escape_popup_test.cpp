#include <gtest/gtest.h>

#include <imgui.h>

#include <varnoke/app/shell/shell.hpp>

#include "glfw_keys.hpp"
#include "headless_imgui.hpp"
#include "plan_files.hpp"
#include "shell/project_windows.hpp"

// Esc with the toolkit's own popups: the frame's keys close a drop-down list
// or menu and leave the tool; a modal question stays open.
namespace varnoke {
namespace {

using test::kEscape;

class EscapePopup : public test::HeadlessImGuiTest {
 protected:
  void SetUp() override {
    HeadlessImGuiTest::SetUp();
    ImGui::GetIO().KeyMap[ImGuiKey_Escape] = kEscape;
    state_.document = new_document(new_project("site.png", {{10, 10}}), std::nullopt, dir_.path() / "s.vnk");
    state_.tool = Tool::Walls;
  }

  // One frame: the keys first, as the frame update runs them, then a window
  // whose popup opens when `open` is set. True when the popup is shown.
  bool frame(bool modal, bool open, bool escape) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    io.KeysDown[kEscape] = escape;
    ImGui::NewFrame();
    ui::handle_keys(state_, gui_);
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("host");
    if (open) ImGui::OpenPopup("list");
    bool shown = false;
    if (modal ? ImGui::BeginPopupModal("list") : ImGui::BeginPopup("list")) {
      ImGui::TextUnformatted("entry");
      ImGui::EndPopup();
      shown = true;
    }
    ImGui::End();
    ImGui::Render();
    return shown;
  }

  test::TempDir dir_;
  FakeGui gui_;
  AppState state_;
};

TEST_F(EscapePopup, ClosesADropDownAndLeavesTheTool) {
  frame(false, true, false);
  ASSERT_TRUE(frame(false, false, false));
  EXPECT_FALSE(frame(false, false, true)) << "Esc should close the open list";
  EXPECT_EQ(state_.tool, Tool::Walls) << "Esc also switched the tool behind the list";
  frame(false, false, false);
  frame(false, false, true);
  EXPECT_EQ(state_.tool, Tool::Select) << "with nothing open Esc keeps its meaning";
}

TEST_F(EscapePopup, AModalQuestionStaysOpen) {
  frame(true, true, false);
  ASSERT_TRUE(frame(true, false, false));
  EXPECT_TRUE(frame(true, false, true));
  EXPECT_EQ(state_.tool, Tool::Walls);
}

}  // namespace
}  // namespace varnoke
