#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <varnoke/app/heatmap/heatmap.hpp>
#include <varnoke/app/look/icons.hpp>
#include <varnoke/app/look/numeric_field.hpp>
#include <varnoke/app/platform/gui.hpp>
#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/core/project.hpp>
#include <varnoke/core/text.hpp>

// The rules of the left panel (tools, tool options, building, summary) and of
// the floor settings window, apart from drawing. Every change of floor,
// addition, deletion or plan replacement resets the plan view at once, so
// nothing (a selected wall index, a drag, a tool point, a pending
// calibration) still points into the floor that was on screen.
//
// [SECTION] Tools and tool options
// [SECTION] Summary
// [SECTION] Building
// [SECTION] Floor settings window
namespace varnoke {

// [SECTION] Tools and tool options

struct ToolRow {
  Tool tool = Tool::Select;
  Icon icon = Icon::PointerArrow;
  TextPair label{"", ""};
  const char* key = "";
  TextPair tooltip{"", ""};
};
// The five rows in Tool order.
std::span<const ToolRow> tool_rows();

// A click on a tool row, also on the active tool's: the tool, with the wall
// anchor, the first scale point and the drag cleared; Measure also shows the
// Survey tab.
void click_tool_row(AppState& state, Tool tool);

// The thickness the wall field shows while the new wall has none: the
// reference thickness of the first material with the id, else 10 cm.
float reference_thickness_cm(const MaterialLibrary& materials, uint32_t material_id);

// The Scale tool's badge: "Calibrated · 25.0 px/m" (green) for a usable
// calibration, else "Not calibrated" (amber); an unusable stored calibration
// counts as none.
struct CalibrationBadge {
  std::string text;
  bool calibrated = false;
};
CalibrationBadge calibration_badge(const FloorPlan& plan, Lang lang);

// [SECTION] Summary

enum class ChipTone : uint8_t { Green, Amber, Red, Weak, Text };
struct SummaryChip {
  std::string value;
  ChipTone tone = ChipTone::Text;
};
// The coverage chip: "{:.0}%" of the raster's coverage when there is one (not
// for the difference source) and the floor has access points of its own;
// green from 0.95, amber from 0.80, red below (NaN too); else "—", weak.
SummaryChip coverage_chip(const MetricRaster* raster, std::size_t own_access_points);

// [SECTION] Building

// "Floor 3" or the trimmed name, for every floor from 0 up.
std::vector<std::string> floor_labels(const Project& project, Lang lang);

// A click on floor row `index`: switches to it and marks the document dirty
// without an undo step. The active row, an index past the end or no document
// change nothing. True when it switched.
bool switch_floor(AppState& state, Gui& gui, std::size_t index);

struct AddFloorChoice {
  bool above = false;
  bool same_plan = false;
  bool operator==(const AddFloorChoice&) const = default;
};
struct AddFloorEntry {
  TextPair label{"", ""};
  AddFloorChoice choice;
};
// The drop-down's four entries in menu order.
std::span<const AddFloorEntry> add_floor_entries();

// Adds floors above or below the active one: a copy of its plan, or the
// plans of a chosen file (one floor per PDF page, the first lowest). New
// floors are unnamed, take the active floor's height, slab and offset, and a
// copy of its calibration when their image has its exact pixel size. One
// undo step for all; the first new floor becomes active. Cancel, an empty PDF
// or an import failure (reported) change nothing. Returns the count added.
std::size_t add_floors(AppState& state, Gui& gui, AddFloorChoice choice);
// The same, with the file's plans read off the window's thread: the floors
// are added when they come (finish_add_floors).
void start_add_floors(AppState& state, Gui& gui, AddFloorChoice choice);
std::size_t finish_add_floors(AppState& state, Gui& gui, bool above, const std::filesystem::path& path,
                              FileResult<std::vector<ImportedPlan>> imported);

// [SECTION] Floor settings window

// The window's working copy, filled from the project each frame; the body
// edits it and never touches the project.
struct FloorSettingsEdit {
  std::string name;
  float height_m = 3.0f;
  float slab_loss_db = 15.0f;
  Vec2 offset_m;
  bool cross_floor = true;
  bool replace_plan = false;
  bool delete_floor = false;
};
FloorSettingsEdit floor_settings_edit(const Project& project);

inline constexpr NumericRange kFloorHeightRange{2.0f, 12.0f};
inline constexpr NumericRange kSlabLossRange{0.0f, 40.0f};

struct SlabPreset {
  TextPair name{"", ""};
  float loss_db = 0;
};
std::span<const SlabPreset> slab_presets();
// "Wooden floor  ·  6 dB".
std::string slab_preset_label(const SlabPreset& preset, Lang lang);

// "<floor glyph>  <label of the active floor>"; the window's id is fixed
// apart from it.
std::string floor_settings_title(const Project& project, Lang lang);

// Applies what the window changed, in order: the four fields (one step for
// edits less than 1.5 s apart, tag "floor-settings"; floats compared with
// same_float), the cross-floor switch, the deletion of the active floor, then
// the plan replacement through the file dialog, whose file is read off the
// window's thread (finish_replace_plan puts it in place). Needs a document.
void apply_floor_settings(AppState& state, Gui& gui, const FloorSettingsEdit& edit, SteadyTime now);
// The current floor's plan replaced by the one read from `path` (one undo
// step; another pixel size drops the calibration and asks for a new one), or
// the failure reported with the floor left as it was.
void finish_replace_plan(AppState& state, Gui& gui, const std::filesystem::path& path,
                         FileResult<ImportedPlan> imported);

}  // namespace varnoke
