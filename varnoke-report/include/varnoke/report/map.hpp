#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <varnoke/core/analysis.hpp>
#include <varnoke/core/grid.hpp>
#include <varnoke/core/project.hpp>
#include <varnoke/io/plan_import.hpp>
#include <varnoke/report/raster.hpp>

// Floor maps for the report and the heat-map image export: the plan scaled to
// a bounded size, a metric's cells in colour, gap outlines, walls, access
// points with labels, and a legend strip. Synchronous on the caller's thread.
namespace varnoke {

// The metric byte of a placement map: no cells and no legend.
inline constexpr uint8_t kNoMapMetric = 254;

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
  float label_scale = 1;
  bool show_walls = true;
  bool show_aps = true;
  uint8_t band = kEveryBand;
};

// The scaled, opaque plan a floor's maps are drawn on; several maps of one
// floor and width share it instead of resizing the plan each time.
struct MapBase {
  Rgba8Image image;
  uint32_t max_width_px = 0;
};

// Map size from the floor's FloorPlan record: scale = min(max_width / w,
// 8192 / h, 1), never enlarged. A plan image of another size is stretched to
// it; one whose pixels are short is drawn white, none the plain background.
MapBase prepare_map_base(const Project& project, const Rgba8Image* plan_image, uint32_t max_width_px);

// The active floor of `project` as a map. `values` must cover `grid` when a
// metric is drawn and the gaps' zones their grid (else the program stops).
Rgba8Image render_floor_map(const Project& project, const Rgba8Image* plan_image, const MapParams& params);
// The same on a base prepared for params.max_width_px.
Rgba8Image render_floor_map(const Project& project, const MapBase& base, const MapParams& params);

// The map with a white strip below holding the framed scale of `metric`
// (never kNoMapMetric), its title and tick labels; k is the map's label scale.
Rgba8Image draw_map_legend(Rgba8Image map, std::string_view title,
                           std::optional<std::span<const std::string>> labels, uint8_t metric, float k);

}  // namespace varnoke
