/*
 * Lays out and paints the legend strip below a finished map: a framed box with a title, a colour
 * bar and tick labels. Layout is separate from painting, and both public entry points go through
 * the same layout function, so the positions reported to a caller are the ones drawn. The layout
 * first settles the box width, widening the image if a narrow map cannot hold the scale, and only
 * then places the texts. Text widths are measured with the map font, so even a layout without
 * drawing needs a canvas.
 */
#include <varnoke/report/map.hpp>

#include <algorithm>
#include <cmath>

#include <varnoke/core/colormap.hpp>
#include <varnoke/core/invariant.hpp>
#include <varnoke/core/numeric.hpp>
#include <varnoke/core/text_format.hpp>

namespace varnoke {
namespace {

constexpr Rgba8 kBoxFill{255, 255, 255, 235};
constexpr Rgba8 kFrame{120, 120, 120, 255};
constexpr Rgba8 kInk{20, 20, 25, 255};

// The tick labels of a bar `bar` wide whose first column is at 20 k, their
// tops at y.
std::vector<MapLegendText> tick_labels(const MapCanvas& measure,
                                       std::optional<std::span<const std::string>> labels, uint8_t metric,
                                       float k, float bar, float y) {
  std::vector<MapLegendText> out;
  for (LegendTick& tick : legend_ticks(metric, labels)) {
    // Measured before the text is moved into the result.
    const float w = measure_text_px(measure, tick.text, 11 * k).width;
    out.push_back(
        MapLegendText{std::move(tick.text), legend_tick_left(20 * k, bar, tick.at, w), y, w, 11 * k});
  }
  return out;
}

// Ticks within the bar's ends (left .. right) and a few pixels apart, so that two
// neighbours never read as one number.
bool ticks_fit(const std::vector<MapLegendText>& ticks, float left, float right, float gap) {
  // Expects ticks from left to right. With a gap of 3, a label ending at 31 and the next starting
  // at 33 fail the test.
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    if (ticks[i].x < left || ticks[i].x + ticks[i].width > right) return false;
    if (i > 0 && ticks[i].x - (ticks[i - 1].x + ticks[i - 1].width) < gap) return false;
  }
  return true;
}

MapLegendLayout layout_legend(const MapCanvas& measure, uint32_t map_width, uint32_t map_height,
                              std::string_view title, std::optional<std::span<const std::string>> labels,
                              uint8_t metric, float k) {
  MapLegendLayout l;
  // The strip is 8 k of space, the 60 k box and 8 k below it. With k = 1 and a map 800 high the
  // image is 876 high, the box starts at 808, the bar at 834 and the tick labels at 848.
  const uint64_t strip = saturating_cast<uint32_t>(std::ceil(76 * k));
  // Summed in 64 bits and capped, so a huge map height cannot wrap round.
  l.height = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{map_height} + strip, UINT32_MAX));
  l.width = map_width;
  const float y0 = static_cast<float>(l.height) - 60 * k - 8 * k;
  const float yb = y0 + 26 * k;
  const float yt = yb + 12 * k + 2;
  const float left = 12 * k;
  const float tw = measure_text_px(measure, title, 12 * k).width;
  // The title with 8 k of padding on both sides, but at least 300 k.
  const float natural = std::max(tw + 16 * k, 300 * k);
  // What remains of the map's width after a margin of 12 k on both sides.
  const float fit = static_cast<float>(map_width) - 24 * k;
  // True if a box of width bw takes the padded title and the ticks within the bar, which runs from
  // 20 k to 4 k + bw.
  auto holds = [&](float bw) {
    return tw + 16 * k <= bw &&
           ticks_fit(tick_labels(measure, labels, metric, k, bw - 16 * k, yt), 20 * k, 4 * k + bw, 3 * k);
  };
  float bw = natural;
  // A natural box that fits the map is taken as it is. Otherwise the box is squeezed to the map's
  // width if title and ticks still fit; failing that, the image becomes wider than the map.
  if (natural > fit) {
    if (holds(fit)) {
      bw = fit;
    } else {
      // The natural box holds the scale's own ticks; only long swatch labels
      // ask for more, and a few steps wider is all they may have.
      for (int i = 0; i < 8 && !holds(bw); ++i) bw *= 1.25f;
      // If eight steps, almost six times the width, do not help either, the extra width is given
      // up again.
      if (!holds(bw)) bw = natural;
      const float need = std::ceil(bw + 24 * k);
      l.width = std::max(map_width, saturating_cast<uint32_t>(need));
      // Centres the map in the wider image. With k = 1, a map 200 wide and a box of 300 need 324,
      // so the map starts at column 62; an odd remainder goes to the right.
      l.map_x = (l.width - map_width) / 2;
    }
  }
  l.box_x = left, l.box_y = y0, l.box_width = bw, l.box_height = 60 * k;
  l.bar_x = 20 * k, l.bar_y = yb, l.bar_width = bw - 16 * k, l.bar_height = 12 * k;
  l.title = MapLegendText{std::string(title), 20 * k, y0 + 0.6f * (8 * k), tw, 12 * k};
  // Computed with the final bar width by the same function the fitting test used.
  l.ticks = tick_labels(measure, labels, metric, k, l.bar_width, yt);
  return l;
}

}  // namespace

