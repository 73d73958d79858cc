#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <varnoke/app/look/palette.hpp>
#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/core/channel.hpp>
#include <varnoke/core/grid.hpp>
#include <varnoke/core/project.hpp>
#include <varnoke/core/text.hpp>

// The 3D view without a painter: the orbit camera and its input steps, the
// perspective projection, and the scene as screen-space faces and meshes in
// painting order. World x and y are plan metres (each floor moved by its
// offset), z is metres above the lowest floor.
//
// [SECTION] Camera
// [SECTION] Scene
namespace varnoke {

namespace texts {
inline constexpr TextPair kView3dInstructions{
    "Vista 3D · arrastra para girar · clic derecho para mover · rueda para acercar · doble clic para "
    "reiniciar",
    "3D view · drag to rotate · right-drag to pan · wheel to zoom · double-click to reset"};
}  // namespace texts

// [SECTION] Camera

struct Vec3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const Vec3&) const = default;
};

// Nothing nearer to the eye than this (metres along the view) is drawn.
inline constexpr float kNearDepth = 0.05f;

// What the 3D view derives from the current floor at the start of a frame.
struct FloorValues {
  float ppm = kDefaultPixelsPerMetre;
  float width_m = 0, height_m = 0;  // plan size
  float extent = 1;                 // max(width, height, 1), NaN sides ignored
  float elevation = 0;              // floor_elevation of the floor
  Vec2 offset;
  Vec3 default_target;  // the plan rectangle's middle at the elevation
};
// Index past the last floor stops the program.
FloorValues floor_values(const Project& project, std::size_t floor_index);

// The camera of one frame, for a view rectangle.
struct ViewCamera {
  Vec2 centre;  // of the view rectangle
  Vec3 eye;
  Vec3 forward, right, up;  // unit vectors; up points up on the screen
  float focal = 1;          // points: half the view's height over tan 25°
};
ViewCamera view_camera(Vec3 target, float yaw, float pitch, float distance, const ScreenRect& view);

struct ProjectedPoint {
  float x = 0, y = 0;  // screen points
  float depth = 0;     // metres along the view direction
};
// None unless the point lies at least kNearDepth in front of the eye and its
// screen position is finite (a NaN coordinate is never drawable).
std::optional<ProjectedPoint> project_point(const ViewCamera& camera, Vec3 p);
// The depth of a point along the view direction, drawable or not.
float view_depth(const ViewCamera& camera, Vec3 p);

// The frame's pointer input on the view, as plain values.
struct OrbitInput {
  bool hovered = false;
  bool rotating = false;  // the view is dragged with the primary button down
  bool panning = false;   // ... with the secondary or middle button down
  Vec2 delta;             // pointer movement this frame, points
  float zoom_factor = 1;  // pinch; 1 when there is none
  float scroll = 0;       // vertical scroll, points, positive away from the user
  bool double_click = false;
};

// One frame of camera steps: unset distance resolved, rotate, pan, zoom,
// reset on a double click, the target kept at the floor's height. Updates
// the stored camera and returns the frame's camera for `view`.
ViewCamera step_orbit_camera(OrbitCamera& camera, const FloorValues& floor, const OrbitInput& input,
                             const ScreenRect& view);

// [SECTION] Scene

// A triangle mesh in screen space, indices local to its own vertices (a
// mesh has at most 37 x 37 vertices). One colour for every vertex.
struct FloorMesh {
  struct Vertex {
    Vec2 pos;
    Vec2 uv;
  };
  std::vector<Vertex> vertices;
  std::vector<uint16_t> indices;  // three per triangle
  Color tint;
};
inline constexpr int kFloorMeshSteps = 36;
// The rectangle [x0, x1] x [y0, y1] at height z as a 37 x 37 grid with texture
// coordinates 0..1; vertices that are not drawable and every cell touching
// one are left out.
FloorMesh textured_floor_mesh(const ViewCamera& camera, float x0, float y0, float x1, float y1, Color tint,
                              float z);

enum class FaceKind : uint8_t { Slab, WallFace, Marker };

// One drawable item. Colours are final, straight alpha.
struct SceneFace {
  float key = 0;  // depth, larger = farther
  FaceKind kind = FaceKind::Slab;
  std::array<Vec2, 4> points{};  // Slab, WallFace: a convex quadrilateral
  Color fill;                    // quadrilateral fill, or the marker's disc
  Color stroke;                  // edges, or the marker's outline and mast
  // Marker only.
  std::string label;
  Vec2 point, foot;  // the access point, and the floor under it
  std::optional<Vec2> aim;
  float radius = 0;
  bool dimmed = false;  // an access point of another floor
};

// One floor's input of floor_scene_faces; the lists are borrowed.
struct FloorScene {
  std::span<const Wall> walls;
  std::span<const AccessPoint> aps;
  Vec2 offset;
  float elevation = 0;
  float wall_height = 0;  // the floor's height, or its highest access point
  bool dimmed = false;    // another floor than the current one
};
// The walls rise to max(the floor's height, its access points' heights); NaN
// heights are ignored.
FloorScene floor_scene(const FloorView& floor, float elevation, bool dimmed);

// Appends the faces of the floor's walls (five per wall, the two sides only on
// a dimmed floor) and one marker per access point; what has a corner that is
// not drawable is left out. `band` chooses the active disc colour.
void floor_scene_faces(std::vector<SceneFace>& faces, const ViewCamera& camera, const FloorScene& floor,
                       const MaterialLibrary& materials, Band band);

// Far to near: keys from the largest down, equal keys in insertion order, a
// total order on floats so NaN keys cannot break the sort.
void sort_faces_far_to_near(std::vector<SceneFace>& faces);

// Everything one 3D frame paints, in this order: `lower` (floors below the
// current one), the plan, the heat map, then `main` (the current floor and
// the floors above). Both lists come sorted.
struct Scene3d {
  std::vector<SceneFace> lower;
  FloorMesh plan;
  std::optional<FloorMesh> heatmap;
  std::vector<SceneFace> main;
};
struct SceneOptions {
  bool other_floors = true;
  bool plan_textured = false;       // else the plain light-grey plan
  std::optional<GridSpec> heatmap;  // the shown raster's grid, when drawn
  float heatmap_opacity = 0.6f;
  Band band = Band::G5;
};
Scene3d build_scene(const Project& project, const ViewCamera& camera, const FloorValues& floor,
                    const SceneOptions& options);

// Scene colours, straight alpha.
namespace scene_colors {
inline constexpr Color kPlainPlan{225, 225, 225, 255};
inline constexpr Color kUnknownMaterial{150, 150, 150, 255};
inline constexpr Color kApActive{40, 110, 220, 255};
inline constexpr Color kApIdle{130, 130, 130, 255};
inline constexpr Color kFootDot{0, 0, 0, 140};
inline constexpr Color kAim{255, 170, 40, 255};
inline constexpr Color kLabelBox{0, 0, 0, 170};
inline constexpr Color kLabelText{255, 255, 255, 255};
// Given premultiplied, as the toolkit's own tables hold them.
inline constexpr Color kSlabFillPremul{15, 16, 17, 22};
inline constexpr Color kSlabEdgePremul{52, 56, 65, 110};
inline constexpr Color kOtherWallFillPremul{22, 24, 26, 38};
inline constexpr Color kOtherWallEdgePremul{42, 46, 53, 90};
inline constexpr Color kOtherApPremul{60, 71, 93, 140};
inline constexpr Color kOutlinePremul{200, 200, 200, 200};
inline constexpr Color kOtherOutlinePremul{90, 90, 90, 90};
}  // namespace scene_colors

}  // namespace varnoke
