#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <imgui_internal.h>

#include <varnoke/app/canvas/canvas_texts.hpp>
#include <varnoke/app/canvas/canvas_view.hpp>
#include <varnoke/app/canvas/legend.hpp>
#include <varnoke/app/canvas/overlay_layout.hpp>
#include <varnoke/app/look/icons.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/core/numeric.hpp>

#include "canvas/canvas_ui.hpp"
#include "look/style.hpp"
#include "shell/ui.hpp"
#include "view3d/view3d_ui.hpp"
#include "look/widgets.hpp"

namespace varnoke::ui {
namespace {

constexpr const char* kOverlayIds[] = {"##overlay_heatmap", "##overlay_place_aps", "##overlay_zoom",
                                       "##overlay_tool_hint"};

// Keeps `window` just above `owner` and the owner's child windows in the
// display order, under every other window: the toolkit shows a window made
// later above, so an overlay first shown after a floating window would cover
// it. Clicks never raise an overlay (NoBringToFrontOnFocus), a flag that on
// its own would put a new one under its owner.
void keep_just_above(ImGuiWindow* window, ImGuiWindow* owner) {
  const ImVector<ImGuiWindow*>& order = GImGui->Windows;
  int at = ImGui::FindWindowDisplayIndex(owner) + 1;
  while (at < order.Size && order[at]->RootWindow == owner) ++at;
  if (at == order.Size)
    ImGui::BringWindowToDisplayFront(window);
  else if (order[at] != window)
    ImGui::BringWindowToDisplayBehind(window, order[at]);
}

// The overlays' frame: panel fill, 1-point border, corner 12, margins 8 x 6.
void begin_overlay(const char* id, ImVec2 pos, ImVec2 pivot, bool inputs) {
  ImGuiWindow* owner = ImGui::GetCurrentWindow()->RootWindow;
  const Palette& p = frame_palette();
  ImGui::SetNextWindowPos(pos, ImGuiCond_Always, pivot);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 6));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_vec4(p.panel_bg));
  ImGui::PushStyleColor(ImGuiCol_Border, to_vec4(p.border));
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                           ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove |
                           ImGuiWindowFlags_NoBringToFrontOnFocus;
  if (!inputs) flags |= ImGuiWindowFlags_NoInputs;
  ImGui::Begin(id, nullptr, flags);
  keep_just_above(ImGui::GetCurrentWindow(), owner);
}

void end_overlay() {
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
}

// The toolkit draws no window shadows: each overlay's shadow is painted on
// the panel under it, at the place the overlay had in the previous frame.
void draw_overlay_shadows(ImDrawList* dl) {
  const uint8_t alpha = visuals_dark() ? 90 : 28;
  for (const char* id : kOverlayIds) {
    ImGuiWindow* w = ImGui::FindWindowByName(id);
    if (w == nullptr || !w->WasActive) continue;
    draw_soft_shadow(dl, w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y), 12, ImVec2(0, 6), 18,
                     alpha);
  }
}

Icon tool_icon(Tool tool) {
  switch (tool) {
    case Tool::Select: return Icon::PointerArrow;
    case Tool::Walls: return Icon::BrickWall;
    case Tool::AccessPoints: return Icon::Antenna;
    case Tool::Scale: return Icon::Ruler;
    case Tool::Measure: return Icon::SignalBars;
  }
  return Icon::PointerArrow;
}

