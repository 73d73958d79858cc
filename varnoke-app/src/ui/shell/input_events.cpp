#include "shell/input_events.hpp"

#include <algorithm>

#include <imgui_internal.h>

namespace varnoke::ui {
namespace {

constexpr int kLeftShift = 340, kLeftControl = 341, kLeftAlt = 342, kLeftSuper = 343;
constexpr int kRightShift = 344, kRightControl = 345, kRightAlt = 346, kRightSuper = 347;

// Each modifier's bit and its two keys.
struct ModifierKeys {
  int bit, left, right;
};
constexpr ModifierKeys kModifiers[] = {
    {InputEvents::kModShift, kLeftShift, kRightShift},
    {InputEvents::kModControl, kLeftControl, kRightControl},
    {InputEvents::kModAlt, kLeftAlt, kRightAlt},
    {InputEvents::kModSuper, kLeftSuper, kRightSuper},
};

// A text or number field is being typed into and the pointer, as the last
// frame saw it, is not over it: a primary press there ends the typing.
bool press_leaves_typing() {
  const ImGuiContext& g = *GImGui;
  return g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID && g.HoveredId != g.ActiveId;
}

// The modifier flags from the keys held, as the window backend sets them.
void update_modifiers(ImGuiIO& io) {
  io.KeyCtrl = io.KeysDown[kLeftControl] || io.KeysDown[kRightControl];
  io.KeyShift = io.KeysDown[kLeftShift] || io.KeysDown[kRightShift];
  io.KeyAlt = io.KeysDown[kLeftAlt] || io.KeysDown[kRightAlt];
  io.KeySuper = io.KeysDown[kLeftSuper] || io.KeysDown[kRightSuper];
}

}  // namespace

void InputEvents::button_event(int button, bool pressed, double time, std::optional<int> mods) {
  if (button < 0 || button >= kButtons) return;
  if (mods) reconcile_modifiers(*mods, -1);
  queued_.push_back({Kind::Button, button, pressed, time, {}});
}

void InputEvents::move_event(float x, float y) {
  queued_.push_back({Kind::Move, 0, false, 0.0, ImVec2(x, y)});
}

void InputEvents::key_event(int key, bool pressed, std::optional<int> mods) {
  if (key < 0 || key >= kKeys) return;
  if (mods) reconcile_modifiers(*mods, key);
  push_key(key, pressed);
}

void InputEvents::key_repeat(int key, std::optional<int> mods) {
  if (key < 0 || key >= kKeys || queued_keys_[key]) return;
  key_event(key, true, mods);
}

void InputEvents::focus_event() {
  queued_keys_.fill(false);
  queued_.push_back({Kind::Focus, 0, false, 0.0, {}});
}

void InputEvents::push_key(int key, bool pressed) {
  queued_keys_[key] = pressed;
  queued_.push_back({Kind::Key, key, pressed, 0.0, {}});
}

void InputEvents::reconcile_modifiers(int mods, int own_key) {
  for (const ModifierKeys& m : kModifiers) {
    // A modifier's own event carries the state from before it.
    if (own_key == m.left || own_key == m.right) continue;
    const bool held = (mods & m.bit) != 0;
    if (!held) {
      if (queued_keys_[m.left]) push_key(m.left, false);
      if (queued_keys_[m.right]) push_key(m.right, false);
    } else if (!queued_keys_[m.left] && !queued_keys_[m.right]) {
      push_key(m.left, true);
    }
  }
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
  ends_typing_ = false;
  while (!queued_.empty()) {
    Event& e = queued_.front();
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
        // A primary press away from the field being typed into first waits
        // for a frame that ends the typing as Enter would: the field is
        // still drawn then and hands its value to what it was typed for,
        // before the press can collapse its section, close its window or
        // change the selection.
        if (e.pressed && e.code == 0 && !e.waited && press_leaves_typing()) {
          e.waited = true;
          ends_typing_ = true;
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
      case Kind::Focus: {
        const bool any_down = std::find(down.begin(), down.end(), true) != down.end() ||
                              std::find(keys.begin(), keys.end(), true) != keys.end();
        if (!any_down) break;
        if (taken) {
          stop = true;
          break;
        }
        taken = changed = true;
        down.fill(false);
        keys.fill(false);
        break;
      }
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
  // The buttons are always the queue's too: the backend reads a press that
  // came in the batch as down for the whole frame, which would hide a
  // release that came after a repeated press.
  for (int b = 0; b < kButtons; ++b) io.MouseDown[b] = down[b];
  // With nothing left and no change in this frame the backend's pointer is
  // the latest. Otherwise the frame shows the pointer as it was at the
  // change, not as the backend reads it now: it asks the display server for
  // the pointer itself, which may have moved on before the move's event came
  // (a click landed where the pointer went next). Without focus the backend
  // has no position, and none is made.
  if (queued_.empty() && !changed) return;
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
