#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <varnoke/app/platform/platform.hpp>
#include <varnoke/app/platform/repaint.hpp>

// What the shell needs of the window and the platform, on the GUI thread. The
// program's window implements it; tests use FakeGui.
namespace varnoke {

// A GPU texture made from RGBA pixels; `id` is what the drawing code hands
// to the toolkit as its texture id.
struct TextureHandle {
  uint64_t id = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const TextureHandle&) const = default;
};

class Gui {
 public:
  virtual ~Gui() = default;

  // Viewport commands. close_requested() is true in a frame in which the user
  // (or send_close() in an earlier frame) asked the window to close; the
  // close happens after the frame unless cancel_close() was called.
  virtual bool close_requested() const = 0;
  virtual void cancel_close() = 0;
  virtual void send_close() = 0;
  virtual void set_title(const std::string& title) = 0;

  // A new frame after `delay` even without input (the next one asked wins if
  // it is sooner).
  virtual void repaint_after(std::chrono::milliseconds delay) = 0;
  // The handle background threads keep to ask for a frame.
  virtual std::shared_ptr<RepaintHandle> repaint_handle() = 0;

  // Straight-alpha RGBA, rows from the top, linear filtering, clamped edges,
  // no mip-maps. None when the renderer refuses it.
  virtual std::optional<TextureHandle> create_texture(const std::string& name, uint32_t width,
                                                      uint32_t height, std::span<const uint8_t> rgba) = 0;
  // New pixels for a texture of the same size; false when the renderer
  // refuses them (the texture then keeps its old pixels).
  virtual bool update_texture(TextureHandle texture, std::span<const uint8_t> rgba) = 0;
  virtual void free_texture(TextureHandle texture) = 0;
  // The largest texture side the renderer accepts (at least 1).
  virtual uint32_t max_texture_side() const = 0;

  virtual FileDialogs& file_dialogs() = 0;
  virtual UrlOpener& url_opener() = 0;

  // The desktop's light or dark preference, for Theme::System.
  virtual bool system_prefers_dark() const = 0;
};

// A Gui without a window: records commands and hands out fake textures.
class FakeGui final : public Gui {
 public:
  bool close_request = false;
  bool close_cancelled = false;
  int close_commands = 0;
  std::string title;
  std::optional<std::chrono::milliseconds> repaint_delay;
  int textures_created = 0;
  int textures_freed = 0;
  int textures_updated = 0;
  bool dark_desktop = false;
  uint32_t max_texture = 16384;
  FakeFileDialogs dialogs;
  FakeUrlOpener urls;

  bool close_requested() const override { return close_request; }
  void cancel_close() override { close_cancelled = true; }
  void send_close() override { ++close_commands; }
  void set_title(const std::string& t) override { title = t; }
  void repaint_after(std::chrono::milliseconds delay) override;
  std::shared_ptr<RepaintHandle> repaint_handle() override;
  std::optional<TextureHandle> create_texture(const std::string& name, uint32_t width, uint32_t height,
                                              std::span<const uint8_t> rgba) override;
  bool update_texture(TextureHandle texture, std::span<const uint8_t> rgba) override;
  void free_texture(TextureHandle texture) override;
  uint32_t max_texture_side() const override { return max_texture; }
  FileDialogs& file_dialogs() override { return dialogs; }
  UrlOpener& url_opener() override { return urls; }
  bool system_prefers_dark() const override { return dark_desktop; }

 private:
  std::shared_ptr<WakeRepaintHandle> repaint_ = std::make_shared<WakeRepaintHandle>(nullptr);
};

}  // namespace varnoke
