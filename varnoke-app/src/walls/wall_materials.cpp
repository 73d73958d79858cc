/*
 * Looks after a project's material library: finds and adds absent presets, hands out ids, and puts
 * an edited library into the document with an undo step. Walls refer to materials by id, while
 * presets are recognised by name, so the two must not be mixed up.
 */
#include <varnoke/app/walls/wall_materials.hpp>

#include <varnoke/core/ids.hpp>

#include <algorithm>
#include <limits>
#include <utility>

#include <varnoke/app/walls/wall_texts.hpp>
#include <varnoke/core/numeric.hpp>

namespace varnoke {

// The name must match exactly, so a renamed preset counts as missing. The ids returned are those
// of the default library and may clash until add_missing_presets replaces them.
std::vector<Material> missing_presets(const MaterialLibrary& library) {
  std::vector<Material> missing;
  for (Material& preset : default_materials().materials) {
    const bool present = std::any_of(library.materials.begin(), library.materials.end(),
                                     [&](const Material& m) { return m.name == preset.name; });
    if (!present) missing.push_back(std::move(preset));
  }
  return missing;
}

uint32_t next_material_id(const MaterialLibrary& library) {
  std::vector<uint32_t> used;
  used.reserve(library.materials.size());
  for (const Material& m : library.materials) used.push_back(m.id);
  return next_free_id(std::move(used));
}

// The active floor's walls lie in project.walls and those of the other floors in other_floors, so
// both are searched.
bool material_in_use(const Project& project, uint32_t id) {
  auto uses = [id](const std::vector<Wall>& walls) {
    return std::any_of(walls.begin(), walls.end(), [id](const Wall& w) { return w.material == id; });
  };
  if (uses(project.walls)) return true;
  return std::any_of(project.other_floors.begin(), project.other_floors.end(),
                     [&](const Floor& f) { return uses(f.walls); });
}

// Does not insert the material; a second call before that would give the same id.
Material new_material(const MaterialLibrary& library, Lang lang) {
  Material m;
  m.id = next_material_id(library);
  m.name = texts::kNewMaterialName.in(lang);
  m.color = Rgba{220, 120, 220, 255};
  m.attenuation = PerBand{{5.0f, 7.0f, 8.0f}};
  return m;
}

void add_missing_presets(MaterialLibrary& library, std::vector<Material> missing) {
  for (Material& preset : missing) {
    // Asked for inside the loop, after the previous preset was added, so that two presets never
    // get the same id.
    preset.id = next_material_id(library);
    library.materials.push_back(std::move(preset));
  }
}

// Order counts: the same materials in another sequence are different.
bool same_materials(const MaterialLibrary& a, const MaterialLibrary& b) {
  if (a.materials.size() != b.materials.size()) return false;
  for (std::size_t i = 0; i < a.materials.size(); ++i) {
    const Material& x = a.materials[i];
    const Material& y = b.materials[i];
    if (x.id != y.id || x.name != y.name || x.color != y.color) return false;
    for (std::size_t band = 0; band < x.attenuation.values.size(); ++band)
      if (!same_float(x.attenuation.values[band], y.attenuation.values[band])) return false;
    // Settles that both or neither have a value, which the next line needs to read y's.
    if (x.thickness_cm.has_value() != y.thickness_cm.has_value()) return false;
    if (x.thickness_cm && !same_float(*x.thickness_cm, *y.thickness_cm)) return false;
  }
  return true;
}

bool commit_material_edit(Document& document, uint32_t& wall_material, const MaterialLibrary& reference,
                          MaterialLibrary edited, SteadyTime now) {
  // An unchanged library leaves no undo step behind. Otherwise the step is pushed before the
  // library is replaced, so it holds the old one.
  if (same_materials(reference, edited)) return false;
  (void)push_undo_tagged_at(document, kMaterialsEditTag, now);
  document.project.materials = std::move(edited);
  const auto& list = document.project.materials.materials;
  const bool known =
      std::any_of(list.begin(), list.end(), [&](const Material& m) { return m.id == wall_material; });
  // Moves the caller's choice to the first material if its own is gone; an empty library leaves it
  // alone.
  if (!list.empty() && !known) wall_material = list.front().id;
  return true;
}

}  // namespace varnoke
