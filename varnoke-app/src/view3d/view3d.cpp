/*
 * Projects floors, walls and access points from metres to screen points and orders the faces for
 * painting far to near, since there is no depth buffer. step_orbit_camera applies the input to the
 * stored OrbitCamera and returns the ViewCamera of the frame, which build_scene and its helpers
 * hand to project_point. World x and y run along the plan and z points up. A face with a point
 * that cannot be projected is dropped, not clipped. The FloorValues given to build_scene must be
 * those of the project's active floor.
 */
#include <varnoke/app/view3d/view3d.hpp>

#include <algorithm>
#include <cmath>

#include <varnoke/app/canvas/canvas_readout.hpp>
#include <varnoke/core/invariant.hpp>
#include <varnoke/core/numeric.hpp>

namespace varnoke {
namespace {

Vec3 sub(Vec3 a, Vec3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Tangent of half the vertical view angle, so the view spans 50 degrees from top to bottom. A view
// 800 pixels high gets a focal length of 400 / 0.4663, about 858 pixels.
constexpr float kTan25 = 0.4663077f;
constexpr float kDefaultYaw = 0.35f;
constexpr float kDefaultPitch = 0.85f;

// The negated test also sends NaN to 0, as converting it to an integer would be undefined.
// Fractions are cut off, so callers round first.
uint8_t clamp_byte(float v) {
  if (!(v > 0)) return 0;
  return v >= 255 ? 255 : static_cast<uint8_t>(v);
}

}  // namespace

// [SECTION] Camera

FloorValues floor_values(const Project& project, std::size_t floor_index) {
  require(floor_index < project.floor_count(), "floor index out of range");
  const FloorView floor = floor_view(project, floor_index);
  FloorValues v;
  v.ppm = pixels_per_metre(floor.plan);
  v.width_m = static_cast<float>(floor.plan.width_px) / v.ppm;
  v.height_m = static_cast<float>(floor.plan.height_px) / v.ppm;
  v.extent = fmax_num(fmax_num(v.width_m, v.height_m), 1.0f);
  // Catches NaN as well. An extent of at least 1 keeps the starting distance positive and the
  // upper zoom limit, 6 times the extent, above the lower one, as std::clamp requires.
  if (!(v.extent >= 1)) v.extent = 1;
  v.elevation = floor_elevation(project, floor_index);
  v.offset = floor.info.offset_m;
  v.default_target = {v.offset.x + v.width_m / 2, v.offset.y + v.height_m / 2, v.elevation};
  return v;
}

// Yaw 0 puts the eye on the +y side of the target. With the target at the origin, pitch 0 and
// distance 10, the eye is at (0, 10, 0), forward is (0, -1, 0), right is (1, 0, 0) and up is (0,
// 0, 1).
ViewCamera view_camera(Vec3 target, float yaw, float pitch, float distance, const ScreenRect& view) {
  ViewCamera c;
  c.centre = {view.x + view.width * 0.5f, view.y + view.height * 0.5f};
  const float cp = std::cos(pitch);
  c.eye = {target.x + distance * cp * std::sin(yaw), target.y + distance * cp * std::cos(yaw),
           target.z + distance * std::sin(pitch)};
  const Vec3 to_target = sub(target, c.eye);
  const float len = std::max(std::sqrt(dot(to_target, to_target)), 1e-6f);
  c.forward = {to_target.x / len, to_target.y / len, to_target.z / len};
  // Looking straight down, forward has no horizontal part; the lower bound avoids a division by
  // zero.
  const float rlen = std::max(std::hypot(c.forward.x, c.forward.y), 1e-6f);
  c.right = {-c.forward.y / rlen, c.forward.x / rlen, 0};
  c.up = cross(c.forward, c.right);
  c.focal = (view.height / 2) / kTan25;
  return c;
}

// Measured along the view direction, not as the distance to the eye. It has no near limit and is
// negative behind the camera.
float view_depth(const ViewCamera& camera, Vec3 p) {
  return dot(sub(p, camera.eye), camera.forward);
}

std::optional<ProjectedPoint> project_point(const ViewCamera& camera, Vec3 p) {
  const Vec3 d = sub(p, camera.eye);
  const float depth = dot(d, camera.forward);
  // Written so that a NaN depth fails too.
  if (!(depth >= kNearDepth)) return std::nullopt;
  // Screen y grows downwards, hence the minus for the vertical part.
  const ProjectedPoint s{camera.centre.x + camera.focal * dot(d, camera.right) / depth,
                         camera.centre.y - camera.focal * dot(d, camera.up) / depth, depth};
  if (!std::isfinite(s.x) || !std::isfinite(s.y)) return std::nullopt;
  return s;
}

ViewCamera step_orbit_camera(OrbitCamera& camera, const FloorValues& floor, const OrbitInput& input,
                             const ScreenRect& view) {
  // A distance that is not positive means none has been chosen yet, and the floor's extent sets
  // it.
  if (!(camera.distance > 0)) camera.distance = 1.25f * floor.extent;
  // The target stays unset until the first pan, so until then the view follows the centre of
  // whichever floor is given.
  Vec3 t = camera.target ? Vec3{(*camera.target)[0], (*camera.target)[1], (*camera.target)[2]}
                         : floor.default_target;
  const float dx = input.delta.x, dy = input.delta.y;
  if (input.rotating) {
    camera.yaw += -0.008f * dx;
    // The upper limit lies just below a right angle (about 1.571), so the view never becomes
    // exactly vertical and `right` stays well defined.
    camera.pitch = std::clamp(camera.pitch + 0.006f * dy, 0.12f, 1.53f);
  }
  if (input.panning) {
    const float focal = (view.height / 2) / kTan25;
    // Metres per pixel at the target's depth: at distance 20 and focal length 1000 a pixel is 0.02
    // m, so a drag of 50 pixels moves the target 1 m.
    const float m = camera.distance / focal;
    const float cy = std::cos(camera.yaw), sy = std::sin(camera.yaw);
    t.x -= m * (dx * cy + dy * sy);
    t.y -= m * (-dx * sy + dy * cy);
    camera.target = std::array<float, 3>{t.x, t.y, t.z};
  }
  if (input.hovered) {
    // A zoom factor takes precedence over scrolling. Factor 2 halves the distance; a scroll of 100
    // multiplies it by exp(-0.15), about 0.86.
    if (input.zoom_factor != 1.0f) {
      camera.distance = std::max(camera.distance / input.zoom_factor, 1.0f);
    } else if (input.scroll != 0.0f) {
      camera.distance = std::max(camera.distance * std::exp(-0.0015f * input.scroll), 1.0f);
    }
    // Runs on hover even without zooming, so a distance kept from a larger floor is brought into
    // range.
    camera.distance = std::clamp(camera.distance, 1.0f, 6.0f * floor.extent);
  }
  // Comes after panning and zooming so that the reset wins over them in the same step.
  if (input.double_click) {
    camera.target.reset();
    camera.yaw = kDefaultYaw;
    camera.pitch = kDefaultPitch;
    camera.distance = 1.25f * floor.extent;
    t = floor.default_target;
  }
  // After a change of floor the target moves to the new elevation but keeps its panned x and y.
  if (std::fabs(t.z - floor.elevation) > 0.001f) {
    if (camera.target) (*camera.target)[2] = floor.elevation;
    t.z = floor.elevation;
  }
  return view_camera(t, camera.yaw, camera.pitch, camera.distance, view);
}

// [SECTION] Scene

FloorMesh textured_floor_mesh(const ViewCamera& camera, float x0, float y0, float x1, float y1, Color tint,
                              float z) {
  // The vertices carry no depth, so an image is stretched linearly inside each triangle. Many
  // small cells keep that close to true perspective and let the floor drop out cell by cell near
  // the camera.
  constexpr int n = kFloorMeshSteps + 1;
  FloorMesh mesh;
  mesh.tint = tint;
  mesh.vertices.reserve(n * n);
  std::array<int, n * n> slot;
  for (int k = 0; k < n; ++k)
    for (int l = 0; l < n; ++l) {
      const float u = static_cast<float>(l) / kFloorMeshSteps, v = static_cast<float>(k) / kFloorMeshSteps;
      const auto p = project_point(camera, {x0 + (x1 - x0) * u, y0 + (y1 - y0) * v, z});
      // Points that fail to project get no vertex, so the grid position no longer equals the
      // vertex index; `slot` maps one to the other, with -1 for none.
      slot[k * n + l] = p ? static_cast<int>(mesh.vertices.size()) : -1;
      if (p) mesh.vertices.push_back({{p->x, p->y}, {u, v}});
    }
  mesh.indices.reserve(kFloorMeshSteps * kFloorMeshSteps * 6);
  for (int k = 0; k < kFloorMeshSteps; ++k)
    for (int l = 0; l < kFloorMeshSteps; ++l) {
      const int a = slot[k * n + l], b = slot[k * n + l + 1];
      const int c = slot[(k + 1) * n + l + 1], d = slot[(k + 1) * n + l];
      if (a < 0 || b < 0 || c < 0 || d < 0) continue;
      // Two triangles sharing the diagonal a-c. The 16-bit indices allow at most 65536 vertices,
      // so kFloorMeshSteps may not exceed 255.
      for (int i : {a, b, c, a, c, d}) mesh.indices.push_back(static_cast<uint16_t>(i));
    }
  return mesh;
}

FloorScene floor_scene(const FloorView& floor, float elevation, bool dimmed) {
  float height = floor.info.height_m;
  // Walls are drawn at least as high as the highest access point, so no marker floats above them.
  for (const AccessPoint& ap : floor.aps) height = fmax_num(height, ap.height_m);
  return FloorScene{floor.walls, floor.aps, floor.info.offset_m, elevation, height, dimmed};
}

namespace {

void wall_faces(std::vector<SceneFace>& faces, const ViewCamera& camera, const FloorScene& floor,
                const Wall& wall, const MaterialLibrary& materials) {
  const Vec2 a{wall.segment.a.x + floor.offset.x, wall.segment.a.y + floor.offset.y};
  const Vec2 b{wall.segment.b.x + floor.offset.x, wall.segment.b.y + floor.offset.y};
  const float len = std::hypot(b.x - a.x, b.y - a.y);
  // A wall this short has no usable direction, and dividing by its length would spoil the corners.
  // NaN lengths stop here too.
  if (!(len >= 1e-4f)) return;
  const Material* material = nullptr;
  for (const Material& m : materials.materials)
    if (m.id == wall.material) {
      material = &m;
      break;
    }
  const Color c = material ? Color{material->color.r, material->color.g, material->color.b, 255}
                           : scene_colors::kUnknownMaterial;
  // The wall's own thickness comes first, then its material's, then 10 cm.
  float thickness_cm = 10.0f;
  if (wall.thickness_cm)
    thickness_cm = *wall.thickness_cm;
  else if (material && material->thickness_cm)
    thickness_cm = *material->thickness_cm;
  // Centimetres to half the thickness in metres: 10 cm gives 0.05 m to each side of the centre
  // line.
  const float t = thickness_cm * 0.005f;
  const Vec2 d{(b.x - a.x) / len, (b.y - a.y) / len};
  const Vec2 n{-d.y, d.x};
  const float z0 = floor.elevation, z1 = floor.elevation + floor.wall_height;
  const Vec3 ap0{a.x + t * n.x, a.y + t * n.y, z0}, am0{a.x - t * n.x, a.y - t * n.y, z0};
  const Vec3 bp0{b.x + t * n.x, b.y + t * n.y, z0}, bm0{b.x - t * n.x, b.y - t * n.y, z0};
  const Vec3 ap1{ap0.x, ap0.y, z1}, am1{am0.x, am0.y, z1}, bp1{bp0.x, bp0.y, z1}, bm1{bm0.x, bm0.y, z1};
  struct Quad {
    std::array<Vec3, 4> corners;
    Vec3 normal;
  };
  // The order matters, as dimmed floors draw only the first two quads. Opposite faces share a
  // normal, which suffices because the shading takes the absolute value.
  const Quad quads[] = {
      {{ap0, bp0, bp1, ap1}, {n.x, n.y, 0}},  // side +
      {{am0, bm0, bm1, am1}, {n.x, n.y, 0}},  // side -
      {{ap1, bp1, bm1, am1}, {0, 0, 1}},      // top
      {{ap0, am0, am1, ap1}, {d.x, d.y, 0}},  // end A
      {{bp0, bm0, bm1, bp1}, {d.x, d.y, 0}},  // end B
  };
  const int count = floor.dimmed ? 2 : 5;
  for (int q = 0; q < count; ++q) {
    SceneFace face;
    face.kind = FaceKind::WallFace;
    bool drawable = true;
    Vec3 mean;
    for (int i = 0; i < 4; ++i) {
      const Vec3 p = quads[q].corners[i];
      const auto s = project_point(camera, p);
      if (!s) {
        drawable = false;
        break;
      }
      face.points[i] = {s->x, s->y};
      mean = {mean.x + p.x / 4, mean.y + p.y / 4, mean.z + p.z / 4};
    }
    if (!drawable) continue;
    face.key = view_depth(camera, mean);
    if (floor.dimmed) {
      face.fill = straight_from_premultiplied(scene_colors::kOtherWallFillPremul);
      face.stroke = straight_from_premultiplied(scene_colors::kOtherWallEdgePremul);
    } else {
      const Vec3 nm = quads[q].normal;
      // A fixed light along the plan direction (0.6, -1), normalised.
      const float s = nm.z > 0.5f ? 1.0f : 0.6f + 0.4f * std::fabs(0.51449573f * nm.x - 0.8574929f * nm.y);
      // Upright faces get a factor from 0.6 to 1. The long sides of a wall along x get about 0.94,
      // those of a wall along y about 0.81, so a channel of 200 becomes 189 or 161.
      auto shade = [&](uint8_t v) { return clamp_byte(round_half_away(static_cast<float>(v) * s)); };
      // In double: 0.45f lies below 0.45 and would drop a whole unit from
      // channels such as 200.
      auto edge = [](uint8_t v) { return static_cast<uint8_t>(static_cast<double>(v) * 0.45); };
      face.fill = {shade(c.r), shade(c.g), shade(c.b), 165};
      face.stroke = {edge(c.r), edge(c.g), edge(c.b), 230};
    }
    faces.push_back(std::move(face));
  }
}

void marker_face(std::vector<SceneFace>& faces, const ViewCamera& camera, const FloorScene& floor,
                 const AccessPoint& ap, Band band) {
  const float x = ap.position.x + floor.offset.x, y = ap.position.y + floor.offset.y;
  const Vec3 world{x, y, floor.elevation + ap.height_m};
  const auto p = project_point(camera, world);
  const auto g = project_point(camera, {x, y, floor.elevation});
  // Both the marker and its foot on the floor must project, or nothing is drawn.
  if (!p || !g) return;
  SceneFace face;
  face.kind = FaceKind::Marker;
  face.key = p->depth;
  face.point = {p->x, p->y};
  face.foot = {g->x, g->y};
  face.dimmed = floor.dimmed;
  face.label = ap.name;
  if (floor.dimmed) {
    face.fill = straight_from_premultiplied(scene_colors::kOtherApPremul);
    face.stroke = straight_from_premultiplied(scene_colors::kOtherOutlinePremul);
  } else {
    face.fill = access_point_active_on(ap, band) ? scene_colors::kApActive : scene_colors::kApIdle;
    face.stroke = straight_from_premultiplied(scene_colors::kOutlinePremul);
    if (ap.mount == Mount::Wall) {
      // The aim point lies 1.2 m ahead at the same height; angle 0 points along plan x. If it
      // cannot be projected the marker is still added, without an aim.
      const float theta = ap.orientation_deg * 0.017453292f;
      if (const auto e = project_point(
              camera, {world.x + 1.2f * std::cos(theta), world.y + 1.2f * std::sin(theta), world.z}))
        face.aim = Vec2{e->x, e->y};
    }
  }
  // A disc of 0.25 m seen at that depth, held between 4 and 14 pixels: focal length 858 at depth
  // 20 gives about 10.7. Dimming scales after the clamp, so those can go down to 2.8.
  face.radius = std::clamp(0.25f * camera.focal / p->depth, 4.0f, 14.0f);
  if (floor.dimmed) face.radius *= 0.7f;
  faces.push_back(std::move(face));
}

}  // namespace

void floor_scene_faces(std::vector<SceneFace>& faces, const ViewCamera& camera, const FloorScene& floor,
                       const MaterialLibrary& materials, Band band) {
  for (const Wall& wall : floor.walls) wall_faces(faces, camera, floor, wall, materials);
  for (const AccessPoint& ap : floor.aps) marker_face(faces, camera, floor, ap, band);
}

// The arguments are swapped to put the largest depth first, and equal keys keep the order they
// were added in. A plain < would break the ordering std::stable_sort needs if a key were NaN.
void sort_faces_far_to_near(std::vector<SceneFace>& faces) {
  std::stable_sort(faces.begin(), faces.end(),
                   [](const SceneFace& a, const SceneFace& b) { return total_less(b.key, a.key); });
}

Scene3d build_scene(const Project& project, const ViewCamera& camera, const FloorValues& floor,
                    const SceneOptions& options) {
  Scene3d scene;
  const std::size_t current = static_cast<std::size_t>(project.active_floor);
  if (options.other_floors && project.floor_count() > 1) {
    for (std::size_t i = 0; i < project.floor_count(); ++i) {
      if (i == current) continue;
      const FloorView other = floor_view(project, i);
      const float e = floor_elevation(project, i);
      const SizeM size = plan_size_m(other.plan);
      const Vec2 o = other.info.offset_m;
      // Floors before the active one get a list of their own. Later ones share `main` with the
      // active floor, so that their faces are sorted against each other.
      std::vector<SceneFace>& list = i < current ? scene.lower : scene.main;
      const Vec3 corners[] = {{o.x, o.y, e},
                              {o.x + size.width, o.y, e},
                              {o.x + size.width, o.y + size.height, e},
                              {o.x, o.y + size.height, e}};
      SceneFace slab;
      slab.kind = FaceKind::Slab;
      bool drawable = true;
      for (int k = 0; k < 4 && drawable; ++k) {
        const auto s = project_point(camera, corners[k]);
        if (s) slab.points[k] = {s->x, s->y};
        drawable = s.has_value();
      }
      if (drawable) {
        // Sorted as if it lay its size farther than its centre, so that a
        // floor's own walls come in front of its slab.
        slab.key = view_depth(camera, {o.x + size.width / 2, o.y + size.height / 2, e}) +
                   fmax_num(size.width, size.height);
        slab.fill = straight_from_premultiplied(scene_colors::kSlabFillPremul);
        slab.stroke = straight_from_premultiplied(scene_colors::kSlabEdgePremul);
        list.push_back(std::move(slab));
      }
      floor_scene_faces(list, camera, floor_scene(other, e, true), project.materials, options.band);
    }
  }
  sort_faces_far_to_near(scene.lower);

  // White leaves the colours of the plan image unchanged.
  const Color plan_tint = options.plan_textured ? Color{255, 255, 255, 255} : scene_colors::kPlainPlan;
  scene.plan = textured_floor_mesh(camera, floor.offset.x, floor.offset.y, floor.offset.x + floor.width_m,
                                   floor.offset.y + floor.height_m, plan_tint, floor.elevation);
  if (options.heatmap) {
    // The heatmap covers its grid, not the plan: 40 columns of 0.5 m span 20 m from the grid's
    // origin.
    const GridSpec& g = *options.heatmap;
    const float x0 = floor.offset.x + g.origin.x, y0 = floor.offset.y + g.origin.y;
    // The image is straight alpha: only the alpha carries the opacity.
    const Color tint{255, 255, 255, heatmap_tint(options.heatmap_opacity)};
    scene.heatmap =
        textured_floor_mesh(camera, x0, y0, x0 + static_cast<float>(g.cols) * g.cell_m,
                            y0 + static_cast<float>(g.rows) * g.cell_m, tint, floor.elevation + 0.01f);
  }

  floor_scene_faces(scene.main, camera, floor_scene(floor_view(project, current), floor.elevation, false),
                    project.materials, options.band);
  // Must follow both the other floors and the active one, as each only appends its faces.
  sort_faces_far_to_near(scene.main);
  return scene;
}

}  // namespace varnoke
