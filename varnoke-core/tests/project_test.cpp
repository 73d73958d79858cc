/*
 * Tests how a project holds its floors and how plan scale, materials and access points behave
 * across them. The active floor's data sits directly in Project, the remaining floors sit in
 * other_floors in building order, and active_floor says where the active one belongs. ProjectRepr
 * is the flat form with all floors in one list, and most floor tests build their project through
 * it. Inserting, removing or switching floors must keep the order and the active index in step.
 * The scale tests check that geometry moves with the plan image when its calibration changes.
 */
#include <varnoke/core/project.hpp>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace varnoke {
namespace {

Floor named_floor(const char* name) {
  Floor f;
  f.info.name = name;
  return f;
}

// Floors A, B, C with the given one active.
Project three_floors(std::size_t active) {
  // Going through the flat form lets project_from_repr split off the active floor. An index past
  // the end is clamped there, so three_floors(7) makes C active.
  ProjectRepr r;
  r.floors = {named_floor("A"), named_floor("B"), named_floor("C")};
  r.active_floor = active;
  return project_from_repr(std::move(r)).value();
}

std::string project_names(const Project& p) {
  std::string s;
  // A floor without a name shows as an underscore, so it still takes its place in the compared
  // string.
  for (const Floor& f : all_floors(p)) s += f.info.name.empty() ? "_" : f.info.name;
  return s;
}

TEST(Floors, InsertKeepsTheActiveFloor) {
  struct Case {
    std::size_t index;
    const char* order;
    std::size_t active;
  };
  // B is active at index 1. Inserting at 0 or 1 pushes it to 2, inserting behind it leaves it at
  // 1, and index 9 is clamped to append at the end.
  const Case cases[] = {{1, "AXBC", 2}, {2, "ABXC", 1}, {9, "ABCX", 1}, {0, "XABC", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    Project p = three_floors(1);
    insert_floor(p, c.index, named_floor("X"));
    EXPECT_EQ(project_names(p), c.order);
    EXPECT_EQ(p.active_floor, c.active);
    EXPECT_EQ(p.floor_info.name, "B");
  }
}

TEST(Floors, Remove) {
  struct Case {
    std::size_t active, index;
    const char* removed;  // nullptr: nothing removed
    const char* order;
    const char* now_active;
    std::size_t active_after;
  };
  // Removing the active floor hands over to the floor below, or to the new first floor when there
  // is none below. Removing a floor below the active one lowers the index (C goes from 2 to 1),
  // and removing one above leaves it alone. Index 3 is out of range and changes nothing.
  const Case cases[] = {
      {1, 1, "B", "AC", "A", 0}, {0, 0, "A", "BC", "B", 0}, {2, 0, "A", "BC", "C", 1},
      {0, 2, "C", "AB", "A", 0}, {1, 3, nullptr, "ABC", "B", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.active << " " << c.index);
    Project p = three_floors(c.active);
    auto removed = remove_floor(p, c.index);
    if (c.removed) {
      ASSERT_TRUE(removed.has_value());
      EXPECT_EQ(removed->info.name, c.removed);
    } else {
      EXPECT_FALSE(removed.has_value());
    }
    EXPECT_EQ(project_names(p), c.order);
    EXPECT_EQ(p.floor_info.name, c.now_active);
    EXPECT_EQ(p.active_floor, c.active_after);
  }
  ProjectRepr one;
  one.floors = {named_floor("Only")};
  Project p = project_from_repr(std::move(one)).value();
  Project before = p;
  // The last remaining floor cannot be removed, and the refused call must leave the whole project
  // equal to its earlier copy.
  EXPECT_FALSE(remove_floor(p, 0).has_value());
  EXPECT_EQ(p, before);
}

TEST(Floors, SetActiveClampsAndKeepsOrder) {
  Project p = three_floors(0);
  set_active_floor(p, 7);
  EXPECT_EQ(p.active_floor, 2u);
  EXPECT_EQ(p.floor_info.name, "C");
  EXPECT_EQ(project_names(p), "ABC");
  set_active_floor(p, 1);
  EXPECT_EQ(p.floor_info.name, "B");
  EXPECT_EQ(project_names(p), "ABC");
  // Works on a copy, which allows a look at another floor without switching the project itself.
  Project copy = project_for_floor(p, 0);
  EXPECT_EQ(copy.floor_info.name, "A");
  EXPECT_EQ(p.floor_info.name, "B");  // original untouched
}

AccessPoint ap_with_radio(uint32_t id, float height, const char* name) {
  AccessPoint ap;
  ap.id = id;
  ap.name = name;
  ap.height_m = height;
  ap.position = {1, 2};
  ap.radios.push_back({{Band::G5, 36, ChannelWidth::Mhz20}, 20, 4, true});
  // The disabled second radio lets tests check that slab loss reaches it and that band listing
  // skips it.
  ap.radios.push_back({{Band::G2_4, 1, ChannelWidth::Mhz20}, 17, 3, false});
  return ap;
}

TEST(Floors, CrossFloorCopiesAreRaisedAndWeakened) {
  ProjectRepr r;
  r.floors.resize(3);
  const float heights[] = {3.0f, 4.0f, 3.5f};
  // Crossing between two floors costs the slab of the upper one. From floor 0 to 1 that is 12 dB
  // and to 2 it is 12 + 20 = 32 dB; the 15 dB of floor 0 is not counted.
  const float slabs[] = {15, 12, 20};
  for (int i = 0; i < 3; ++i) {
    r.floors[i].info.height_m = heights[i];
    r.floors[i].info.slab_loss_db = slabs[i];
  }
  r.floors[1].aps.push_back(ap_with_radio(2, 2.5f, "Mid"));
  // Added to the copied position: {1, 2} plus {1, -1} gives {2, 1} as seen from floor 0, whose own
  // offset is zero here.
  r.floors[1].info.offset_m = {1.0f, -1.0f};
  r.floors[2].aps.push_back(ap_with_radio(3, 2.5f, "Top"));
  r.floors[2].info.name = "  Roof  ";
  r.floors[0].aps.push_back(ap_with_radio(1, 2.5f, "Own"));
  Project p = project_from_repr(std::move(r)).value();

  // The active floor's access points come first under their own names. Copies from other floors
  // follow, with the floor's label added.
  auto aps = visible_access_points(p);
  ASSERT_EQ(aps.size(), 3u);
  EXPECT_EQ(aps[0].name, "Own");
  // A floor without a name is labelled by its one-based number, so index 1 becomes #2. The name of
  // the top floor is trimmed to Roof.
  EXPECT_EQ(aps[1].name, "Mid \u00B7 #2");
  // Raised by the height of floor 0: 2.5 + 3.0. The copy from the top floor rises by both storeys
  // below it: 2.5 + 3.0 + 4.0 = 9.5.
  EXPECT_EQ(aps[1].height_m, 5.5f);
  EXPECT_EQ(aps[1].radios[0].tx_power, 20.0f - 12.0f);
  EXPECT_EQ(aps[1].radios[1].tx_power, 17.0f - 12.0f);  // disabled radios too
  EXPECT_EQ(aps[1].position, (Vec2{2.0f, 1.0f}));
  EXPECT_EQ(aps[2].name, "Top \u00B7 Roof");
  EXPECT_EQ(aps[2].height_m, 9.5f);
  EXPECT_EQ(aps[2].radios[0].tx_power, 20.0f - 32.0f);
  EXPECT_EQ(aps[2].id, 3u);

  EXPECT_EQ(slab_loss_between(p, 0, 2), 32.0f);
  // The loss is the same in both directions, and zero within one floor.
  EXPECT_EQ(slab_loss_between(p, 2, 0), 32.0f);
  EXPECT_EQ(slab_loss_between(p, 1, 1), 0.0f);

  // From the top floor, floor 0 is two floors down: lowered, 32 dB weaker.
  set_active_floor(p, 2);
  aps = visible_access_points(p);
  ASSERT_EQ(aps.size(), 3u);
  // Own is now a copy from below, so it gets a label and its height drops by 3 + 4 m to -4.5.
  EXPECT_EQ(aps[1].name, "Own \u00B7 #1");
  EXPECT_EQ(aps[1].height_m, 2.5f - 7.0f);

  p.cross_floor = false;
  EXPECT_EQ(visible_access_points(p).size(), 1u);
}

TEST(Floors, OnlyTwoFloorsEachWayContribute) {
  ProjectRepr r;
  r.floors.resize(6);
  for (uint32_t i = 0; i < 6; ++i) r.floors[i].aps.push_back(ap_with_radio(i + 1, 2, "ap"));
  // A name of blanks counts as no name, so the label below falls back to #5.
  r.floors[4].info.name = "   ";
  r.active_floor = 3;
  Project p = project_from_repr(std::move(r)).value();
  std::vector<uint32_t> ids;
  for (const auto& ap : visible_access_points(p)) ids.push_back(ap.id);
  // Index 3 is active, so id 4 leads. The others follow from the bottom up, and id 1 is left out
  // because its floor is three below.
  EXPECT_EQ(ids, (std::vector<uint32_t>{4, 2, 3, 5, 6}));
  EXPECT_EQ(visible_access_points(p)[3].name, "ap \u00B7 #5");
}

TEST(Floors, DisplayNamesAndBands) {
  Project p = three_floors(0);
  // Floor 0 is active, so its name lives in floor_info, and other_floors[0] is floor 1. An empty
  // name falls back to a numbered one in the chosen language, and a given name is trimmed.
  p.floor_info.name = "";
  p.other_floors[0].info.name = " Planta baja ";
  EXPECT_EQ(floor_display_name(p, 0, Lang::Es), "Piso 1");
  EXPECT_EQ(floor_display_name(p, 0, Lang::En), "Floor 1");
  EXPECT_EQ(floor_display_name(p, 1, Lang::En), "Planta baja");

  EXPECT_TRUE(bands_in_use(p).empty());
  AccessPoint ap = ap_with_radio(1, 2, "x");
  ap.radios.push_back({{Band::G6, 5, ChannelWidth::Mhz20}, 20, 4, false});
  p.aps.push_back(ap);
  // The 2.4 and 6 GHz radios are disabled, so 5 GHz alone counts.
  EXPECT_EQ(bands_in_use(p), (std::vector<Band>{Band::G5}));
  ap.radios.back().enabled = true;
  // push_back copied the access point earlier, so the one on the active floor still has 6 GHz
  // disabled. The band now appears because of this other floor.
  p.other_floors[1].aps.push_back(ap);
  EXPECT_EQ(bands_in_use(p), (std::vector<Band>{Band::G5, Band::G6}));
}

TEST(ProjectRepr, ActiveIndexIsClampedAndFloorsKeepOrder) {
  Project p = three_floors(7);
  EXPECT_EQ(p.active_floor, 2u);
  EXPECT_EQ(p.floor_info.name, "C");
  // The active floor is not repeated here: with C active the others are A and B, with B active
  // they are A and C.
  ASSERT_EQ(p.other_floors.size(), 2u);
  EXPECT_EQ(p.other_floors[0].info.name, "A");
  EXPECT_EQ(p.other_floors[1].info.name, "B");

  Project q = three_floors(1);
  EXPECT_EQ(q.other_floors[0].info.name, "A");
  EXPECT_EQ(q.other_floors[1].info.name, "C");
  ProjectRepr back = project_to_repr(q);
  ASSERT_EQ(back.floors.size(), 3u);
  EXPECT_EQ(back.floors[1].info.name, "B");
  EXPECT_EQ(back.active_floor, 1u);
  // Writing uses the list of floors alone and leaves the single-floor members unset.
  EXPECT_FALSE(back.plan.has_value());
}

TEST(ProjectRepr, LegacySingleFloorForm) {
  ProjectRepr r;
  r.plan = FloorPlan{800, 600, std::nullopt};
  r.walls.push_back({{{0, 0}, {1, 0}}, 1, std::nullopt});
  r.aps.push_back(ap_with_radio(9, 2, "ap"));
  r.active_floor = 5;
  // Passed without a move because r is used again below. The single floor becomes floor 0,
  // whatever active index was stored.
  Project p = project_from_repr(r).value();
  EXPECT_EQ(p.active_floor, 0u);
  EXPECT_TRUE(p.other_floors.empty());
  EXPECT_EQ(p.floor_info, FloorInfo{});
  EXPECT_EQ(p.plan.width_px, 800u);
  EXPECT_EQ(p.walls.size(), 1u);
  EXPECT_EQ(p.aps.size(), 1u);

  // With floors present, the single-floor members are dropped.
  r.floors = {named_floor("F")};
  Project q = project_from_repr(r).value();
  EXPECT_EQ(q.floor_info.name, "F");
  EXPECT_TRUE(q.walls.empty());

  // With neither floors nor a plan there is nothing to build from, so the result is an error and
  // not an empty project.
  ProjectRepr empty;
  auto e = project_from_repr(empty);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error(), "project has no floors");
}

TEST(Materials, LegacyThicknessAndRemoval) {
  MaterialLibrary lib;
  lib.materials = {{1, "Concrete", {}, {}, std::nullopt},
                   {2, "concrete", {}, {}, std::nullopt},
                   {3, "Glass", {}, {}, std::nullopt},
                   {4, "Brick", {}, {}, 30.0f}};
  // Fills in 20 cm for the entry named Concrete. The lower-case concrete and Glass stay without a
  // thickness, and the 30 cm already stored for Brick is kept.
  fill_legacy_material_thickness(lib);
  EXPECT_EQ(lib.materials[0].thickness_cm, 20.0f);
  EXPECT_FALSE(lib.materials[1].thickness_cm.has_value());
  EXPECT_FALSE(lib.materials[2].thickness_cm.has_value());
  EXPECT_EQ(lib.materials[3].thickness_cm, 30.0f);

  // A second material with id 1: removing that id takes both, so five entries become three. An
  // unknown id returns false and removes nothing.
  lib.materials.push_back({1, "dup", {}, {}, std::nullopt});
  EXPECT_FALSE(remove_material(lib, 99));
  EXPECT_EQ(lib.materials.size(), 5u);
  EXPECT_TRUE(remove_material(lib, 1));
  ASSERT_EQ(lib.materials.size(), 3u);
  EXPECT_EQ(lib.materials[0].id, 2u);
}

TEST(NewProject, DefaultsAndPages) {
  // Each page becomes a floor in page order, with the first one active. The project name is the
  // file name without its last extension, so the inner dot stays.
  Project p = new_project("/plans/office.final.pdf", {{1000, 800}, {1200, 900}, {640, 480}});
  EXPECT_EQ(p.name, "office.final");
  EXPECT_EQ(p.materials.materials.size(), 12u);
  EXPECT_EQ(p.materials.materials[4].name, "Concrete");
  EXPECT_EQ(p.materials.materials[2].thickness_cm, std::nullopt);
  EXPECT_EQ(p.plan.width_px, 1000u);
  ASSERT_EQ(p.other_floors.size(), 2u);
  EXPECT_EQ(p.other_floors[1].plan.width_px, 640u);
  EXPECT_EQ(p.active_floor, 0u);
  EXPECT_EQ(p.grid_cell_m, 0.25f);
  EXPECT_EQ(p.requirements, (Requirements{-67, 25, -82}));
  EXPECT_EQ(p.survey_settings.missing_rssi, -100.0f);
  EXPECT_TRUE(std::holds_alternative<LogDistance>(p.settings.model));
  // An empty path and one ending in a slash have no file name, so both fall back to Untitled.
  EXPECT_EQ(project_name_from_path(""), "Untitled");
  EXPECT_EQ(project_name_from_path("/tmp/"), "Untitled");
  EXPECT_EQ(project_name_from_path("plan"), "plan");
}

// [SECTION] Plan scale

Calibration cal(float ax, float ay, float bx, float by, float d) { return {{ax, ay}, {bx, by}, d}; }

TEST(Scale, SizesAndConversions) {
  // Without a calibration the scale is 20 px/m, so 2000 px are 100 m and {3, 4} m lands on pixel
  // {60, 80}.
  FloorPlan plan{2000, 1000, std::nullopt};
  EXPECT_EQ(plan_size_m(plan), (SizeM{100, 50}));
  EXPECT_EQ(metres_to_pixels(plan, {3, 4}), (Vec2{60, 80}));
  EXPECT_EQ(pixels_to_metres(plan, {60, 80}), (Vec2{3, 4}));
  plan.calibration = cal(0, 0, 300, 400, 10);  // 500 px over 10 m
  EXPECT_EQ(pixels_per_metre(plan), 50.0f);
  EXPECT_EQ(plan_size_m(plan), (SizeM{40, 20}));
}

TEST(Scale, UnusableCalibrationsCountAsNone) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Covers a zero, negative, NaN and infinite distance, coinciding points, points 1 px apart, a
  // NaN coordinate, and 1e30 px over 1e-30 m, whose ratio overflows a float. Points 1.5 px apart
  // are accepted further down, so the smallest usable span lies between the two.
  const Calibration bad[] = {cal(0, 0, 100, 0, 0),   cal(0, 0, 100, 0, -5),  cal(0, 0, 100, 0, nan),
                             cal(0, 0, 100, 0, inf), cal(5, 5, 5, 5, 1),     cal(0, 0, 1, 0, 1),
                             cal(0, 0, nan, 0, 1),   cal(0, 0, 1e30f, 0, 1e-30f)};
  for (const Calibration& c : bad) {
    EXPECT_FALSE(calibration_usable(c));
    FloorPlan plan{400, 200, c};
    EXPECT_EQ(pixels_per_metre(plan), 20.0f);
    // Setting it changes nothing: no stored unusable scale, no non-finite geometry.
    Project p;
    p.plan = {400, 200, std::nullopt};
    // Gives the floor some geometry, so an unwanted rescale would show in the comparison.
    p.walls.push_back({{{1, 1}, {2, 2}}, 1, std::nullopt});
    Project before = p;
    set_calibration(p, c);
    EXPECT_EQ(p, before);
  }
  EXPECT_TRUE(calibration_usable(cal(0, 0, 1.5f, 0, 1)));

