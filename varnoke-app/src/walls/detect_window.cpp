#include <varnoke/app/walls/detect_window.hpp>

#include <algorithm>

namespace varnoke {
namespace {

// Start of a span `size` long moved into [lo, lo + room]; at lo when it
// cannot fit (or a size is not a number).
float kept_in(float start, float size, float lo, float room) {
  const float hi = lo + room - size;
  if (!(hi >= lo)) return lo;
  if (!(start >= lo)) return lo;
  return std::min(start, hi);
}

}  // namespace

ScreenRect detect_window_first_place(ScreenRect area, float width, float height) {
  const ScreenRect wanted{area.x + area.width - kDetectWindowEdgeGap - width, area.y + kDetectWindowTop,
                          width, height};
  return keep_window_inside(wanted, area);
}

ScreenRect keep_window_inside(ScreenRect window, ScreenRect area) {
  window.x = kept_in(window.x, window.width, area.x, area.width);
  window.y = kept_in(window.y, window.height, area.y, area.height);
  return window;
}

}  // namespace varnoke
