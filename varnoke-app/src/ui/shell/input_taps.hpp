#pragma once

#include <functional>
#include <vector>

#include <imgui.h>

namespace varnoke::ui {

// Keys pressed and released within one batch of window events. The toolkit
// only reads whether a key is down when a frame starts, so such a tap (a
// quick press while a frame was being drawn, or typed by a tool) would be
// lost. Feed every key event in, hold the taps down for one frame, release
// them after it. Key numbers are the window system's, as io.KeysDown uses.
class InputTaps {
 public:
  void key_event(int key, bool pressed);
  // Before the toolkit's new frame: this frame sees each tap as a press.
  void hold(ImGuiIO& io);
  // After the frame: the held taps go up, except those `is_down` says were
  // pressed again meanwhile; true when there were any, so one more frame
  // must be drawn to show the release.
  bool release(ImGuiIO& io, const std::function<bool(int)>& is_down);

 private:
  std::vector<int> pressed_;
  std::vector<int> tapped_;
  std::vector<int> held_;
};

}  // namespace varnoke::ui
