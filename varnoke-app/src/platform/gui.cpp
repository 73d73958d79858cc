#include <varnoke/app/platform/gui.hpp>

namespace varnoke {

void FakeGui::repaint_after(std::chrono::milliseconds delay) {
  if (!repaint_delay || delay < *repaint_delay) repaint_delay = delay;
}

std::shared_ptr<RepaintHandle> FakeGui::repaint_handle() {
  return repaint_;
}

std::optional<TextureHandle> FakeGui::create_texture(const std::string&, uint32_t width, uint32_t height,
                                                     std::span<const uint8_t> rgba) {
  if (rgba.size() != static_cast<std::size_t>(width) * height * 4) return std::nullopt;
  ++textures_created;
  return TextureHandle{static_cast<uint64_t>(textures_created), width, height};
}

bool FakeGui::update_texture(TextureHandle texture, std::span<const uint8_t> rgba) {
  if (rgba.size() != static_cast<std::size_t>(texture.width) * texture.height * 4) return false;
  ++textures_updated;
  return true;
}

void FakeGui::free_texture(TextureHandle) {
  ++textures_freed;
}

}  // namespace varnoke
