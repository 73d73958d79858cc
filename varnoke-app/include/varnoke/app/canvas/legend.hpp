#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <varnoke/core/colormap.hpp>
#include <varnoke/core/project.hpp>
#include <varnoke/core/text.hpp>

// Layout of the heat-map legend: a box 12 points from the view's lower left
// corner with the metric's title and its colour scale, either a continuous
// bar of kLegendSegments cells or one swatch per step. It describes the
// raster shown (its kind and source), not the overlay settings.
namespace varnoke {

inline constexpr int kLegendSegments = 48;

struct LegendRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const LegendRect&) const = default;
};

struct LegendCell {
  float x0 = 0, x1 = 0;
  Rgb color;
};

struct LegendLabel {
  float centre_x = 0;
  float top = 0;
  std::string text;
};

struct LegendLayout {
  LegendRect box;
  std::string title;
  Vec2 title_pos;
  float strip_top = 0, strip_bottom = 0;
  float strip_left = 0, strip_right = 0;
  std::vector<LegendCell> cells;
  std::vector<LegendLabel> labels;
};

// `kind` is a HeatmapMetric value or kDifferenceScale; `source` a
// HeatmapSource value (1 = measured adds its prefix to the title).
LegendLayout legend_layout(float left, float bottom, uint8_t kind, uint8_t source,
                           const Requirements& requirements, Lang lang);

// Where a label `width` wide starts: centred on its place, but never past the
// strip's ends, so that the end labels stay inside the box.
float legend_label_left(const LegendLayout& layout, const LegendLabel& label, float width);

// The legend's title alone.
std::string legend_title(uint8_t kind, uint8_t source, const Requirements& requirements, Lang lang);

// A number with no decimals ("{:.0}"), with "+" before positive values when
// `sign` is set; one that rounds to zero reads "0" ("+0" with `sign`).
std::string format_whole(float value, bool sign = false);

}  // namespace varnoke
