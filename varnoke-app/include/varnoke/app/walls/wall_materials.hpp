#pragma once

#include <cstdint>
#include <vector>

#include <varnoke/app/look/numeric_field.hpp>
#include <varnoke/app/shell/document.hpp>
#include <varnoke/app/shell/status.hpp>
#include <varnoke/core/project.hpp>
#include <varnoke/core/text.hpp>

// The rules of the Wall materials window: it edits a working copy of the
// library each frame and commits it here. GUI thread only.
namespace varnoke {

inline constexpr NumericRange kMaterialLossRange{0, 80};
inline constexpr NumericRange kReferenceThicknessRange{1, 100};
inline constexpr float kNewReferenceThicknessCm = 10.0f;
inline constexpr const char* kMaterialsEditTag = "materials";

// The presets whose name is, byte for byte, no material's name, in preset order.
std::vector<Material> missing_presets(const MaterialLibrary& library);

// The id a new material gets: the largest plus 1 (1 for an empty library);
// past 4294967295 the smallest id from 1 that no material uses.
uint32_t next_material_id(const MaterialLibrary& library);

// Whether any wall of any floor uses the id.
bool material_in_use(const Project& project, uint32_t id);

// "New material" in the language, the next id, no reference thickness.
Material new_material(const MaterialLibrary& library, Lang lang);
// Appends the missing presets with fresh consecutive ids (not their own).
void add_missing_presets(MaterialLibrary& library, std::vector<Material> missing);

// Same length and, position by position, the same id, name bytes, colour,
// losses and reference thickness (floats by same_float).
bool same_materials(const MaterialLibrary& a, const MaterialLibrary& b);

// Commits the edited copy when it differs from `reference`: one undo step
// for edits under "materials" that follow each other within 1.5 s, the
// project's list replaced, and `wall_material` moved to the first material
// when its own is gone from a non-empty list. True when something changed.
bool commit_material_edit(Document& document, uint32_t& wall_material, const MaterialLibrary& reference,
                          MaterialLibrary edited, SteadyTime now);

}  // namespace varnoke
