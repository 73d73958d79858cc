#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <thread>

#include <imgui.h>
#include <imgui_internal.h>

#include <varnoke/app/shell/document.hpp>
#include <varnoke/app/shell/shell.hpp>
#include <varnoke/app/view3d/view3d.hpp>

#include "app_frame.hpp"
#include "look/style.hpp"
#include "shell/ui.hpp"
#include "view3d/view3d_ui.hpp"

// Whole frames of the program without a renderer, with the 3D view on.
namespace varnoke {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kHeatmapTexture = 4242;

AccessPoint placed_ap(uint32_t id, Vec2 at) {
  AccessPoint ap;
  ap.id = id;
  ap.name = "AP " + std::to_string(id);
  ap.position = at;
  ap.height_m = 2.5f;
  Radio r;
  r.channel = {Band::G5, 36, ChannelWidth::Mhz20};
  ap.radios = {r};
  return ap;
}

// Two 40 x 30 m floors with walls and access points, the lower one current.
Project building(int walls_per_floor = 3) {
  Project p;
  p.materials = default_materials();
  p.plan = {800, 600, std::nullopt};
  for (int i = 0; i < walls_per_floor; ++i) {
    const float y = 2 + 26.0f * static_cast<float>(i) / static_cast<float>(walls_per_floor);
    p.walls.push_back(Wall{{{2, y}, {38, y + 1}}, static_cast<uint32_t>(1 + i % 12), std::nullopt});
  }
  p.aps = {placed_ap(1, {10, 10}), placed_ap(2, {30, 20})};
  p.aps[1].mount = Mount::Wall;
  Floor upper;
  upper.plan = p.plan;
  upper.info.offset_m = {3, 2};
  upper.walls = p.walls;
  upper.aps = {placed_ap(3, {20, 15})};
  p.other_floors.push_back(upper);
  return p;
}

class View3dFrame : public test::AppFrameTest {
 protected:
  void open(Project project) {
    set_document(*state_, gui_, new_document(std::move(project), std::nullopt, std::nullopt));
    state_->view_3d = true;
  }

  // A heat map of the first floor as the shell keeps it. The frame's last
  // step drops it when its request starts a new scene, so it is put back
  // before each frame that looks at it.
  void install_heatmap() {
    auto raster = std::make_shared<MetricRaster>();
    raster->grid = GridSpec{{0, 0}, 160, 120, 0.25f};
    raster->values.assign(160 * 120, -60.0f);
    state_->heatmap_view.heatmap_raster = raster;
    if (!state_->heatmap_view.heatmap_texture)
      state_->heatmap_view.heatmap_texture = TextureHandle{kHeatmapTexture, 160, 120};
  }

  // The vertex colours drawn with the heat-map texture in the last frame.
  std::set<ImU32> heatmap_colours() const {
    std::set<ImU32> colours;
    if (!state_->heatmap_view.heatmap_texture) return colours;
    const auto id =
        reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(state_->heatmap_view.heatmap_texture->id));
    const ImDrawData* dd = ImGui::GetDrawData();
    for (int n = 0; n < dd->CmdListsCount; ++n) {
      const ImDrawList* l = dd->CmdLists[n];
      for (const ImDrawCmd& c : l->CmdBuffer) {
        if (c.TextureId != id) continue;
        for (unsigned i = 0; i < c.ElemCount; ++i)
          colours.insert(
              l->VtxBuffer[static_cast<int>(c.VtxOffset + l->IdxBuffer[static_cast<int>(c.IdxOffset + i)])]
                  .col);
      }
    }
    return colours;
  }
};

TEST_F(View3dFrame, BothFloorsWithAndWithoutOtherFloorsAndHeatMap) {
  open(building());
  frame();
  // The first 3D frame chose the distance from the 40 m floor.
  EXPECT_FLOAT_EQ(state_->orbit_camera.distance, 50);
  for (bool dark : {false, true}) {
    ui::apply_theme(gui_, dark ? Theme::Dark : Theme::Light);
    for (uint64_t floor : {0, 1}) {
      set_active_floor(state_->document->project, floor);
      frame();  // a new floor drops the map shown, at the start of the frame
      for (bool others : {true, false})
        for (bool visible : {true, false}) {
          SCOPED_TRACE(testing::Message()
                       << "floor " << floor << " others " << others << " heat map " << visible);
          state_->show_other_floors = others;
          state_->show_heatmap = visible;
          install_heatmap();
          frame();
          // 0.6 opacity: white at alpha 153, straight alpha as the renderer blends.
          const std::set<ImU32> colours = heatmap_colours();
          if (visible)
            EXPECT_EQ(colours, (std::set<ImU32>{IM_COL32(255, 255, 255, 153)}));
          else
            EXPECT_TRUE(colours.empty());
        }
    }
  }
  EXPECT_TRUE(state_->view_3d);
}

TEST_F(View3dFrame, PlanCanvasDrawsTheHeatMapAtTheSameOpacity) {
  open(building());
  state_->view_3d = false;
  frame();
  install_heatmap();
  frame();
  EXPECT_EQ(heatmap_colours(), (std::set<ImU32>{IM_COL32(255, 255, 255, 153)}));
  state_->view_3d = true;
  install_heatmap();
  frame();
  EXPECT_EQ(heatmap_colours(), (std::set<ImU32>{IM_COL32(255, 255, 255, 153)}));
}

// Thousands of walls pass the 16-bit index limit in one draw list.
TEST_F(View3dFrame, LargeBuildingStaysWithinTheIndexLimitOrUsesVertexOffsets) {
  open(building(3000));
  state_->orbit_camera.distance = 80;
  frame();
  const auto largest = [] {
    int vertices = 0;
    unsigned offset = 0;
    const ImDrawData* dd = ImGui::GetDrawData();
    for (int n = 0; n < dd->CmdListsCount; ++n) {
      vertices = std::max(vertices, dd->CmdLists[n]->VtxBuffer.Size);
      for (const ImDrawCmd& c : dd->CmdLists[n]->CmdBuffer) offset = std::max(offset, c.VtxOffset);
    }
    return std::pair{vertices, offset};
  };
  // Without vertex offsets the view stops adding faces before the limit.
  auto [vertices, offset] = largest();
  EXPECT_LT(vertices, 1 << 16);
  EXPECT_GT(vertices, 40000);
  EXPECT_EQ(offset, 0u);

  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  frame();
  std::tie(vertices, offset) = largest();
  EXPECT_GT(vertices, 1 << 16);
  EXPECT_GT(offset, 0u);
}

// A mast seen from close by may end far off screen: only what the view
// shows of it is drawn.
TEST_F(View3dFrame, FarOffMastCostsOnlyItsVisibleDashes) {
  SceneFace marker;
  marker.kind = FaceKind::Marker;
  marker.foot = {400, 300};
  marker.point = {400, -1e9f};
  marker.radius = 14;
  marker.fill = {40, 110, 220, 255};
  marker.stroke = {255, 255, 255, 200};
  marker.label = "AP-1";
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(800, 600));
  ImGui::Begin("##probe");
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const int before = dl->VtxBuffer.Size;
  EXPECT_TRUE(ui::paint_sorted_faces(dl, {marker}, 0));
  // About 300 points of mast on screen: some 45 dashes.
  EXPECT_LT(dl->VtxBuffer.Size - before, 2000);
  EXPECT_GT(dl->VtxBuffer.Size - before, 100);
  ImGui::End();
  ImGui::Render();
}

}  // namespace
}  // namespace varnoke
