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

// The part [t0, t1] of the segment a-b (as fractions of it) inside the
// rectangle; false when none is. A mast seen from close by can reach far
// past the view, and only its visible dashes are worth vertices.
bool clip_segment(Vec2 a, Vec2 b, ImVec2 min, ImVec2 max, float& t0, float& t1) {
  t0 = 0;
  t1 = 1;
  const float d[2] = {b.x - a.x, b.y - a.y};
  const float lo[2] = {min.x - a.x, min.y - a.y}, hi[2] = {max.x - a.x, max.y - a.y};
  for (int i = 0; i < 2; ++i) {
    if (d[i] == 0) {
      if (lo[i] > 0 || hi[i] < 0) return false;
      continue;
    }
    float ta = lo[i] / d[i], tb = hi[i] / d[i];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
  }
  return t0 < t1;
}

// Dashes of `dash` points with `gap` between them, counted from a, drawn only
// where they fall inside the painter's clip rectangle. Returns how many
// (`draw` false only counts them).
int dashed_line(ImDrawList* dl, Vec2 a, Vec2 b, ImU32 colour, float width, float dash, float gap, bool draw) {
  const float len = std::hypot(b.x - a.x, b.y - a.y);
  float t0 = 0, t1 = 0;
  if (!(len > 0) || !std::isfinite(len) ||
      !clip_segment(a, b, dl->GetClipRectMin(), dl->GetClipRectMax(), t0, t1))
    return 0;
  const Vec2 d{(b.x - a.x) / len, (b.y - a.y) / len};
  // Positions from the visible start, so that a far-off a costs no precision.
  const double period = static_cast<double>(dash) + gap;
  const double s0 = static_cast<double>(t0) * len, visible = (static_cast<double>(t1) - t0) * len;
  const Vec2 c{a.x + d.x * static_cast<float>(s0), a.y + d.y * static_cast<float>(s0)};
  int dashes = 0;
  for (double u = -std::fmod(s0, period); u < visible && dashes < 100000; u += period, ++dashes) {
    if (!draw) continue;
    const auto from = static_cast<float>(std::max(u, 0.0));
    const auto to = static_cast<float>(std::min(u + dash, visible));
    if (to > from)
      dl->AddLine(ImVec2(c.x + d.x * from, c.y + d.y * from), ImVec2(c.x + d.x * to, c.y + d.y * to), colour,
                  width);
  }
  return dashes;
}

// A generous bound of the vertices one face adds (anti-aliased lines take
// up to 8 each, circles up to twice their segments, text 4 per byte).
int face_vertices(ImDrawList* dl, const SceneFace& f) {
  if (f.kind != FaceKind::Marker) return 4 + 4 * 8;
  const int dashes = dashed_line(dl, f.foot, f.point, 0, 0, 4, 3, false);
  return 8 * dashes + 8 + 64 + 384 + 128 +
         4 * static_cast<int>(std::min<std::size_t>(f.label.size(), 1 << 20));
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
      dashed_line(dl, f.foot, f.point, stroke, 1.5f, 4, 3, true);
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
    if (!has_room(dl, face_vertices(dl, f) + reserve)) return false;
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
