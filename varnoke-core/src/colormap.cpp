#include <varnoke/core/colormap.hpp>

#include <varnoke/core/numeric.hpp>

namespace varnoke {

namespace {

uint8_t channel_value(float a, float b, float t) {
  const float v = round_half_away((b - a) * t + a);
  return static_cast<uint8_t>(clamp_f(v, 0.0f, 255.0f));
}

Rgb ramp(std::span<const ColorStop> stops, float v) {
  if (v <= stops.front().value) return stops.front().color;
  if (v >= stops.back().value) return stops.back().color;
  for (std::size_t k = 0; k + 1 < stops.size(); ++k) {
    const ColorStop& a = stops[k];
    const ColorStop& b = stops[k + 1];
    if (v < b.value) {
      const float t = (v - a.value) / (b.value - a.value);
      return {channel_value(a.color.r, b.color.r, t), channel_value(a.color.g, b.color.g, t),
              channel_value(a.color.b, b.color.b, t)};
    }
  }
  return stops.front().color;  // NaN
}

Rgb step(std::span<const ColorStop> stops, float v) {
  for (std::size_t k = stops.size(); k-- > 0;) {
    if (stops[k].value - 0.5f <= v) return stops[k].color;
  }
  return stops.front().color;
}

}  // namespace

std::span<const ColorStop> color_stops(uint8_t kind) {
  switch (kind) {
    case 0: return kSignalStops;
    case 1:
    case 2: return kRatioStops;
    case 3: return kApCountStops;
    case 4: return kOverlapStops;
    case 5: return kRequirementStops;
    default: return kDifferenceStops;
  }
}

bool color_scale_is_stepped(uint8_t kind) {
  return kind >= 3 && kind <= 5;
}

Rgb color_for_metric(uint8_t kind, float value) {
  const auto stops = color_stops(kind);
  return color_scale_is_stepped(kind) ? step(stops, value) : ramp(stops, value);
}

}  // namespace varnoke