  // A broken calibration read from a file stays as stored, and the floor is
  // drawn at 20 px/m; a new calibration replaces it and rescales from there.
  Project p;
  p.plan = {400, 200, cal(0, 0, 100, 0, 0)};
  p.walls.push_back({{{0, 0}, {10, 0}}, 1, std::nullopt});
  set_calibration(p, cal(0, 0, 500, 0, 10));
  EXPECT_EQ(p.plan.calibration, cal(0, 0, 500, 0, 10));
  // The old scale was the 20 px/m fallback and the new one is 50, so 10 m * 20 / 50 = 4 m.
  EXPECT_EQ(p.walls[0].segment.b, (Vec2{4, 0}));
}

TEST(Scale, RescaleKeepsGeometryOnTheImage) {
  Project p;
  p.plan = {1600, 1200, std::nullopt};
  p.walls.push_back({{{0, 0}, {10, 0}}, 1, 12.0f});
  AccessPoint ap;
  ap.position = {5, 5};
  ap.height_m = 3;
  p.aps.push_back(ap);
  Survey s;
  s.measurements.push_back({1, {10, 10}, 0, {}});
  p.surveys.push_back(s);
  p.floor_info.offset_m = {2, 2};

  set_calibration(p, cal(0, 0, 500, 0, 10));  // 50 px/m: factor 0.4
  EXPECT_EQ(p.walls[0].segment.b, (Vec2{4, 0}));
  EXPECT_EQ(p.aps[0].position, (Vec2{2, 2}));
  // Mounting height, floor offset and wall thickness are real lengths not measured on the image,
  // so they stay as they were while plan positions shrink.
  EXPECT_EQ(p.aps[0].height_m, 3.0f);
  EXPECT_EQ(p.surveys[0].measurements[0].position, (Vec2{4, 4}));
  EXPECT_EQ(p.floor_info.offset_m, (Vec2{2, 2}));
  EXPECT_EQ(p.walls[0].thickness_cm, 12.0f);

  Project same = p;
  // Setting the same calibration again must not scale a second time, since the old and new scales
  // are equal.
  set_calibration(same, cal(0, 0, 500, 0, 10));
  EXPECT_EQ(same, p);

  set_calibration(p, std::nullopt);  // back to 20 px/m: factor 2.5
  EXPECT_FALSE(p.plan.calibration.has_value());
  // 4 m * 2.5 is 10 m again. The check allows a few units of float rounding from the trip there
  // and back.
  EXPECT_FLOAT_EQ(p.walls[0].segment.b.x, 10.0f);
}

