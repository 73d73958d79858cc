/*
 * Drives a small editor window through queued presses, characters and wheel turns, and checks
 * where a half-typed number ends up. The input helpers put events in the queue and run frames;
 * each frame lets the queue write into ImGui's IO, ends the typing if the queue says so, and draws
 * the chosen layout. Drawing records the item rectangles and the field's id, and the tests aim and
 * check with these, so frames must be drawn before the first click.
 */
#include <gtest/gtest.h>

#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "glfw_keys.hpp"
#include "headless_imgui.hpp"
#include "look/widgets.hpp"
#include "shell/input_events.hpp"

// A press that makes the field being typed into go away (its section closed
// on the press, its window closed, another object chosen): the typed value
// lands once on the object it was typed for, as Enter would put it there.
// Events go through the program's input queue as the event loop feeds it.
namespace varnoke {
namespace {

struct Thing {
  float x = 3.0f;
  int changes = 0;
};

class TypingAndPresses : public test::HeadlessImGuiTest {
 protected:
  enum class Layout { Section, Window, Chooser, ScrolledList };

  void SetUp() override {
    HeadlessImGuiTest::SetUp();
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Escape] = test::kEscape;
    io.KeyMap[ImGuiKey_Enter] = test::kEnter;
    // Lets a plain click without dragging turn a drag field into a text field; ImGui's default
    // needs a double-click or Ctrl+click.
    io.ConfigDragClickToInputText = true;
  }

  void frame() {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    // The backend's reading: a press of the batch is down for the frame.
    io.MouseDown[0] = down_;
    io.MousePos = pos_;
    // The queue goes after the raw mouse state, so it can overrule it, and before NewFrame, which
    // reads the IO.
    input_.hold(io);
    ImGui::NewFrame();
    // Must come before any widget is drawn: the drawing below may skip the field or switch to
    // another object in this same frame.
    if (input_.ends_typing()) ui::end_typing();
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    if (window_open_) {
      // The pointer gives the window its close button. Once the button clears the flag, later
      // frames draw neither the window nor the field.
      ImGui::Begin("editor", layout_ == Layout::Window ? &window_open_ : nullptr);
      draw();
      ImGui::End();
    }
    ImGui::Render();
  }

  void draw() {
    if (layout_ == Layout::Chooser) {
      for (int i = 0; i < 2; ++i) {
        // A list row chooses on the press, as the plan's items and the
        // floor rows do, before the field below is drawn.
        if (ImGui::Selectable(("thing " + std::to_string(i)).c_str(), chosen_ == i,
                              ImGuiSelectableFlags_SelectOnClick))
          chosen_ = i;
        rect(chooser_[i]);
      }
    }
    if (layout_ == Layout::Section) {
      open_ = ImGui::CollapsingHeader("More details");
      rect(header_);
      // The field is already missing in the frame that collapses the header, so it gets no last
      // draw in which to hand over its text.
      if (!open_) return;
    }
    if (layout_ == Layout::ScrolledList) {
      ImGui::BeginChild("list", ImVec2(0, 120), true);
      for (int i = 0; i < 3; ++i) ImGui::TextUnformatted("row");
    }
    Thing& t = things_[chosen_];
    // Each object's field gets its own id, so after another choice the field being typed into is
    // no longer submitted.
    ImGui::PushID(chosen_);
    if (ui::numeric_field("##x", t.x, 0.05f, std::nullopt, "x %.2f m")) ++t.changes;
    field_id_ = ImGui::GetItemID();
    rect(field_);
    ImGui::PopID();
    // Enough rows to scroll the field out of the 120-pixel list.
    if (layout_ == Layout::ScrolledList) {
      for (int i = 0; i < 40; ++i) ImGui::TextUnformatted("row");
      ImGui::EndChild();
      ImGui::Button("elsewhere");
      rect(elsewhere_);
    }
  }

  static void rect(ImRect& r) { r = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()); }

