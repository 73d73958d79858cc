#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/shell/app_state.hpp>

#include "headless_imgui.hpp"
#include "plan_files.hpp"
#include "walls/walls_ui.hpp"

namespace varnoke {
namespace {

// Frames of the two windows without a renderer, in both languages.
class WallsWindowFrame : public test::HeadlessImGuiTest {
 protected:
  void SetUp() override {
    test::HeadlessImGuiTest::SetUp();
    Project project;
    project.materials = default_materials();
    // Names are shown, never read as ids or formats.
    project.materials.materials.push_back(Material{40, "a##b", {1, 2, 3, 255}, PerBand{{1, 2, 3}}, 7.0f});
    project.materials.materials.push_back(Material{41, "%s%n", {1, 2, 3, 255}, PerBand{{1, 2, 3}}, {}});
    project.walls.push_back(Wall{{{0, 0}, {2, 0}}, 40, {}});
    state_.document =
        new_document(std::move(project), RasterBytes{"png", test::make_png(8, 8)}, std::nullopt);
  }
  void TearDown() override {
    ui_is_english = false;
    test::HeadlessImGuiTest::TearDown();
  }
  void frame(const std::function<void()>& body) {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    body();
    ImGui::Render();
  }
  bool window_shown(const char* id) {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (std::string(w->Name).ends_with(id) && w->Active) return true;
    return false;
  }

