#include <gtest/gtest.h>

#include <cstdint>

#include <imgui.h>

#include "shell/input_taps.hpp"
#include "headless_imgui.hpp"

namespace varnoke {
namespace {

constexpr int kPageUp = 266;  // the window system's key numbers
constexpr int kZ = 'Z';
constexpr int kLeftControl = 341;

// A renderer-less ImGui context fed the way the event loop feeds it: the
// backend's key state as a batch of events leaves it, then the taps.
class InputTaps : public test::HeadlessImGuiTest {
 protected:
  // One batch of events: each goes to the taps and sets the backend's state.
  void event(int key, bool pressed) {
    taps_.key_event(key, pressed);
    ImGui::GetIO().KeysDown[key] = pressed;
  }

  // One frame; returns whether `key` read as pressed (and Ctrl as held).
  bool frame(int key, bool* ctrl = nullptr, bool still_down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    taps_.hold(io);
    ImGui::NewFrame();
    const bool pressed = ImGui::IsKeyPressed(key, true);
    if (ctrl) *ctrl = io.KeyCtrl;
    ImGui::Render();
    more_ = taps_.release(io, [&](int) { return still_down; });
    return pressed;
  }

  ui::InputTaps taps_;
  bool more_ = false;
};

TEST_F(InputTaps, APressAndReleaseInOneBatchReadsAsOnePressThenARelease) {
  event(kPageUp, true);
  event(kPageUp, false);
  EXPECT_TRUE(frame(kPageUp));
  EXPECT_TRUE(more_) << "the release needs a frame of its own";
  EXPECT_FALSE(ImGui::GetIO().KeysDown[kPageUp]);
  EXPECT_FALSE(frame(kPageUp));
  EXPECT_FALSE(more_);
}

TEST_F(InputTaps, AChordTypedInOneBatchKeepsItsModifier) {
  event(kLeftControl, true);
  event(kZ, true);
  event(kZ, false);
  event(kLeftControl, false);
  bool ctrl = false;
  EXPECT_TRUE(frame(kZ, &ctrl));
  EXPECT_TRUE(ctrl);
  EXPECT_FALSE(ImGui::GetIO().KeyCtrl);
}

TEST_F(InputTaps, AModifierLetGoInTheBatchOfItsKeyStillCounts) {
  event(kLeftControl, true);
  EXPECT_FALSE(frame(kZ));
  // Z goes down and Ctrl up before the next frame starts.
  event(kZ, true);
  event(kLeftControl, false);
  bool ctrl = false;
  EXPECT_TRUE(frame(kZ, &ctrl));
  EXPECT_TRUE(ctrl);
  EXPECT_TRUE(more_);
  EXPECT_FALSE(ImGui::GetIO().KeyCtrl);
}

TEST_F(InputTaps, AModifierLetGoBeforeTheKeyIsNotHeld) {
  event(kLeftControl, true);
  frame(kZ);
  event(kLeftControl, false);
  event(kZ, true);
  bool ctrl = true;
  EXPECT_TRUE(frame(kZ, &ctrl));
  EXPECT_FALSE(ctrl);
}

TEST_F(InputTaps, AHeldKeyIsLeftToTheBackend) {
  event(kPageUp, true);
  EXPECT_TRUE(frame(kPageUp));
  EXPECT_FALSE(more_);
  EXPECT_TRUE(ImGui::GetIO().KeysDown[kPageUp]);
  // Released in a later batch: no tap, the backend's release stands.
  event(kPageUp, false);
  EXPECT_FALSE(frame(kPageUp));
  EXPECT_FALSE(more_);
}

TEST_F(InputTaps, ATapPressedAgainInTheSameBatchStaysDown) {
  event(kPageUp, true);
  event(kPageUp, false);
  event(kPageUp, true);
  EXPECT_TRUE(frame(kPageUp, nullptr, /*still_down=*/true));
  EXPECT_TRUE(ImGui::GetIO().KeysDown[kPageUp]);
}

}  // namespace
}  // namespace varnoke
