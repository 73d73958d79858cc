#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "shell/input_events.hpp"
#include "glfw_keys.hpp"
#include "headless_imgui.hpp"

namespace varnoke {
namespace {

// A renderer-less ImGui context fed the way the event loop feeds it: the
// backend reads the pointer as it is when the frame starts (a button pressed
// in the batch before reads as down for that frame), then the queued events
// have their say. Frames are slow, as on a loaded machine with software
// rendering: each is longer than the toolkit's double-click time on its own
// would allow for two clicks.
class MouseEvents : public test::HeadlessImGuiTest {
 protected:
  static constexpr float kFrame = 0.25f;

  void SetUp() override {
    HeadlessImGuiTest::SetUp();
    mouse_ = {};
    move(200, 200);
  }

  // Events of a batch; times in seconds.
  void press(bool down, double time) {
    mouse_.button_event(ImGuiMouseButton_Left, down, time);
    down_ = down;
    if (down) just_pressed_ = true;
  }
  void click(double time) {
    press(true, time);
    press(false, time + 0.02);
  }
  void move(float x, float y) {
    mouse_.move_event(x, y);
    pos_ = ImVec2(x, y);
  }

  struct Seen {
    bool down, clicked, double_clicked;
    float x, wheel;
  };

  Seen frame() {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = kFrame;
    io.MouseDown[ImGuiMouseButton_Left] = just_pressed_ || down_;
    io.MousePos = pos_;
    just_pressed_ = false;
    mouse_.hold(io);
    ImGui::NewFrame();
    const Seen seen{ImGui::IsMouseDown(ImGuiMouseButton_Left), ImGui::IsMouseClicked(ImGuiMouseButton_Left),
                    ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left), io.MousePos.x, io.MouseWheel};
    ImGui::Render();
    return seen;
  }

  // Frames until nothing is pending, then one more: how many showed a click
  // and a double click.
  std::pair<int, int> drain() {
    int clicks = 0, doubles = 0;
    for (int i = 0; i < 10 && mouse_.pending(); ++i) {
      const Seen s = frame();
      clicks += s.clicked;
      doubles += s.double_clicked;
    }
    EXPECT_FALSE(frame().clicked);
    EXPECT_FALSE(mouse_.pending());
    return {clicks, doubles};
  }

