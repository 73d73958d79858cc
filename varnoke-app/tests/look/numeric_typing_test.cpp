#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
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
constexpr int kEscape = 256, kEnter = 257, kTab = 258, kLeftShift = 340;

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

// Three fields in one window, drawn top to bottom or bottom to top. The
// keyboard moves between them with Tab and Shift+Tab, so a field can start
// typing before the one it left is drawn in that frame.
class NumericTypingAcrossFields : public NumericTyping {
 protected:
  void SetUp() override {
    NumericTyping::SetUp();
    ImGui::GetIO().KeyMap[ImGuiKey_Tab] = kTab;
  }

  void fields_frame() {
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("fields");
    for (int n = 0; n < 3; ++n) {
      const int i = reversed_ ? 2 - n : n;
      const std::string id = "##field" + std::to_string(i);
      changes_of_[i] += ui::numeric_field(id.c_str(), values_[i], 0.2f, NumericRange{0, 100}, "%.1f");
      ids_[i] = ImGui::GetItemID();
      centres_[i] = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                           (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
    }
    ImGui::End();
    ImGui::Render();
  }

  void click_field(int i) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = centres_[i];
    fields_frame();
    io.MouseDown[0] = true;
    fields_frame();
    io.MouseDown[0] = false;
    fields_frame();
    fields_frame();
  }

  void type(const char* text) {
    for (const char* ch = text; *ch; ++ch) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*ch));
    fields_frame();
  }

  void tap(int key, bool shift) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[kLeftShift] = io.KeyShift = shift;
    io.KeysDown[key] = true;
    fields_frame();
    io.KeysDown[key] = false;
    io.KeysDown[kLeftShift] = io.KeyShift = false;
    fields_frame();
    fields_frame();
  }

  bool typing_in(int i) const { return ImGui::TempInputIsActive(ids_[i]); }

  bool reversed_ = false;
  float values_[3] = {10, 20, 30};
  int changes_of_[3] = {0, 0, 0};
  ImGuiID ids_[3] = {};
  ImVec2 centres_[3];
};

TEST_F(NumericTypingAcrossFields, EachTypedValueIsAppliedOnceWhicheverFieldTakesTheKeyboard) {
  struct Case {
    const char* what;
    bool reversed;
    int typed_into;
    bool shift;  // Shift+Tab, else Tab
    int next;    // the field that takes the keyboard
  };
  const Case cases[] = {
      {"Shift+Tab to the field drawn before", false, 1, true, 0},
      {"Tab to the field drawn after", false, 1, false, 2},
      {"Tab from the last field back to the first", false, 2, false, 0},
      {"Shift+Tab from the first field round to the last", false, 0, true, 2},
      {"drawn bottom up: Shift+Tab to the field drawn before", true, 1, true, 2},
      {"drawn bottom up: Tab to the field drawn after", true, 1, false, 0},
      {"drawn bottom up: Tab from the last field back to the first", true, 0, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reversed_ = c.reversed;
    const float before[3] = {10, 20, 30};
    std::copy(std::begin(before), std::end(before), values_);
    std::fill(std::begin(changes_of_), std::end(changes_of_), 0);
    fields_frame();
    click_field(c.typed_into);
    ASSERT_TRUE(typing_in(c.typed_into));
    type("42");
    tap(kTab, c.shift);
    ASSERT_TRUE(typing_in(c.next)) << "the keyboard did not move to the expected field";
    EXPECT_EQ(values_[c.typed_into], 42.0f) << "the typed value was dropped";
    EXPECT_EQ(changes_of_[c.typed_into], 1);
    // The field that took the keyboard types a value of its own.
    type("7");
    tap(kEnter, false);
    EXPECT_FALSE(typing_in(c.next));
    for (int i = 0; i < 3; ++i) {
      const float expected = i == c.typed_into ? 42.0f : i == c.next ? 7.0f : before[i];
      EXPECT_EQ(values_[i], expected) << "field " << i;
      EXPECT_EQ(changes_of_[i], expected != before[i] ? 1 : 0) << "field " << i;
    }
  }
}

TEST_F(NumericTypingAcrossFields, AFieldThatIsGoneLeavesNoTypedValueForItsId) {
  fields_frame();
  click_field(1);
  type("42");
  // A frame without the fields (the window went, the project changed), then
  // the same ids again: the typed value belongs to nothing now.
  ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
  ImGui::NewFrame();
  ImGui::Render();
  fields_frame();
  tap(kEnter, false);
  EXPECT_EQ(values_[1], 20.0f);
  EXPECT_EQ(changes_of_[1], 0);
}

}  // namespace
}  // namespace varnoke