void show_zoom_controls(AppState& state, const ScreenRect& fit, Color weak) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, 2));
  const ImVec2 centre(fit.x + fit.width * 0.5f, fit.y + fit.height * 0.5f);
  if (icon_button("##zoom_out", Icon::ZoomOut, tr(texts::kZoomOut))) {
    if (state.view_3d) {
      state.orbit_camera.distance = std::max(state.orbit_camera.distance * 1.25f, 1.0f);
    } else {
      CanvasView view = load_canvas_view(state);
      zoom_about(view, {centre.x, centre.y}, 0.8f);
      view.auto_fit = false;
      store_canvas_view(state, view);
    }
  }
  ImGui::SameLine();
  std::string label = "3D";
  if (!state.view_3d && state.document) {
    const FloorPlan& plan = state.document->project.plan;
    const float fitted = fit_zoom(fit, static_cast<float>(plan.width_px), static_cast<float>(plan.height_px));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f %%",
                  static_cast<double>(round_half_away(state.zoom / fitted * 100.0f)));
    label = buf;
  }
  // A fixed 52-point cell, the text centred in it.
  const ImVec2 cell_pos = ImGui::GetCursorScreenPos();
  const float h = ImGui::GetFrameHeight();
  const float cell_h = std::max(h, 32.0f);
  ImGui::Dummy(ImVec2(52, cell_h));
  const ImVec2 ts = ImGui::CalcTextSize(label.c_str());
  ImGui::GetWindowDrawList()->AddText(
      ImVec2(cell_pos.x + (52 - ts.x) * 0.5f, cell_pos.y + (cell_h - ts.y) * 0.5f), to_u32(weak),
      label.c_str());
  ImGui::SameLine();
  if (icon_button("##zoom_in", Icon::ZoomIn, tr(texts::kZoomIn))) {
    if (state.view_3d) {
      state.orbit_camera.distance = std::max(state.orbit_camera.distance * 0.8f, 1.0f);
    } else {
      CanvasView view = load_canvas_view(state);
      zoom_about(view, {centre.x, centre.y}, 1.25f);
      view.auto_fit = false;
      store_canvas_view(state, view);
    }
  }
  ImGui::SameLine();
  if (icon_button("##zoom_fit", Icon::FitToWindow, tr(texts::kFitToWindow))) {
    if (state.view_3d) state.orbit_camera = OrbitCamera{};
    state.fit_requested = true;
  }
  ImGui::PopStyleVar();
}

void show_tool_hint(const AppState& state, const std::optional<std::string>& status_text, float max_width) {
  const Palette& p = frame_palette();
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(max_width, 1.0f));
  if (status_text) {
    text_in(ImGui::GetFont(), p.text_weak, icon_glyph(Icon::Crosshair));
    ImGui::SameLine();
    ImGui::TextWrapped("%s", status_text->c_str());
  } else {
    text_in(ImGui::GetFont(), p.accent, icon_glyph(tool_icon(state.tool)));
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(p.text_weak));
    ImGui::TextWrapped("%s", tr(texts::kToolHints[static_cast<int>(state.tool)]));
    ImGui::PopStyleColor();
  }
  ImGui::PopTextWrapPos();
}

// The place-APs hint, or in its place the word why the shown band's map is blank.
void show_place_aps_hint(float max_width, const char* text) {
  const Palette& p = frame_palette();
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(max_width, 1.0f));
  text_in(font(FontFamily::Proportional, 16), p.amber, icon_glyph(Icon::LightBulb));
  ImGui::SameLine();
  ImGui::TextWrapped("%s", text);
  ImGui::PopTextWrapPos();
}

// The widest content the hints get: they wrap inside the view rather than
// spread over the side panels of a small window.
float hint_width(const ScreenRect& r) {
  return std::min(r.width - 48, 620.0f);
}

}  // namespace

