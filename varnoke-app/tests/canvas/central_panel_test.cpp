#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include <varnoke/app/shell/file_job.hpp>
#include <varnoke/app/shell/shell.hpp>

#include "app_frame.hpp"
#include "plan_files.hpp"

namespace varnoke {
namespace {

constexpr const char* kOverlays[] = {"##overlay_heatmap", "##overlay_place_aps", "##overlay_zoom",
                                     "##overlay_tool_hint"};

using CentralPanelFrame = test::AppFrameTest;

// The place in the display order of a window shown in the last frame, or -1.
int display_index(const char* name) {
  ImGuiWindow* w = ImGui::FindWindowByName(name);
  return w != nullptr && w->Active ? ImGui::FindWindowDisplayIndex(w) : -1;
}

// An import with wall detection opens the Detect walls window while the
// import's modal is still up, a frame before the overlays first show; the
// tool hint shows later still, once the notice is gone. The overlays lie
// above the canvas and below the window all the same, a click on the
// toolbar included.
TEST_F(CentralPanelFrame, OverlaysStayUnderTheDetectWallsWindowOpenedWithAnImport) {
  // Threads run only when the test says: the modal stays up until the import
  // runs, and the plan's analysis never ends.
  std::vector<std::function<void()>> held;
  state_->spawn_thread = [&](std::string, std::function<void()> body) -> Result<Unit, std::string> {
    held.push_back(std::move(body));
    return Unit{};
  };
  state_->prefs.auto_detect_walls = true;
  const std::filesystem::path plan = config_ / "plan.png";
  test::write_file(plan, test::make_png(400, 300));
  start_file_job(*state_, gui_, FileJobKind::NewProjectFromPlan, plan);
  frame();
  ASSERT_EQ(held.size(), 1u);
  held[0]();
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_TRUE(state_->wall_detect.window_open);
  state_->status.reset();
  frame();

  auto expect_order = [] {
    const int canvas = display_index("##central_panel");
    const int detect = display_index("###detect-walls");
    ASSERT_GE(detect, 0);
    for (const char* id : kOverlays) {
      SCOPED_TRACE(id);
      EXPECT_GT(display_index(id), canvas);
      EXPECT_LT(display_index(id), detect);
    }
  };
  {
    SCOPED_TRACE("shown");
    expect_order();
  }

  // On the toolbar's padding, where no control takes the press.
  const ImGuiWindow* toolbar = ImGui::FindWindowByName(kOverlays[0]);
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(toolbar->Pos.x + 3, toolbar->Pos.y + toolbar->Size.y * 0.5f);
  frame();
  io.MouseDown[0] = true;
  frame();
  EXPECT_EQ(GImGui->HoveredWindow, toolbar);
  EXPECT_EQ(GImGui->NavWindow, toolbar);
  {
    SCOPED_TRACE("pressed");
    expect_order();
  }
  io.MouseDown[0] = false;
  frame();
  SCOPED_TRACE("released");
  expect_order();
}

}  // namespace
}  // namespace varnoke
