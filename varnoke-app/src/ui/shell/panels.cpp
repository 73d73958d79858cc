#include <imgui_internal.h>

#include "canvas/canvas_ui.hpp"
#include "floors/floors_ui.hpp"
#include "look/style.hpp"
#include "shell/ui.hpp"
#include "look/widgets.hpp"
#include "panels/panels_ui.hpp"

namespace varnoke::ui {
namespace {

constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus;

constexpr float kLeftWidth = 236;
constexpr float kRightDefaultWidth = 340;
constexpr float kRightMinWidth = 300;

// Top panel: 6 above and below a 36 high row, and a 1-point line under it.
constexpr float kTopRow = 36;
constexpr float kTopMarginY = 6;
constexpr float kTopHeight = kTopMarginY + kTopRow + kTopMarginY + 1;

// A crisp 1-point rule along the bottom edge of the current window.
void bottom_rule() {
  const ImVec2 pos = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PushClipRectFullScreen();
  dl->AddRectFilled(ImVec2(pos.x, pos.y + size.y - 1), ImVec2(pos.x + size.x, pos.y + size.y),
                    to_u32(frame_palette().border));
  dl->PopClipRect();
}

float show_top_panel(AppState& state, Gui& gui, const ImGuiViewport* vp) {
  ImGui::SetNextWindowPos(vp->WorkPos);
  ImGui::SetNextWindowSize(ImVec2(vp->WorkSize.x, kTopHeight));
  // The bar's row sits in the window's menu bar, so that the menus open and
  // switch like a menu bar's; its offsets give the panel's margins.
  ImGui::GetCurrentContext()->NextWindowData.MenuBarOffsetMinVal = ImVec2(14, kTopMarginY);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, kTopMarginY));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, (kTopRow - ImGui::GetFontSize()) * 0.5f));
  // No line under the menu bar: the panel draws its own at its bottom edge.
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  ImGui::Begin("##top_panel", nullptr,
               kPanelFlags | ImGuiWindowFlags_MenuBar | ImGuiWindowFlags_NoResize |
                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar();
  if (ImGui::BeginMenuBar()) {
    top_panel_contents(state, gui);
    ImGui::EndMenuBar();
  }
  bottom_rule();
  ImGui::End();
  ImGui::PopStyleVar(4);
  return kTopHeight;
}

void begin_side_panel(const char* id, ImVec2 pos, ImVec2 size, bool resizable) {
  ImGui::SetNextWindowPos(pos);
  if (resizable) {
    ImGui::SetNextWindowSize(size, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints(ImVec2(kRightMinWidth, size.y), ImVec2(FLT_MAX, size.y));
  } else {
    ImGui::SetNextWindowSize(size);
  }
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 12));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::Begin(id, nullptr, kPanelFlags | (resizable ? 0 : ImGuiWindowFlags_NoResize));
  ImGui::PopStyleVar(3);
}

}  // namespace

void show_panels(AppState& state, Gui& gui) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float top = show_top_panel(state, gui, vp);
  const float body_y = vp->WorkPos.y + top;
  const float body_h = std::max(vp->WorkSize.y - top, 1.0f);
  float left = 0;
  float right = 0;

  if (state.document) {
    begin_side_panel("##left_panel", ImVec2(vp->WorkPos.x, body_y), ImVec2(kLeftWidth, body_h), false);
    show_left_panel(state, gui);
    ImGui::End();
    left = kLeftWidth;

    // The right panel keeps the width the user dragged it to; the toolkit
    // remembers it, and its left edge follows.
    float width = kRightDefaultWidth;
    if (ImGuiWindow* w = ImGui::FindWindowByName("##right_panel"))
      width = std::max(w->Size.x, kRightMinWidth);
    begin_side_panel("##right_panel", ImVec2(vp->WorkPos.x + vp->WorkSize.x - width, body_y),
                     ImVec2(kRightDefaultWidth, body_h), true);
    show_right_panel(state, gui);
    ImGui::End();
    right = width;
  }

  const Palette& p = frame_palette();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + left, body_y));
  ImGui::SetNextWindowSize(ImVec2(std::max(vp->WorkSize.x - left - right, 1.0f), body_h));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_vec4(p.canvas_bg));
  ImGui::Begin("##central_panel", nullptr,
               kPanelFlags | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                   ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  // The start screen without a project, else the plan and its overlays.
  show_central_panel(state, gui);
  ImGui::End();
}

}  // namespace varnoke::ui