  AppState state_;
};

TEST_F(WallsWindowFrame, DetectWallsShowsEachFaceAndChangesNothingByItself) {
  struct Face {
    const char* name;
    std::function<void(WallDetectState&)> set;
  };
  const Face faces[] = {
      {"error", [](WallDetectState& d) { d.mask_error = "image error: %s ##x"; }},
      {"analysing", [](WallDetectState& d) { d.mask_job.emplace(make_channel<WallMaskOutcome>().receiver); }},
      {"ready",
       [](WallDetectState& d) {
         d.mask = std::make_shared<const WallMask>();
         d.proposals = {{0, 0, 100, 0, 4}, {0, 0, 0, 100, 12}};
         d.proposals_sensitivity = 0.5f;
       }},
      {"re-detecting",
       [](WallDetectState& d) {
         auto m = std::make_shared<WallMask>();
         m->from_raster = false;
         d.mask = m;
         d.proposals = {{0, 0, 100, 0, 4}};
         d.proposals_sensitivity = 0.2f;
         d.detect_job.emplace(make_channel<DetectionResult>().receiver);
       }},
  };
  for (bool english : {false, true}) {
    for (const Face& face : faces) {
      SCOPED_TRACE(std::string(face.name) + (english ? " en" : " es"));
      ui_is_english = english;
      state_.wall_detect = WallDetectState{};
      state_.wall_detect.window_open = true;
      state_.wall_detect.thin_material = 99;  // names no material
      face.set(state_.wall_detect);
      const std::size_t proposals = state_.wall_detect.proposals.size();
      for (int i = 0; i < 3; ++i) frame([&] { ui::host_detect_walls_window(state_); });
      EXPECT_TRUE(window_shown("###detect-walls"));
      EXPECT_TRUE(state_.wall_detect.window_open);
      EXPECT_EQ(state_.wall_detect.proposals.size(), proposals);
      EXPECT_EQ(state_.wall_detect.thin_material, 1u);  // what Add would give
      EXPECT_TRUE(state_.document->undo_stack.empty());
    }
  }
}

TEST_F(WallsWindowFrame, DetectWallsStaysInsideTheMainWindowAfterAMove) {
  state_.wall_detect.mask = std::make_shared<const WallMask>();
  state_.wall_detect.window_open = true;
  auto window = [] { return ImGui::FindWindowByName("###detect-walls"); };
  auto inside = [&] {
    const ImGuiWindow* w = window();
    const ImVec2 screen = ImGui::GetIO().DisplaySize;
    return w && w->Pos.x >= 0 && w->Pos.y >= 0 && w->Pos.x + w->Size.x <= screen.x &&
           w->Pos.y + w->Size.y <= screen.y;
  };
  for (int i = 0; i < 3; ++i) frame([&] { ui::host_detect_walls_window(state_); });
  ASSERT_TRUE(inside());
  // Over the right panel: its right edge near the screen's.
  EXPECT_GT(window()->Pos.x + window()->Size.x, 800 - 40);
  // Dragged half off the bottom right, closed and opened again.
  ImGui::SetWindowPos("###detect-walls", ImVec2(700, 500));
  state_.wall_detect.window_open = false;
  frame([&] { ui::host_detect_walls_window(state_); });
  state_.wall_detect.window_open = true;
  for (int i = 0; i < 3; ++i) frame([&] { ui::host_detect_walls_window(state_); });
  EXPECT_TRUE(inside());
}

TEST_F(WallsWindowFrame, DetectWallsClosesWithoutADocument) {
  state_.wall_detect.window_open = true;
  state_.document.reset();
  frame([&] { ui::host_detect_walls_window(state_); });
  EXPECT_FALSE(state_.wall_detect.window_open);
}

TEST_F(WallsWindowFrame, PreviewDrawsOnlyWhileTheWindowIsOpen) {
  state_.wall_detect.proposals = {{0, 0, 100, 0, 4}, {0, 0, 0, 100, 12}};
  for (bool open : {false, true}) {
    state_.wall_detect.window_open = open;
    int vertices = 0;
    frame([&] {
      ImGui::Begin("##canvas");
      ImDrawList* dl = ImGui::GetWindowDrawList();
      const int before = dl->VtxBuffer.Size;
      ui::draw_wall_proposals(dl, state_.wall_detect, ImVec2(10, 10), 0.5f);
      vertices = dl->VtxBuffer.Size - before;
      ImGui::End();
    });
    EXPECT_EQ(vertices > 0, open);
  }
}

TEST_F(WallsWindowFrame, MaterialsWindowDrawsEveryRowAndCommitsNothingUntouched) {
  state_.materials_window_open = true;
  state_.wall_material = 40;
  const MaterialLibrary before = state_.document->project.materials;
  for (bool english : {false, true}) {
    SCOPED_TRACE(english);
    ui_is_english = english;
    for (int i = 0; i < 3; ++i) frame([&] { ui::host_wall_materials_window(state_); });
    EXPECT_TRUE(window_shown("###wall-materials"));
    EXPECT_TRUE(state_.materials_window_open);
    EXPECT_EQ(state_.document->project.materials, before);
    EXPECT_TRUE(state_.document->undo_stack.empty());
    EXPECT_FALSE(state_.document->dirty);
  }
  // Without a project the window waits with its flag set.
  state_.document.reset();
  frame([&] { ui::host_wall_materials_window(state_); });
  EXPECT_TRUE(state_.materials_window_open);
  EXPECT_FALSE(window_shown("###wall-materials"));
}

// The window is drawn first where and as large as it stays: while the plan
// is analysed it already has the face the results fill, and its first
// visible frame is inside the screen.
TEST_F(WallsWindowFrame, DetectWallsOpensAtTheSizeItKeeps) {
  for (bool english : {false, true}) {
    SCOPED_TRACE(english ? "en" : "es");
    ui_is_english = english;
    state_.wall_detect = WallDetectState{};
    state_.wall_detect.window_open = true;
    state_.wall_detect.mask_job.emplace(make_channel<WallMaskOutcome>().receiver);
    std::vector<ImRect> seen;
    auto shown_frame = [&] {
      frame([&] { ui::host_detect_walls_window(state_); });
      const ImGuiWindow* w = ImGui::FindWindowByName("###detect-walls");
      ASSERT_NE(w, nullptr);
      if (!w->Hidden) seen.push_back(w->Rect());
    };
    for (int i = 0; i < 3; ++i) shown_frame();
    state_.wall_detect.mask_job.reset();
    state_.wall_detect.mask = std::make_shared<const WallMask>();
    state_.wall_detect.proposals = {{0, 0, 100, 0, 4}, {0, 0, 0, 100, 12}};
    state_.wall_detect.proposals_sensitivity = 0.5f;
    for (int i = 0; i < 3; ++i) shown_frame();
    ASSERT_FALSE(seen.empty());
    const ImRect last = seen.back();
    EXPECT_LE(last.Max.x, 800);
    for (const ImRect& r : seen) {
      EXPECT_FLOAT_EQ(r.Min.x, last.Min.x);
      EXPECT_FLOAT_EQ(r.Min.y, last.Min.y);
      EXPECT_FLOAT_EQ(r.GetWidth(), last.GetWidth());
      EXPECT_NEAR(r.GetHeight(), last.GetHeight(), 2);
    }
    // The next language opens the window anew.
    test::HeadlessImGuiTest::TearDown();
    test::HeadlessImGuiTest::SetUp();
  }
}

}  // namespace
}  // namespace varnoke
