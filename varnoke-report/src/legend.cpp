#include <varnoke/report/map.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <varnoke/core/colormap.hpp>
#include <varnoke/core/invariant.hpp>
#include <varnoke/core/numeric.hpp>

namespace varnoke {
namespace {

constexpr Rgba8 kBoxFill{255, 255, 255, 235};
constexpr Rgba8 kFrame{120, 120, 120, 255};
constexpr Rgba8 kInk{20, 20, 25, 255};

// "{:.0}" with an optional leading or trailing plus sign.
std::string tick_text(float v, const char* before, const char* after) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%.0f%s", before, static_cast<double>(v), after);
  return buf;
}

}  // namespace

Rgba8Image draw_map_legend(Rgba8Image map, std::string_view title,
                           std::optional<std::span<const std::string>> labels, uint8_t metric, float k) {
  const uint64_t strip = saturating_cast<uint32_t>(std::ceil(76 * k));
  const uint32_t height = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{map.height} + strip, UINT32_MAX));
  const uint32_t map_width = map.width;
  // The map is opaque, so compositing it over the white strip is a copy: the
  // strip is appended below the map's own rows.
  Rgba8Image out = std::move(map);
  out.pixels.resize(uint64_t{out.width} * out.height * 4);
  out.pixels.resize(uint64_t{out.width} * height * 4, 255);
  out.height = height;
  MapCanvas canvas = new_map_canvas(std::move(out));

  const float tw = measure_text_px(canvas, title, 12 * k).width;
  float bw = std::max(tw + 16 * k, 300 * k);
  // A box cut at the image's edge would lose the scale's last ticks: on a
  // narrow map box and bar keep the box's margin on the right too.
  const float fit = static_cast<float>(map_width) - 24 * k;
  if (bw > fit) bw = std::max(fit, 16 * k);
  const float y0 = static_cast<float>(height) - 60 * k - 8 * k;
  const float left = 12 * k;
  fill_rect_px(canvas, left, y0, bw, 60 * k, kBoxFill);
  draw_thick_line(canvas, left, y0, left + bw, y0, 1, kFrame);
  draw_thick_line(canvas, left + bw, y0, left + bw, y0 + 60 * k, 1, kFrame);
  draw_thick_line(canvas, left + bw, y0 + 60 * k, left, y0 + 60 * k, 1, kFrame);
  draw_thick_line(canvas, left, y0 + 60 * k, left, y0, 1, kFrame);
  draw_text_px(canvas, 20 * k, y0 + 0.6f * (8 * k), title, 12 * k, kInk);

  const float bar = bw - 16 * k;
  const float yb = y0 + 26 * k;
  const float yt = yb + 12 * k + 2;
  const auto stops = color_stops(metric);
  require(!stops.empty(), "legend scale has stops");
  const float first = stops.front().value, last = stops.back().value;
  const bool difference = metric > 5;
  if (!color_scale_is_stepped(metric)) {
    const int64_t n = saturating_cast<int64_t>(std::max(bar, 1.0f));
    // Columns past the image's right edge would be clipped anyway; the loop
    // stops there instead of walking a huge bar.
    const int64_t visible = std::min<int64_t>(
        n, std::max<int64_t>(0, saturating_cast<int64_t>(std::ceil(static_cast<float>(map_width) - 20 * k))));
    for (int64_t i = 0; i < visible; ++i) {
      const float v = (static_cast<float>(i) + 0.5f) * (last - first) / static_cast<float>(n) + first;
      const Rgb c = color_for_metric(metric, v);
      fill_rect_px(canvas, 20 * k + static_cast<float>(i), yb, 1, 12 * k, Rgba8{c.r, c.g, c.b, 255});
    }
    for (const ColorStop& stop : stops) {
      const std::string text = tick_text(stop.value, difference && stop.value > 0 ? "+" : "", "");
      const float w = measure_text_px(canvas, text, 11 * k).width;
      draw_text_px(canvas, (stop.value - first) * bar / (last - first) + 20 * k - w / 2, yt, text, 11 * k,
                   kInk);
    }
  } else {
    const auto n = static_cast<float>(stops.size());
    const float sw = bar / n;
    const bool open_ended = metric == 3 || metric == 4;
    for (std::size_t j = 0; j < stops.size(); ++j) {
      const float v = stops[j].value;
      const float x = 20 * k + static_cast<float>(j) * bar / n;
      const Rgb c = color_for_metric(metric, v);
      fill_rect_px(canvas, x, yb, sw, 12 * k, Rgba8{c.r, c.g, c.b, 255});
      std::string text;
      if (labels && j < labels->size())
        text = (*labels)[j];
      else
        text = tick_text(v, "", open_ended && j + 1 == stops.size() ? "+" : "");
      const float w = measure_text_px(canvas, text, 11 * k).width;
      draw_text_px(canvas, x + sw / 2 - w / 2, yt, text, 11 * k, kInk);
    }
  }
  return std::move(canvas.image);
}

}  // namespace varnoke
