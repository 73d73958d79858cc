#pragma once

#include <cstdint>

// The two fixed interface palettes. All drawing code takes its colours here.
namespace varnoke {

struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Color&) const = default;
};

struct Palette {
  Color canvas_bg;        // central panel
  Color panel_bg;         // side panels, top bar, windows
  Color widget_bg;        // inactive widgets, faint backgrounds
  Color widget_hover_bg;  // hovered and open widgets
  Color input_bg;         // text fields, sunken areas
  Color border;           // borders and separators
  Color text;
  Color text_weak;  // captions and hints
  Color accent;
  Color accent_bg;
  Color green;
  Color amber;
  Color red;
  bool operator==(const Palette&) const = default;
};

const Palette& light_palette();
const Palette& dark_palette();
// The dark palette for a dark style, else the light one.
inline const Palette& palette_for(bool dark) {
  return dark ? dark_palette() : light_palette();
}

// Every channel, alpha included, multiplied by `factor` and rounded to the
// nearest integer, halves away from zero (the badge fill uses 0.16).
Color scale_channels(Color c, float factor);
// The badge's fill for straight-alpha blending: the colour's own RGB at 16 %
// of its alpha (scaling RGB too would draw a grey pill).
Color badge_fill(Color c);

// The straight-alpha form of a premultiplied colour, which the toolkit's
// vertex colours expect: each colour channel * 255 / alpha, rounded and
// clamped; alpha 0 gives fully transparent black.
Color straight_from_premultiplied(Color premultiplied);

}  // namespace varnoke
