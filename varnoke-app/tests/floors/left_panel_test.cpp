#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <imgui.h>

#include <varnoke/app/floors/floors.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/shell/shell.hpp>

#include "shell/ui.hpp"

// Whole frames with two floors, each tool's options and the floor settings
// window open, in both languages: the toolkit's own checks run in each, and
// showing is no edit.
namespace varnoke {
namespace {

namespace fs = std::filesystem;

TEST(LeftPanelFrame, EveryToolAndTheFloorSettingsWindowDrawInBothLanguagesWithoutEditing) {
  char tmpl[] = "/tmp/varnoke-left-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path config = tmpl;
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1400, 900);
  FakeGui gui;
  std::unique_ptr<AppState> state = ui::create_app_state(gui, std::nullopt);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(intptr_t{1}));

  Project project;
  project.materials = default_materials();
  project.plan = FloorPlan{800, 600, Calibration{{0, 0}, {250, 0}, 10}};
  project.floor_info.name = "Hall ## %s";
  project.walls.push_back(Wall{{{1, 1}, {5, 1}}, 1, std::nullopt});
  Floor upper;
  upper.plan = FloorPlan{800, 600, std::nullopt};
  project.other_floors.push_back(upper);
  set_document(*state, gui, new_document(project, std::nullopt, std::nullopt));
  state->floor_settings_open = true;

  const auto frame = [&] {
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ui::update_app_frame(*state, gui);
    ImGui::Render();
  };
  for (bool english : {false, true}) {
    ui_is_english = english;
    for (const ToolRow& row : tool_rows()) {
      state->tool = row.tool;
      frame();
      frame();
    }
  }
  EXPECT_TRUE(state->floor_settings_open);
  EXPECT_FALSE(state->document->dirty);
  EXPECT_TRUE(state->document->undo_stack.empty());
  EXPECT_EQ(state->document->project.floor_count(), 2u);

  state.reset();
  ImGui::DestroyContext();
  ui_is_english = false;
  unsetenv("XDG_CONFIG_HOME");
  fs::remove_all(config);
}

}  // namespace
}  // namespace varnoke