// A continuous scale puts each tick at its value's share of the range and ignores `labels`. A
// stepped scale puts it at the middle of its swatch, so two swatches have ticks at 0.25 and 0.75.
std::vector<LegendTick> legend_ticks(uint8_t metric, std::optional<std::span<const std::string>> labels) {
  const auto stops = color_stops(metric);
  require(!stops.empty(), "legend scale has stops");
  const float first = stops.front().value, last = stops.back().value;
  std::vector<LegendTick> out;
  out.reserve(stops.size());
  if (!color_scale_is_stepped(metric)) {
    // Metrics above 5 show a plus sign on positive values, so 10 reads "+10".
    const bool difference = metric > 5;
    for (const ColorStop& stop : stops)
      out.push_back(
          {fixed_text(stop.value, 0, difference && stop.value > 0), (stop.value - first) / (last - first)});
    return out;
  }
  const auto n = static_cast<float>(stops.size());
  // For these two metrics the last swatch also stands for higher values: a last stop of 4 reads
  // "4+".
  const bool open_ended = metric == 3 || metric == 4;
  for (std::size_t j = 0; j < stops.size(); ++j) {
    std::string text;
    // Swatches beyond the given labels fall back to their stop's number.
    if (labels && j < labels->size())
      text = (*labels)[j];
    else
      text = fixed_text(stops[j].value, 0) + (open_ended && j + 1 == stops.size() ? "+" : "");
    out.push_back({std::move(text), (static_cast<float>(j) + 0.5f) / n});
  }
  return out;
}

// Centres the label on its tick, then keeps it within the bar. On a bar from 20 to 304, a label 24
// wide starts at 20 for the first tick and at 280 for the last.
float legend_tick_left(float bar_x, float bar_width, float at, float width) {
  const float centred = bar_x + at * bar_width - width / 2;
  return std::max(bar_x, std::min(centred, bar_x + bar_width - width));
}

MapLegendLayout map_legend_layout(uint32_t map_width, uint32_t map_height, std::string_view title,
                                  std::optional<std::span<const std::string>> labels, uint8_t metric,
                                  float k) {
  // The empty image is enough, because only the font is used.
  const MapCanvas measure = new_map_canvas(Rgba8Image{});
  return layout_legend(measure, map_width, map_height, title, labels, metric, k);
}

