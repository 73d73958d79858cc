/*
 * Lays out and draws the heat-map toolbar, whose controls write straight to AppState. Each frame
 * it first lists the controls with their widths, has toolbar_slots turn the widths into rows and
 * positions, then draws every control at its slot. The widths are worked out before anything is
 * drawn, so the width helpers and the drawing code must agree on sizes and spacing. A computation
 * counts as running while result_generation is behind request_generation.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <varnoke/app/canvas/canvas_texts.hpp>
#include <varnoke/app/canvas/overlay_layout.hpp>
#include <varnoke/app/look/icons.hpp>
#include <varnoke/app/look/lang.hpp>

#include "canvas/canvas_ui.hpp"
#include "look/style.hpp"
#include "look/widgets.hpp"

namespace varnoke::ui {
namespace {

// Indexed by the HeatmapSource value, in step with texts::kSourceNames and kSourceDescriptions.
constexpr Icon kSourceIcons[] = {Icon::LineChart, Icon::SignalBars, Icon::Exchange};
constexpr const char* kBandLabels[] = {"2.4 GHz", "5 GHz", "6 GHz"};
// Runs parallel to kBandLabels: the same index must mean the same band in both.
constexpr Band kBands[] = {Band::G2_4, Band::G5, Band::G6};

// A button in the toolkit's selected look while `flag` is set, also under
// the pointer (which rests on it right after the click); a click flips it.
bool toggle_button(const std::string& label, bool& flag, const char* tooltip) {
  if (flag) {
    ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
  }
  const bool clicked = ImGui::Button(label.c_str());
  // Must stay ahead of the flip below: popping by the new value would leave two colours pushed
  // after switching off, or pop two that were never pushed after switching on.
  if (flag) ImGui::PopStyleColor(2);
  item_tooltip(tooltip);
  if (clicked) flag = !flag;
  return clicked;
}

void show_metric_options(AppState& state) {
  // The loop index doubles as the HeatmapMetric value, so names, descriptions and enum must share
  // one order.
  for (int i = 0; i < 6; ++i) {
    const bool selected = static_cast<int>(state.heatmap_metric) == i;
    if (ImGui::Selectable(tr(texts::kMetricNames[i]), selected))
      state.heatmap_metric = static_cast<HeatmapMetric>(i);
    // The key shown is the index plus one: metric 0 shows 1 and metric 5 shows 6.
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
  // band_options_width() counts on this spacing of 2, so change both together.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, ImGui::GetStyle().ItemSpacing.y));
  for (int i = 0; i < 3; ++i) {
    if (i > 0) ImGui::SameLine();
    const ImVec2 size = ImGui::CalcTextSize(kBandLabels[i]);
    // The explicit size matters: a Selectable otherwise fills the remaining width and leaves no
    // room for the next band.
    if (ImGui::Selectable(kBandLabels[i], state.heatmap_band == kBands[i], 0, size))
      state.heatmap_band = kBands[i];
  }
  ImGui::PopStyleVar();
}

// Matches the width ImGui::Button gives itself: the text without any "##" part, plus padding on
// both sides.
float button_width(const std::string& label) {
  return ImGui::CalcTextSize(label.c_str(), nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2;
}

float band_options_width() {
  // Three labels have two gaps of 2 between them.
  float width = 2.0f * 2;
  for (const char* label : kBandLabels) width += ImGui::CalcTextSize(label).x;
  return width;
}

}  // namespace

// The controls flow into as many rows as the view's width needs, so each is
// on screen however narrow the window; the busy indicator's place is kept
// while idle, so a computation never reflows the rows or moves the fit.
void show_heatmap_panel(AppState& state, const ScreenRect& r, Color weak) {
  // Copied before drawing, because the toggle drawn first in the loop can flip show_heatmap before
  // the later controls are reached.
  const bool visible_at_start = state.show_heatmap;
  const bool view_3d_at_start = state.view_3d;
  // The other-floors toggle appears only in 3D and with at least two floors; the document is
  // tested first because it may be null.
  const bool floors = state.document && state.document->project.floor_count() > 1 && view_3d_at_start;
  const std::string heat_label =
      with_icon(state.show_heatmap ? Icon::Eye : Icon::EyeSlash, tr(texts::kHeatMapToggle));
  const std::string cube_label = with_icon(Icon::Cube, "3D");
  const std::string floors_label = with_icon(Icon::Floor, tr(texts::kFloorsToggle));
  const ImGuiStyle& style = ImGui::GetStyle();
  const float max_width = toolbar_max_width(r.width);
  // Shrinks with a narrow view: a limit of 120 gives a picker 120 wide instead of 175.
  const float metric_width = std::min(175.0f, max_width);
  // Icon, one gap and the 64 wide slider, as the Opacity case draws them.
  const float opacity_width = ImGui::CalcTextSize(icon_glyph(Icon::HalfCircle)).x + style.ItemSpacing.x + 64;

  // The order is the drawing order. Metric, Bands, Source and Opacity must stay together, because
  // the disabled block opens at the first and closes after the last.
  enum Control { Heat, Cube, Floors, Metric, Bands, Source, Opacity, Busy };
  // `controls` and `widths` grow in pairs: entry i of each, and slot i later, belong to the same
  // control.
  std::vector<Control> controls = {Heat, Cube};
  std::vector<float> widths = {button_width(heat_label), button_width(cube_label)};
  if (floors) {
    controls.push_back(Floors);
    widths.push_back(button_width(floors_label));
  }
  for (auto [c, w] : {std::pair{Metric, metric_width},
                      {Bands, band_options_width()},
                      {Source, 132.0f},
                      {Opacity, opacity_width},
                      {Busy, ImGui::GetFrameHeight()}}) {
    controls.push_back(c);
    widths.push_back(w);
  }
  const std::vector<ToolbarSlot> slots = toolbar_slots(widths, style.ItemSpacing.x, max_width);
  const float left = ImGui::GetCursorPosX();

  for (std::size_t i = 0; i < controls.size(); ++i) {
    // SameLine keeps the control on the current row; at a row start it is left out, so the cursor
    // is already on a new line. The x position is then set exactly, since slots count from `left`.
    if (!slots[i].row_start) ImGui::SameLine();
    ImGui::SetCursorPosX(left + slots[i].x);
    // The picker greys from the frame after a click on the heat-map toggle.
    if (controls[i] == Metric) ImGui::BeginDisabled(!visible_at_start);
    switch (controls[i]) {
      case Heat: toggle_button(heat_label, state.show_heatmap, "H"); break;
      case Cube: toggle_button(cube_label, state.view_3d, tr(texts::kView3dHint)); break;
      case Floors: toggle_button(floors_label, state.show_other_floors, tr(texts::kFloorsHint)); break;
      case Metric: {
        // Caps the index at the last name, so a larger value can't read past the arrays.
        const int metric = std::min(static_cast<int>(state.heatmap_metric), 5);
        ImGui::SetNextItemWidth(metric_width);
        if (fitted_combo("##overlay_metric", tr(texts::kMetricNames[metric]),
                         tr(texts::kMetricDescriptions[metric]))) {
          show_metric_options(state);
          ImGui::EndCombo();
        }
        break;
      }
      case Bands:
        // The group makes the three bands one item, so the next control's SameLine continues from
        // the whole block.
        ImGui::BeginGroup();
        show_overlay_band_options(state);
        ImGui::EndGroup();
        break;
      case Source: {
        const int source = std::min(static_cast<int>(state.heatmap_source), 2);
        ImGui::SetNextItemWidth(132);
        const std::string shown = with_icon(kSourceIcons[source], tr(texts::kSourceNames[source]));
        if (fitted_combo("##overlay_source", shown, tr(texts::kSourceDescriptions[source]))) {
          show_source_options(state);
          ImGui::EndCombo();
        }
        break;
      }
      case Opacity:
        text_in(ImGui::GetFont(), weak, icon_glyph(Icon::HalfCircle));
        item_tooltip(tr(texts::kOpacity));
        ImGui::SameLine();
        ImGui::SetNextItemWidth(64);
        // The lower end is 0.1, so the slider can't make the map fully transparent; AlwaysClamp
        // holds typed values to the range too.
        ImGui::SliderFloat("##overlay_opacity", &state.heatmap_opacity, 0.1f, 1.0f, "",
                           ImGuiSliderFlags_AlwaysClamp);
        item_tooltip(tr(texts::kOpacity));
        break;
      case Busy:
        // With request 8 and result 7 the spinner turns; once the result reaches 8, an empty
        // square of the same slot width takes its place.
        if (state.result_generation < state.request_generation)
          busy_indicator();
        else
          ImGui::Dummy(ImVec2(widths[i], widths[i]));
        break;
    }
    // Closes the block opened at Metric, also when it was opened with false, since each
    // BeginDisabled needs its EndDisabled.
    if (controls[i] == Opacity) ImGui::EndDisabled();
  }
}

}  // namespace varnoke::ui
