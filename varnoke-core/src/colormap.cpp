#include <varnoke/core/colormap.hpp>

namespace varnoke {

std::span<const ColorStop> color_stops(uint8_t) { return kDifferenceStops; }
bool color_scale_is_stepped(uint8_t) { return false; }
Rgb color_for_metric(uint8_t, float) { return {}; }

}  // namespace varnoke
