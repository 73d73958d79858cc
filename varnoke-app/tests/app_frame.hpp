#pragma once

// Whole frames of the program without a window or renderer: a fresh settings
// folder (the daily update check off, so no test asks the network), an ImGui
// context of 1400 x 900 with its font atlas, the fake platform and the
// application state as the program builds it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <imgui.h>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/shell/shell.hpp>

#include "glfw_keys.hpp"
#include "shell/ui.hpp"

namespace varnoke::test {

class AppFrameTest : public ::testing::Test {
 protected:
  static constexpr const char* kQuietSettings = R"({"check_updates": false})";

  void SetUp() override {
    char tmpl[] = "/tmp/varnoke-frame-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    config_ = tmpl;
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_config_ = old;
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    std::filesystem::create_directories(config_ / "varnoke");
    std::ofstream(config_ / "varnoke" / "ui.json") << kQuietSettings;
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1400, 900);
    state_ = ui::create_app_state(gui_, std::nullopt);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(intptr_t{1}));
  }

  void TearDown() override {
    // The heat-map worker is never joined: it must be idle, waiting for a
    // job, when the process ends, or it may still be computing while the
    // statics go. A test that closes the document waits before it does,
    // since the map asked for then is dropped and never counts as shown.
    wait_for_heatmap();
    state_.reset();
    ImGui::DestroyContext();
    ui_is_english = false;
    if (old_config_)
      setenv("XDG_CONFIG_HOME", old_config_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(config_);
  }

  // Draws frames until the last map asked for is on screen.
  void wait_for_heatmap() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (state_ && state_->document && state_->result_generation < state_->request_generation &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      frame();
    }
  }

  // Takes the answer of a plan import or project open started, once it came.
  void wait_for_file_job() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (state_ && state_->file_job && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      take_file_job_answer(*state_, gui_);
    }
  }

  // Esc and Enter as the window layer reports them, for tests that type.
  static void map_typing_keys() {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Escape] = kEscape;
    io.KeyMap[ImGuiKey_Enter] = kEnter;
  }

  // A 400 x 300 plan with one access point, "AP-1" (id 1) at (5, 5), 3 m high.
  static Project one_ap_project() {
    Project p;
    p.materials = default_materials();
    p.plan = FloorPlan{400, 300, std::nullopt};
    AccessPoint ap;
    ap.id = 1;
    ap.name = "AP-1";
    ap.position = {5, 5};
    ap.height_m = 3.0f;
    p.aps.push_back(ap);
    return p;
  }

  void frame() {
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ui::update_app_frame(*state_, gui_);
    ImGui::Render();
  }

  std::filesystem::path config_;
  std::optional<std::string> old_config_;
  FakeGui gui_;
  std::unique_ptr<AppState> state_;
};

}  // namespace varnoke::test
