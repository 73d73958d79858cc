#include <algorithm>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <string>

#include <GLFW/glfw3.h>
#include <curl/curl.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <varnoke/app/export/report_job.hpp>
#include <varnoke/app/shell/cmdline.hpp>
#include <varnoke/core/logo.hpp>
#include <varnoke/app/look/texts.hpp>

#include "shell/frame_settle.hpp"
#include "glfw_gui.hpp"
#include "shell/input_events.hpp"
#include "look/style.hpp"
#include "look/widgets.hpp"
#include "shell/ui.hpp"

namespace {

std::string g_glfw_error = "the window system could not start";

void remember_glfw_error(int code, const char* description) {
  g_glfw_error =
      std::string(description ? description : "unknown error") + " (GLFW error " + std::to_string(code) + ")";
}

varnoke::ui::InputEvents g_input;

// These run before the toolkit's own callbacks, which chain to them.
void note_key(GLFWwindow*, int key, int, int action, int mods) {
  if (action == GLFW_PRESS || action == GLFW_RELEASE)
    g_input.key_event(key, action == GLFW_PRESS, mods);
  else if (action == GLFW_REPEAT)
    g_input.key_repeat(key, mods);
}

void note_char(GLFWwindow*, unsigned int codepoint) {
  g_input.char_event(codepoint);
}

void note_scroll(GLFWwindow*, double dx, double dy) {
  g_input.wheel_event(static_cast<float>(dx), static_cast<float>(dy));
}

void note_mouse_button(GLFWwindow*, int button, int action, int mods) {
  if (action == GLFW_PRESS || action == GLFW_RELEASE)
    g_input.button_event(button, action == GLFW_PRESS, glfwGetTime(), mods);
}

void note_focus(GLFWwindow*, int) {
  g_input.focus_event();
}

void note_cursor(GLFWwindow*, double x, double y) {
  g_input.move_event(static_cast<float>(x), static_cast<float>(y));
}

int fail(const std::string& what) {
  std::fprintf(stderr, "Error: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace varnoke;
  std::error_code no_folder;
  const auto start_path = start_path_from_args(argc, argv, std::filesystem::current_path(no_folder));
  // The HTTPS client runs with signals off; a TLS write to a closed socket
  // would otherwise end the program through SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  // Once, before any thread starts.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const std::vector<uint8_t> icon = render_logo(256);

  glfwSetErrorCallback(remember_glfw_error);
  if (!glfwInit()) return fail(g_glfw_error);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_MAXIMIZED, GLFW_TRUE);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, texts::kProgramName);
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "varnoke");
  GLFWwindow* window = glfwCreateWindow(1400, 900, texts::kProgramName, nullptr, nullptr);
  if (window == nullptr) {
    const std::string error = g_glfw_error;
    glfwTerminate();
    return fail(error);
  }
  glfwSetWindowSizeLimits(window, 800, 500, GLFW_DONT_CARE, GLFW_DONT_CARE);
  GLFWimage image{256, 256, const_cast<unsigned char*>(icon.data())};
  glfwSetWindowIcon(window, 1, &image);
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing is written at exit
  io.LogFilename = nullptr;
  glfwSetKeyCallback(window, note_key);
  glfwSetCharCallback(window, note_char);
  glfwSetScrollCallback(window, note_scroll);
  glfwSetMouseButtonCallback(window, note_mouse_button);
  glfwSetCursorPosCallback(window, note_cursor);
  glfwSetWindowFocusCallback(window, note_focus);
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 130");

  {
    GlfwGui gui(window);
    std::unique_ptr<AppState> state = ui::create_app_state(gui, start_path);

    // Frames are drawn when something happened: input, a worker's repaint
    // request or a timed repaint. After each wake, frames go on until two in
    // a row draw the same (a modal's dimming fades in, tables fit their
    // columns), within a short time so an animation cannot keep the loop
    // busy. The first few frames after a wake always count: on a slow machine
    // (software rendering, a sanitizer build) the time ran out before a popup
    // opened by a click was shown, and it stayed hidden until the next input.
    // A window that appeared is measured in a frame that can look exactly
    // like the one before (a drop-down opened by a click), so frames also go
    // on while one waits to show, whatever the time; the cap only guards
    // against a window the toolkit never shows.
    constexpr auto kSettleTime = std::chrono::milliseconds(500);
    constexpr int kSettleFrames = 6;
    constexpr int kMaxWaitingFrames = 8;
    int frames_left = 3;
    int frames_since_wake = 0;
    int waiting_frames = 0;
    uint64_t last_fingerprint = 0;
    auto settle_until = std::chrono::steady_clock::now() + kSettleTime;
    for (;;) {
      if (frames_left <= 0) {
        if (auto deadline = gui.take_wake_deadline()) {
          const auto wait =
              std::max(std::chrono::duration<double>(*deadline - std::chrono::steady_clock::now()),
                       std::chrono::duration<double>(0));
          glfwWaitEventsTimeout(wait.count());
        } else {
          glfwWaitEvents();
        }
        frames_left = 2;
        frames_since_wake = 0;
        settle_until = std::chrono::steady_clock::now() + kSettleTime;
      } else {
        glfwPollEvents();
      }
      --frames_left;

      gui.begin_frame(g_input.pending());
      ImGui_ImplOpenGL3_NewFrame();
      ImGui_ImplGlfw_NewFrame();
      g_input.hold(io);
      ImGui::NewFrame();
      g_input.limit_repeats(io);
      if (g_input.ends_typing()) ui::end_typing();
      ui::update_app_frame(*state, gui);
      ImGui::Render();
      // Events that wait for their frame (a release after its press in one
      // batch, keys typed fast) would otherwise wait for the next input.
      if (g_input.pending()) frames_left = std::max(frames_left, 1);
      // A close request that waited for them is taken in the next frame.
      if (glfwWindowShouldClose(window)) frames_left = std::max(frames_left, 1);
      int width = 0, height = 0;
      glfwGetFramebufferSize(window, &width, &height);
      glViewport(0, 0, width, height);
      const auto bg = ui::frame_palette().canvas_bg;
      glClearColor(bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
      glfwSwapBuffers(window);
      const uint64_t fingerprint = ui::draw_data_fingerprint(*ImGui::GetDrawData());
      ++frames_since_wake;
      if (fingerprint != last_fingerprint &&
          (frames_since_wake < kSettleFrames || std::chrono::steady_clock::now() < settle_until))
        frames_left = std::max(frames_left, 1);
      waiting_frames = ui::window_waits_to_show() ? waiting_frames + 1 : 0;
      if (waiting_frames > 0 && waiting_frames <= kMaxWaitingFrames) frames_left = std::max(frames_left, 1);
      last_fingerprint = fingerprint;
      if (gui.end_frame()) break;
    }
    gui.shutdown();
    // No thread is joined at exit; a report still being written leaves no
    // temporary file behind.
    abandon_running_report(*state);
    state.reset();
  }

  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
