/*
 * Works out the legend's texts, colours and coordinates without drawing anything. legend_layout
 * anchors the box to the lower left corner it is given, then fills the strip in one of two ways:
 * many thin cells for a continuous scale, or one equal cell per stop for a stepped one. Labels
 * carry just a centre, because their width depends on the font; legend_label_left turns centre and
 * measured width into a left edge.
 */
#include <varnoke/app/canvas/legend.hpp>

#include <algorithm>

#include <varnoke/app/canvas/canvas_texts.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/core/text_format.hpp>

namespace varnoke {
namespace {

constexpr float kBoxWidth = 300;
constexpr float kBoxHeight = 66;
constexpr float kEdge = 12;
constexpr float kPad = 12;
// Equals kBoxWidth minus kPad on both sides (300 - 24); change the three together or the strip
// goes off centre in the box.
constexpr float kStripWidth = 276;
constexpr float kTitleTop = 9;
constexpr float kStripTop = 30;
constexpr float kStripHeight = 10;
constexpr float kLabelTop = 42;

}  // namespace

std::string format_whole(float value, bool sign) {
  return fixed_text(value, 0, sign);
}

std::string legend_title(uint8_t kind, uint8_t source, const Requirements& req, Lang lang) {
  std::string title;
  switch (kind) {
    case 0: title = format_text("{} ({})", {texts::kMetricNames[0].in(lang), "dBm"}); break;
    case 1: title = format_text("{} ({})", {texts::kMetricNames[1].in(lang), "dB"}); break;
    case 2: title = format_text("{} ({})", {texts::kMetricNames[2].in(lang), "dB"}); break;
    case 3: title = format_text(texts::kLegendApCount.in(lang), {format_whole(req.min_rssi)}); break;
    case 4: title = format_text(texts::kLegendOverlap.in(lang), {format_whole(req.cca_threshold)}); break;
    case 5:
      title = format_text(texts::kLegendCoverage.in(lang),
                          {format_whole(req.min_rssi), format_whole(req.min_snr)});
      break;
    // Returns at once, so the difference title skips the measured wrapper below whatever the
    // source is.
    default: return texts::kLegendDifference.in(lang);
  }
  if (source == 1) title = format_text(texts::kLegendMeasured.in(lang), {title});
  return title;
}

// Keeps end labels inside the strip. For a strip from 24 to 300 and a width of 30, centre 24 gives
// 24 instead of 9, and centre 300 gives 270 instead of 285. A label wider than the strip starts at
// its left end.
float legend_label_left(const LegendLayout& layout, const LegendLabel& label, float width) {
  return std::max(layout.strip_left, std::min(label.centre_x - width / 2, layout.strip_right - width));
}

LegendLayout legend_layout(float left, float bottom, uint8_t kind, uint8_t source, const Requirements& req,
                           Lang lang) {
  // Kinds past the six metrics all mean the difference scale.
  const uint8_t k = kind <= 5 ? kind : kDifferenceScale;
  LegendLayout out;
  // y grows downwards: left 0 and bottom 600 give a box from (12, 522) to (312, 588).
  out.box = {left + kEdge, bottom - kEdge - kBoxHeight, left + kEdge + kBoxWidth, bottom - kEdge};
  out.title = legend_title(k, source, req, lang);
  out.title_pos = {out.box.x0 + kPad, out.box.y0 + kTitleTop};
  const float strip_left = out.box.x0 + kPad;
  out.strip_left = strip_left;
  out.strip_right = strip_left + kStripWidth;
  out.strip_top = out.box.y0 + kStripTop;
  out.strip_bottom = out.strip_top + kStripHeight;
  const float label_top = out.box.y0 + kLabelTop;
  const std::span<const ColorStop> stops = color_stops(k);
  const float w = kStripWidth;

  if (!color_scale_is_stepped(k)) {
    const float v0 = stops.front().value;
    const float v1 = stops.back().value;
    for (int i = 0; i < kLegendSegments; ++i) {
      const float x0 = strip_left + w * static_cast<float>(i) / kLegendSegments;
      // Each cell reaches half a point into the next so no seam shows.
      const float x1 = strip_left + w * static_cast<float>(i + 1) / kLegendSegments + 0.5f;
      // Samples the value at the middle of the cell, so the first and last cells show colours
      // slightly inside the end stops.
      const float v = v0 + (v1 - v0) * static_cast<float>(2 * i + 1) / (2 * kLegendSegments);
      out.cells.push_back({x0, x1, color_for_metric(k, v)});
    }
    for (const ColorStop& stop : stops) {
      // Labels sit in proportion to their value, not evenly: with stops from -90 to -30, a stop at
      // -60 lands at 138, half the strip. The first and last stops must differ, or this divides by
      // zero.
      const float x = strip_left + w * (stop.value - v0) / (v1 - v0);
      out.labels.push_back({x, label_top, format_whole(stop.value, k == kDifferenceScale && stop.value > 0)});
    }
    return out;
  }

  // Stepped scales ignore the distance between values; four stops give four cells of 69 each, with
  // the label centred in its cell.
  const std::size_t n = stops.size();
  for (std::size_t i = 0; i < n; ++i) {
    const float x0 = strip_left + w * static_cast<float>(i) / static_cast<float>(n);
    const float x1 = strip_left + w * static_cast<float>(i + 1) / static_cast<float>(n);
    const float value = stops[i].value;
    out.cells.push_back({x0, x1, color_for_metric(k, value)});
    std::string text;
    if (k == 5)
      text = value > 0.5f ? texts::kLegendMeets.in(lang) : texts::kLegendFails.in(lang);
    else
      text = format_whole(value) + (i + 1 == n ? "+" : "");
    out.labels.push_back({(x0 + x1) * 0.5f, label_top, std::move(text)});
  }
  return out;
}

}  // namespace varnoke
