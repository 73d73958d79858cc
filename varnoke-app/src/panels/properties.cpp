/*
 * Holds the logic behind the property panels: display texts, step cards, selection checks and
 * commits to the project, with no drawing of its own. Access points and walls are edited on a
 * copy, which the commit functions compare with the stored object through the same_ functions. An
 * index out of range or an unchanged copy returns false and leaves the document and its undo
 * history alone; otherwise the undo step is pushed first and the copy written after it. Catalog
 * models are passed around as a vendor and model key and looked up again at each use.
 */
#include <varnoke/app/panels/properties.hpp>

#include <algorithm>
#include <cmath>
#include <variant>

#include <varnoke/app/look/icons.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/panels/panel_texts.hpp>
#include <varnoke/app/platform/platform.hpp>
#include <varnoke/core/geometry.hpp>
#include <varnoke/core/numeric.hpp>
#include <varnoke/core/text_format.hpp>

namespace varnoke {
namespace {

// NaN is caught here and does not reach fixed_text.
std::string fixed(double value, int decimals) {
  if (std::isnan(value)) return "NaN";
  return fixed_text(value, decimals);
}

bool same_optional(const std::optional<float>& a, const std::optional<float>& b) {
  if (a.has_value() != b.has_value()) return false;
  // Past the first test both are set or both are empty, so an empty a means equal.
  return !a || same_float(*a, *b);
}

bool same_vec(Vec2 a, Vec2 b) {
  return same_float(a.x, b.x) && same_float(a.y, b.y);
}

// Searches the active survey only and returns null when that index is out of range. The document
// must be loaded, which prune_selection checks first. The pointer leads into the project's own
// list, so it must not be kept across changes to it.
const Measurement* find_measurement(const AppState& state, uint32_t id) {
  const Project& project = state.document->project;
  if (state.active_survey >= project.surveys.size()) return nullptr;
  for (const Measurement& m : project.surveys[state.active_survey].measurements)
    if (m.id == id) return &m;
  return nullptr;
}

}  // namespace

// [SECTION] Change tests and selection

bool same_radio(const Radio& a, const Radio& b) {
  return a.channel == b.channel && same_float(a.tx_power, b.tx_power) &&
         same_float(a.antenna_gain, b.antenna_gain) && a.enabled == b.enabled;
}

// Decides whether commit_access_point_edit stores anything: a field left out here could be edited
// without the change being saved. Radios are compared by position, so swapping two different ones
// counts as a change.
bool same_access_point(const AccessPoint& a, const AccessPoint& b) {
  if (a.id != b.id || a.name != b.name || a.vendor != b.vendor || a.model != b.model ||
      !same_vec(a.position, b.position) || !same_float(a.height_m, b.height_m) ||
      !same_float(a.orientation_deg, b.orientation_deg) || a.mount != b.mount ||
      !same_float(a.pattern.beamwidth_deg, b.pattern.beamwidth_deg) ||
      !same_float(a.pattern.front_to_back_db, b.pattern.front_to_back_db) ||
      a.radios.size() != b.radios.size())
    return false;
  for (std::size_t i = 0; i < a.radios.size(); ++i)
    if (!same_radio(a.radios[i], b.radios[i])) return false;
  return true;
}

bool same_wall(const Wall& a, const Wall& b) {
  return same_vec(a.segment.a, b.segment.a) && same_vec(a.segment.b, b.segment.b) &&
         a.material == b.material && same_optional(a.thickness_cm, b.thickness_cm);
}

// Ids stay with an access point while its place in the list can shift, so the index should be
// looked up afresh after the list changes.
std::optional<std::size_t> access_point_index(const Project& project, uint32_t id) {
  for (std::size_t i = 0; i < project.aps.size(); ++i)
    if (project.aps[i].id == id) return i;
  return std::nullopt;
}

// Returns true only if something is selected and still there; a selection whose target is gone, or
// that has no document, is reset to none. Walls are known by index, so for them the test is just
// the range.
bool prune_selection(AppState& state) {
  if (std::holds_alternative<std::monostate>(state.selection)) return false;
  bool exists = false;
  if (state.document) {
    const Project& project = state.document->project;
    if (const auto* ap = std::get_if<SelectAccessPoint>(&state.selection))
      exists = access_point_index(project, ap->id).has_value();
    else if (const auto* wall = std::get_if<SelectWall>(&state.selection))
      exists = wall->index < project.walls.size();
    else if (const auto* point = std::get_if<SelectSurveyPoint>(&state.selection))
      exists = find_measurement(state, point->id) != nullptr;
  }
  if (!exists) state.selection = std::monostate{};
  return exists;
}

// [SECTION] Project overview

bool commit_project_name(Document& document, const std::string& name, SteadyTime now) {
  if (name == document.project.name) return false;
  // Must come before the assignment, so that the undo step holds the former name.
  push_undo_tagged_at(document, "project-name", now);
  document.project.name = name;
  return true;
}

// Builds the cards in fixed order: plan, scale, walls, access points, coverage, report. The raster
// may be null, which leaves coverage pending. The plan card is always done and has no button; the
// report card is always pending.
std::array<StepCard, 6> design_steps(const Project& project, const MetricRaster* raster, Band band,
                                     Lang lang) {
  std::array<StepCard, 6> steps;
  const SizeM size = plan_size_m(project.plan);
  steps[0] = {StepState::Done, texts::kStepPlanTitle.in(lang),
              fixed(size.width, 1) + " \u00d7 " + fixed(size.height, 1) + " m", std::nullopt,
              StepAction::None};

  // The presence test must come first, as the calibration is optional. One that is present but not
  // usable gives the same warning as none.
  const bool calibrated = project.plan.calibration && calibration_usable(*project.plan.calibration);
  steps[1] = {calibrated ? StepState::Done : StepState::Warning, texts::kStepScaleTitle.in(lang),
              (calibrated ? texts::kStepScaleReal : texts::kStepScaleMissing).in(lang),
              std::string((calibrated ? texts::kStepRecalibrate : texts::kStepCalibrate).in(lang)),
              StepAction::ScaleTool};

  steps[2] = {project.walls.empty() ? StepState::Pending : StepState::Done, texts::kStepWallsTitle.in(lang),
              std::to_string(project.walls.size()) + " " + texts::kStepWallsUnit.in(lang),
              std::string(texts::kStepDraw.in(lang)), StepAction::WallsTool};

  steps[3] = {project.aps.empty() ? StepState::Pending : StepState::Done, texts::kStepApsTitle.in(lang),
              std::to_string(project.aps.size()) + " " + texts::kStepApsUnit.in(lang),
              std::string(texts::kStepPlace.in(lang)), StepAction::AccessPointTool};

  StepCard& coverage = steps[4];
  coverage.title = texts::kStepCoverageTitle.in(lang);
  coverage.button = texts::kStepRequirements.in(lang);
  coverage.action = StepAction::Requirements;
  // A raster can still be at hand after the last access point is gone, so the list is checked as
  // well.
  if (project.aps.empty() || raster == nullptr || !raster->coverage) {
    coverage.state = StepState::Pending;
    coverage.detail = texts::kStepCoverageNone.in(lang);
  } else {
    const float c = *raster->coverage;
    // The coverage is a fraction and the limit is inclusive: 0.95 is done, 0.94 is a warning. The
    // text shows it times 100.
    coverage.state = c >= 0.95f ? StepState::Done : StepState::Warning;
    coverage.detail = fixed(double{c} * 100.0, 0) + " % " + texts::kStepCoverageMeets.in(lang) + " " +
                      fixed(project.requirements.min_rssi, 0) + " dBm / SNR " +
                      fixed(project.requirements.min_snr, 0) + " dB (" + band_label(band) + ")";
  }

  steps[5] = {StepState::Pending, texts::kStepReportTitle.in(lang), texts::kStepReportDetail.in(lang),
              std::string(texts::kStepExport.in(lang)), StepAction::Report};
  return steps;
}

void apply_step_action(AppState& state, StepAction action) {
  // Drops the wall anchor, the first scale point and the drag along with the tool change, so the
  // new tool does not continue a half-finished action. The two window actions leave tool and drag
  // as they are.
  auto use_tool = [&](Tool tool) {
    state.tool = tool;
    state.wall_anchor.reset();
    state.scale_first_point.reset();
    state.drag.reset();
  };
  switch (action) {
    case StepAction::None: break;
    case StepAction::ScaleTool: use_tool(Tool::Scale); break;
    case StepAction::WallsTool: use_tool(Tool::Walls); break;
    case StepAction::AccessPointTool: use_tool(Tool::AccessPoints); break;
    case StepAction::Requirements: state.requirements_window_open = true; break;
    case StepAction::Report: state.report_window_open = true; break;
  }
}

// Tries the catalog first, then the generic model, then the stored words marked as custom. Returns
// nothing when none of these applies, and access_point_row_text then leaves out the model and its
// dot.
std::optional<std::string> access_point_model_name(const ApCatalog& catalog, const AccessPoint& ap,
                                                   Lang lang) {
  if (const CatalogEntry* entry = find_model(catalog, ap.vendor, ap.model))
    return entry->ap_model.vendor + " " + entry->ap_model.model;
  if (has_generic_model(ap)) return std::string(texts::kModelGeneric.in(lang));
  // The space goes in only between two non-empty parts: an empty vendor with model "X1" gives
  // "X1", not " X1".
  std::string stored =
      ap.vendor.empty() || ap.model.empty() ? ap.vendor + ap.model : ap.vendor + " " + ap.model;
  if (stored.empty()) return std::nullopt;
  return format_text("{} ({})", {texts::kModelCustom.in(lang), stored});
}

std::string access_point_row_text(const AccessPoint& ap, const ApCatalog& catalog, Lang lang) {
  std::string text = with_icon(Icon::Antenna, ap.name.c_str());
  if (const std::optional<std::string> model = access_point_model_name(catalog, ap, lang))
    text += " \u00b7 " + *model;
  text += "   ch ";
  // Tracks the first radio printed, not the first in the list. With radios on channels 1
  // (disabled), 36 and 5 the row ends in "ch 36/5", without a leading slash.
  bool first = true;
  for (const Radio& radio : ap.radios) {
    if (!radio.enabled) continue;
    if (!first) text += "/";
    text += std::to_string(radio.channel.number);
    first = false;
  }
  return text;
}

// [SECTION] Access-point editor

std::optional<ModelKey> model_key_of(const ApCatalog& catalog, const AccessPoint& ap) {
  const CatalogEntry* entry = find_model(catalog, ap.vendor, ap.model);
  if (!entry) return std::nullopt;
  return ModelKey{entry->ap_model.vendor, entry->ap_model.model};
}

// Changes only the copy; the document follows through commit_access_point_edit. No key, or a key
// the catalog does not have, leaves the copy as it was.
void apply_picked_model(const ApCatalog& catalog, const std::optional<ModelKey>& key, AccessPoint& copy,
                        std::size_t index) {
  if (!key) return;
  if (const CatalogEntry* entry = find_model(catalog, key->vendor, key->model))
    apply_model_to_ap(entry->ap_model, copy, index);
}

// Clears the vendor when the copy no longer fits the model it names. This applies only while the
// key still equals the stored vendor and model, so a newly picked model is left alone. For
// example, adding a third radio to a model with two in the catalog empties the vendor; so does a
// model that is no longer in the catalog.
void apply_vendor_rule(const ApCatalog& catalog, const std::optional<ModelKey>& key,
                       const AccessPoint& stored, AccessPoint& copy) {
  if (!key || key->vendor != stored.vendor || key->model != stored.model) return;
  const CatalogEntry* entry = find_model(catalog, stored.vendor, stored.model);
  if (!entry || entry->ap_model.radios.size() != copy.radios.size()) copy.vendor.clear();
}

bool commit_access_point_edit(Document& document, const ApCatalog& catalog,
                              const std::optional<ModelKey>& key, std::size_t index, AccessPoint copy,
                              SteadyTime now) {
  std::vector<AccessPoint>& aps = document.project.aps;
  if (index >= aps.size() || same_access_point(copy, aps[index])) return false;
  // Needs the access point as stored, so it has to run before the copy replaces it. The comparison
  // above sees the copy before this rule, so the rule alone never causes a commit.
  apply_vendor_rule(catalog, key, aps[index], copy);
  push_undo_tagged_at(document, "ap-edit", now);
  document.project.aps[index] = std::move(copy);
  return true;
}

AntennaPattern pattern_for_mount(Mount mount) {
  return mount == Mount::Wall ? AntennaPattern{180.0f, 10.0f} : AntennaPattern{360.0f, 0.0f};
}

// Picking the current mount again returns early and keeps an antenna pattern set by hand. A real
// change of mount overwrites the pattern.
void choose_mount(AccessPoint& ap, Mount mount) {
  if (ap.mount == mount) return;
  ap.mount = mount;
  ap.pattern = pattern_for_mount(mount);
}

std::optional<float> dial_orientation(float dx, float dy) {
  // Within 4 units of the centre the direction is too unsteady to use. The negated comparison also
  // turns NaN away.
  if (!(std::hypot(dx, dy) > 4.0f)) return std::nullopt;
  const double a = std::atan2(double{dy}, double{dx}) * 180.0 / 3.14159265358979323846;
  // Snaps to steps of 15 degrees and brings the result into 0 to below 360. An offset of (10, -10)
  // gives -45, which becomes 315; 0 points along positive x and angles grow towards positive y.
  double o = std::fmod(std::round(a / 15.0) * 15.0, 360.0);
  if (o < 0) o += 360.0;
  return static_cast<float>(o);
}

int compass_index(float orientation_deg) {
  float o = std::fmod(orientation_deg, 360.0f);
  if (o < 0) o += 360.0f;
  // Each of the eight sectors is 45 degrees wide and centred on its direction, hence the half
  // sector added. 350 gives 372.5 / 45, floored to 8, and the remainder brings it back to 0, the
  // same sector as 10.
  return saturating_cast<int>(std::floor((o + 22.5f) / 45.0f)) % 8;
}

std::span<const AntennaPreset> antenna_presets() {
  static constexpr AntennaPreset kPresets[] = {
      {texts::kAntennaWall, {180.0f, 10.0f}},
      {texts::kAntennaDirectional, {65.0f, 20.0f}},
  };
  return kPresets;
}

// Exact comparison works because the preset values are copied unchanged into the pattern. A
// beamwidth of 64 instead of 65 matches nothing and is labelled custom.
const AntennaPreset* matching_antenna_preset(const AntennaPattern& pattern) {
  for (const AntennaPreset& preset : antenna_presets())
    if (preset.pattern.beamwidth_deg == pattern.beamwidth_deg &&
        preset.pattern.front_to_back_db == pattern.front_to_back_db)
      return &preset;
  return nullptr;
}

const char* antenna_preset_label(const AntennaPattern& pattern, Lang lang) {
  const AntennaPreset* preset = matching_antenna_preset(pattern);
  return (preset ? preset->label : texts::kAntennaCustom).in(lang);
}

// [SECTION] Radio editor

Channel settle_channel_edit(const Channel& former, Band band, uint16_t number, ChannelWidth width) {
  const auto checked = validate_channel(band, number, width);
  if (const Channel* ok = std::get_if<Channel>(&checked)) return *ok;
  return former;
}

// Channel numbers do not carry over between bands, so a new band starts at its first listed
// channel with 20 MHz. The list for a band must not be empty.
Channel channel_for_band(const Channel& former, Band band) {
  if (former.band == band) return former;
  return settle_channel_edit(former, band, channels_for_band(band).front(), ChannelWidth::Mhz20);
}

Radio added_radio() {
  return Radio{Channel{Band::G5, 36, ChannelWidth::Mhz20}, 17.0f, 5.0f, true};
}

// A missing index or one past the end does nothing. The other radios keep their order.
void remove_radio(std::vector<Radio>& radios, std::optional<std::size_t> index) {
  if (!index || *index >= radios.size()) return;
  radios.erase(radios.begin() + static_cast<std::ptrdiff_t>(*index));
}

// Transmit power in dBm and antenna gain add up directly: the 17 and 5 of added_radio make 22.
std::string eirp_text(const Radio& radio) {
  return fixed(double{radio.tx_power + radio.antenna_gain}, 1) + " dBm";
}

std::string width_text(ChannelWidth width) {
  return std::to_string(width_mhz(width)) + " MHz";
}

std::optional<std::string> datasheet_link(const ApCatalog& catalog, const std::optional<ModelKey>& key) {
  if (!key) return std::nullopt;
  const CatalogEntry* entry = find_model(catalog, key->vendor, key->model);
  // The source is free text in custom and imported models: only a web
  // address becomes a link.
  if (!entry || !is_web_address(entry->ap_model.source)) return std::nullopt;
  return entry->ap_model.source;
}

// Without a link the opener is not called and the result is false; otherwise the result is the
// opener's own.
bool open_datasheet(UrlOpener& opener, const ApCatalog& catalog, const std::optional<ModelKey>& key) {
  const std::optional<std::string> link = datasheet_link(catalog, key);
  return link && opener.open_url(*link);
}

// [SECTION] Model picker

std::vector<PickerItem> model_picker_items(const ApCatalog& catalog, const char* empty_choice, Lang lang) {
  std::vector<PickerItem> items;
  items.push_back({PickerItem::Kind::Empty, empty_choice, {}});
  for (const std::string& vendor : catalog_vendors(catalog)) {
    items.push_back({PickerItem::Kind::Vendor, vendor, {}});
    for (const CatalogMatch& match : models_of_vendor(catalog, vendor)) {
      const ApModel& m = match.entry->ap_model;
      std::string text = "  " + m.model + "  (" + m.standard;
      if (match.custom) text += std::string(", ") + texts::kCustomTag.in(lang);
      text += ")";
      items.push_back({PickerItem::Kind::Model, std::move(text), ModelKey{m.vendor, m.model}});
    }
  }
  return items;
}

// Shows the key's own words without a catalog lookup, so a model missing from the catalog still
// has its name shown.
std::string model_picker_closed_text(const std::optional<ModelKey>& key, const char* empty_choice) {
  return key ? key->vendor + " " + key->model : std::string(empty_choice);
}

bool picker_item_selected(const PickerItem& item, const std::optional<ModelKey>& key) {
  switch (item.kind) {
    case PickerItem::Kind::Empty: return !key;
    case PickerItem::Kind::Vendor: return false;
    case PickerItem::Kind::Model: return key && *key == item.key;
  }
  return false;
}

// A vendor row is a heading, and picking it leaves the key unchanged.
void pick_item(const PickerItem& item, std::optional<ModelKey>& key) {
  if (item.kind == PickerItem::Kind::Empty)
    key.reset();
  else if (item.kind == PickerItem::Kind::Model && !picker_item_selected(item, key))
    key = item.key;
}

// [SECTION] Wall editor

const Material* find_material(const MaterialLibrary& materials, uint32_t id) {
  for (const Material& m : materials.materials)
    if (m.id == id) return &m;
  return nullptr;
}

// Straight distance between the ends: from (0, 0) to (3, 4) it is 5.
float wall_length_m(const Wall& wall) {
  const float dx = wall.segment.b.x - wall.segment.a.x;
  const float dy = wall.segment.b.y - wall.segment.a.y;
  return std::sqrt(dx * dx + dy * dy);
}

// Accepts the null that find_material returns for an unknown id; that case and a material without
// a thickness both give 10 cm.
float typical_thickness_cm(const Material* material) {
  return material && material->thickness_cm ? *material->thickness_cm : 10.0f;
}

// One thickness factor scales all bands alike: with a factor of 2, losses of 3 and 5 dB become 6
// and 10.
PerBand wall_losses(const Wall& wall, const Material& material) {
  const float k = wall_thickness_factor(wall, material);
  PerBand loss;
  for (Band b : kAllBands) loss[b] = k * material.attenuation[b];
  return loss;
}

// Shows the material's own losses, not scaled to a wall's thickness as wall_losses does.
std::string material_option_tooltip(const Material& material, Lang lang) {
  const PerBand& a = material.attenuation;
  return std::string(texts::kLossWord.in(lang)) + ": " + fixed(a[Band::G2_4], 0) + " / " +
         fixed(a[Band::G5], 0) + " / " + fixed(a[Band::G6], 0) + " dB (2.4 / 5 / 6 GHz)";
}

bool commit_wall_edit(Document& document, std::size_t index, const Wall& copy, WallEditKind kind,
                      SteadyTime now) {
  std::vector<Wall>& walls = document.project.walls;
  if (index >= walls.size() || same_wall(copy, walls[index])) return false;
  // Only thickness edits carry the tag and time into the undo history; other kinds push a plain
  // step.
  if (kind == WallEditKind::Thickness)
    push_undo_tagged_at(document, "wall-edit", now);
  else
    push_plain_undo(document);
  document.project.walls[index] = copy;
  return true;
}

}  // namespace varnoke
