#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <varnoke/app/walls/wall_materials.hpp>

namespace varnoke {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> names(const std::vector<Material>& list) {
  std::vector<std::string> out;
  for (const Material& m : list) out.push_back(m.name);
  return out;
}
std::vector<uint32_t> ids(const MaterialLibrary& library) {
  std::vector<uint32_t> out;
  for (const Material& m : library.materials) out.push_back(m.id);
  return out;
}
MaterialLibrary with_ids(std::vector<uint32_t> list) {
  MaterialLibrary library;
  for (uint32_t id : list) library.materials.push_back(Material{id, std::to_string(id), {}, {}, {}});
  return library;
}

TEST(WallMaterials, MissingPresetsAreAddedWithFreshIds) {
  MaterialLibrary first_six = default_materials();
  first_six.materials.resize(6);
  std::vector<Material> missing = missing_presets(first_six);
  EXPECT_EQ(names(missing), (std::vector<std::string>{"Concrete block", "Low-E glass", "Wood door",
                                                      "Metal door", "Elevator shaft", "Cubicle partition"}));
  add_missing_presets(first_six, missing);
  EXPECT_EQ(ids(first_six), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_TRUE(missing_presets(first_six).empty());

  // Appended presets keep their own data but not their preset ids.
  MaterialLibrary forty = with_ids({40});
  EXPECT_EQ(next_material_id(forty), 41u);
  add_missing_presets(forty, missing_presets(forty));
  ASSERT_EQ(forty.materials.size(), 13u);
  EXPECT_EQ(forty.materials[1].id, 41u);
  EXPECT_EQ(forty.materials[1].name, "Drywall");
  EXPECT_EQ(forty.materials[1].thickness_cm, 12.0f);
  EXPECT_EQ(forty.materials[12].id, 52u);

  EXPECT_EQ(missing_presets(MaterialLibrary{}).size(), 12u);
  // A renamed preset is offered again, by its exact name.
  MaterialLibrary renamed = default_materials();
  renamed.materials[0].name = "Tablaroca";
  EXPECT_EQ(names(missing_presets(renamed)), (std::vector<std::string>{"Drywall"}));
  renamed.materials[0].name = "drywall";
  EXPECT_EQ(missing_presets(renamed).size(), 1u);
}

TEST(WallMaterials, NextIdNeverWrapsOntoAUsedOne) {
  constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
  struct Case {
    std::vector<uint32_t> used;
    uint32_t next;
  };
  const Case cases[] = {
      {{}, 1},
      {{3, 1}, 4},
      {{0}, 1},
      {{kMax}, 1},
      {{kMax, 1, 2, 4}, 3},
      {{2, kMax, 1, 1}, 3},
      {{kMax - 1}, kMax},
  };
  for (const Case& c : cases) EXPECT_EQ(next_material_id(with_ids(c.used)), c.next);

  const Material fresh = new_material(with_ids({kMax, 1}), Lang::Es);
  EXPECT_EQ(fresh.id, 2u);
  EXPECT_EQ(fresh.name, "Nuevo material");
  EXPECT_EQ(fresh.color, (Rgba{220, 120, 220, 255}));
  EXPECT_EQ(fresh.attenuation, (PerBand{{5, 7, 8}}));
  EXPECT_FALSE(fresh.thickness_cm);
  EXPECT_EQ(new_material({}, Lang::En).name, "New material");
}

TEST(WallMaterials, InUseLooksAtEveryFloor) {
  Project project;
  project.walls.push_back(Wall{{}, 3, {}});
  Floor other;
  other.walls.push_back(Wall{{}, 7, {}});
  project.other_floors.push_back(other);
  EXPECT_TRUE(material_in_use(project, 3));
  EXPECT_TRUE(material_in_use(project, 7));
  EXPECT_FALSE(material_in_use(project, 1));
}

TEST(WallMaterials, ComparisonIsFieldByFieldWithNaNEqualToItself) {
  const MaterialLibrary base = default_materials();
  struct Case {
    const char* name;
    void (*change)(Material&);
    bool same;
  };
  const Case cases[] = {
      {"unchanged", [](Material&) {}, true},
      {"name bytes", [](Material& m) { m.name += " "; }, false},
      {"colour alpha", [](Material& m) { m.color.a = 254; }, false},
      {"6 GHz loss", [](Material& m) { m.attenuation[Band::G6] += 0.5f; }, false},
      {"thickness gone", [](Material& m) { m.thickness_cm.reset(); }, false},
      {"thickness value", [](Material& m) { m.thickness_cm = 13; }, false},
      {"id", [](Material& m) { m.id = 77; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaterialLibrary edited = base;
    c.change(edited.materials[0]);
    EXPECT_EQ(same_materials(base, edited), c.same);
  }
  MaterialLibrary shorter = base;
  shorter.materials.pop_back();
  EXPECT_FALSE(same_materials(base, shorter));
  // A NaN already stored must not read as an edit in every frame.
  MaterialLibrary odd = base;
  odd.materials[0].attenuation[Band::G5] = std::nanf("");
  odd.materials[0].thickness_cm = std::nanf("");
  EXPECT_TRUE(same_materials(odd, odd));
}

TEST(WallMaterials, CommitMergesUndoStepsAndRepairsTheNewWallMaterial) {
  Project project;
  project.materials = default_materials();
  Document doc = new_document(project, std::nullopt, std::nullopt);
  uint32_t wall_material = 1;
  const auto t0 = std::chrono::steady_clock::now();

  auto edit = [&](auto change, SteadyTime at) {
    const MaterialLibrary reference = doc.project.materials;
    MaterialLibrary edited = reference;
    change(edited);
    return commit_material_edit(doc, wall_material, reference, std::move(edited), at);
  };
  // A frame without change commits nothing.
  EXPECT_FALSE(edit([](MaterialLibrary&) {}, t0));
  EXPECT_TRUE(doc.undo_stack.empty());
  EXPECT_FALSE(doc.dirty);

  // Edits 1 s apart share a step; 2 s later a new one starts.
  EXPECT_TRUE(edit([](MaterialLibrary& l) { l.materials[3].attenuation[Band::G5] = 13; }, t0));
  EXPECT_TRUE(edit([](MaterialLibrary& l) { l.materials[3].attenuation[Band::G5] = 14; }, t0 + 1s));
  EXPECT_EQ(doc.undo_stack.size(), 1u);
  EXPECT_TRUE(edit([](MaterialLibrary& l) { l.materials[3].attenuation[Band::G5] = 15; }, t0 + 3s));
  EXPECT_EQ(doc.undo_stack.size(), 2u);
  EXPECT_EQ(doc.undo_stack[0].project.materials.materials[3].attenuation[Band::G5], 12.0f);
  EXPECT_TRUE(doc.dirty);
  ASSERT_TRUE(doc.last_edit);
  EXPECT_EQ(doc.last_edit->tag, "materials");

  // Deleting the material of new walls moves the choice to the first one...
  wall_material = 4;
  EXPECT_TRUE(edit([](MaterialLibrary& l) { (void)remove_material(l, 4); }, t0 + 10s));
  EXPECT_EQ(wall_material, 1u);
  // ...and deleting every material leaves it alone.
  EXPECT_TRUE(edit([](MaterialLibrary& l) { l.materials.clear(); }, t0 + 20s));
  EXPECT_EQ(wall_material, 1u);
}

TEST(WallMaterials, NumericFieldsRefuseNonFiniteInputAndClamp) {
  struct Case {
    NumericRange range;
    float before, typed, kept;
  };
  const Case cases[] = {
      {kMaterialLossRange, 12, std::nanf(""), 12},
      {kMaterialLossRange, 12, std::numeric_limits<float>::infinity(), 12},
      {kMaterialLossRange, 12, 95, 80},
      {kMaterialLossRange, 12, -3, 0},
      {kReferenceThicknessRange, 10, 0.5f, 1},
      {kReferenceThicknessRange, 10, std::nanf(""), 10},
  };
  for (const Case& c : cases) EXPECT_EQ(settle_numeric_edit(c.before, c.typed, c.range), c.kept);
}

}  // namespace
}  // namespace varnoke
