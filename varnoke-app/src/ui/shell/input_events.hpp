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
  // The modifier bits the window system sends with each key and button
  // (GLFW_MOD_SHIFT, _CONTROL, _ALT, _SUPER).
  static constexpr int kModShift = 1, kModControl = 2, kModAlt = 4, kModSuper = 8;

  // `time` in seconds on any steady clock. `mods`, when given, is what the
  // window system says was held at the event; a modifier the queue holds
  // otherwise is pressed or let go before it. A release can happen where the
  // window never hears of it (Alt let go while the window manager held the
  // keyboard for Alt+F4), and a modifier held when the window regains focus
  // sends no press.
  void button_event(int button, bool pressed, double time, std::optional<int> mods = std::nullopt);
  void move_event(float x, float y);
  void key_event(int key, bool pressed, std::optional<int> mods = std::nullopt);
  // A key the window system repeats: a press when the queue holds it up
  // (its release went elsewhere, so the window system thinks it still down).
  void key_repeat(int key, std::optional<int> mods = std::nullopt);
  // The window lost or regained the keyboard: every key and button held is
  // let go, in its place among the events.
  void focus_event();
  void char_event(unsigned int codepoint);
  void wheel_event(float dx, float dy);
  // After the backend's new frame and before the toolkit's, which it reads
  // the frame's time step from. The frame's characters and wheel steps
  // replace the backend's; the keys and buttons are always the queue's. A
  // primary press away from the field being typed into waits one frame,
  // which the caller makes end the typing (`ends_typing`).
  void hold(ImGuiIO& io);
  // After the toolkit's new frame: a key held for this frame while its
  // release already waits does not repeat. Events are stamped when the
  // window system hands them over, after a slow frame, so the long step of
  // that frame would otherwise make a repeat the user never held for (Ctrl
  // let go before S while the save dialog was open read as a plain S).
  void limit_repeats(ImGuiIO& io) const;
  // Events not seen yet: one more frame must be drawn.
  bool pending() const { return !queued_.empty(); }
  // Whether this frame must end the typing in a text or number field as
  // Enter would: a press waits for it (see `hold`).
  bool ends_typing() const { return ends_typing_; }

 private:
  static constexpr int kButtons = 5;
  static constexpr int kKeys = static_cast<int>(sizeof(ImGuiIO::KeysDown) / sizeof(bool));
  enum class Kind : uint8_t { Move, Button, Key, Char, Wheel, Focus };
  struct Event {
    Kind kind;
    int code;  // button, key or character
    bool pressed;
    double time;
    ImVec2 pos;  // of a move; the steps of a wheel event
    bool waited = false;  // a press that already waited for the typing to end
  };
  void push_key(int key, bool pressed);
  void reconcile_modifiers(int mods, int own_key);
  std::deque<Event> queued_;
  std::optional<ImVec2> pos_;  // of the last move seen
  std::array<std::optional<double>, kButtons> last_press_;
  std::vector<unsigned int> chars_;  // of the frame
  std::vector<int> held_;            // keys down in this frame whose release waits
  std::array<bool, kKeys> queued_keys_{};  // the keys as the last queued event leaves them
  bool ends_typing_ = false;
};

}  // namespace varnoke::ui