TEST(Scale, PropagateToFloorsOfTheSamePlan) {
  Project p;
  p.plan = {1600, 1200, std::nullopt};
  Floor same;
  same.plan = {1600, 1200, std::nullopt};
  same.walls.push_back({{{0, 0}, {10, 0}}, 1, std::nullopt});
  // The copies are made after the wall is added, so all three floors start with the same one. They
  // differ in having a calibration of their own or another plan width.
  Floor own = same;
  own.plan.calibration = cal(0, 0, 100, 0, 1);
  Floor other = same;
  other.plan.width_px = 800;
  p.other_floors = {same, own, other};

  // The active floor has no calibration yet, so there is nothing to pass on.
  EXPECT_EQ(propagate_calibration(p), 0u);
  set_calibration(p, cal(0, 0, 500, 0, 10));
  // One floor qualifies: same plan size and no calibration. It takes the scale and its wall is
  // rescaled from 10 to 4 m, while the floor with its own calibration keeps its geometry.
  EXPECT_EQ(propagate_calibration(p), 1u);
  EXPECT_EQ(p.other_floors[0].plan.calibration, p.plan.calibration);
  EXPECT_EQ(p.other_floors[0].walls[0].segment.b, (Vec2{4, 0}));
  EXPECT_EQ(p.other_floors[1].walls[0].segment.b, (Vec2{10, 0}));
  EXPECT_FALSE(p.other_floors[2].plan.calibration.has_value());
}

}  // namespace
}  // namespace varnoke
