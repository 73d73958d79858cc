/*
 * Checks the 3D view bottom up: the measures of a floor, an orbit camera stepped by one frame of
 * input, the projection of points, and the faces and meshes built from walls, access points and
 * whole floors. Projection is tested against numbers worked out by hand, and the scene tests then
 * use project_point and view_depth to say where things should land, so a fault in projection shows
 * up in both. Depth along the view direction links the parts: it decides whether a point can be
 * drawn, how large a marker gets and in which order faces are painted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <varnoke/app/look/palette.hpp>
#include <varnoke/app/view3d/view3d.hpp>
#include <varnoke/core/numeric.hpp>

namespace varnoke {
namespace {

// Feeds coordinates and heights that are not numbers. NaN compares unequal even to itself, so the
// tests look for an empty result, a missing value or std::isnan instead of an expected NaN.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// An uncalibrated 2000 x 1000 px plan: 100 x 50 m, extent 100.
Project plan_project() {
  Project p;
  p.plan = {2000, 1000, std::nullopt};
  return p;
}

// Both floors have the same plan size, so a difference between their values comes from the floor
// index or its offset. After the switch the project's own fields stand for the active floor, which
// is why a test can then write floor_info directly.
Project two_floors(uint64_t active) {
  Project p = plan_project();
  Floor upper;
  upper.plan = p.plan;
  p.other_floors.push_back(upper);
  set_active_floor(p, active);
  return p;
}

Radio radio(Band band) {
  Radio r;
  // Channel 6 goes with 2.4 GHz, and 36 with whichever other band is passed.
  r.channel = {band, static_cast<uint16_t>(band == Band::G2_4 ? 6 : 36), ChannelWidth::Mhz20};
  return r;
}

AccessPoint access_point(uint32_t id, Vec2 at, float height_m, std::vector<Radio> radios = {}) {
  AccessPoint ap;
  ap.id = id;
  ap.name = "AP " + std::to_string(id);
  ap.position = at;
  ap.height_m = height_m;
  ap.radios = std::move(radios);
  return ap;
}

// [SECTION] Camera

TEST(FloorValues, UncalibratedPlanAndElevation) {
  const FloorValues v = floor_values(plan_project(), 0);
  // Without a calibration the scale is 20 px per metre: 2000 / 20 = 100 m wide and 1000 / 20 = 50
  // m high. The extent is the longer side and the default target the middle of the plan.
  EXPECT_FLOAT_EQ(v.ppm, 20);
  EXPECT_FLOAT_EQ(v.width_m, 100);
  EXPECT_FLOAT_EQ(v.height_m, 50);
  EXPECT_FLOAT_EQ(v.extent, 100);
  EXPECT_EQ(v.default_target, (Vec3{50, 25, 0}));

  Project empty;
  EXPECT_FLOAT_EQ(floor_values(empty, 0).extent, 1);  // a plan of zero size

  Project upper = two_floors(1);
  upper.floor_info.offset_m = {2, 3};
  const FloorValues u = floor_values(upper, 1);
  // Floor 1 stands on one storey of 3 m. The floor's offset moves the target too: 50 + 2, 25 + 3,
  // at height 3.
  EXPECT_FLOAT_EQ(u.elevation, 3);
  EXPECT_EQ(u.default_target, (Vec3{52, 28, 3}));
}

// One row of the table: a camera, one frame of input, and the camera expected after it. An unset
// target in expected means that the step must leave it unset.
struct CameraCase {
  const char* name;
  OrbitCamera start;
  OrbitInput input;
  OrbitCamera expected;
};

// Without the last argument the target stays unset, which means the camera follows the floor's
// default target. A distance of 0 means it has not been chosen yet.
OrbitCamera cam(float yaw, float pitch, float distance, std::optional<std::array<float, 3>> target = {}) {
  return OrbitCamera{target, yaw, pitch, distance};
}

// Leaves hovered off, so these rows also show that a drag works without it.
OrbitInput rotate(float dx, float dy) {
  OrbitInput in;
  in.rotating = true;
  in.delta = {dx, dy};
  return in;
}
OrbitInput pan(float dx, float dy) {
  OrbitInput in;
  in.panning = true;
  in.delta = {dx, dy};
  return in;
}
// The defaults describe a pointer resting over the view: no wheel movement and a zoom factor of 1,
// which changes nothing. Such a frame still applies the distance limits.
OrbitInput hover(float scroll = 0, float zoom_factor = 1, bool double_click = false) {
  OrbitInput in;
  in.hovered = true;
  in.scroll = scroll;
  in.zoom_factor = zoom_factor;
  in.double_click = double_click;
  return in;
}

// A drag turns yaw by -0.008 and pitch by 0.006 per point: (5, 5) gives -0.04 and +0.03. Dragging
// 1000 down would take pitch from 0.85 to 6.85, so it stops at 1.53; dragging up stops at 0.12.
TEST(OrbitCamera, StepsOverOneFrameOfInput) {
  const float y0 = 0.35f, p0 = 0.85f;
  // The wheel scales distance by exp(-0.0015 x scroll). At 590 m a scroll of -1000 would give
  // about 2644 m and is cut to 600, six times the extent. A pinch divides the distance by its
  // factor and wins over the wheel: with factor 2 and scroll 100 together, 100 m becomes 50, not
  // 43.
  const CameraCase cases[] = {
      {"unset distance becomes 1.25 x extent", cam(y0, p0, 0), {}, cam(y0, p0, 125)},
      {"primary drag 100 right turns yaw by -0.8", cam(y0, p0, 50), rotate(100, 0), cam(y0 - 0.8f, p0, 50)},
      {"primary drag 1000 down stops pitch at 1.53", cam(y0, p0, 50), rotate(0, 1000), cam(y0, 1.53f, 50)},
      {"primary drag up stops pitch at 0.12", cam(y0, p0, 50), rotate(0, -1000), cam(y0, 0.12f, 50)},
      {"wheel +100 multiplies by exp(-0.15)", cam(y0, p0, 100), hover(100),
       cam(y0, p0, 100 * std::exp(-0.15f))},
      {"wheel ignored when not hovered", cam(y0, p0, 100),
       [] {
         // Built by hand because hover() would set hovered, and this row needs a wheel movement
         // without it.
         OrbitInput in;
         in.scroll = 100;
         return in;
       }(),
       cam(y0, p0, 100)},
      {"wheel out stops at 6 x extent", cam(y0, p0, 590), hover(-1000), cam(y0, p0, 600)},
      {"wheel in stops at 1 m", cam(y0, p0, 1.5f), hover(5000), cam(y0, p0, 1)},
      {"hovering clamps a distance past the limit", cam(y0, p0, 900), hover(), cam(y0, p0, 600)},
      {"pinch factor 2 halves", cam(y0, p0, 100), hover(100, 2), cam(y0, p0, 50)},
      {"pinch stops at 1 m", cam(y0, p0, 1.5f), hover(0, 2), cam(y0, p0, 1)},
      {"1-point pan at 10 m, yaw 0", cam(0, p0, 10), pan(1, 0),
       cam(0, p0, 10, std::array<float, 3>{50 - 10 / 643.35f, 25, 0})},
      {"rotation never sets the target", cam(0, p0, 10), rotate(5, 5), cam(-0.04f, p0 + 0.03f, 10)},
      {"double click restores the start", cam(2, 0.3f, 40, std::array<float, 3>{1, 2, 0}), hover(0, 1, true),
       cam(y0, p0, 125)},
  };
  // The plan's extent of 100 m gives the table its start distance of 125 and its upper limit of
  // 600.
  const ScreenRect view{0, 0, 800, 600};
  const FloorValues floor = floor_values(plan_project(), 0);
  for (const CameraCase& c : cases) {
    SCOPED_TRACE(c.name);
    OrbitCamera camera = c.start;
    step_orbit_camera(camera, floor, c.input, view);
    EXPECT_NEAR(camera.yaw, c.expected.yaw, 1e-5);
    EXPECT_NEAR(camera.pitch, c.expected.pitch, 1e-5);
    EXPECT_NEAR(camera.distance, c.expected.distance, 1e-3);
    // Must be an assert: the loop below reads the expected target whenever the camera has one, so
    // the test has to stop if only one of them is set. With no target the loop ends at once.
    ASSERT_EQ(camera.target.has_value(), c.expected.target.has_value());
    for (int i = 0; camera.target && i < 3; ++i)
      EXPECT_NEAR((*camera.target)[i], (*c.expected.target)[i], 1e-5);
  }
}

TEST(OrbitCamera, FocalLengthGivesAFiftyDegreeField) {
  // Half the view height over the tangent of half the field: 300 / tan(25 degrees) = 643.35. At a
  // distance of 10 m one point of drag is then 10 / 643.35 = 0.01554 m.
  EXPECT_NEAR(view_camera({}, 0, 0.5f, 10, {0, 0, 800, 600}).focal, 643.35, 0.01);
  // The 1-point pan moves the target by about 0.01554 m.
  OrbitCamera camera = cam(0, 0.85f, 10);
  step_orbit_camera(camera, floor_values(plan_project(), 0), pan(1, 0), {0, 0, 800, 600});
  EXPECT_NEAR(50 - (*camera.target)[0], 0.01554, 1e-5);
}

TEST(OrbitCamera, TargetFollowsTheFloorHeight) {
  const Project upper = two_floors(1);
  const FloorValues floor = floor_values(upper, 1);
  const ScreenRect view{0, 0, 800, 600};

  // The target was set at height 0, but the floor lies at 3 m. A step without input must still
  // lift it to 3 and keep x and y as they were panned.
  OrbitCamera panned = cam(0.35f, 0.85f, 20, std::array<float, 3>{5, 4, 0});
  ViewCamera v = step_orbit_camera(panned, floor, {}, view);
  EXPECT_EQ(panned.target, (std::array<float, 3>{5, 4, 3}));
  // The horizontal part of the camera's distance: 20 x cos(0.85) is about 13.2 m. That puts the
  // eye near x = 9.53 and z = 18.03, measured from the lifted target.
  const float d = 20 * std::cos(0.85f);
  EXPECT_NEAR(v.eye.x, 5 + d * std::sin(0.35f), 1e-4);
  EXPECT_NEAR(v.eye.z, 3 + 20 * std::sin(0.85f), 1e-4);

  // A camera that was never panned keeps its target unset, so it moves along with the floor's
  // centre. The centre must then project to the middle of the 800 x 600 view.
  OrbitCamera centred = cam(0.35f, 0.85f, 20);
  v = step_orbit_camera(centred, floor, {}, view);
  EXPECT_FALSE(centred.target.has_value());
  // It looks at the new floor's plan centre.
  const auto centre = project_point(v, floor.default_target);
  ASSERT_TRUE(centre.has_value());
  EXPECT_NEAR(centre->x, 400, 1e-3);
  EXPECT_NEAR(centre->y, 300, 1e-3);
}

TEST(ProjectPoint, NearLimitBehindAndNaN) {
  // Set by hand instead of through view_camera, so that depth equals y and the results can be
  // worked out in the head.
  ViewCamera c;
  c.centre = {400, 300};
  c.eye = {0, 0, 0};
  c.forward = {0, 1, 0};
  c.right = {1, 0, 0};
  c.up = {0, 0, 1};
  c.focal = 100;
  struct Case {
    Vec3 p;
    bool drawable;
    float x, y;
  };
  // Point (1, 2, 1) lands at 400 + 100 x 1 / 2 = 450 and 300 - 100 x 1 / 2 = 250, as screen y
  // grows downward. A depth of exactly kNearDepth is still drawable. In the last row 1e38 times
  // the focal length 100 is beyond the largest float, and a result that is not finite counts as
  // not drawable.
  const Case cases[] = {
      {{1, 2, 1}, true, 450, 250},   {{0, 0.06f, 0}, true, 400, 300}, {{0, kNearDepth, 0}, true, 400, 300},
      {{0, 0.049f, 0}, false, 0, 0}, {{0, -2, 0}, false, 0, 0},       {{kNaN, 2, 0}, false, 0, 0},
      {{0, kNaN, 0}, false, 0, 0},   {{0, 2, kNaN}, false, 0, 0},     {{0, 0.05f, 1e38f}, false, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.p.x << ", " << k.p.y << ", " << k.p.z);
    const auto s = project_point(c, k.p);
    ASSERT_EQ(s.has_value(), k.drawable);
    if (!s) continue;
    EXPECT_NEAR(s->x, k.x, 1e-3);
    EXPECT_NEAR(s->y, k.y, 1e-3);
    EXPECT_NEAR(s->depth, k.p.y, 1e-6);
  }
}

// [SECTION] Scene

TEST(SceneColors, PremultipliedEntriesBecomeStraightAlpha) {
  using namespace scene_colors;
  struct Case {
    Color premultiplied, straight;
  };
  // Each channel becomes channel x 255 / alpha. In the last row 200 gives 510, which is cut to
  // 255, and 10 gives 25.5, which becomes 26. Alpha 0 must give all zeros, since there is nothing
  // to divide by.
  const Case cases[] = {
      {kSlabFillPremul, {174, 185, 197, 22}},
      {kSlabEdgePremul, {121, 130, 151, 110}},
      {kOtherWallFillPremul, {148, 161, 174, 38}},
      {kOtherWallEdgePremul, {119, 130, 150, 90}},
      {kOtherApPremul, {109, 129, 169, 140}},
      {kOutlinePremul, {255, 255, 255, 200}},
      {kOtherOutlinePremul, {255, 255, 255, 90}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
      {{9, 9, 9, 0}, {0, 0, 0, 0}},
      {{255, 255, 255, 255}, {255, 255, 255, 255}},
      {{200, 10, 0, 100}, {255, 26, 0, 100}},  // a channel above alpha is clamped
  };
  for (const Case& c : cases) EXPECT_EQ(straight_from_premultiplied(c.premultiplied), c.straight);
}

// A camera well away from a wall near the origin, every corner in front.
ViewCamera overview_camera() {
  // The target is the middle of the wall from (0, 0) to (2, 0), 3 m high, which most wall tests
  // here use.
  return view_camera({1, 0, 1.5f}, 0.35f, 0.5f, 30, {0, 0, 800, 600});
}

// Builds a floor holding just this wall, with no access points and no offset, so the indices in
// the result are the wall's own face order: the two sides, the top, then the ends.
std::vector<SceneFace> faces_of(const Wall& wall, const MaterialLibrary& materials, bool dimmed = false,
                                float height = 3) {
  std::vector<Wall> walls{wall};
  FloorScene floor{walls, {}, {}, 0, height, dimmed};
  std::vector<SceneFace> faces;
  floor_scene_faces(faces, overview_camera(), floor, materials, Band::G5);
  return faces;
}

// The id is 7, the material most walls here refer to; a wall with another id has no material in
// this library.
MaterialLibrary one_material(Rgba color, std::optional<float> thickness_cm = {}) {
  MaterialLibrary lib;
  lib.materials.push_back(Material{7, "Brick", color, {}, thickness_cm});
  return lib;
}

// Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. A point
// that fails to project is reported, and the caller goes on with (0, 0).
Vec2 projected(const ViewCamera& c, Vec3 p) {
  const auto s = project_point(c, p);
  EXPECT_TRUE(s.has_value());
  return s ? Vec2{s->x, s->y} : Vec2{};
}

TEST(WallFaces, TenCentimetresByDefaultFiveFacesWithDepthKeys) {
  // Neither the wall nor its material has a thickness, so the default of 10 cm applies and each
  // side lies 0.05 m from the segment.
  const Wall wall{{{0, 0}, {2, 0}}, 7, std::nullopt};
  const std::vector<SceneFace> faces = faces_of(wall, one_material({200, 100, 50, 255}));
  ASSERT_EQ(faces.size(), 5u);
  const ViewCamera c = overview_camera();
  // Side +: n = (0, 1), 0.05 m off the segment.
  const Vec3 corners[] = {{0, 0.05f, 0}, {2, 0.05f, 0}, {2, 0.05f, 3}, {0, 0.05f, 3}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(faces[0].points[i].x, projected(c, corners[i]).x, 1e-3);
    EXPECT_NEAR(faces[0].points[i].y, projected(c, corners[i]).y, 1e-3);
  }
  // The key is the depth of the face's centre: the mean of the four corners above is (1, 0.05,
  // 1.5).
  EXPECT_NEAR(faces[0].key, view_depth(c, {1, 0.05f, 1.5f}), 1e-4);
  EXPECT_NEAR(faces[1].points[0].y, projected(c, {0, -0.05f, 0}).y, 1e-3);
  for (const SceneFace& f : faces) EXPECT_EQ(f.kind, FaceKind::WallFace);

  // Its own thickness wins over the material's.
  const Wall thick{{{0, 0}, {2, 0}}, 7, 40.0f};
  // 40 cm puts the side 0.2 m off the segment, although the material says 20 cm. With no thickness
  // of its own, the wall below takes the material's 20 cm, so 0.1 m.
  const std::vector<SceneFace> t = faces_of(thick, one_material({200, 100, 50, 255}, 20.0f));
  EXPECT_NEAR(t[0].points[0].y, projected(c, {0, 0.2f, 0}).y, 1e-3);
  const std::vector<SceneFace> m = faces_of(wall, one_material({200, 100, 50, 255}, 20.0f));
  EXPECT_NEAR(m[0].points[0].y, projected(c, {0, 0.1f, 0}).y, 1e-3);

  // A segment of 0.00005 m is too short to give a direction for the sides, and one with a NaN end
  // has none. Both must give no faces rather than broken ones.
  EXPECT_TRUE(faces_of(Wall{{{1, 1}, {1, 1.00005f}}, 7, {}}, one_material({})).empty());
  EXPECT_TRUE(faces_of(Wall{{{kNaN, 1}, {1, 2}}, 7, {}}, one_material({})).empty());
}

TEST(WallFaces, ShadeAndColours) {
  const MaterialLibrary lib = one_material({200, 100, 50, 255});
  struct Case {
    const char* name;
    Vec2 direction;  // of the segment
    Color side;      // expected fill of both sides
  };
  // The sides are shaded by how the normal n = (-dy, dx) lies to the light. At S = 0.6 the colour
  // (200, 100, 50) becomes (120, 60, 30), while alpha stays 165. Both sides get the same fill, so
  // the sign of n does not matter.
  const Case cases[] = {
      // n = (0.8574929, 0.51449573): along the light's cross direction, S = 0.6.
      {"side S 0.6", {0.51449573f, -0.8574929f}, {120, 60, 30, 165}},
      // n = (0.51449573, -0.8574929): facing the light, S = 1.
      {"side S 1.0", {-0.8574929f, -0.51449573f}, {200, 100, 50, 165}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::vector<SceneFace> f =
        faces_of(Wall{{{0, 0}, {2 * k.direction.x, 2 * k.direction.y}}, 7, {}}, lib);
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[0].fill, k.side);
    EXPECT_EQ(f[1].fill, k.side);
    EXPECT_EQ(f[2].fill, (Color{200, 100, 50, 165}));  // the top is always S = 1
    for (const SceneFace& face : f) EXPECT_EQ(face.stroke, (Color{90, 45, 22, 230}));
  }

  // Material 99 is not in the library, so the wall is drawn in grey 150 instead of being left out.
  // The stroke is 0.45 times the unshaded colour, as for known materials: 67.5 gives 67 here, and
  // 22.5 gave 22 above.
  const std::vector<SceneFace> unknown = faces_of(Wall{{{0, 0}, {2, 0}}, 99, {}}, lib);
  ASSERT_EQ(unknown.size(), 5u);
  EXPECT_EQ(unknown[2].fill, (Color{150, 150, 150, 165}));
  EXPECT_EQ(unknown[2].stroke, (Color{67, 67, 67, 230}));

  // A dimmed wall ignores its material and the shading. Its colours are the straight forms of
  // kOtherWallFillPremul and kOtherWallEdgePremul from the colour test.
  const std::vector<SceneFace> other = faces_of(Wall{{{0, 0}, {2, 0}}, 7, {}}, lib, true);
  ASSERT_EQ(other.size(), 2u);  // the sides only
  for (const SceneFace& face : other) {
    EXPECT_EQ(face.fill, (Color{148, 161, 174, 38}));
    EXPECT_EQ(face.stroke, (Color{119, 130, 150, 90}));
  }
}

TEST(WallFaces, CameraInsideAWallDropsTheFacesBehindTheEye) {
  const std::vector<Wall> walls{Wall{{{-5, 0}, {5, 0}}, 7, 100.0f}};
  // Eye at (0, 0, 1.5), in the middle of the box, looking along +x.
  const ViewCamera c = view_camera({2.9784f, 0, 1.1408f}, -1.5707963f, 0.12f, 3, {0, 0, 800, 600});
  // Guards the setup: with yaw at -90 degrees the eye is 3 x cos(0.12) = 2.9784 m back from the
  // target in x and 3 x sin(0.12) = 0.3592 m above it. If the orbit formula changed, the eye could
  // leave the wall and the test would no longer check this case.
  ASSERT_NEAR(c.eye.x, 0, 1e-3);
  ASSERT_NEAR(c.eye.z, 1.5f, 1e-3);
  std::vector<SceneFace> faces;
  floor_scene_faces(faces, c, FloorScene{walls, {}, {}, 0, 3, false}, one_material({}), Band::G5);
  // Sides and top straddle the eye; the end ahead remains.
  ASSERT_EQ(faces.size(), 1u);
  // A face with one corner behind the eye is dropped whole, not clipped, so a face that is kept
  // has four finite points.
  for (const Vec2& p : faces[0].points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(FloorSceneTest, WallsRiseToTheHighestAccessPoint) {
  FloorInfo info;  // 3 m tall
  const std::vector<Wall> walls;
  const std::vector<Survey> surveys;
  FloorPlan plan;
  struct Case {
    float ap_height, wall_height;
  };
  // The wall height is the larger of the storey's 3 m and the highest access point. A NaN height
  // must not spread into the result, so that row stays at 3.
  for (const Case c : {Case{3, 3}, Case{4, 4}, Case{2, 3}, Case{kNaN, 3}}) {
    const std::vector<AccessPoint> aps{access_point(1, {1, 1}, c.ap_height)};
    EXPECT_FLOAT_EQ(floor_scene(FloorView{info, plan, walls, aps, surveys}, 6, false).wall_height,
                    c.wall_height);
  }
}

TEST(MarkerFaces, DiscColourRadiusAimAndLabel) {
  const ViewCamera c = overview_camera();
  // Its only radio is on 2.4 GHz, which lets the same access point show both the coloured disc and
  // the grey one for a band it does not serve.
  std::vector<AccessPoint> aps{access_point(1, {1, 0}, 2.5f, {radio(Band::G2_4)})};
  aps[0].mount = Mount::Wall;
  aps[0].orientation_deg = 90;
  // The floor's offset of (0.5, 0) moves the access point from x = 1 to 1.5, which the expected
  // positions below include.
  auto marker = [&](Band band, bool dimmed) {
    std::vector<SceneFace> faces;
    floor_scene_faces(faces, c, FloorScene{{}, aps, {0.5f, 0}, 0, 3, dimmed}, {}, band);
    EXPECT_EQ(faces.size(), 1u);
    return faces.empty() ? SceneFace{} : faces[0];
  };
  const SceneFace grey = marker(Band::G5, false);
  EXPECT_EQ(grey.fill, (Color{130, 130, 130, 255}));
  const SceneFace blue = marker(Band::G2_4, false);
  EXPECT_EQ(blue.fill, (Color{40, 110, 220, 255}));
  EXPECT_EQ(blue.stroke, (Color{255, 255, 255, 200}));
  EXPECT_EQ(blue.label, "AP 1");
  EXPECT_EQ(blue.kind, FaceKind::Marker);
  EXPECT_NEAR(blue.point.x, projected(c, {1.5f, 0, 2.5f}).x, 1e-3);
  EXPECT_NEAR(blue.foot.y, projected(c, {1.5f, 0, 0}).y, 1e-3);
  EXPECT_NEAR(blue.key, view_depth(c, {1.5f, 0, 2.5f}), 1e-4);
  ASSERT_TRUE(blue.aim.has_value());  // 1.2 m along +y at 90 degrees
  EXPECT_NEAR(blue.aim->y, projected(c, {1.5f, 1.2f, 2.5f}).y, 1e-2);
  // The disc stands for 0.25 m at the marker's depth. Here that is about 160.8 / 29.4 = 5.5
  // points, inside the limits, so this checks the formula and not the clamp.
  EXPECT_NEAR(blue.radius, std::clamp(0.25f * c.focal / blue.key, 4.0f, 14.0f), 1e-4);

  const SceneFace other = marker(Band::G2_4, true);
  EXPECT_EQ(other.fill, (Color{109, 129, 169, 140}));
  EXPECT_EQ(other.stroke, (Color{255, 255, 255, 90}));
  EXPECT_TRUE(other.dimmed);
  EXPECT_FALSE(other.aim.has_value());
  // The factor 0.7 comes after the clamp: about 5.5 x 0.7 = 3.8, below the limit of 4 that holds
  // for a current marker.
  EXPECT_NEAR(other.radius, blue.radius * 0.7f, 1e-4);

  // On screen the disc stays between 4 and 14 points.
  const ViewCamera close = view_camera({1.5f, 0, 2.5f}, 0, 0.5f, 1, {0, 0, 800, 600});
  const ViewCamera far = view_camera({1.5f, 0, 2.5f}, 0, 0.5f, 500, {0, 0, 800, 600});
  for (auto [camera, radius] : {std::pair{close, 14.0f}, std::pair{far, 4.0f}}) {
    std::vector<SceneFace> faces;
    floor_scene_faces(faces, camera, FloorScene{{}, aps, {0.5f, 0}, 0, 3, false}, {}, Band::G5);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_FLOAT_EQ(faces[0].radius, radius);
  }

  aps[0].height_m = kNaN;
  std::vector<SceneFace> none;
  floor_scene_faces(none, c, FloorScene{{}, aps, {}, 0, 3, false}, {}, Band::G5);
  EXPECT_TRUE(none.empty());
}

TEST(FloorMeshTest, FullGridAndCellsTouchingADroppedVertex) {
  const Color tint{255, 255, 255, 153};
  const FloorMesh full = textured_floor_mesh(view_camera({50, 25, 0}, 0.35f, 0.85f, 125, {0, 0, 800, 600}), 0,
                                             0, 100, 50, tint, 0);
  // 36 steps a side give 37 x 37 = 1369 vertices and 36 x 36 x 2 = 2592 triangles of three
  // indices. Every vertex lies in front of this camera.
  EXPECT_EQ(full.vertices.size(), 1369u);
  EXPECT_EQ(full.indices.size(), 2592u * 3);
  EXPECT_EQ(full.tint, tint);
  EXPECT_EQ(full.vertices.back().uv, (Vec2{1, 1}));

  // The eye low over the plan rectangle: the part behind it is dropped.
  const ViewCamera c = view_camera({50, 20, 0}, 0.35f, 0.3f, 8, {0, 0, 800, 600});
  const FloorMesh cut = textured_floor_mesh(c, 0, 0, 100, 50, tint, 0);
  constexpr int n = kFloorMeshSteps + 1;
  // Maps a grid vertex to its place in the shortened vertex list, or -1 if it cannot be projected.
  // Counting row by row matters, because the index lists are compared element by element.
  std::vector<int> slot(n * n, -1);
  int drawable = 0;
  for (int k = 0; k < n; ++k)
    for (int l = 0; l < n; ++l)
      if (project_point(c, {100.0f * l / kFloorMeshSteps, 50.0f * k / kFloorMeshSteps, 0}))
        slot[k * n + l] = drawable++;
  std::vector<uint16_t> expected;
  for (int k = 0; k < kFloorMeshSteps; ++k)
    for (int l = 0; l < kFloorMeshSteps; ++l) {
      const int a = slot[k * n + l], b = slot[k * n + l + 1], cc = slot[(k + 1) * n + l + 1],
                d = slot[(k + 1) * n + l];
      // One missing corner drops the whole cell. Keeping one of its triangles would need an index
      // for a vertex that is not in the list.
      if (a < 0 || b < 0 || cc < 0 || d < 0) continue;
      for (int i : {a, b, cc, a, cc, d}) expected.push_back(static_cast<uint16_t>(i));
    }
  // Shows that the camera really cuts the plan; with all or none of the vertices drawable the
  // comparison below would prove little.
  EXPECT_GT(drawable, 0);
  EXPECT_LT(drawable, n * n);
  EXPECT_EQ(cut.vertices.size(), static_cast<std::size_t>(drawable));
  EXPECT_EQ(cut.indices, expected);
}

TEST(PaintingOrder, FarToNearStableAndTotal) {
  std::vector<SceneFace> faces;
  // Equal keys keep their order of insertion, so b stays before e and a before c. Otherwise faces
  // of equal depth could swap places.
  for (auto [key, label] : {std::pair{1.0f, "a"}, {3.0f, "b"}, {1.0f, "c"}, {2.0f, "d"}, {3.0f, "e"}}) {
    SceneFace f;
    f.key = key;
    f.label = label;
    faces.push_back(f);
  }
  sort_faces_far_to_near(faces);
  std::string order;
  for (const SceneFace& f : faces) order += f.label;
  EXPECT_EQ(order, "bedac");

  std::vector<SceneFace> odd(6);
  // A plain less-than on NaN breaks the strict ordering a sort requires. In the total order a
  // positive NaN is above infinity and a negative one below all numbers, so the result is NaN,
  // NaN, infinity, 1, 0, -NaN.
  const float keys[] = {1, kNaN, -kNaN, std::numeric_limits<float>::infinity(), kNaN, 0};
  for (int i = 0; i < 6; ++i) odd[i].key = keys[i];
  sort_faces_far_to_near(odd);
  EXPECT_TRUE(std::isnan(odd[0].key) && std::isnan(odd[1].key));
  EXPECT_EQ(odd[2].key, std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(odd[5].key));
}

TEST(BuildScene, LowerFloorsApartOtherFloorsDimmedHeatMapTint) {
  // Three floors, the middle one current, a wall and an access point on each.
  Project p = plan_project();
  p.walls.push_back(Wall{{{10, 10}, {20, 10}}, 1, {}});
  p.aps.push_back(access_point(1, {30, 20}, 2.5f, {radio(Band::G5)}));
  for (int i = 0; i < 2; ++i) {
    Floor f;
    f.plan = p.plan;
    f.walls = p.walls;
    f.aps = {access_point(2 + i, {40, 20}, 2.5f)};
    p.other_floors.push_back(f);
  }
  set_active_floor(p, 1);
  const FloorValues floor = floor_values(p, 1);
  const ViewCamera c = view_camera(floor.default_target, 0.35f, 0.85f, 125, {0, 0, 800, 600});

  SceneOptions options;
  // 400 x 200 cells of 0.25 m cover the same 100 x 50 m as the plan.
  options.heatmap = GridSpec{{0, 0}, 400, 200, 0.25f};
  const Scene3d scene = build_scene(p, c, floor, options);
  // Floor 0: slab, two dimmed sides, a dimmed marker.
  ASSERT_EQ(scene.lower.size(), 4u);
  for (const SceneFace& f : scene.lower)
    EXPECT_TRUE(f.kind == FaceKind::Slab || f.dimmed || f.fill == (Color{148, 161, 174, 38}));
  EXPECT_EQ(scene.lower.front().kind, FaceKind::Slab);  // its key puts it behind its own floor
  EXPECT_EQ(scene.lower.front().fill, (Color{174, 185, 197, 22}));
  // Floor 2 (4 faces) with the current floor (5 wall faces and a marker).
  EXPECT_EQ(scene.main.size(), 10u);
  int current_markers = 0;
  for (const SceneFace& f : scene.main)
    if (f.kind == FaceKind::Marker && !f.dimmed) ++current_markers;
  EXPECT_EQ(current_markers, 1);
  // No face may be nearer than the one after it; equal keys are allowed. total_less gives this
  // check the same order as the sort.
  for (std::size_t i = 1; i < scene.main.size(); ++i)
    EXPECT_FALSE(total_less(scene.main[i - 1].key, scene.main[i].key));

  EXPECT_EQ(scene.plan.tint, (Color{225, 225, 225, 255}));
  ASSERT_TRUE(scene.heatmap.has_value());
  EXPECT_EQ(scene.heatmap->tint, (Color{255, 255, 255, 153}));
  EXPECT_EQ(scene.heatmap->vertices.size(), 1369u);

  // Without the other floors only the current floor's six faces remain. The plan's tint goes from
  // 225 to full white when it is textured.
  options.other_floors = false;
  options.plan_textured = true;
  options.heatmap.reset();
  const Scene3d alone = build_scene(p, c, floor, options);
  EXPECT_TRUE(alone.lower.empty());
  EXPECT_EQ(alone.main.size(), 6u);
  EXPECT_EQ(alone.plan.tint, (Color{255, 255, 255, 255}));
  EXPECT_FALSE(alone.heatmap.has_value());
}

}  // namespace
}  // namespace varnoke
