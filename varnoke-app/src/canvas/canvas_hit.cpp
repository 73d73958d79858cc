/*
 * Answers what lies under the pointer and where a dragged or new point should land, without
 * changing the project. The hit functions scan their list in order and offer each candidate to
 * Nearest, which also settles ties in favour of the earlier one. Access points, measurements and
 * wall ends are compared in screen distance, so their grab size is the same at any zoom; wall
 * bodies are compared in metres with a converted radius.
 */
#include <varnoke/app/canvas/canvas_hit.hpp>

#include <cmath>

#include <varnoke/core/numeric.hpp>

namespace varnoke {
namespace {

constexpr float kQuarterPi = 0.7853982f;
constexpr float kDegToRad = 0.017453292f;

float screen_distance(Vec2 a, Vec2 b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// Keeps the nearest candidate within the radius; a later one replaces the
// best only when strictly nearer, and NaN compares false everywhere.
template <typename Key>
struct Nearest {
  float radius;
  std::optional<Key> best;
  float best_distance = 0;
  void offer(Key key, float distance) {
    // Negated on purpose: "distance > radius" would be false for NaN and let such a candidate
    // become the best.
    if (!(distance <= radius)) return;
    if (best && !(distance < best_distance)) return;
    best = key;
    best_distance = distance;
  }
};

}  // namespace

Vec2 wall_end_point(const Wall& wall, WallEnd end) {
  return end == WallEnd::A ? wall.segment.a : wall.segment.b;
}

std::optional<uint32_t> hit_access_point(std::span<const AccessPoint> aps, const CanvasTransform& t,
                                         Vec2 pointer) {
  Nearest<uint32_t> nearest{kAccessPointHitRadius, {}};
  for (const AccessPoint& ap : aps)
    nearest.offer(ap.id, screen_distance(metres_to_screen(t, ap.position), pointer));
  return nearest.best;
}

std::optional<uint32_t> hit_measurement(std::span<const Survey> surveys, std::size_t active_survey,
                                        const CanvasTransform& t, Vec2 pointer) {
  // An index past the end, which includes any index into an empty list, means no hit; the span
  // itself does not check it.
  if (active_survey >= surveys.size()) return std::nullopt;
  Nearest<uint32_t> nearest{kMeasurementHitRadius, {}};
  for (const Measurement& m : surveys[active_survey].measurements)
    nearest.offer(m.id, screen_distance(metres_to_screen(t, m.position), pointer));
  return nearest.best;
}

std::optional<std::pair<std::size_t, WallEnd>> hit_wall_endpoint(std::span<const Wall> walls,
                                                                 const CanvasTransform& t, Vec2 pointer,
                                                                 std::optional<std::size_t> only_wall) {
  Nearest<std::pair<std::size_t, WallEnd>> nearest{kWallEndGrabRadius, {}};
  for (std::size_t i = 0; i < walls.size(); ++i) {
    // An only_wall index that no longer names a wall skips every wall, so the answer is no hit
    // rather than another wall's end.
    if (only_wall && *only_wall != i) continue;
    for (WallEnd end : {WallEnd::A, WallEnd::B})
      nearest.offer({i, end}, screen_distance(metres_to_screen(t, wall_end_point(walls[i], end)), pointer));
  }
  return nearest.best;
}

std::optional<std::size_t> hit_wall(std::span<const Wall> walls, const CanvasTransform& t, Vec2 pointer) {
  const Vec2 q = screen_to_metres(t, pointer);
  // The product ppm * zoom is screen points per metre, so the division turns the screen radius
  // into metres: at ppm 50 and zoom 2 it becomes one hundredth of its number.
  Nearest<std::size_t> nearest{kWallHitRadius / (t.ppm * t.zoom), {}};
  for (std::size_t i = 0; i < walls.size(); ++i) {
    const Vec2 a = walls[i].segment.a;
    const Vec2 d{walls[i].segment.b.x - a.x, walls[i].segment.b.y - a.y};
    const float len2 = d.x * d.x + d.y * d.y;
    Vec2 closest = a;
    // A wall whose ends coincide has no direction; skipping the division avoids 0/0 and leaves its
    // one point as the closest.
    if (len2 != 0.0f) {
      // Position of the pointer's projection along the wall, 0 at a and 1 at b. For a wall from
      // (0,0) to (4,0) and q at (5,1), u is 20/16 = 1.25, clamped to 1, so the closest point is
      // the end (4,0) and not a point beyond it.
      float u = ((q.x - a.x) * d.x + (q.y - a.y) * d.y) / len2;
      u = std::fmin(std::fmax(u, 0.0f), 1.0f);
      closest = {a.x + u * d.x, a.y + u * d.y};
    }
    nearest.offer(i, screen_distance(q, closest));
  }
  return nearest.best;
}

std::optional<Vec2> aim_handle_position(const AccessPoint& ap, const CanvasTransform& t) {
  if (ap.mount != Mount::Wall) return std::nullopt;
  const float o = ap.orientation_deg * kDegToRad;
  const Vec2 c = metres_to_screen(t, ap.position);
  // The offset is added after the conversion to screen, so the handle keeps its distance from the
  // marker at any zoom.
  return Vec2{c.x + kAimHandleDistance * std::cos(o), c.y + kAimHandleDistance * std::sin(o)};
}

Vec2 snap_wall_point(std::span<const Wall> walls, const CanvasTransform& t, Vec2 pointer,
                     std::optional<Vec2> anchor, bool shift, std::optional<std::size_t> excluded) {
  Nearest<Vec2> nearest{kWallEndSnapRadius, {}};
  for (std::size_t i = 0; i < walls.size(); ++i) {
    // Leaves out the wall being dragged, whose own end would otherwise catch the pointer and hold
    // it.
    if (excluded && *excluded == i) continue;
    for (WallEnd end : {WallEnd::A, WallEnd::B}) {
      const Vec2 p = wall_end_point(walls[i], end);
      nearest.offer(p, screen_distance(metres_to_screen(t, p), pointer));
    }
  }
  // An existing end wins over the Shift angle and is returned unchanged, so joined walls share
  // exactly equal coordinates.
  if (nearest.best) return *nearest.best;
  Vec2 p = screen_to_metres(t, pointer);
  // Shift keeps the length and turns the direction to the nearest multiple of 45 degrees: from
  // anchor (0,0), a pointer at (3,1) is 3.162 long at 18.4 degrees and gives (3.162, 0).
  if (shift && anchor) {
    const Vec2 v{p.x - anchor->x, p.y - anchor->y};
    const float len = std::hypot(v.x, v.y);
    const float k = round_half_away(std::atan2(v.y, v.x) / kQuarterPi);
    const float theta = k * kQuarterPi;
    p = {anchor->x + len * std::cos(theta), anchor->y + len * std::sin(theta)};
  }
  return p;
}

Vec2 clamp_to_plan(const FloorPlan& plan, Vec2 m) {
  const SizeM size = plan_size_m(plan);
  // Comparisons with NaN are false, so a NaN coordinate passes through.
  auto clamp = [](float v, float hi) { return v < 0.0f ? 0.0f : (v > hi ? hi : v); };
  return {clamp(m.x, size.width), clamp(m.y, size.height)};
}

}  // namespace varnoke