Rgba8Image draw_map_legend(Rgba8Image map, std::string_view title,
                           std::optional<std::span<const std::string>> labels, uint8_t metric, float k) {
  // Starts without the map, since the layout needs the font before the final image size is known.
  MapCanvas canvas = new_map_canvas(Rgba8Image{});
  const MapLegendLayout l = layout_legend(canvas, map.width, map.height, title, labels, metric, k);
  if (l.width == map.width) {
    // The map is opaque, so compositing it over the white strip is a copy:
    // the strip is appended below the map's own rows.
    canvas.image = std::move(map);
    // The first resize cuts or pads the data to exactly the map's rows, so that the second one
    // adds white only from the row below the map. Both rely on image.height still being the map's.
    canvas.image.pixels.resize(uint64_t{canvas.image.width} * canvas.image.height * 4);
    canvas.image.pixels.resize(uint64_t{canvas.image.width} * l.height * 4, 255);
  } else {
    canvas.image = Rgba8Image{l.width, l.height, std::vector<uint8_t>(uint64_t{l.width} * l.height * 4, 255)};
    const uint64_t row = uint64_t{map.width} * 4;
    // Copies only complete rows that the data holds; a map of width zero gives none and avoids the
    // division.
    const uint64_t rows = std::min<uint64_t>(map.height, row ? map.pixels.size() / row : 0);
    for (uint64_t y = 0; y < rows; ++y)
      std::copy_n(map.pixels.begin() + static_cast<std::ptrdiff_t>(y * row), row,
                  canvas.image.pixels.begin() + static_cast<std::ptrdiff_t>((y * l.width + l.map_x) * 4));
  }
  // Set after the resizes that use the old height and before any drawing, which skips pixels
  // outside the image.
  canvas.image.height = l.height;

  const float left = l.box_x, y0 = l.box_y, bw = l.box_width, bh = l.box_height;
  fill_rect_px(canvas, left, y0, bw, bh, kBoxFill);
  draw_thick_line(canvas, left, y0, left + bw, y0, 1, kFrame);
  draw_thick_line(canvas, left + bw, y0, left + bw, y0 + bh, 1, kFrame);
  draw_thick_line(canvas, left + bw, y0 + bh, left, y0 + bh, 1, kFrame);
  draw_thick_line(canvas, left, y0 + bh, left, y0, 1, kFrame);
  draw_text_px(canvas, l.title.x, l.title.y, l.title.text, l.title.height, kInk);

  const float bar = l.bar_width;
  const auto stops = color_stops(metric);
  const float first = stops.front().value, last = stops.back().value;
  if (!color_scale_is_stepped(metric)) {
    // One column per pixel, coloured by the value at its middle. On a bar of 284 from -90 to -30
    // the first column stands for about -89.9.
    const int64_t n = saturating_cast<int64_t>(std::max(bar, 1.0f));
    // Columns past the image's right edge would be clipped anyway; the loop
    // stops there instead of walking a huge bar.
    const int64_t visible = std::min<int64_t>(
        n, std::max<int64_t>(0, saturating_cast<int64_t>(std::ceil(static_cast<float>(l.width) - l.bar_x))));
    for (int64_t i = 0; i < visible; ++i) {
      // Divides by the full count, not the visible one, so a clipped bar keeps its colours in
      // place under the ticks.
      const float v = (static_cast<float>(i) + 0.5f) * (last - first) / static_cast<float>(n) + first;
      const Rgb c = color_for_metric(metric, v);
      fill_rect_px(canvas, l.bar_x + static_cast<float>(i), l.bar_y, 1, l.bar_height,
                   Rgba8{c.r, c.g, c.b, 255});
    }
  } else {
    const auto n = static_cast<float>(stops.size());
    const float sw = bar / n;
    for (std::size_t j = 0; j < stops.size(); ++j) {
      const Rgb c = color_for_metric(metric, stops[j].value);
      fill_rect_px(canvas, l.bar_x + static_cast<float>(j) * bar / n, l.bar_y, sw, l.bar_height,
                   Rgba8{c.r, c.g, c.b, 255});
    }
  }
  for (const MapLegendText& t : l.ticks) draw_text_px(canvas, t.x, t.y, t.text, t.height, kInk);
  // The explicit move matters: a member of a local is not moved on return by itself, and the
  // pixels would be copied.
  return std::move(canvas.image);
}

}  // namespace varnoke