void show_central_panel(AppState& state, Gui& gui) {
  const ImVec2 rmin = ImGui::GetWindowContentRegionMin();
  const ImVec2 rmax = ImGui::GetWindowContentRegionMax();
  const ImVec2 wpos = ImGui::GetWindowPos();
  const ScreenRect r{wpos.x + rmin.x, wpos.y + rmin.y, rmax.x - rmin.x, rmax.y - rmin.y};
  if (!state.document) {
    // The start screen ends above a status notice (the one Close project
    // leaves, say) and scrolls there, so no card lies under the notice.
    float height = 0;  // the whole panel
    if (const ImGuiWindow* notice = ImGui::FindWindowByName("##status_notice");
        state.status && notice != nullptr && notice->WasActive)
      height = std::max(notice->Pos.y - 8 - r.y, 1.0f);
    ImGui::BeginChild("##start_scroll", ImVec2(0, height), false, ImGuiWindowFlags_NoBackground);
    show_start_screen(state, gui);
    ImGui::EndChild();
    return;
  }
  // The overlays' sizes are known from the frame before; in a first frame
  // the next one places them again.
  const ImGuiWindow* toolbar = ImGui::FindWindowByName(kOverlayIds[0]);
  const float toolbar_bottom = toolbar ? r.y + 12 + toolbar->Size.y : r.y;
  const ScreenRect fit = fit_area(r, toolbar_bottom);
  if (state.view_3d)
    show_view_3d(state, r);
  else
    show_plan_canvas(state, gui, r, fit);
  draw_overlay_shadows(ImGui::GetWindowDrawList());

  const Palette& p = frame_palette();
  const float cx = r.x + r.width * 0.5f;
  // The heat-map panel stays inside R: its left edge is kept between R's
  // edges by the size it had in the previous frame.
  ImVec2 panel_pos(cx, r.y + 12);
  ImVec2 panel_pivot(0.5f, 0);
  if (toolbar != nullptr && toolbar->WasActive) {
    const float width = toolbar->Size.x;
    panel_pos.x = std::max(r.x, std::min(cx - width * 0.5f, r.x + r.width - width));
    panel_pivot.x = 0;
  }
  // Its rows wrap to the view's width; a control wider than a very narrow
  // view is cut at R's right edge rather than cover the side panel.
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(std::max(r.width, 1.0f), FLT_MAX));
  begin_overlay(kOverlayIds[0], panel_pos, panel_pivot, true);
  show_heatmap_panel(state, r, p.text_weak);
  end_overlay();

  // The hints over the plan start under the toolbar, however many rows it has.
  const float hint_top = std::max(r.y + 72, toolbar_bottom + 12);
  const Project& project = state.document->project;
  std::optional<std::string> band_note;
  if (state.show_heatmap) band_note = empty_band_text(project.aps, state.heatmap_band, ui_lang());
  if (state.show_heatmap && (project.aps.empty() || band_note)) {
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(std::max(hint_width(r), 1.0f) + 16, FLT_MAX));
    begin_overlay(kOverlayIds[1], ImVec2(cx, hint_top), ImVec2(0.5f, 0), false);
    show_place_aps_hint(hint_width(r), band_note ? band_note->c_str() : tr(texts::kPlaceApsHint));
    end_overlay();
  }

  std::optional<ScreenRect> legend;
  if (state.show_heatmap && state.heatmap_view.heatmap_raster) {
    const LegendRect box = legend_layout(r.x, r.y + r.height, 0, 0, project.requirements, ui_lang()).box;
    legend = ScreenRect{box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0};
  }
  const ImGuiWindow* zoom_box = ImGui::FindWindowByName(kOverlayIds[2]);
  const Vec2 zoom_size = zoom_box ? Vec2{zoom_box->Size.x, zoom_box->Size.y} : Vec2{};
  const BottomOverlays bottom = bottom_overlays(r, legend, zoom_size);
  begin_overlay(kOverlayIds[2], ImVec2(bottom.zoom_corner.x, bottom.zoom_corner.y), ImVec2(1, 1), true);
  show_zoom_controls(state, fit, p.text_weak);
  end_overlay();

  // The readout lives for this frame only, shown or not.
  std::optional<std::string> status_text = std::move(state.hover_info);
  state.hover_info.reset();
  if (!state.status) {
    const float max_width = hint_width(r);
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(std::max(max_width, 1.0f) + 16, FLT_MAX));
    begin_overlay(kOverlayIds[3], ImVec2(cx, bottom.hint_bottom), ImVec2(0.5f, 1), false);
    show_tool_hint(state, status_text, max_width);
    end_overlay();
  }
}

}  // namespace varnoke::ui
