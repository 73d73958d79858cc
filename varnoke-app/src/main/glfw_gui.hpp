#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <varnoke/app/platform/gui.hpp>
#include <varnoke/app/platform/platform.hpp>
#include <varnoke/app/platform/repaint.hpp>

struct GLFWwindow;

namespace varnoke {

// The program's window as the shell sees it: GLFW for the window and its
// events, OpenGL for textures, zenity and xdg-open for dialogs and links.
class GlfwGui final : public Gui {
 public:
  explicit GlfwGui(GLFWwindow* window);

  // Called by the loop around each frame. While `input_waits` (events that
  // came before it have not been seen yet), the window's close request
  // waits, so what was typed before it reaches its field first.
  void begin_frame(bool input_waits);
  // True when the window is to close after this frame.
  bool end_frame();
  // When the next frame is due without input; none: wait for input.
  std::optional<std::chrono::steady_clock::time_point> take_wake_deadline();
  // Turns the repaint handle off before the window system goes away.
  void shutdown();

  bool close_requested() const override { return close_requested_; }
  void cancel_close() override { close_cancelled_ = true; }
  void send_close() override { close_command_ = true; }
  void set_title(const std::string& title) override;
  void repaint_after(std::chrono::milliseconds delay) override;
  std::shared_ptr<RepaintHandle> repaint_handle() override { return repaint_; }
  std::optional<TextureHandle> create_texture(const std::string& name, uint32_t width, uint32_t height,
                                              std::span<const uint8_t> rgba) override;
  bool update_texture(TextureHandle texture, std::span<const uint8_t> rgba) override;
  void free_texture(TextureHandle texture) override;
  uint32_t max_texture_side() const override;
  FileDialogs& file_dialogs() override { return dialogs_; }
  UrlOpener& url_opener() override { return urls_; }
  bool system_prefers_dark() const override { return prefers_dark_; }

 private:
  GLFWwindow* window_;
  std::shared_ptr<WakeRepaintHandle> repaint_;
  ZenityFileDialogs dialogs_;
  XdgUrlOpener urls_;
  std::string title_;
  bool close_requested_ = false;
  bool close_cancelled_ = false;
  bool close_command_ = false;
  bool prefers_dark_ = false;
  std::optional<std::chrono::steady_clock::time_point> wake_at_;
};

// Whether a GTK theme name asks for the dark variant ("Adwaita:dark").
bool gtk_theme_is_dark(const char* gtk_theme);

}  // namespace varnoke
