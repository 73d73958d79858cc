#include <gtest/gtest.h>

#include <utility>

#include <imgui.h>

#include "shell/mouse_events.hpp"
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
    float x;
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
                    ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left), io.MousePos.x};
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

  ui::MouseEvents mouse_;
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

}  // namespace
}  // namespace varnoke
