#include <varnoke/app/floors/floors.hpp>

#include <varnoke/app/shell/file_job.hpp>

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include <varnoke/app/canvas/plan_texture.hpp>
#include <varnoke/app/floors/floor_texts.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/look/text_util.hpp>
#include <varnoke/app/look/texts.hpp>
#include <varnoke/app/shell/shell.hpp>
#include <varnoke/core/numeric.hpp>
#include <varnoke/io/file_error.hpp>
#include <varnoke/io/plan_import.hpp>

namespace varnoke {
namespace {

namespace t = texts;

constexpr std::array<ToolRow, 5> kToolRows = {{
    {Tool::Select, Icon::PointerArrow, t::kToolSelect, "V", t::kToolSelectTip},
    {Tool::Walls, Icon::BrickWall, t::kToolWalls, "W", t::kToolWallsTip},
    {Tool::AccessPoints, Icon::Antenna, t::kToolAccessPoints, "A", t::kToolAccessPointsTip},
    {Tool::Scale, Icon::Ruler, t::kToolScale, "C", t::kToolScaleTip},
    {Tool::Measure, Icon::Survey, t::kToolMeasure, "S", t::kToolMeasureTip},
}};

constexpr std::array<AddFloorEntry, 4> kAddFloorEntries = {{
    {t::kAboveSamePlan, {true, true}},
    {t::kAboveOtherPlan, {true, false}},
    {t::kBelowSamePlan, {false, true}},
    {t::kBelowOtherPlan, {false, false}},
}};

constexpr std::array<SlabPreset, 4> kSlabPresets = {{
    {t::kSlabConcrete, 15},
    {t::kSlabThickConcrete, 20},
    {t::kSlabMetalDeck, 25},
    {t::kSlabWooden, 6},
}};

constexpr const char* kFloorSettingsTag = "floor-settings";

std::string fixed(double value, int decimals) {
  return fixed_text(value, decimals);
}

std::vector<FileFilter> plan_filters() {
  return {{tr(t::kFloorPlansFilter), {"png", "jpg", "jpeg", "pdf"}}};
}

bool usable(const std::optional<Calibration>& c) {
  return c && calibration_usable(*c);
}

bool same_info(const FloorInfo& info, const FloorSettingsEdit& edit) {
  return info.name == edit.name && same_float(info.height_m, edit.height_m) &&
         same_float(info.slab_loss_db, edit.slab_loss_db) && same_float(info.offset_m.x, edit.offset_m.x) &&
         same_float(info.offset_m.y, edit.offset_m.y);
}

struct NewFloor {
  Floor floor;
  StoredPlan plan;
};

}  // namespace

// [SECTION] Tools and tool options

std::span<const ToolRow> tool_rows() {
  return kToolRows;
}

void click_tool_row(AppState& state, Tool tool) {
  state.tool = tool;
  state.wall_anchor.reset();
  state.scale_first_point.reset();
  state.drag.reset();
  if (tool == Tool::Measure) state.right_tab = RightPanelTab::Survey;
}

float reference_thickness_cm(const MaterialLibrary& materials, uint32_t material_id) {
  for (const Material& m : materials.materials)
    if (m.id == material_id) return m.thickness_cm ? *m.thickness_cm : 10.0f;
  return 10.0f;
}

CalibrationBadge calibration_badge(const FloorPlan& plan, Lang lang) {
  if (!usable(plan.calibration)) return {t::kNotCalibrated.in(lang), false};
  const Calibration& c = *plan.calibration;
  const float dx = c.a_px.x - c.b_px.x;
  const float dy = c.a_px.y - c.b_px.y;
  const float ppm = std::hypot(dx, dy) / c.distance_m;
  return {std::string(t::kCalibrated.in(lang)) + " · " + fixed(ppm, 1) + " px/m", true};
}

// [SECTION] Summary

SummaryChip coverage_chip(const MetricRaster* raster, std::size_t own_access_points) {
  // The difference map has no coverage of its own, whatever the raster holds.
  if (!raster || !raster->coverage || raster->source == HeatmapSource::Difference || own_access_points == 0)
    return {"—", ChipTone::Weak};
  const float fraction = *raster->coverage;
  const float percent = 100.0f * fraction;
  ChipTone tone = ChipTone::Red;
  if (fraction >= 0.95f)
    tone = ChipTone::Green;
  else if (fraction >= 0.80f)
    tone = ChipTone::Amber;
  return {fixed(percent, 0) + "%", tone};
}

// [SECTION] Building

std::vector<std::string> floor_labels(const Project& project, Lang lang) {
  std::vector<std::string> labels;
  labels.reserve(project.floor_count());
  for (std::size_t i = 0; i < project.floor_count(); ++i)
    labels.push_back(floor_display_name(project, i, lang));
  return labels;
}

bool switch_floor(AppState& state, Gui& gui, std::size_t index) {
  if (!state.document) return false;
  Document& doc = *state.document;
  if (index >= doc.project.floor_count() || index == doc.project.active_floor) return false;
  // The typed number belongs to the floor it was typed on.
  if (wait_for_typing(state, [index](AppState& s, Gui& g) { switch_floor(s, g, index); })) return false;
  set_active_floor(doc.project, index);
  mark_dirty(doc);
  reset_plan_view(state, gui);
  return true;
}

std::span<const AddFloorEntry> add_floor_entries() {
  return kAddFloorEntries;
}

namespace {

std::size_t add_new_floors(AppState& state, Gui& gui, bool above, std::vector<NewFloor> added);

}  // namespace

std::size_t add_floors(AppState& state, Gui& gui, AddFloorChoice choice) {
  if (!state.document) return 0;
  if (choice.same_plan) return finish_add_floors(state, gui, choice.above, {}, std::vector<ImportedPlan>{});
  const std::optional<std::filesystem::path> path =
      dialog_path(state, gui.file_dialogs().open_file(tr(t::kNewFloorPlanTitle), plan_filters()));
  if (!path) return 0;
  return finish_add_floors(state, gui, choice.above, *path, import_plans(*path));
}

void start_add_floors(AppState& state, Gui& gui, AddFloorChoice choice) {
  if (!state.document) return;
  if (choice.same_plan) {
    (void)add_floors(state, gui, choice);
    return;
  }
  const std::optional<std::filesystem::path> path =
      dialog_path(state, gui.file_dialogs().open_file(tr(t::kNewFloorPlanTitle), plan_filters()));
  if (path) start_file_job(state, gui, FileJobKind::AddFloors, *path, choice.above);
}

// An empty `path` adds one floor with the current floor's plan.
std::size_t finish_add_floors(AppState& state, Gui& gui, bool above, const std::filesystem::path& path,
                              FileResult<std::vector<ImportedPlan>> imported) {
  if (!state.document) return 0;
  Document& doc = *state.document;
  sync_plan_slots(doc);
  const Project& project = doc.project;
  std::vector<NewFloor> added;
  if (path.empty()) {
    NewFloor f;
    f.floor.plan = project.plan;
    f.plan = static_cast<const StoredPlan&>(*current_plan(doc));
    added.push_back(std::move(f));
  } else {
    if (!imported) {
      set_status(state,
                 format_text(tr(t::kCouldNotImport),
                             {path_text(path), describe_file_error(imported.error(), ui_lang())}),
                 true);
      return 0;
    }
    for (ImportedPlan& page : *imported) {
      NewFloor f;
      f.floor.plan.width_px = page.image.width;
      f.floor.plan.height_px = page.image.height;
      if (page.image.width == project.plan.width_px && page.image.height == project.plan.height_px)
        f.floor.plan.calibration = project.plan.calibration;
      f.plan = floor_plan_copy(std::move(page));
      added.push_back(std::move(f));
    }
  }
  return add_new_floors(state, gui, above, std::move(added));
}

namespace {

std::size_t add_new_floors(AppState& state, Gui& gui, bool above, std::vector<NewFloor> added) {
  Document& doc = *state.document;
  const Project& project = doc.project;
  const std::size_t target =
      std::min<std::size_t>(project.active_floor + (above ? 1 : 0), project.floor_count());
  if (added.empty()) return 0;

  bool all_calibrated = true;
  for (NewFloor& f : added) {
    f.floor.info.name.clear();
    f.floor.info.height_m = project.floor_info.height_m;
    f.floor.info.slab_loss_db = project.floor_info.slab_loss_db;
    f.floor.info.offset_m = project.floor_info.offset_m;
    // A stored calibration that cannot be used asks for a new one.
    all_calibrated = all_calibrated && usable(f.floor.plan.calibration);
  }

  push_plain_undo(doc);
  const std::size_t count = added.size();
  for (std::size_t k = 0; k < count; ++k)
    insert_floor_with_plan(doc, target + k, std::move(added[k].floor), std::move(added[k].plan));
  set_active_floor(doc.project, target);
  reset_plan_view(state, gui);

  if (count == 1) {
    set_status(state, tr(all_calibrated ? t::kFloorAddedCalibrated : t::kFloorAddedCalibrate), false);
  } else {
    set_status(state, format_text(tr(t::kFloorsAdded), {std::to_string(count)}), false);
  }
  if (!all_calibrated) state.tool = Tool::Scale;
  return count;
}

}  // namespace

// [SECTION] Floor settings window

FloorSettingsEdit floor_settings_edit(const Project& project) {
  FloorSettingsEdit edit;
  edit.name = project.floor_info.name;
  edit.height_m = project.floor_info.height_m;
  edit.slab_loss_db = project.floor_info.slab_loss_db;
  edit.offset_m = project.floor_info.offset_m;
  edit.cross_floor = project.cross_floor;
  return edit;
}

std::span<const SlabPreset> slab_presets() {
  return kSlabPresets;
}

std::string slab_preset_label(const SlabPreset& preset, Lang lang) {
  return std::string(preset.name.in(lang)) + "  ·  " + fixed(preset.loss_db, 0) + " dB";
}

std::string floor_settings_title(const Project& project, Lang lang) {
  return with_icon(Icon::Floor, floor_display_name(project, project.active_floor, lang).c_str());
}

void apply_floor_settings(AppState& state, Gui& gui, const FloorSettingsEdit& edit, SteadyTime now) {
  if (!state.document) return;
  Document& doc = *state.document;

  if (!same_info(doc.project.floor_info, edit)) {
    push_undo_tagged_at(doc, kFloorSettingsTag, now);
    FloorInfo& info = doc.project.floor_info;
    info.name = edit.name;
    info.offset_m = edit.offset_m;
    info.height_m = edit.height_m;
    info.slab_loss_db = edit.slab_loss_db;
  }

  if (edit.cross_floor != doc.project.cross_floor) {
    push_plain_undo(doc);
    doc.project.cross_floor = edit.cross_floor;
  }

  if (edit.delete_floor && doc.project.floor_count() > 1) {
    const std::size_t active = doc.project.active_floor;
    const std::string label = floor_display_name(doc.project, active, ui_lang());
    push_plain_undo(doc);
    remove_floor_with_plan(doc, active);
    reset_plan_view(state, gui);
    set_status(state, format_text(tr(t::kFloorDeleted), {label}), false);
  }

  if (edit.replace_plan) {
    const std::optional<std::filesystem::path> path =
        dialog_path(state, gui.file_dialogs().open_file(tr(t::kReplacePlanTitle), plan_filters()));
    if (path) start_file_job(state, gui, FileJobKind::ReplacePlan, *path);
  }
}

void finish_replace_plan(AppState& state, Gui& gui, const std::filesystem::path& path,
                         FileResult<ImportedPlan> imported) {
  if (!state.document) return;
  Document& doc = *state.document;
  if (!imported) {
    set_status(state,
               format_text(tr(t::kCouldNotImport),
                           {path_text(path), describe_file_error(imported.error(), ui_lang())}),
               true);
    return;
  }
  push_plain_undo(doc);
  FloorPlan& plan = doc.project.plan;
  const bool same_size = imported->image.width == plan.width_px && imported->image.height == plan.height_px;
  plan.width_px = imported->image.width;
  plan.height_px = imported->image.height;
  if (!same_size) plan.calibration.reset();
  set_floor_plan_image(doc, floor_plan_copy(std::move(*imported)));
  reset_plan_view(state, gui);
  if (same_size) {
    set_status(state, tr(t::kPlanReplaced), false);
  } else {
    state.tool = Tool::Scale;
    set_status(state, tr(t::kPlanReplacedCalibrate), false);
  }
}

}  // namespace varnoke