  ui::InputEvents mouse_;
  bool down_ = false, just_pressed_ = false;
  ImVec2 pos_;
};

TEST_F(MouseEvents, TwoClicksInOneBatchAreSeenOneAfterTheOtherAsADoubleClick) {
  frame();
  click(0.30);
  click(0.40);
  const Seen first = frame();
  EXPECT_TRUE(first.down && first.clicked && !first.double_clicked);
  EXPECT_FALSE(frame().down) << "the first release needs a frame of its own";
  const Seen second = frame();
  EXPECT_TRUE(second.down && second.double_clicked);
  EXPECT_FALSE(frame().down);
  EXPECT_FALSE(mouse_.pending());
}

TEST_F(MouseEvents, ClicksAreTimedByWhenTheyCameNotByTheFrames) {
  struct Case {
    const char* what;
    double first, second;
    bool separate_batches;
    float second_x;
    int doubles;
  };
  const Case cases[] = {
      {"close together, the second in the next batch", 0.30, 0.45, true, 200, 1},
      {"close together, one batch", 0.30, 0.45, false, 200, 1},
      {"too far apart, one batch", 0.30, 0.80, false, 200, 0},
      {"too far apart, separate batches", 0.30, 0.80, true, 200, 0},
      {"close in time, far apart on the screen", 0.30, 0.45, false, 240, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    frame();
    click(c.first);
    int clicks = 0, doubles = 0;
    if (c.separate_batches) {
      const auto [n, d] = drain();
      clicks += n;
      doubles += d;
    }
    move(c.second_x, 200);
    click(c.second);
    const auto [n, d] = drain();
    EXPECT_EQ(clicks + n, 2);
    EXPECT_EQ(doubles + d, c.doubles);
  }
}

TEST_F(MouseEvents, ADragInOneBatchIsSeenPressedAtItsStartMovedAndLetGoAtItsEnd) {
  frame();
  move(100, 200);
  press(true, 0.30);
  move(150, 200);
  move(180, 200);
  press(false, 0.50);
  move(300, 200);
  EXPECT_FALSE(frame().down) << "the move to the press first";
  const Seen pressed = frame();
  EXPECT_TRUE(pressed.down && pressed.clicked);
  EXPECT_EQ(pressed.x, 100) << "pressed where it was pressed, not where the pointer is now";
  const Seen moved = frame();
  EXPECT_TRUE(moved.down);
  EXPECT_EQ(moved.x, 180) << "the moves up to the release, while still down";
  const Seen released = frame();
  EXPECT_FALSE(released.down);
  EXPECT_EQ(released.x, 180);
  EXPECT_EQ(frame().x, 300);
  EXPECT_FALSE(mouse_.pending());
}

TEST_F(MouseEvents, MovesAloneAndAHeldButtonAreLeftToTheBackend) {
  frame();
  move(120, 200);
  move(140, 200);
  EXPECT_EQ(frame().x, 140);
  EXPECT_FALSE(mouse_.pending()) << "moves alone ask for no more frames";
  press(true, 0.30);
  EXPECT_TRUE(frame().clicked);
  EXPECT_FALSE(mouse_.pending()) << "a held button asks for no more frames";
  EXPECT_TRUE(frame().down);
  press(false, 1.0);
  EXPECT_FALSE(frame().down);
  EXPECT_FALSE(mouse_.pending());
  // A release with no press before it (pressed outside the window) changes nothing.
  press(false, 1.5);
  EXPECT_FALSE(frame().down);
  EXPECT_FALSE(mouse_.pending());
}

TEST_F(MouseEvents, WithoutFocusNoPositionIsMade) {
  frame();
  press(true, 0.30);
  press(false, 0.32);
  move(150, 200);
  pos_ = ImVec2(-FLT_MAX, -FLT_MAX);  // the backend reads none without focus
  frame();
  EXPECT_FALSE(ImGui::IsMousePosValid());
}

// A press of a button already down (the window system repeats one after a
// grab, or two devices share it), then its release and a wheel step in one
// batch: the release is seen first, with the step after it, not a frame
// late because the backend latched the repeated press.
TEST_F(MouseEvents, ARepeatedPressThenItsReleaseAndAWheelStepKeepTheirOrder) {
  frame();
  press(true, 0.30);
  ASSERT_TRUE(frame().down);
  press(true, 0.50);
  press(false, 0.55);
  mouse_.wheel_event(0, 1);
  ImGui::GetIO().MouseWheel += 1;  // the backend adds it too
  std::vector<std::pair<bool, float>> seen;
  for (int i = 0; i < 4; ++i) {
    const Seen s = frame();
    seen.emplace_back(s.down, s.wheel);
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_FALSE(seen[0].first) << "the release came a frame late";
  EXPECT_EQ(seen[0].second, 1) << "the step goes with the release before it";
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_FALSE(seen[i].first);
  EXPECT_FALSE(mouse_.pending());
}

// The backend asks the display server for the pointer, which may have moved
// on before the move's event came: the click's frames still show it where
// it was clicked.
TEST_F(MouseEvents, AClickIsSeenWhereItCameThoughThePointerMovedOnBeforeItsEvent) {
  frame();
  move(100, 200);
  press(true, 0.30);
  press(false, 0.32);
  pos_ = ImVec2(300, 200);  // the live pointer; its move event is not in yet
  std::vector<float> xs;
  for (int i = 0; i < 4 && (i == 0 || mouse_.pending()); ++i) xs.push_back(frame().x);
  xs.push_back(frame().x);
  ASSERT_GE(xs.size(), 3u);
  EXPECT_EQ(xs[1], 100) << "pressed elsewhere";
  EXPECT_EQ(xs[2], 100) << "let go where the pointer went next";
}

using test::kEnter, test::kLeftControl, test::kLeftShift, test::kPageUp;
constexpr int kA = 'A', kS = 'S', kW = 'W', kZ = 'Z', kOne = '1', kLeftAlt = 342;

// Keys, characters, modifiers and the wheel fed as the event loop feeds
// them: the backend applies each event of a batch to its own state at once
// (keys down, the frame's characters and wheel steps), the queue gets the
// same events, and then each frame the queue has its say.
class KeyEvents : public test::HeadlessImGuiTest {
 protected:
  static constexpr float kFrame = 0.25f;

  void SetUp() override {
    HeadlessImGuiTest::SetUp();
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = kEnter;
    io.KeyMap[ImGuiKey_A] = kA;
    input_ = {};
    pos_ = ImVec2(200, 200);
  }

  void key(int k, bool down) {
    input_.key_event(k, down);
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[k] = down;
    io.KeyCtrl = io.KeysDown[kLeftControl];
    io.KeyShift = io.KeysDown[kLeftShift];
  }
  void tap(int k) {
    key(k, true);
    key(k, false);
  }
  // A key event with the modifier bits the window system sent with it; the
  // backend's own key state is not told of releases it never heard.
  void key_with(int k, bool down, int mods) {
    input_.key_event(k, down, mods);
    ImGui::GetIO().KeysDown[k] = down;
  }
  void type(char c) {
    key(c, true);
    input_.char_event(static_cast<unsigned>(c));
    ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
    key(c, false);
  }
  void button(bool down, double time) {
    input_.button_event(ImGuiMouseButton_Left, down, time);
    down_ = down;
    if (down) just_pressed_ = true;
  }
  void move(float x, float y) {
    input_.move_event(x, y);
    pos_ = ImVec2(x, y);
  }
  void wheel(float steps) {
    input_.wheel_event(0, steps);
    ImGui::GetIO().MouseWheel += steps;
  }

  struct Seen {
    bool pressed;   // the watched key
    bool repeated;  // the watched key, pressed or repeated as the tool keys read it
    bool ctrl, shift, clicked;
    float wheel, x;
    int chars;
  };

  // One frame, then what it saw; `draw` runs inside a window.
  template <typename Draw>
  Seen frame(int watched, Draw&& draw) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = step_;
    step_ = kFrame;
    io.MouseDown[ImGuiMouseButton_Left] = just_pressed_ || down_;
    io.MousePos = pos_;
    just_pressed_ = false;
    input_.hold(io);
    ImGui::NewFrame();
    input_.limit_repeats(io);
    const Seen seen{watched >= 0 && ImGui::IsKeyPressed(watched, false),
                    watched >= 0 && ImGui::IsKeyPressed(watched, true),
                    io.KeyCtrl,
                    io.KeyShift,
                    ImGui::IsMouseClicked(ImGuiMouseButton_Left),
                    io.MouseWheel,
                    io.MousePos.x,
                    io.InputQueueCharacters.Size};
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(300, 100));
    ImGui::Begin("keys");
    draw();
    ImGui::End();
    ImGui::Render();
    return seen;
  }
  Seen frame(int watched = -1) {
    return frame(watched, [] {});
  }

  // Frames until nothing is pending, then one more.
  template <typename Draw>
  std::vector<Seen> drain(int watched, Draw&& draw) {
    std::vector<Seen> seen;
    for (int i = 0; i < 40 && input_.pending(); ++i) seen.push_back(frame(watched, draw));
    seen.push_back(frame(watched, draw));
    EXPECT_FALSE(input_.pending());
    return seen;
  }
  std::vector<Seen> drain(int watched = -1) {
    return drain(watched, [] {});
  }

  ui::InputEvents input_;
  bool down_ = false, just_pressed_ = false;
  ImVec2 pos_;
  float step_ = kFrame;  // of the next frame only
};

TEST_F(KeyEvents, EachKeyIsSeenOnceWithTheModifiersHeldWhenItWasPressed) {
  struct Event {
    int key;
    bool down;
  };
  struct Case {
    const char* what;
    std::vector<std::vector<Event>> batches;  // a frame or more between two
    int watched;
    int presses;
    bool with_ctrl;
    bool down_after;
    int waiting_frames;  // frames that asked for one more
  };
  const Case cases[] = {
      {"a press and its release in one batch",
       {{{kPageUp, true}, {kPageUp, false}}},
       kPageUp,
       1,
       false,
       false,
       1},
      {"a chord typed in one batch",
       {{{kLeftControl, true}, {kZ, true}, {kZ, false}, {kLeftControl, false}}},
       kZ,
       1,
       true,
       false,
       3},
      {"Ctrl let go in the batch of its key",
       {{{kLeftControl, true}}, {{kZ, true}, {kLeftControl, false}}},
       kZ,
       1,
       true,
       true,
       1},
      {"Ctrl let go before the key",
       {{{kLeftControl, true}}, {{kLeftControl, false}, {kZ, true}}},
       kZ,
       1,
       false,
       true,
       1},
      {"a held key and its later release",
       {{{kPageUp, true}}, {{kPageUp, false}}},
       kPageUp,
       1,
       false,
       false,
       0},
      {"a tap pressed again in the same batch",
       {{{kPageUp, true}, {kPageUp, false}, {kPageUp, true}}},
       kPageUp,
       2,
       false,
       true,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    frame();
    int presses = 0, waiting = 0;
    bool ctrl_at_press = false;
    for (const auto& batch : c.batches) {
      for (const Event& e : batch) key(e.key, e.down);
      for (int i = 0; i < 40; ++i) {
        const Seen s = frame(c.watched);
        if (s.pressed) ++presses, ctrl_at_press = s.ctrl;
        if (!input_.pending()) break;
        ++waiting;
      }
    }
    EXPECT_EQ(presses, c.presses);
    EXPECT_EQ(ctrl_at_press, c.with_ctrl);
    EXPECT_EQ(ImGui::GetIO().KeysDown[c.watched], c.down_after);
    EXPECT_EQ(waiting, c.waiting_frames);
  }
}

// Ctrl+S, with Ctrl let go just before S while the save dialog held the
// frame for seconds: S repeats in none of the frames that catch up, and no
// frame reads a plain S (the Measure tool's key).
TEST_F(KeyEvents, AKeyLetGoDuringASlowFrameDoesNotRepeat) {
  frame();
  key(kLeftControl, true);
  key(kS, true);
  std::vector<Seen> seen = drain(kS);
  ASSERT_EQ(std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.pressed && s.ctrl; }), 1);
  key(kLeftControl, false);
  key(kS, false);
  step_ = 3.0f;
  for (const Seen& s : drain(kS)) EXPECT_FALSE(s.repeated && !s.ctrl) << "a plain S after Ctrl+S";
}

