#include "view3d/view3d_ui.hpp"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include <varnoke/app/canvas/canvas_view.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/core/invariant.hpp>

#include "canvas/canvas_ui.hpp"
#include "look/style.hpp"
#include "look/widgets.hpp"

namespace varnoke::ui {
namespace {

// Vertices kept free in a 16-bit draw list for what the panel paints after
// the scene: the legend and the overlays' shadows.
constexpr int kAfterSceneVertices = 8192;
constexpr int kIndexLimit = 1 << 16;

ImVec2 iv(Vec2 v) {
  return ImVec2(v.x, v.y);
}

bool has_room(const ImDrawList* dl, int vertices) {
  if (sizeof(ImDrawIdx) > 2 || (dl->Flags & ImDrawListFlags_AllowVtxOffset)) return true;
  return static_cast<int>(dl->_VtxCurrentIdx) + vertices < kIndexLimit;
}

// Untextured fills take the font atlas's white pixel under the current
// texture, so they share one draw command with the lines around them.
void fill_quad(ImDrawList* dl, const std::array<Vec2, 4>& p, ImU32 colour) {
  dl->PrimReserve(6, 4);
  const ImDrawIdx base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
  const ImVec2 uv = dl->_Data->TexUvWhitePixel;
  for (const Vec2& v : p) dl->PrimWriteVtx(iv(v), uv, colour);
  for (int i : {0, 1, 2, 0, 2, 3}) dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
}

void paint_mesh(ImDrawList* dl, const FloorMesh& mesh, const std::optional<TextureHandle>& texture) {
  if (mesh.indices.empty()) return;
  if (texture) dl->PushTextureID(texture_id(*texture));
  dl->PrimReserve(static_cast<int>(mesh.indices.size()), static_cast<int>(mesh.vertices.size()));
  // Read after the reserve: it may have started a new vertex offset.
  const ImDrawIdx base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
  const ImVec2 white = dl->_Data->TexUvWhitePixel;
  const ImU32 colour = to_u32(mesh.tint);
  for (const FloorMesh::Vertex& v : mesh.vertices)
    dl->PrimWriteVtx(iv(v.pos), texture ? iv(v.uv) : white, colour);
  for (uint16_t i : mesh.indices) dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
  if (texture) dl->PopTextureID();
}

int dash_count(Vec2 a, Vec2 b) {
  const float len = std::hypot(b.x - a.x, b.y - a.y);
  return std::isfinite(len) ? static_cast<int>(std::min(len, 1e5f) / 7.0f) + 2 : 0;
}

void dashed_line(ImDrawList* dl, Vec2 a, Vec2 b, ImU32 colour, float width, float dash, float gap) {
  const float len = std::hypot(b.x - a.x, b.y - a.y);
  if (!(len > 0) || !std::isfinite(len)) return;
  const Vec2 d{(b.x - a.x) / len, (b.y - a.y) / len};
  for (float s = 0; s < len; s += dash + gap) {
    const float e = std::min(s + dash, len);
    dl->AddLine(ImVec2(a.x + d.x * s, a.y + d.y * s), ImVec2(a.x + d.x * e, a.y + d.y * e), colour, width);
  }
}

// A generous bound of the vertices one face adds (anti-aliased lines take
// up to 8 each, circles up to twice their segments, text 4 per byte).
int face_vertices(const SceneFace& f) {
  if (f.kind != FaceKind::Marker) return 4 + 4 * 8;
  return 8 * dash_count(f.foot, f.point) + 8 + 64 + 384 + 128 + 4 * static_cast<int>(f.label.size());
}

void paint_face(ImDrawList* dl, const SceneFace& f) {
  using namespace scene_colors;
  const ImU32 stroke = to_u32(f.stroke);
  const auto& p = f.points;
  switch (f.kind) {
    case FaceKind::Slab:
      fill_quad(dl, p, to_u32(f.fill));
      for (int i = 0; i < 4; ++i) dl->AddLine(iv(p[i]), iv(p[(i + 1) % 4]), stroke, 1);
      break;
    case FaceKind::WallFace:
      fill_quad(dl, p, to_u32(f.fill));
      dl->AddLine(iv(p[3]), iv(p[2]), stroke, 1.2f);
      dl->AddLine(iv(p[0]), iv(p[3]), stroke, 1.2f);
      dl->AddLine(iv(p[1]), iv(p[2]), stroke, 1.2f);
      // The bottom edge last and widest: it is where the wall meets the floor.
      dl->AddLine(iv(p[0]), iv(p[1]), stroke, 2);
      break;
    case FaceKind::Marker: {
      dashed_line(dl, f.foot, f.point, stroke, 1.5f, 4, 3);
      dl->AddCircleFilled(iv(f.foot), 3, to_u32(kFootDot));
      if (f.aim) dl->AddLine(iv(f.point), iv(*f.aim), to_u32(kAim), 2.5f);
      dl->AddCircleFilled(iv(f.point), f.radius, to_u32(f.fill));
      dl->AddCircle(iv(f.point), f.radius, stroke, 0, 2);
      if (f.dimmed) break;
      ImFont* fnt = font(FontFamily::Proportional, 12);
      const ImVec2 ts = fnt->CalcTextSizeA(12, FLT_MAX, 0, f.label.c_str());
      const ImVec2 top_left(f.point.x - ts.x * 0.5f, f.point.y - 4 - f.radius - ts.y);
      dl->AddRectFilled(ImVec2(top_left.x - 2, top_left.y - 2),
                        ImVec2(top_left.x + ts.x + 2, top_left.y + ts.y + 2), to_u32(kLabelBox), 3);
      dl->AddText(fnt, 12, top_left, to_u32(kLabelText), f.label.c_str());
      break;
    }
  }
}

OrbitInput read_orbit_input(bool hovered, bool active) {
  const ImGuiIO& io = ImGui::GetIO();
  OrbitInput in;
  in.hovered = hovered;
  in.rotating = active && ImGui::IsMouseDown(ImGuiMouseButton_Left);
  in.panning =
      active && (ImGui::IsMouseDown(ImGuiMouseButton_Right) || ImGui::IsMouseDown(ImGuiMouseButton_Middle));
  if (ImGui::IsMousePosValid()) in.delta = {io.MouseDelta.x, io.MouseDelta.y};
  // No pinch reaches the program, so the factor stays 1 and the wheel zooms,
  // with or without Ctrl.
  in.scroll = io.MouseWheel * kWheelPointsPerNotch;
  in.double_click = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  return in;
}

}  // namespace

bool paint_sorted_faces(ImDrawList* dl, const std::vector<SceneFace>& faces, int reserve) {
  for (const SceneFace& f : faces) {
    if (!has_room(dl, face_vertices(f) + reserve)) return false;
    paint_face(dl, f);
  }
  return true;
}

void show_view_3d(AppState& state, const ScreenRect& rect) {
  require(state.document.has_value(), "3D view needs a document");
  const Project& project = state.document->project;

  ImGui::SetCursorScreenPos(ImVec2(rect.x, rect.y));
  ImGui::InvisibleButton("##view_3d", ImVec2(std::max(rect.width, 1.0f), std::max(rect.height, 1.0f)),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                             ImGuiButtonFlags_MouseButtonMiddle);
  const bool hovered = ImGui::IsItemHovered();
  const bool active = ImGui::IsItemActive();
  const OrbitInput input = read_orbit_input(hovered, active);
  const FloorValues floor = floor_values(project, static_cast<std::size_t>(project.active_floor));
  const ViewCamera camera = step_orbit_camera(state.orbit_camera, floor, input, rect);

  const auto& raster = state.heatmap_view.heatmap_raster;
  const auto& heatmap_texture = state.heatmap_view.heatmap_texture;
  const bool heatmap_shown = state.show_heatmap && raster && heatmap_texture;
  SceneOptions options;
  options.other_floors = state.show_other_floors;
  options.plan_textured = state.plan_texture.has_value();
  if (heatmap_shown) options.heatmap = raster->grid;
  options.heatmap_opacity = state.heatmap_opacity;
  options.band = state.heatmap_band;
  const Scene3d scene = build_scene(project, camera, floor, options);

  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PushClipRect(ImVec2(rect.x, rect.y), ImVec2(rect.x + rect.width, rect.y + rect.height), true);
  dl->AddRectFilled(ImVec2(rect.x, rect.y), ImVec2(rect.x + rect.width, rect.y + rect.height),
                    to_u32(frame_palette().canvas_bg));
  constexpr int kMeshVertices = (kFloorMeshSteps + 1) * (kFloorMeshSteps + 1);
  // The floors below lie under the plan, so they are painted first and the
  // plan covers them; with the limit reached, the meshes are kept first.
  const int meshes = kMeshVertices * 2 + kAfterSceneVertices;
  bool room = paint_sorted_faces(dl, scene.lower, meshes);
  if (has_room(dl, meshes)) {
    paint_mesh(dl, scene.plan, state.plan_texture);
    if (scene.heatmap) paint_mesh(dl, *scene.heatmap, heatmap_texture);
  }
  if (room) paint_sorted_faces(dl, scene.main, kAfterSceneVertices);
  if (state.show_heatmap && raster)
    show_heatmap_legend(dl, rect.x, rect.y + rect.height, raster->kind, static_cast<uint8_t>(raster->source),
                        project.requirements);
  dl->PopClipRect();

  state.hover_info = tr(texts::kView3dInstructions);
}

}  // namespace varnoke::ui
