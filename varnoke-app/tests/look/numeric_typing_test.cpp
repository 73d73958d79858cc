#include <gtest/gtest.h>

#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "app_frame.hpp"
#include "look/widgets.hpp"

// Typing into a number field as the program sets the toolkit up: one click
// opens typing, and a typed value reaches the caller only when typing ends.
namespace varnoke {
namespace {

// The GLFW key numbers, as the program's backend maps them.
constexpr int kEscape = 256, kEnter = 257;

class NumericTyping : public test::AppFrameTest {
 protected:
  void SetUp() override {
    AppFrameTest::SetUp();
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Escape] = kEscape;
    io.KeyMap[ImGuiKey_Enter] = kEnter;
  }

  // One frame with only the field, 0 to 100 as the thickness field is.
  bool field_frame() {
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(300, 100));
    ImGui::Begin("typing");
    const bool changed = ui::numeric_field("##thickness", value_, 0.2f, NumericRange{1, 100}, "%.1f cm");
    id_ = ImGui::GetItemID();
    centre_ = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                     (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
    ImGui::End();
    ImGui::Render();
    changes_ += changed;
    return changed;
  }

  // Pointer down on the field and up again without moving, in frames of
  // their own as the event loop delivers them.
  void click(ImVec2 at) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    field_frame();
    io.MouseDown[0] = true;
    field_frame();
    io.MouseDown[0] = false;
    field_frame();
  }

  void key_tap(int key) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[key] = true;
    field_frame();
    io.KeysDown[key] = false;
    field_frame();
  }

  bool typing() const { return ImGui::TempInputIsActive(id_); }

  float value_ = 12.5f;
  int changes_ = 0;
  ImGuiID id_ = 0;
  ImVec2 centre_;
};

TEST_F(NumericTyping, OneClickOpensTypingAndTheKeyboardIsTheField) {
  field_frame();
  click(centre_);
  EXPECT_TRUE(typing()) << "a click without a drag should open typing";
  field_frame();
  EXPECT_TRUE(ImGui::GetIO().WantTextInput) << "the plain keys would act on the typed digits";
  EXPECT_EQ(changes_, 0);
  EXPECT_EQ(value_, 12.5f);
}

TEST_F(NumericTyping, ATypedValueCountsOnceWhenTypingEndsAndEscLeavesTheValue) {
  enum class End { Enter, Escape, ClickElsewhere };
  struct Case {
    const char* typed;
    End end;
    float expected;
    int changes;
  };
  const Case cases[] = {
      {"42", End::Enter, 42.0f, 1},   {"42", End::ClickElsewhere, 42.0f, 1},
      {"42", End::Escape, 12.5f, 0},  {"500", End::Enter, 100.0f, 1},  // clamped to the range
      {"-5", End::Enter, 1.0f, 1},    {"", End::Enter, 12.5f, 0},      // nothing typed
      {"12.5", End::Enter, 12.5f, 0},                                  // the same value is no edit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " end " + std::to_string(static_cast<int>(c.end)));
    value_ = 12.5f;
    changes_ = 0;
    field_frame();
    click(centre_);
    ASSERT_TRUE(typing());
    for (const char* ch = c.typed; *ch; ++ch) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*ch));
    field_frame();
    EXPECT_EQ(value_, 12.5f) << "the value changed while typing";
    EXPECT_EQ(changes_, 0) << "each keystroke would be an edit of its own";
    switch (c.end) {
      case End::Enter: key_tap(kEnter); break;
      case End::Escape: key_tap(kEscape); break;
      case End::ClickElsewhere: click(ImVec2(centre_.x, 90)); break;
    }
    EXPECT_FALSE(typing());
    field_frame();
    EXPECT_EQ(value_, c.expected);
    EXPECT_EQ(changes_, c.changes);
  }
}

TEST_F(NumericTyping, ADragStillChangesTheValueAsItMoves) {
  ImGuiIO& io = ImGui::GetIO();
  field_frame();
  io.MousePos = centre_;
  field_frame();
  io.MouseDown[0] = true;
  field_frame();
  for (int step = 1; step <= 10; ++step) {
    io.MousePos = ImVec2(centre_.x + 5.0f * step, centre_.y);
    field_frame();
  }
  io.MouseDown[0] = false;
  field_frame();
  EXPECT_FALSE(typing()) << "a drag is no click";
  EXPECT_GT(value_, 12.5f);
  EXPECT_GT(changes_, 1);
}

}  // namespace
}  // namespace varnoke
