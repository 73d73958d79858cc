#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <varnoke/core/analysis.hpp>
#include <varnoke/core/grid.hpp>
#include <varnoke/core/project.hpp>
#include <varnoke/io/plan_import.hpp>
#include <varnoke/report/label_layout.hpp>
#include <varnoke/report/raster.hpp>

// Floor maps for the report and the heat-map image export: the plan scaled to
// a bounded size, a metric's cells in colour, gap outlines, walls, access
// points with labels, and a legend strip. Synchronous on the caller's thread.
namespace varnoke {

// The metric byte of a placement map: no cells and no legend.
inline constexpr uint8_t kNoMapMetric = 254;

// The report draws a plan whose longer side is shorter than this enlarged to
// it: from this width on the label scale follows the map's width, so markers
// and labels keep their proportion to a small plan instead of covering it.
inline constexpr uint32_t kReportMapMinSidePx = 720;

struct MapGaps {
  std::span<const uint32_t> cell_zones;  // per cell of `grid`, 0 = in no gap
  std::span<const CoverageZone> zones;
  GridSpec grid;
};

// What to draw; the views are borrowed for the call.
struct MapParams {
  std::optional<std::string_view> legend_title;
  std::optional<std::span<const std::string>> legend_labels;
  std::span<const float> values;  // per cell of `grid`, row-major, NaN = no data
  GridSpec grid;
  float opacity = 1;
  uint8_t metric = kNoMapMetric;  // 0..5 a HeatmapMetric, 255 difference, 254 none
  std::optional<MapGaps> gaps;
  uint32_t max_width_px = 1400;
  // A map whose longer side would be shorter is enlarged to it, never past
  // max_width_px; 0 never enlarges.
  uint32_t min_side_px = 0;
  float label_scale = 1;
  // The labels' text size in map pixels, for a caller that knows the size
  // the map is shown at; markers and gap numbers keep their proportion to it.
  // 0: 12 k, from label_scale and the map's size.
  float label_px = 0;
  bool show_walls = true;
  bool show_aps = true;
  uint8_t band = kEveryBand;
};

// The scaled, opaque plan a floor's maps are drawn on; several maps of one
// floor and width share it instead of resizing the plan each time.
struct MapBase {
  Rgba8Image image;
  uint32_t max_width_px = 0;
  uint32_t min_side_px = 0;
};

// Map size from the floor's FloorPlan record: scale = min(max_width / w,
// 8192 / h, 1), then raised (within max_width and 8192) until the longer side
// reaches min_side_px. A plan image of another size is stretched to it; one
// whose pixels are short is drawn white, none the plain background.
MapBase prepare_map_base(const Project& project, const Rgba8Image* plan_image, uint32_t max_width_px,
                         uint32_t min_side_px = 0);

// The active floor of `project` as a map. `values` must cover `grid` when a
// metric is drawn and the gaps' zones their grid (else the program stops).
// Markers, labels and gap numbers are sized by label_px (a label at most
// half a thin map's height), else by the label scale k (at most a sixtieth
// of the map's shorter side); labels wider than
// the map are drawn smaller to fit its width. The access points' labels are
// laid out together (place_labels): inside the map, clear of each other, of
// the markers and of the gap numbers, on another side, in a shorter form or
// joined to their marker by a line.
Rgba8Image render_floor_map(const Project& project, const Rgba8Image* plan_image, const MapParams& params);
// The same on a base prepared for params.max_width_px and min_side_px.
Rgba8Image render_floor_map(const Project& project, const MapBase& base, const MapParams& params);

// The access points' labels as render_floor_map draws them, in map pixels,
// in the floor's access-point order.
struct MapLabelLayout {
  uint32_t map_width = 0, map_height = 0;
  float text_px = 0, marker_radius = 0;
  std::vector<Vec2> anchors;
  std::vector<PlacedLabel> labels;
};
MapLabelLayout map_access_point_labels(const Project& project, const MapParams& params);

// A tick of a legend's colour scale: its text and its place along the bar,
// 0 at the bar's left end, 1 at its right end.
struct LegendTick {
  std::string text;
  float at = 0;
};
// The ticks of `metric`'s scale (never kNoMapMetric) in stop order: a
// continuous scale's stop values ("+" before a positive difference), a
// stepped scale's steps at the middle of their swatches, `labels` in place of
// the numbers where given and "+" after an open-ended last step.
std::vector<LegendTick> legend_ticks(uint8_t metric, std::optional<std::span<const std::string>> labels);
// The left edge of a tick label `width` wide: centred on its place, but never
// past either end of the bar, so that the end labels stay inside the frame
// around the bar. A label wider than the bar starts at its left end.
float legend_tick_left(float bar_x, float bar_width, float at, float width);

// A text of the legend and its line box, in pixels of the legend's image.
struct MapLegendText {
  std::string text;
  float x = 0, y = 0, width = 0, height = 0;  // height = px, the text's size
};

// Where the legend of a map puts its parts, in pixels of the final image.
// Every tick label lies within the bar's ends, so inside the box. The box
// keeps its natural width where the map has room for it, else shrinks to
// the map while its title and tick labels still fit whole at their sizes,
// else keeps its natural width in an image widened beyond the map, with the
// map centred above the strip.
struct MapLegendLayout {
  uint32_t width = 0, height = 0;  // of the image
  uint32_t map_x = 0;              // the map's first column in it
  float box_x = 0, box_y = 0, box_width = 0, box_height = 0;
  float bar_x = 0, bar_y = 0, bar_width = 0, bar_height = 0;
  MapLegendText title;
  std::vector<MapLegendText> ticks;  // in stop order
};
MapLegendLayout map_legend_layout(uint32_t map_width, uint32_t map_height, std::string_view title,
                                  std::optional<std::span<const std::string>> labels, uint8_t metric,
                                  float k);

// The map with a white strip below holding the framed scale of `metric`
// (never kNoMapMetric), its title and tick labels, laid out as above; k is
// the map's label scale.
Rgba8Image draw_map_legend(Rgba8Image map, std::string_view title,
                           std::optional<std::span<const std::string>> labels, uint8_t metric, float k);

}  // namespace varnoke
