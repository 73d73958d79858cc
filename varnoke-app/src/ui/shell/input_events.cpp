#include "shell/input_events.hpp"

#include <algorithm>

namespace varnoke::ui {
namespace {

// The modifier flags from the keys held, as the window backend sets them.
void update_modifiers(ImGuiIO& io) {
  constexpr int kLeftShift = 340, kLeftControl = 341, kLeftAlt = 342, kLeftSuper = 343;
  constexpr int kRightShift = 344, kRightControl = 345, kRightAlt = 346, kRightSuper = 347;
  io.KeyCtrl = io.KeysDown[kLeftControl] || io.KeysDown[kRightControl];
  io.KeyShift = io.KeysDown[kLeftShift] || io.KeysDown[kRightShift];
  io.KeyAlt = io.KeysDown[kLeftAlt] || io.KeysDown[kRightAlt];
  io.KeySuper = io.KeysDown[kLeftSuper] || io.KeysDown[kRightSuper];
}

}  // namespace

void InputEvents::button_event(int button, bool pressed, double time) {
  if (button < 0 || button >= kButtons) return;
  queued_.push_back({Kind::Button, button, pressed, time, {}});
}

void InputEvents::move_event(float x, float y) {
  queued_.push_back({Kind::Move, 0, false, 0.0, ImVec2(x, y)});
}

void InputEvents::key_event(int key, bool pressed) {
  if (key < 0 || key >= kKeys) return;
  queued_.push_back({Kind::Key, key, pressed, 0.0, {}});
}

void InputEvents::char_event(unsigned int codepoint) {
  if (codepoint == 0) return;
  queued_.push_back({Kind::Char, static_cast<int>(codepoint), false, 0.0, {}});
}

void InputEvents::wheel_event(float dx, float dy) {
  queued_.push_back({Kind::Wheel, 0, false, 0.0, ImVec2(dx, dy)});
}

void InputEvents::hold(ImGuiIO& io) {
  // The clock the toolkit is about to give this frame.
  const double frame_time = ImGui::GetTime() + static_cast<double>(io.DeltaTime);
  // The buttons and keys as the last frame saw them.
  std::array<bool, kButtons> down{};
  for (int b = 0; b < kButtons; ++b) down[b] = io.MouseDownDuration[b] >= 0.0f;
  std::array<bool, kKeys> keys{};
  for (int k = 0; k < kKeys; ++k) keys[k] = io.KeysDownDuration[k] >= 0.0f;
  chars_.clear();
  ImVec2 wheel(0, 0);
  // A change of a button or key comes in a frame of its own, after the
  // events before it, so a widget sees the pointer where it was pressed or
  // dragged to while the button was still down or up, a character with the
  // keys held when it was typed, and a click with the modifiers held then.
  // Characters and wheel steps go with the change before them; a wheel step
  // keeps the pointer where it was, so a move after it waits.
  bool taken = false, changed = false, wheeled = false;
  while (!queued_.empty()) {
    const Event e = queued_.front();
    bool stop = false;
    switch (e.kind) {
      case Kind::Move:
        if (changed || wheeled) {
          stop = true;
          break;
        }
        pos_ = e.pos;
        taken = true;
        break;
      case Kind::Button:
        if (e.pressed == down[e.code]) break;
        if (taken) {
          stop = true;
          break;
        }
        taken = changed = true;
        down[e.code] = e.pressed;
        if (e.pressed) {
          // The toolkit compares its clock with the last click's; setting
          // that as far back as the presses were apart makes it judge the
          // real interval.
          if (last_press_[e.code]) io.MouseClickedTime[e.code] = frame_time - (e.time - *last_press_[e.code]);
          last_press_[e.code] = e.time;
        }
        break;
      case Kind::Key:
        if (e.pressed == keys[e.code]) break;
        if (taken) {
          stop = true;
          break;
        }
        taken = changed = true;
        keys[e.code] = e.pressed;
        break;
      case Kind::Char:
        chars_.push_back(static_cast<unsigned int>(e.code));
        taken = true;
        break;
      case Kind::Wheel:
        wheel.x += e.pos.x;
        wheel.y += e.pos.y;
        taken = wheeled = true;
        break;
    }
    if (stop) break;
    queued_.pop_front();
  }
  // The backend added every character and step of the batch; the frame gets
  // its own.
  io.InputQueueCharacters.resize(0);
  for (unsigned int c : chars_) io.AddInputCharacter(c);
  io.MouseWheelH = wheel.x;
  io.MouseWheel = wheel.y;
  // The backend writes a key's state only when its event comes, so a key
  // held for this frame after it was let go would stay down: the keys are
  // always the queue's, which has seen every event.
  for (int k = 0; k < kKeys; ++k) io.KeysDown[k] = keys[k];
  update_modifiers(io);
  held_.clear();
  for (const Event& e : queued_)
    if (e.kind == Kind::Key && !e.pressed && keys[e.code] &&
        std::find(held_.begin(), held_.end(), e.code) == held_.end())
      held_.push_back(e.code);
  if (queued_.empty()) return;  // the backend's pointer is the latest
  // This frame shows the pointer as it was at the change, not as the backend
  // reads it now. Without focus the backend has no position, and none is
  // made.
  for (int b = 0; b < kButtons; ++b) io.MouseDown[b] = down[b];
  if (pos_ && ImGui::IsMousePosValid(&io.MousePos)) io.MousePos = *pos_;
}

void InputEvents::limit_repeats(ImGuiIO& io) const {
  // At most the repeat delay: the toolkit repeats only past it. 0 is the
  // frame of the press itself, which stays a press.
  for (int key : held_) {
    float& t = io.KeysDownDuration[key];
    if (t > 0.0f) t = std::min(t, io.KeyRepeatDelay);
  }
}

}  // namespace varnoke::ui