// A key held past the repeat delay repeats once nothing waits behind it.
TEST_F(KeyEvents, AHeldKeyRepeatsWhenNoReleaseWaits) {
  frame();
  key(kPageUp, true);
  ASSERT_TRUE(frame(kPageUp).pressed);
  step_ = 1.0f;
  EXPECT_TRUE(frame(kPageUp).repeated);
}

// Ctrl+A, "19" and Enter typed within one slow frame into a text field that
// holds "20": each key and character in its order, so the field ends with
// "19", not with its old text.
TEST_F(KeyEvents, TypingFastAfterCtrlAReplacesTheText) {
  char text[16] = "20";
  bool entered = false;
  const auto draw = [&] {
    if (ImGui::GetFrameCount() <= 2) ImGui::SetKeyboardFocusHere();
    entered |= ImGui::InputText("##power", text, sizeof text, ImGuiInputTextFlags_EnterReturnsTrue);
  };
  frame(-1, draw);
  frame(-1, draw);
  frame(-1, draw);
  ASSERT_TRUE(ImGui::GetIO().WantTextInput);
  key(kLeftControl, true);
  tap(kA);
  key(kLeftControl, false);
  type('1');
  type('9');
  tap(kEnter);
  drain(-1, draw);
  EXPECT_STREQ(text, "19");
  EXPECT_TRUE(entered);
}

