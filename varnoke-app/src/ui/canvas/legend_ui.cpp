/*
 * Paints the heat-map legend and the soft shadow under rounded boxes straight onto a draw list,
 * with no window or widget of its own. legend_layout settles the box, texts, cells and labels; the
 * painting then goes back to front, so shadow, fill and border must come before the title, colour
 * strip and labels.
 */
#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/canvas/legend.hpp>

#include "canvas/canvas_ui.hpp"
#include "look/style.hpp"

namespace varnoke::ui {

void draw_soft_shadow(ImDrawList* dl, ImVec2 min, ImVec2 max, float rounding, ImVec2 offset, float blur,
                      uint8_t alpha) {
  // Stacked translucent layers growing outwards stand in for a blur; their
  // alphas add up to about the shadow's alpha at the centre.
  constexpr int kLayers = 6;
  for (int i = kLayers; i >= 1; --i) {
    // With a blur of 18 the layers reach from 9 points out for the first down to 1.5 for the last,
    // so the overlap darkens inwards.
    const float grow = blur * 0.5f * static_cast<float>(i) / kLayers;
    // Rounded per layer: an alpha of 90 gives 15 a layer and 28 gives 5, while one below 3 gives 0
    // and no shadow.
    const auto a = static_cast<int>(static_cast<float>(alpha) / kLayers + 0.5f);
    dl->AddRectFilled(ImVec2(min.x + offset.x - grow, min.y + offset.y - grow),
                      ImVec2(max.x + offset.x + grow, max.y + offset.y + grow), IM_COL32(0, 0, 0, a),
                      rounding + grow);
  }
}

void show_heatmap_legend(ImDrawList* dl, float left, float bottom, uint8_t kind, uint8_t source,
                         const Requirements& requirements) {
  const LegendLayout l = legend_layout(left, bottom, kind, source, requirements, ui_lang());
  const bool dark = visuals_dark();
  const Palette& p = frame_palette();
  const ImVec2 b0(l.box.x0, l.box.y0), b1(l.box.x1, l.box.y1);
  draw_soft_shadow(dl, b0, b1, 12, ImVec2(0, 6), 18, dark ? 90 : 28);
  dl->AddRectFilled(b0, b1, to_u32(p.panel_bg), 12);
  dl->AddRect(ImVec2(b0.x + 0.5f, b0.y + 0.5f), ImVec2(b1.x - 0.5f, b1.y - 0.5f), to_u32(p.border), 12, 0, 1);

  ImFont* title_font = font(FontFamily::Semibold, 12);
  dl->AddText(title_font, 12, ImVec2(l.title_pos.x, l.title_pos.y), to_u32(p.text), l.title.c_str());
  for (const LegendCell& c : l.cells)
    dl->AddRectFilled(ImVec2(c.x0, l.strip_top), ImVec2(c.x1, l.strip_bottom),
                      IM_COL32(c.color.r, c.color.g, c.color.b, 255));
  ImFont* label_font = font(FontFamily::Proportional, 11);
  for (const LegendLabel& label : l.labels) {
    // Measured unwrapped at the size it is drawn in, since the label's left edge depends on its
    // width.
    const ImVec2 size = label_font->CalcTextSizeA(11, FLT_MAX, 0, label.text.c_str());
    dl->AddText(label_font, 11, ImVec2(legend_label_left(l, label, size.x), label.top), to_u32(p.text_weak),
                label.text.c_str());
  }
}

}  // namespace varnoke::ui
