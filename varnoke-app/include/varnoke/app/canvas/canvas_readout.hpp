#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <varnoke/core/channel.hpp>
#include <varnoke/core/grid.hpp>
#include <varnoke/core/metrics.hpp>
#include <varnoke/core/project.hpp>
#include <varnoke/core/text.hpp>

// The texts and sizes the plan canvas draws, computed without a painter.
namespace varnoke {

// What the readout needs of the shown metric raster: its kind (a
// HeatmapMetric value, or 255 for the difference scale), its source (a
// HeatmapSource value), its grid and one value per cell (NaN: no data).
struct ReadoutRaster {
  uint8_t kind = 0;
  uint8_t source = 0;
  GridSpec grid;
  std::span<const float> values;
};

// "x 1.00 m  y 2.00 m", then, with a raster whose grid covers the point,
// "   <prefix><metric name>: <value>" ("no data" for NaN or a cell past the grid).
std::string hover_readout(Vec2 pointer_m, const ReadoutRaster* raster, HeatmapMetric metric, Lang lang);

// "<name> · ch 36/149" with the channels of the enabled radios of the band, in
// radio order; the name alone without one.
std::string access_point_label(const AccessPoint& ap, Band band);
// Whether any radio is enabled on the band (the marker's active colour).
bool access_point_active_on(const AccessPoint& ap, Band band);

// Line width in points: the wall's thickness, else its material's reference
// thickness, else 10 cm, on screen, and at least 3 points.
float wall_line_width(const Wall& wall, const MaterialLibrary& materials, float ppm, float zoom);

// The tint byte of the heat-map image for an opacity: nearest whole number of
// opacity * 255, clamped to 0..255.
uint8_t heatmap_tint(float opacity);

// "{:.2} m" of a length.
std::string format_metres(float metres);

}  // namespace varnoke
