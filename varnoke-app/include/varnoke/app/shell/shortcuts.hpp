#pragma once

#include <cstdint>
#include <vector>

#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/platform/gui.hpp>

// The main window's keys: Ctrl shortcuts that act always, and plain keys
// that act only with a project open and no widget holding the keyboard.
namespace varnoke {

enum class Key : uint8_t {
  A, C, D, F, H, N, O, S, V, W, Y, Z,
  Num1, Num2, Num3, Num4, Num5, Num6,
  PageUp, PageDown, Delete, Backspace, Escape,
};

// This frame's keyboard as the key steps see it.
class KeyboardInput {
 public:
  virtual ~KeyboardInput() = default;
  // Takes every press of `key` made with Ctrl held (and Shift when `shift`;
  // Alt or Shift held besides do not prevent a match) so that no widget sees
  // it later in the frame. True when there was one.
  virtual bool consume_shortcut(Key key, bool shift) = 0;
  // A press of `key` this frame, auto-repeats included, with none of Ctrl,
  // Alt, Shift or the system key held. Not consumed.
  virtual bool plain_pressed(Key key) const = 0;
  // Whether a widget (a text field being edited) or a question holds the
  // keyboard.
  virtual bool keyboard_focused() const = 0;
  // Whether a popup, drop-down list or menu is open (a modal question too).
  virtual bool popup_open() const = 0;
  // Closes the topmost open popup, drop-down list or menu; a modal question
  // stays, as it needs an answer.
  virtual void close_popup() = 0;
};

// A scripted keyboard for tests.
class FakeKeyboard final : public KeyboardInput {
 public:
  struct Press {
    Key key;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
  };
  std::vector<Press> presses;
  bool focused = false;
  // Open popups; close_popup takes one.
  int popups = 0;

  bool consume_shortcut(Key key, bool shift) override;
  bool plain_pressed(Key key) const override;
  bool keyboard_focused() const override { return focused; }
  bool popup_open() const override { return popups > 0; }
  void close_popup() override {
    if (popups > 0) --popups;
  }
};

// Save (Ctrl+Shift+S as save as, else Ctrl+S), Ctrl+N, Ctrl+O, and redo
// (Ctrl+Shift+Z or Ctrl+Y) else undo (Ctrl+Z).
void handle_command_shortcuts(AppState& state, Gui& gui, KeyboardInput& keys);

// The tool, view, floor, delete, Escape and metric keys; nothing without a
// project or while a widget holds the keyboard. Page Up and Page Down switch
// floors as the floor rows do (the old floor's view state is cleared). With a
// popup open, with or without a project, Escape is the popup's: it closes it
// and does nothing else.
void handle_plain_keys(AppState& state, Gui& gui, KeyboardInput& keys);

}  // namespace varnoke
