/*
 * Finds a free spot for a survey label, collects the channel text for access point labels, and
 * converts between two rectangle types with the same four numbers.
 */
#include <varnoke/app/canvas/canvas_labels.hpp>

namespace varnoke {
namespace {

// Strict comparisons, so boxes that merely touch do not overlap.
bool overlaps(const ScreenRect& a, const ScreenRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

Vec2 survey_label_place(Vec2 point, Vec2 size, float gap, std::span<const ScreenRect> taken) {
  const Vec2 places[] = {
      {point.x + gap, point.y - gap - size.y},
      {point.x + gap, point.y + gap},
      {point.x - gap - size.x, point.y - gap - size.y},
      {point.x - gap - size.x, point.y + gap},
  };
  // Tried in order of preference: right above, right below, left above, left below the point.
  for (const Vec2& p : places) {
    const ScreenRect box{p.x, p.y, size.x, size.y};
    bool free = true;
    for (const ScreenRect& t : taken) free = free && !overlaps(box, t);
    if (free) return p;
  }
  // With all four places taken the label still appears, overlapping, at the first one.
  return places[0];
}

std::vector<std::string> access_point_label_texts(const AccessPoint& ap, Band band) {
  std::string channels;
  for (const Radio& r : ap.radios) {
    if (!r.enabled || r.channel.band != band) continue;
    if (!channels.empty()) channels += "/";
    channels += std::to_string(r.channel.number);
  }
  return access_point_label_forms(ap.name, channels);
}

LabelBox label_box(const ScreenRect& r) {
  return {r.x, r.y, r.width, r.height};
}

ScreenRect screen_rect(const LabelBox& b) {
  return {b.x, b.y, b.width, b.height};
}

}  // namespace varnoke
