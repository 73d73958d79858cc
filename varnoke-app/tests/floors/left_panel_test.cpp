#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <imgui.h>
#include <imgui_internal.h>

#include <varnoke/app/floors/floors.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/shell/shell.hpp>

#include "app_frame.hpp"
#include "shell/ui.hpp"

// Whole frames with two floors, each tool's options and the floor settings
// window open, in both languages: the toolkit's own checks run in each, and
// showing is no edit.
namespace varnoke {
namespace {

using LeftPanelFrame = test::AppFrameTest;

TEST_F(LeftPanelFrame, EveryToolAndTheFloorSettingsWindowDrawInBothLanguagesWithoutEditing) {
  Project project;
  project.materials = default_materials();
  project.plan = FloorPlan{800, 600, Calibration{{0, 0}, {250, 0}, 10}};
  project.floor_info.name = "Hall ## %s";
  project.walls.push_back(Wall{{{1, 1}, {5, 1}}, 1, std::nullopt});
  Floor upper;
  upper.plan = FloorPlan{800, 600, std::nullopt};
  project.other_floors.push_back(upper);
  set_document(*state_, gui_, new_document(project, std::nullopt, std::nullopt));
  state_->floor_settings_open = true;

  for (bool english : {false, true}) {
    ui_is_english = english;
    for (const ToolRow& row : tool_rows()) {
      state_->tool = row.tool;
      frame();
      frame();
    }
  }
  EXPECT_TRUE(state_->floor_settings_open);
  EXPECT_FALSE(state_->document->dirty);
  EXPECT_TRUE(state_->document->undo_stack.empty());
  EXPECT_EQ(state_->document->project.floor_count(), 2u);

  // The floor settings window keeps its least width of 360 past its first
  // frame, and its title shows the floor's name whole, "##" and all.
  const ImGuiWindow* window = ImGui::FindWindowByName("###floor-settings");
  ASSERT_NE(window, nullptr);
  EXPECT_GE(window->Size.x, 360.0f);
  const char* shown_end = ImGui::FindRenderedTextEnd(window->Name);
  EXPECT_NE(std::string(static_cast<const char*>(window->Name), shown_end).find("%s"), std::string::npos)
      << window->Name;
}

}  // namespace
}  // namespace varnoke
