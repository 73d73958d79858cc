#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include <imgui.h>

namespace varnoke::ui {

// Mouse moves, presses and releases, key presses and releases, characters
// and wheel steps in the order they came. The toolkit reads the pointer and
// the keys once a frame, times double clicks by its frame clock and takes a
// frame's characters before its keys, so on a slow machine (software
// rendering, a loaded system) events that came while a frame was drawn
// merged: the second click of a double click was lost, a quick drag was seen
// pressed and let go at its end, "19" typed right after Ctrl+A was read with
// Ctrl held and dropped, Shift let go right after a click made it a plain
// click, and a wheel step zoomed about where the pointer is now rather than
// where it was. Each frame now sees the events up to the next change of a
// button or a key; the rest wait for the frames after it, and a press is
// timed by when it came. Button and key numbers are the window system's (as
// io.KeysDown uses them), positions in window coordinates.
class InputEvents {
 public:
  // `time` in seconds on any steady clock.
  void button_event(int button, bool pressed, double time);
  void move_event(float x, float y);
  void key_event(int key, bool pressed);
  void char_event(unsigned int codepoint);
  void wheel_event(float dx, float dy);
  // After the backend's new frame and before the toolkit's, which it reads
  // the frame's time step from. The frame's characters and wheel steps
  // replace the backend's.
  void hold(ImGuiIO& io);
  // After the toolkit's new frame: a key held for this frame while its
  // release already waits does not repeat. Events are stamped when the
  // window system hands them over, after a slow frame, so the long step of
  // that frame would otherwise make a repeat the user never held for (Ctrl
  // let go before S while the save dialog was open read as a plain S).
  void limit_repeats(ImGuiIO& io) const;
  // Events not seen yet: one more frame must be drawn.
  bool pending() const { return !queued_.empty(); }

 private:
  static constexpr int kButtons = 5;
  static constexpr int kKeys = static_cast<int>(sizeof(ImGuiIO::KeysDown) / sizeof(bool));
  enum class Kind : uint8_t { Move, Button, Key, Char, Wheel };
  struct Event {
    Kind kind;
    int code;  // button, key or character
    bool pressed;
    double time;
    ImVec2 pos;  // of a move; the steps of a wheel event
  };
  std::deque<Event> queued_;
  std::optional<ImVec2> pos_;  // of the last move seen
  std::array<std::optional<double>, kButtons> last_press_;
  std::vector<unsigned int> chars_;  // of the frame
  std::vector<int> held_;            // keys down in this frame whose release waits
};

}  // namespace varnoke::ui