// Modifiers, characters and the wheel travel with the clicks and keys around
// them, all in one batch that came during a slow frame.
TEST_F(KeyEvents, ModifiersCharactersAndTheWheelKeepTheirPlaceAmongClicks) {
  frame();
  // Shift held for a click and let go at once: the click is a Shift click.
  key(kLeftShift, true);
  button(true, 0.30);
  button(false, 0.32);
  key(kLeftShift, false);
  // A plain click after it, far enough not to pair up with the first.
  move(260, 200);
  button(true, 0.90);
  button(false, 0.92);
  // A wheel step where the pointer was when it came, then a move away.
  move(120, 200);
  wheel(1);
  move(300, 200);
  std::vector<bool> shift_clicks;
  float wheel_total = 0, wheel_x = 0;
  for (const Seen& s : drain()) {
    if (s.clicked) shift_clicks.push_back(s.shift);
    if (s.wheel != 0) wheel_total += s.wheel, wheel_x = s.x;
  }
  EXPECT_EQ(shift_clicks, (std::vector<bool>{true, false}));
  EXPECT_EQ(wheel_total, 1) << "each step is seen once";
  EXPECT_EQ(wheel_x, 120) << "the wheel zooms about where the pointer was when it turned";
  EXPECT_FALSE(ImGui::GetIO().KeyShift);
  EXPECT_EQ(ImGui::GetIO().MousePos.x, 300);

  // A character waits for the key changes before it: typed with Ctrl let go.
  key(kLeftControl, true);
  key(kLeftControl, false);
  type('7');
  std::string typed_with_ctrl, typed;
  const auto draw = [&] {
    for (ImWchar c : ImGui::GetIO().InputQueueCharacters)
      (ImGui::GetIO().KeyCtrl ? typed_with_ctrl : typed) += static_cast<char>(c);
  };
  drain(-1, draw);
  EXPECT_EQ(typed, "7");
  EXPECT_EQ(typed_with_ctrl, "");
}