  void drain() {
    // The limit of 20 frames keeps a queue that never empties from hanging the test; the two extra
    // frames let the widgets settle.
    for (int i = 0; i < 20 && input_.pending(); ++i) frame();
    frame();
    frame();
  }
  void move(ImVec2 to) {
    pos_ = to;
    input_.move_event(to.x, to.y);
  }
  void click(ImVec2 at) {
    move(at);
    // Press and release are queued together, 0.05 s apart, so the queue has to spread them over
    // frames.
    input_.button_event(0, true, time_);
    input_.button_event(0, false, time_ + 0.05);
    down_ = true;  // the backend latched the press
    frame();
    down_ = false;
    drain();
    time_ += 1.0;
  }
  void type(const char* text) {
    // Plain ASCII only: a negative char would become a huge code point.
    for (const char* c = text; *c; ++c) {
      input_.char_event(static_cast<unsigned>(*c));
      ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*c));
    }
    drain();
  }

  // Asks about the field drawn last. The id outlives a field that has gone, but after another
  // choice it is the new object's.
  bool typing() const { return ImGui::TempInputIsActive(field_id_); }

  ui::InputEvents input_;
  Layout layout_ = Layout::Section;
  bool window_open_ = true;
  bool open_ = false;
  int chosen_ = 0;
  Thing things_[2];
  ImGuiID field_id_ = 0;
  ImRect header_, field_, chooser_[2], elsewhere_;
  ImVec2 pos_{390, 290};
  bool down_ = false;
  double time_ = 1.0;
};

TEST_F(TypingAndPresses, ATypedValueLandsOnceOnItsObjectWhenThePressTakesItsFieldAway) {
  struct Case {
    const char* what;
    Layout layout;
  };
  const Case cases[] = {
      {"its section collapsed by a press on the arrow", Layout::Section},
      {"its window closed by its button", Layout::Window},
      {"another object chosen on the press", Layout::Chooser},
      {"scrolled out of its list, then a click elsewhere", Layout::ScrolledList},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    // SetUp does not touch these members, so every case resets them by hand.
    input_ = {};
    layout_ = c.layout;
    window_open_ = true;
    chosen_ = 0;
    things_[0] = things_[1] = Thing{};
    frame();
    frame();
    if (c.layout == Layout::Section) {
      click(ImVec2(header_.Min.x + 30, header_.GetCenter().y));
      ASSERT_TRUE(open_);
    }
    click(field_.GetCenter());
    ASSERT_TRUE(typing());
    type("12");
    EXPECT_EQ(things_[0].x, 3.0f) << "applied while typing";
    switch (c.layout) {
      case Layout::Section:
        // The arrow closes the section on the press itself.
        click(ImVec2(header_.Min.x + 8, header_.GetCenter().y));
        EXPECT_FALSE(open_);
        break;
      case Layout::Window: {
        const ImGuiWindow* w = ImGui::FindWindowByName("editor");
        const float side = ImGui::GetFrameHeight();
        // The button's centre: with a frame height of 20 and the window's right edge at 410, the
        // click lands at x = 410 - 10 - 2 = 398 and y = 10 + 10 = 20.
        click(ImVec2(w->Pos.x + w->Size.x - side * 0.5f - 2, w->Pos.y + side * 0.5f));
        EXPECT_FALSE(window_open_);
        break;
      }
      case Layout::Chooser:
        click(chooser_[1].GetCenter());
        EXPECT_EQ(chosen_, 1);
        break;
      case Layout::ScrolledList:
        // The wheel acts on the window under the pointer, so the pointer moves over the list
        // first.
        move(ImVec2(100, 100));
        input_.wheel_event(0, -5);
        drain();
        click(elsewhere_.GetCenter());
        break;
    }
    EXPECT_FALSE(typing());
    EXPECT_EQ(things_[0].x, 12.0f) << "the typed value was lost";
    EXPECT_EQ(things_[0].changes, 1) << "one edit, as Enter makes";
    EXPECT_EQ(things_[1].x, 3.0f) << "the value went to another object";
    EXPECT_EQ(things_[1].changes, 0);
  }
}

TEST_F(TypingAndPresses, APressOnTheFieldItselfKeepsTypingAndEscStillDrops) {
  layout_ = Layout::Chooser;
  frame();
  frame();
  click(field_.GetCenter());
  type("12");
  click(ImVec2(field_.Min.x + 4, field_.GetCenter().y));
  EXPECT_TRUE(typing()) << "a click inside the text ended the typing";
  input_.key_event(test::kEscape, true);
  input_.key_event(test::kEscape, false);
  drain();
  // The choice that would land a typed value now finds none, because Escape dropped the text.
  click(chooser_[1].GetCenter());
  EXPECT_EQ(things_[0].x, 3.0f);
  EXPECT_EQ(things_[0].changes, 0);
}

}  // namespace
}  // namespace varnoke
