/*
 * Finds places for text labels around point markers so that they avoid each other, the markers and
 * given obstacles. Requests are served in order and a placed label is never moved, so earlier
 * requests get the better places. Each one is tried beside its marker, then farther out with a
 * joining line, and finally put down even if it overlaps. The label texts come as alternative
 * forms, from the fullest to the shortest.
 */
#include <varnoke/report/label_layout.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

namespace varnoke {
namespace {

// Rounding slack for "inside the area".
constexpr float kSlack = 1e-3f;
// How many steps the search for a place away from the marker takes at most.
constexpr int kLeaderRings = 48;

// A right edge at 100.0005 still counts as inside an area 100 wide. A NaN coordinate fails the
// comparisons, so such a box is never inside.
bool inside(const LabelBox& b, const LabelBox& area) {
  return b.x >= area.x - kSlack && b.y >= area.y - kSlack && b.x + b.width <= area.x + area.width + kSlack &&
         b.y + b.height <= area.y + area.height + kSlack;
}

// Measures from the centre to the nearest point of the box. Touching is allowed: with radius 8 and
// the box exactly 8 away, 64 < 64 is false. The box's width and height must not be negative, as
// std::clamp needs ordered bounds.
bool meets_disc(const LabelBox& b, Vec2 c, float r) {
  if (!(r > 0)) return false;
  const float nx = std::clamp(c.x, b.x, b.x + b.width), ny = std::clamp(c.y, b.y, b.y + b.height);
  const float dx = c.x - nx, dy = c.y - ny;
  return dx * dx + dy * dy < r * r;
}

// Into [lo, hi - size] where that range exists, else at lo.
float slide(float v, float size, float lo, float extent) {
  // With an extent of 100 from 0, a size of 20 at 95 moves to 80. A size of 120 would give -20,
  // and the outer max brings it back to 0, so an oversized box sticks out at the far end.
  return std::max(lo, std::min(v, lo + extent - size));
}

// The box of `size` on `side` of the anchor, `reach` from it; beside a side
// it is slid along that side into the area.
LabelBox side_box(Vec2 a, Vec2 size, LabelSide side, float reach, const LabelBox& area, bool slid) {
  const float w = size.x, h = size.y;
  // With a reach of 10 the box's nearest corner is 7.5 away on each axis, about 10.6 from the
  // anchor, so corner places are about as far off as side places.
  const float d = reach * 0.75f;  // a corner place's offset on each axis
  LabelBox b{0, 0, w, h};
  switch (side) {
    case LabelSide::Below: b.x = a.x - w / 2, b.y = a.y + reach; break;
    case LabelSide::Above: b.x = a.x - w / 2, b.y = a.y - reach - h; break;
    case LabelSide::Right: b.x = a.x + reach, b.y = a.y - h / 2; break;
    case LabelSide::Left: b.x = a.x - reach - w, b.y = a.y - h / 2; break;
    case LabelSide::AboveRight: b.x = a.x + d, b.y = a.y - d - h; break;
    case LabelSide::BelowRight: b.x = a.x + d, b.y = a.y + d; break;
    case LabelSide::AboveLeft: b.x = a.x - d - w, b.y = a.y - d - h; break;
    case LabelSide::BelowLeft: b.x = a.x - d - w, b.y = a.y + d; break;
  }
  // Sliding moves a box only along its side, so its distance from the marker stays. Corner places
  // are not slid, and near an edge they simply fail the inside test.
  if (!slid) return b;
  if (side == LabelSide::Below || side == LabelSide::Above) b.x = slide(b.x, w, area.x, area.width);
  if (side == LabelSide::Right || side == LabelSide::Left) b.y = slide(b.y, h, area.y, area.height);
  return b;
}

LabelBox grown(const LabelBox& b, float by) {
  return {b.x - by, b.y - by, b.width + 2 * by, b.height + 2 * by};
}

}  // namespace

// Strict comparisons: boxes that only share an edge do not overlap.
bool boxes_overlap(const LabelBox& a, const LabelBox& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The result has one entry per request, in the same order, so callers can index both alike.
std::vector<PlacedLabel> place_labels(std::span<const LabelRequest> requests, const LabelBox& area,
                                      std::span<const LabelBox> obstacles, float spacing) {
  std::vector<PlacedLabel> out(requests.size());
  std::vector<LabelBox> taken;  // labels placed so far, grown by the spacing
  taken.reserve(requests.size());
  // Tests a candidate against everything but its own marker. The boxes in `taken` are already
  // grown, so the spacing applies between labels but not to obstacles or markers.
  auto free_at = [&](const LabelBox& b, std::size_t self) {
    if (!inside(b, area)) return false;
    for (const LabelBox& t : taken)
      if (boxes_overlap(b, t)) return false;
    for (const LabelBox& o : obstacles)
      if (boxes_overlap(b, o)) return false;
    for (std::size_t j = 0; j < requests.size(); ++j)
      if (j != self && meets_disc(b, requests[j].anchor, requests[j].marker_radius)) return false;
    return true;
  };
  const float longest = std::max(area.width, area.height);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const LabelRequest& r = requests[i];
    PlacedLabel& p = out[i];
    // An empty box is returned and not recorded as taken.
    if (r.forms.empty()) {
      p.box = {r.anchor.x, r.anchor.y, 0, 0};
      continue;
    }
    const LabelSide first = r.sides.empty() ? LabelSide::Below : r.sides.front();
    const bool anchored_inside = r.anchor.x >= area.x && r.anchor.x <= area.x + area.width &&
                                 r.anchor.y >= area.y && r.anchor.y <= area.y + area.height;
    // A marker outside the area, or at NaN, keeps its label beside it and takes no room from later
    // ones. Its disc is still avoided.
    if (!anchored_inside) {
      p.box = side_box(r.anchor, r.forms.front(), first, r.gap, area, false);
      continue;
    }
    std::optional<PlacedLabel> found;
    // Beside the marker: every side in each form.
    for (std::size_t f = 0; f < r.forms.size() && !found; ++f)
      for (const LabelSide side : r.sides) {
        // Sides vary fastest, so a longer form on a less preferred side wins over a shorter form
        // on the first side.
        const LabelBox b = side_box(r.anchor, r.forms[f], side, r.gap, area, true);
        if (free_at(b, i)) {
          found = PlacedLabel{b, f, false, {}, {}, false};
          break;
        }
      }
    // Farther away, nearest first, joined to the marker by a line.
    const std::size_t shortest = r.forms.size() - 1;
    for (const std::size_t f : {std::size_t{0}, shortest}) {
      if (found) break;
      const Vec2 size = r.forms[f];
      // The step is at least 1/48 of the longer side, so 48 rings span the whole area. On a 1200 x
      // 800 area with a label 16 high it is 25, and the last ring lies 1200 beyond the gap.
      const float step = std::max({size.y, longest / kLeaderRings, 1.0f});
      for (int ring = 1; ring <= kLeaderRings && !found; ++ring) {
        const float reach = r.gap + step * static_cast<float>(ring);
        for (const LabelSide side : r.sides) {
          const LabelBox b = side_box(r.anchor, size, side, reach, area, true);
          if (free_at(b, i)) {
            found = PlacedLabel{b, f, true, {}, {}, false};
            break;
          }
        }
      }
    }
    if (!found) {
      LabelBox b = side_box(r.anchor, r.forms[shortest], first, r.gap, area, true);
      // Both axes are clamped here, since side_box slides along one at most and leaves corner
      // places alone. The flag set below marks a label that found no free place.
      b.x = slide(b.x, b.width, area.x, area.width);
      b.y = slide(b.y, b.height, area.y, area.height);
      found = PlacedLabel{b, shortest, false, {}, {}, true};
    }
    p = *found;
    if (p.leader) {
      // The line runs from the marker's rim to the nearest point of the box. With the anchor at
      // (100, 100), radius 8 and a box starting at x = 140 level with it, it goes from (108, 100)
      // to (140, 100).
      const Vec2 to{std::clamp(r.anchor.x, p.box.x, p.box.x + p.box.width),
                    std::clamp(r.anchor.y, p.box.y, p.box.y + p.box.height)};
      const float dx = to.x - r.anchor.x, dy = to.y - r.anchor.y;
      const float len = std::hypot(dx, dy);
      p.leader_to = to;
      p.leader_from =
          len > 0 ? Vec2{r.anchor.x + dx / len * r.marker_radius, r.anchor.y + dy / len * r.marker_radius}
                  : r.anchor;
    }
    // Labels that found no free place are recorded too, so later ones still avoid them.
    taken.push_back(grown(p.box, spacing));
  }
  return out;
}

// The bare name must stay last: the map's label layout measures the last form to decide whether
// the text has to shrink. With channels "36/100" the forms read "name · ch 36/100", "name ·
// 36/100" and "name".
std::vector<std::string> access_point_label_forms(std::string_view name, std::string_view channels) {
  const std::string n(name);
  if (channels.empty()) return {n};
  return {n + " \xC2\xB7 ch " + std::string(channels), n + " \xC2\xB7 " + std::string(channels), n};
}

}  // namespace varnoke
