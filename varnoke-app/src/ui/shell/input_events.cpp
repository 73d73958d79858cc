#include "shell/mouse_events.hpp"

namespace varnoke::ui {

void MouseEvents::button_event(int button, bool pressed, double time) {
  if (button < 0 || button >= kButtons) return;
  queued_.push_back({button, pressed, time, {}});
}

void MouseEvents::move_event(float x, float y) {
  queued_.push_back({-1, false, 0.0, ImVec2(x, y)});
}

void MouseEvents::hold(ImGuiIO& io) {
  // The clock the toolkit is about to give this frame.
  const double frame_time = ImGui::GetTime() + static_cast<double>(io.DeltaTime);
  std::array<bool, kButtons> down{};
  for (int b = 0; b < kButtons; ++b) down[b] = io.MouseDownDuration[b] >= 0.0f;  // in the last frame
  // A change of a button comes in a frame after the moves before it, so a
  // widget sees the pointer where it was pressed or dragged to while the
  // button was still down or up.
  bool moved = false, changed = false;
  while (!queued_.empty()) {
    const Event e = queued_.front();
    if (e.button < 0) {
      if (changed) break;
      pos_ = e.pos;
      moved = true;
    } else if (e.pressed != down[e.button]) {
      if (changed || moved) break;
      changed = true;
      down[e.button] = e.pressed;
      if (e.pressed) {
        // The toolkit compares its clock with the last click's; setting that
        // as far back as the presses were apart makes it judge the real
        // interval.
        if (last_press_[e.button])
          io.MouseClickedTime[e.button] = frame_time - (e.time - *last_press_[e.button]);
        last_press_[e.button] = e.time;
      }
    }
    queued_.pop_front();
  }
  if (queued_.empty()) return;  // the backend's state is the latest
  // This frame shows the pointer as it was at the change, not as the backend
  // reads it now. Without focus the backend has no position, and none is made.
  for (int b = 0; b < kButtons; ++b) io.MouseDown[b] = down[b];
  if (pos_ && ImGui::IsMousePosValid(&io.MousePos)) io.MousePos = *pos_;
}

}  // namespace varnoke::ui
