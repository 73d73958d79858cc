/*
 * Implements the window side of the shell on GLFW and OpenGL. The main loop calls begin_frame,
 * lets the shell draw, then calls end_frame, which says whether the loop stops; before it sleeps
 * it takes the wake deadline that repaint_after collected. Close requests pass through three flags
 * that live for about one frame. The texture methods need the window's OpenGL context to be
 * current.
 */
#include "glfw_gui.hpp"

#include <cstdlib>
#include <string_view>

#include <GLFW/glfw3.h>

namespace varnoke {

// The match is on the ending and its case: "Yaru-dark" counts, "Yaru-DARK" does not.
bool gtk_theme_is_dark(const char* gtk_theme) {
  if (gtk_theme == nullptr) return false;
  const std::string_view theme(gtk_theme);
  return theme.ends_with(":dark") || theme.ends_with("-dark") || theme.ends_with("-Dark");
}

GlfwGui::GlfwGui(GLFWwindow* window)
    : window_(window),
      repaint_(std::make_shared<WakeRepaintHandle>([] { glfwPostEmptyEvent(); })),
      prefers_dark_(gtk_theme_is_dark(std::getenv("GTK_THEME"))) {}

// A send_close made during a frame takes effect here, in the next one, and is not held back by
// waiting input; only the window's own flag is.
void GlfwGui::begin_frame(bool input_waits) {
  close_requested_ = close_command_ || (!input_waits && glfwWindowShouldClose(window_));
  close_command_ = false;
  close_cancelled_ = false;
}

bool GlfwGui::end_frame() {
  // GLFW keeps its flag set until told otherwise, so a cancelled close would come back in every
  // later frame.
  if (close_requested_ && close_cancelled_) glfwSetWindowShouldClose(window_, GLFW_FALSE);
  if (close_command_) glfwPostEmptyEvent();  // the close request is taken in the next frame
  return close_requested_ && !close_cancelled_;
}

// Clears the deadline as it hands it out, so one request causes one timed wake.
std::optional<std::chrono::steady_clock::time_point> GlfwGui::take_wake_deadline() {
  auto deadline = wake_at_;
  wake_at_.reset();
  return deadline;
}

void GlfwGui::shutdown() {
  repaint_->shutdown();
}

void GlfwGui::set_title(const std::string& title) {
  // Sent to the window only when it changes: each call is a round trip to
  // the display server.
  if (title == title_) return;
  title_ = title;
  glfwSetWindowTitle(window_, title_.c_str());
}

// The earliest request wins: after 500 ms, a request for 200 ms replaces it and one for 900 ms is
// dropped.
void GlfwGui::repaint_after(std::chrono::milliseconds delay) {
  const auto at = std::chrono::steady_clock::now() + delay;
  if (!wake_at_ || at < *wake_at_) wake_at_ = at;
}

std::optional<TextureHandle> GlfwGui::create_texture(const std::string&, uint32_t width, uint32_t height,
                                                     std::span<const uint8_t> rgba) {
  // Widening before the multiplication keeps large sides from overflowing 32 bits; a 64 x 64 image
  // must bring 16384 bytes.
  if (width == 0 || height == 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4)
    return std::nullopt;
  GLint max_side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
  if (width > static_cast<uint32_t>(max_side) || height > static_cast<uint32_t>(max_side))
    return std::nullopt;
  GLuint id = 0;
  glGenTextures(1, &id);
  if (id == 0) return std::nullopt;
  glBindTexture(GL_TEXTURE_2D, id);
  // Only level 0 is uploaded. The default minifying filter expects mipmaps and would leave the
  // texture incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
               GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return TextureHandle{id, width, height};
}

// The pixel count must fit the size in the handle, so an image of another size needs a new
// texture.
bool GlfwGui::update_texture(TextureHandle texture, std::span<const uint8_t> rgba) {
  const GLuint id = static_cast<GLuint>(texture.id);
  if (id == 0 || rgba.size() != static_cast<std::size_t>(texture.width) * texture.height * 4) return false;
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(texture.width), static_cast<GLsizei>(texture.height),
                  GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return true;
}

uint32_t GlfwGui::max_texture_side() const {
  GLint max_side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
  return max_side > 0 ? static_cast<uint32_t>(max_side) : 1;
}

void GlfwGui::free_texture(TextureHandle texture) {
  const GLuint id = static_cast<GLuint>(texture.id);
  if (id != 0) glDeleteTextures(1, &id);
}

}  // namespace varnoke
