#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include <varnoke/app/canvas/canvas_types.hpp>
#include <varnoke/app/canvas/canvas_view.hpp>
#include <varnoke/core/project.hpp>

// What lies under the pointer on the plan canvas, wall-point snapping and
// keeping moved items on the plan. Radii are screen points, so they keep
// their size at every zoom; an item at exactly the radius is hit. Among hits
// the nearest wins, the earlier one on ties; a NaN distance never hits.
namespace varnoke {

inline constexpr float kAccessPointHitRadius = 12.0f;
inline constexpr float kAimHandleHitRadius = 11.0f;
inline constexpr float kAimHandleDistance = 38.0f;
inline constexpr float kMeasurementHitRadius = 9.0f;
inline constexpr float kWallEndGrabRadius = 8.0f;
inline constexpr float kWallEndSnapRadius = 10.0f;
inline constexpr float kWallHitRadius = 6.0f;

std::optional<uint32_t> hit_access_point(std::span<const AccessPoint> aps, const CanvasTransform& t,
                                         Vec2 pointer);
// None when `active_survey` is not an index of the floor's surveys.
std::optional<uint32_t> hit_measurement(std::span<const Survey> surveys, std::size_t active_survey,
                                        const CanvasTransform& t, Vec2 pointer);
// With `only_wall`, the ends of that wall alone are candidates.
std::optional<std::pair<std::size_t, WallEnd>> hit_wall_endpoint(std::span<const Wall> walls,
                                                                 const CanvasTransform& t, Vec2 pointer,
                                                                 std::optional<std::size_t> only_wall);
std::optional<std::size_t> hit_wall(std::span<const Wall> walls, const CanvasTransform& t, Vec2 pointer);
// The screen point of a wall-mounted access point's aim handle; none for a
// ceiling mount.
std::optional<Vec2> aim_handle_position(const AccessPoint& ap, const CanvasTransform& t);

// The wall point for a pointer (metres): exactly a wall end within the snap
// radius (never one of `excluded`), else the pointer, with Shift and an
// anchor turned to the nearest multiple of 45 degrees about the anchor at the
// same distance. Not clamped to the plan.
Vec2 snap_wall_point(std::span<const Wall> walls, const CanvasTransform& t, Vec2 pointer,
                     std::optional<Vec2> anchor, bool shift, std::optional<std::size_t> excluded);

// Each coordinate clamped to the plan's extent in metres; NaN stays NaN.
Vec2 clamp_to_plan(const FloorPlan& plan, Vec2 metres);

Vec2 wall_end_point(const Wall& wall, WallEnd end);

}  // namespace varnoke