TEST_F(KeyEvents, OnAFastMachineEachBatchIsSeenWholeInItsFrame) {
  frame();
  key(kOne, true);
  input_.char_event('1');
  ImGui::GetIO().AddInputCharacter('1');
  const Seen typed = frame(kOne);
  EXPECT_TRUE(typed.pressed);
  EXPECT_EQ(typed.chars, 1);
  EXPECT_FALSE(input_.pending());
  key(kOne, false);
  wheel(2);
  const Seen released = frame(kOne);
  EXPECT_FALSE(ImGui::IsKeyDown(kOne));
  EXPECT_EQ(released.wheel, 2);
  EXPECT_EQ(released.chars, 0) << "a character is seen once";
  EXPECT_FALSE(input_.pending());
  EXPECT_EQ(frame().wheel, 0) << "a step is seen once";
}

}  // namespace
}  // namespace varnoke

namespace varnoke {
namespace {

// Keys held across a change of focus or a grab of the keyboard elsewhere:
// nothing stays held that is not held.
TEST_F(KeyEvents, KeysAreReadAfreshWhenTheWindowLosesTheKeyboard) {
  using Mods = ui::InputEvents;
  struct Case {
    const char* what;
    std::function<void()> before;  // then W (or S) is pressed
    int key;
    int mods;
    bool alt, ctrl;  // held at the key's press
  };
  const Case cases[] = {
      {"Alt let go while the window manager held the keyboard (Alt+F4)",
       [this] { key_with(kLeftAlt, true, 0); }, kW, 0, false, false},
      {"focus lost with Ctrl down, its release never sent",
       [this] {
         key_with(kLeftControl, true, 0);
         frame();
         input_.focus_event();
       },
       kW, -1, false, false},
      {"Ctrl held when the window regains focus", [this] { input_.focus_event(); }, kS, Mods::kModControl,
       false, true},
      {"Alt really held still reads as held", [this] { key_with(kLeftAlt, true, 0); }, kW, Mods::kModAlt,
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    frame();
    c.before();
    drain();
    if (c.mods < 0)
      input_.key_event(c.key, true);
    else
      key_with(c.key, true, c.mods);
    bool alt = false, ctrl = false;
    int presses = 0;
    for (int i = 0; i < 10; ++i) {
      const Seen s = frame(c.key);
      if (s.pressed) ++presses, alt = ImGui::GetIO().KeyAlt, ctrl = s.ctrl;
      if (!input_.pending()) break;
    }
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(alt, c.alt);
    EXPECT_EQ(ctrl, c.ctrl);
  }
}

// Alt pressed again after its release was lost: the window system, which
// still holds it down, sends a repeat; that is the press.
TEST_F(KeyEvents, ARepeatOfAKeyTheQueueHoldsUpIsAPress) {
  frame();
  key_with(kLeftAlt, true, 0);
  drain();
  key_with(kW, true, 0);
  key_with(kW, false, 0);
  drain();
  ASSERT_FALSE(ImGui::GetIO().KeyAlt);
  input_.key_repeat(kLeftAlt, 0);
  drain();
  EXPECT_TRUE(ImGui::GetIO().KeyAlt);
  input_.key_repeat(kLeftAlt, ui::InputEvents::kModAlt);
  EXPECT_FALSE(input_.pending()) << "a repeat of a held key is no event";
  key_with(kLeftAlt, false, ui::InputEvents::kModAlt);
  drain();
  EXPECT_FALSE(ImGui::GetIO().KeyAlt);
}

}  // namespace
}  // namespace varnoke
