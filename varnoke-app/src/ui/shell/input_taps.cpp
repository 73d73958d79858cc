#include "shell/input_taps.hpp"

#include <algorithm>

namespace varnoke::ui {
namespace {

bool in_range(int key) {
  return key >= 0 && key < static_cast<int>(sizeof(ImGuiIO::KeysDown) / sizeof(bool));
}

// The modifier flags from the keys held, as the window backend sets them.
void update_modifiers(ImGuiIO& io) {
  constexpr int kLeftShift = 340, kLeftControl = 341, kLeftAlt = 342, kLeftSuper = 343;
  constexpr int kRightShift = 344, kRightControl = 345, kRightAlt = 346, kRightSuper = 347;
  io.KeyCtrl = io.KeysDown[kLeftControl] || io.KeysDown[kRightControl];
  io.KeyShift = io.KeysDown[kLeftShift] || io.KeysDown[kRightShift];
  io.KeyAlt = io.KeysDown[kLeftAlt] || io.KeysDown[kRightAlt];
  io.KeySuper = io.KeysDown[kLeftSuper] || io.KeysDown[kRightSuper];
}

bool is_modifier(int key) {
  return key >= 340 && key <= 347;
}

}  // namespace

void InputTaps::key_event(int key, bool pressed) {
  if (!in_range(key)) return;
  if (pressed) {
    pressed_.push_back(key);
    return;
  }
  const bool pressed_in_batch = std::find(pressed_.begin(), pressed_.end(), key) != pressed_.end();
  // A modifier let go right after the key it went with (Ctrl down, Z down,
  // Ctrl up in one batch) must still be held when the frame reads that key.
  const bool ends_chord = is_modifier(key) && std::any_of(pressed_.begin(), pressed_.end(),
                                                          [](int k) { return !is_modifier(k); });
  if ((pressed_in_batch || ends_chord) && std::find(tapped_.begin(), tapped_.end(), key) == tapped_.end())
    tapped_.push_back(key);
}

void InputTaps::hold(ImGuiIO& io) {
  pressed_.clear();
  held_ = std::move(tapped_);
  tapped_.clear();
  if (held_.empty()) return;
  for (int key : held_) io.KeysDown[key] = true;
  update_modifiers(io);
}

bool InputTaps::release(ImGuiIO& io, const std::function<bool(int)>& is_down) {
  if (held_.empty()) return false;
  for (int key : held_) io.KeysDown[key] = is_down(key);
  update_modifiers(io);
  held_.clear();
  return true;
}

}  // namespace varnoke::ui
