/*
 * Turns numbers into what the canvas shows: the hover line, access point labels, wall widths and
 * the heat map's tint. The hover line goes from a position in metres to a grid cell, then to that
 * cell's value, then to text in the metric's unit. Everything is computed from the arguments, and
 * NaN stands for "no value" throughout the readout.
 */
#include <varnoke/app/canvas/canvas_readout.hpp>

#include <algorithm>
#include <cmath>

#include <varnoke/app/canvas/canvas_texts.hpp>
#include <varnoke/core/colormap.hpp>
#include <varnoke/core/numeric.hpp>
#include <varnoke/core/text_format.hpp>

namespace varnoke {
namespace {

std::string value_text(float v, const ReadoutRaster& raster, HeatmapMetric metric, Lang lang) {
  // Must come first: NaN > 0.5 is false, so a cell without data would otherwise read as below
  // requirements.
  if (std::isnan(v)) return texts::kNoData.in(lang);
  // Kinds above 5 ignore the metric and show a bare number without a unit.
  if (raster.kind > 5) return fixed_text(v, 1, true);
  switch (metric) {
    case HeatmapMetric::Signal: return fixed_text(v, 1) + " dBm";
    case HeatmapMetric::Snr:
    case HeatmapMetric::Sinr: return fixed_text(v, 1) + " dB";
    case HeatmapMetric::MeetsRequirements:
      return v > 0.5f ? texts::kMeetsRequirements.in(lang) : texts::kBelowRequirements.in(lang);
    case HeatmapMetric::ApCount:
    case HeatmapMetric::Overlap: return fixed_text(v, 0);
  }
  return texts::kNoData.in(lang);
}

}  // namespace

std::string hover_readout(Vec2 p, const ReadoutRaster* raster, HeatmapMetric metric, Lang lang) {
  std::string text = "x " + fixed_text(p.x, 2) + " m  y " + fixed_text(p.y, 2) + " m";
  if (raster == nullptr) return text;
  const GridSpec& g = raster->grid;
  const float cx = (p.x - g.origin.x) / g.cell_m;
  const float cy = (p.y - g.origin.y) / g.cell_m;
  // Checked before truncation because trunc(-0.4) is 0 and would read the first column from
  // outside the grid. The negated form also sends NaN out here.
  if (!(cx >= 0.0f) || !(cy >= 0.0f)) return text;
  float v = NAN;
  // Truncated and compared as double, since converting a float too large for an integer type is
  // undefined; the casts below run only once the cell is inside the grid.
  const double col = std::trunc(static_cast<double>(cx));
  const double row = std::trunc(static_cast<double>(cy));
  if (col < static_cast<double>(g.cols) && row < static_cast<double>(g.rows)) {
    // Values lie row by row: with 40 columns, row 2 and column 5 give index 85. A list shorter
    // than the grid leaves v at NaN, shown as no data.
    const auto index = static_cast<uint64_t>(row) * g.cols + static_cast<uint64_t>(col);
    if (index < raster->values.size()) v = raster->values[index];
  }
  const char* prefix = "";
  if (raster->source == 1) prefix = texts::kMeasuredPrefix.in(lang);
  if (raster->source == 2) prefix = "Δ ";
  const auto m = std::min<std::size_t>(static_cast<std::size_t>(metric), 5);
  text += "   ";
  text += prefix;
  text += texts::kMetricNames[m].in(lang);
  text += ": ";
  text += value_text(v, *raster, metric, lang);
  return text;
}

std::string access_point_label(const AccessPoint& ap, Band band) {
  std::string channels;
  for (const Radio& r : ap.radios) {
    if (!r.enabled || r.channel.band != band) continue;
    if (!channels.empty()) channels += "/";
    channels += std::to_string(r.channel.number);
  }
  // No enabled radio on this band: the name stands alone, without an empty "ch".
  if (channels.empty()) return ap.name;
  return ap.name + " · ch " + channels;
}

bool access_point_active_on(const AccessPoint& ap, Band band) {
  return std::any_of(ap.radios.begin(), ap.radios.end(),
                     [band](const Radio& r) { return r.enabled && r.channel.band == band; });
}

float wall_line_width(const Wall& wall, const MaterialLibrary& materials, float ppm, float zoom) {
  // The wall's own thickness wins, then its material's, then 10 cm. At ppm 50 and zoom 1 a 15 cm
  // wall is 7.5 wide; a 10 cm wall at ppm 20 would be 2 and is drawn at the minimum of 3.
  float cm = 10.0f;
  if (wall.thickness_cm) {
    cm = *wall.thickness_cm;
  } else {
    for (const Material& m : materials.materials) {
      if (m.id != wall.material) continue;
      if (m.thickness_cm) cm = *m.thickness_cm;
      break;
    }
  }
  return fmax_num(3.0f, cm * 0.01f * ppm * zoom);
}

uint8_t heatmap_tint(float opacity) {
  const float t = round_half_away(opacity * 255.0f);
  // Range checks precede the cast because an out-of-range float to uint8_t is undefined; NaN ends
  // here as 0. An opacity of 0.5 gives 127.5, rounded to 128.
  if (!(t > 0.0f)) return 0;
  return t >= 255.0f ? 255 : static_cast<uint8_t>(t);
}

std::string format_metres(float metres) {
  return fixed_text(metres, 2) + " m";
}

}  // namespace varnoke
