#include <algorithm>
#include <cmath>
#include <string>

#include <varnoke/app/canvas/canvas_texts.hpp>
#include <varnoke/app/look/icons.hpp>
#include <varnoke/app/look/lang.hpp>

#include "canvas/canvas_ui.hpp"
#include "look/style.hpp"
#include "look/widgets.hpp"

namespace varnoke::ui {
namespace {

constexpr Icon kSourceIcons[] = {Icon::LineChart, Icon::SignalBars, Icon::Exchange};
constexpr const char* kBandLabels[] = {"2.4 GHz", "5 GHz", "6 GHz"};
constexpr Band kBands[] = {Band::G2_4, Band::G5, Band::G6};

// A button in the toolkit's selected look while `flag` is set, also under
// the pointer (which rests on it right after the click); a click flips it.
bool toggle_button(const std::string& label, bool& flag, const char* tooltip) {
  if (flag) {
    ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
  }
  const bool clicked = ImGui::Button(label.c_str());
  if (flag) ImGui::PopStyleColor(2);
  item_tooltip(tooltip);
  if (clicked) flag = !flag;
  return clicked;
}

void show_metric_options(AppState& state) {
  for (int i = 0; i < 6; ++i) {
    const bool selected = static_cast<int>(state.heatmap_metric) == i;
    if (ImGui::Selectable(tr(texts::kMetricNames[i]), selected))
      state.heatmap_metric = static_cast<HeatmapMetric>(i);
    const std::string hover = std::string(tr(texts::kMetricDescriptions[i])) + "\n\n" + tr(texts::kShortcut) +
                              ": " + std::to_string(i + 1);
    item_tooltip(hover.c_str());
  }
}

void show_source_options(AppState& state) {
  for (int i = 0; i < 3; ++i) {
    const bool selected = static_cast<int>(state.heatmap_source) == i;
    const std::string label = with_icon(kSourceIcons[i], tr(texts::kSourceNames[i]));
    if (ImGui::Selectable(label.c_str(), selected)) state.heatmap_source = static_cast<HeatmapSource>(i);
    item_tooltip(tr(texts::kSourceDescriptions[i]));
  }
}

void show_overlay_band_options(AppState& state) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, ImGui::GetStyle().ItemSpacing.y));
  for (int i = 0; i < 3; ++i) {
    if (i > 0) ImGui::SameLine();
    const ImVec2 size = ImGui::CalcTextSize(kBandLabels[i]);
    if (ImGui::Selectable(kBandLabels[i], state.heatmap_band == kBands[i], 0, size))
      state.heatmap_band = kBands[i];
  }
  ImGui::PopStyleVar();
}

// `taken` is the width the toggles before it use beyond the usual two.
void show_metric_picker(AppState& state, const ScreenRect& r, Color weak, float taken) {
  const int metric = std::min(static_cast<int>(state.heatmap_metric), 5);
  ImGui::SetNextItemWidth(175);
  if (fitted_combo("##overlay_metric", tr(texts::kMetricNames[metric]),
                   tr(texts::kMetricDescriptions[metric]))) {
    show_metric_options(state);
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  ImGui::BeginGroup();
  show_overlay_band_options(state);
  ImGui::EndGroup();
  ImGui::SameLine();
  const int source = std::min(static_cast<int>(state.heatmap_source), 2);
  ImGui::SetNextItemWidth(132);
  const std::string shown = with_icon(kSourceIcons[source], tr(texts::kSourceNames[source]));
  if (fitted_combo("##overlay_source", shown, tr(texts::kSourceDescriptions[source]))) {
    show_source_options(state);
    ImGui::EndCombo();
  }
  // The opacity slider only where the bar has room for it: past the
  // canvas's width the bar would scroll and cut it.
  if (r.width > 820 + taken) {
    ImGui::SameLine();
    text_in(ImGui::GetFont(), weak, icon_glyph(Icon::HalfCircle));
    item_tooltip(tr(texts::kOpacity));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(64);
    ImGui::SliderFloat("##overlay_opacity", &state.heatmap_opacity, 0.1f, 1.0f, "",
                       ImGuiSliderFlags_AlwaysClamp);
    item_tooltip(tr(texts::kOpacity));
  }
}

}  // namespace

void show_heatmap_panel(AppState& state, const ScreenRect& r, Color weak) {
  const bool visible_at_start = state.show_heatmap;
  const bool view_3d_at_start = state.view_3d;
  const std::string heat_label =
      with_icon(state.show_heatmap ? Icon::Eye : Icon::EyeSlash, tr(texts::kHeatMapToggle));
  toggle_button(heat_label, state.show_heatmap, "H");
  ImGui::SameLine();
  toggle_button(with_icon(Icon::Cube, "3D"), state.view_3d, tr(texts::kView3dHint));
  float taken = 0;
  if (state.document && state.document->project.floor_count() > 1 && view_3d_at_start) {
    ImGui::SameLine();
    const float before = ImGui::GetCursorPosX();
    toggle_button(with_icon(Icon::Floor, tr(texts::kFloorsToggle)), state.show_other_floors,
                  tr(texts::kFloorsHint));
    ImGui::SameLine();
    taken = ImGui::GetCursorPosX() - before;
  }
  ImGui::SameLine();
  ImGui::BeginDisabled(!visible_at_start);
  ImGui::BeginGroup();
  show_metric_picker(state, r, weak, taken);
  ImGui::EndGroup();
  ImGui::EndDisabled();
  if (state.result_generation < state.request_generation) {
    ImGui::SameLine();
    busy_indicator();
  }
}

}  // namespace varnoke::ui
