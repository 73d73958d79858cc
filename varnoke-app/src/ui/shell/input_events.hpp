#pragma once

#include <array>
#include <deque>
#include <optional>

#include <imgui.h>

namespace varnoke::ui {

// Mouse moves, presses and releases in the order they came. The toolkit
// reads the pointer once a frame and times double clicks by its frame clock,
// so on a slow machine (software rendering, a loaded system) events that came
// while a frame was drawn merged: the second click of a double click was
// lost, a quick drag was seen pressed and let go at its end, and the frames
// between two clicks could take longer than the double-click time. Each frame
// now sees the events up to the next change of a button; the rest wait for
// the frames after it, and a press is timed by when it came. Button numbers
// are the window system's, positions in window coordinates.
class MouseEvents {
 public:
  // `time` in seconds on any steady clock.
  void button_event(int button, bool pressed, double time);
  void move_event(float x, float y);
  // After the backend's new frame and before the toolkit's, which it reads
  // the frame's time step from.
  void hold(ImGuiIO& io);
  // Events not seen yet: one more frame must be drawn.
  bool pending() const { return !queued_.empty(); }

 private:
  static constexpr int kButtons = 5;
  struct Event {
    int button;  // -1 for a move
    bool pressed;
    double time;
    ImVec2 pos;
  };
  std::deque<Event> queued_;
  std::optional<ImVec2> pos_;  // of the last move seen
  std::array<std::optional<double>, kButtons> last_press_;
};

}  // namespace varnoke::ui
