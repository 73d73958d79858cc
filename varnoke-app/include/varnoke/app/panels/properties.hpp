#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <varnoke/app/heatmap/heatmap.hpp>
#include <varnoke/app/platform/platform.hpp>
#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/shell/document.hpp>
#include <varnoke/core/catalog.hpp>
#include <varnoke/core/project.hpp>
#include <varnoke/core/text.hpp>

// The rules of the right panel's Properties tab apart from drawing: the
// editors' change tests and write-back, the project overview's steps, the
// access-point, radio and wall editors' small computations and the model
// picker's items. The editors work on a copy made each frame; these
// functions decide what of it reaches the document.
//
// [SECTION] Change tests and selection
// [SECTION] Project overview
// [SECTION] Access-point editor
// [SECTION] Radio editor
// [SECTION] Model picker
// [SECTION] Wall editor
namespace varnoke {

// [SECTION] Change tests and selection

// Field-by-field equality; floats compare with same_float, so a stored NaN
// equals itself and selecting an item never reads as an edit.
bool same_radio(const Radio& a, const Radio& b);
bool same_access_point(const AccessPoint& a, const AccessPoint& b);
bool same_wall(const Wall& a, const Wall& b);

// Clears the selection when its target is not on the current floor (an access
// point id not found, a wall index past the end, a survey point not in the
// active survey). True when something selected remains.
bool prune_selection(AppState& state);

// The index of the first access point of the current floor with the id.
std::optional<std::size_t> access_point_index(const Project& project, uint32_t id);

// [SECTION] Project overview

// Stores the name when it differs (bytes), as an edit tagged "project-name".
bool commit_project_name(Document& document, const std::string& name, SteadyTime now);

enum class StepState : uint8_t { Done, Warning, Pending };
enum class StepAction : uint8_t { None, ScaleTool, WallsTool, AccessPointTool, Requirements, Report };

struct StepCard {
  StepState state = StepState::Pending;
  std::string title;
  std::string detail;  // may be empty
  std::optional<std::string> button;
  StepAction action = StepAction::None;
};

// The six steps of a design for the current floor, in display order. `raster`
// is the newest heat-map raster (null before the first); `band` the overlay's.
// A stored calibration that calibration_usable refuses counts as none.
std::array<StepCard, 6> design_steps(const Project& project, const MetricRaster* raster, Band band,
                                     Lang lang);

// What a step's button does: a tool (clearing the wall anchor, the first scale
// point and the canvas drag) or a window.
void apply_step_action(AppState& state, StepAction action);

// The name an access point's model goes by wherever it is shown: the
// catalog's "vendor model" when it names a catalog entry, "Genérico" /
// "Generic" for the generic model, "Personalizado (…)" / "Custom (…)" with the
// stored texts for any other, none when it names no model at all.
std::optional<std::string> access_point_model_name(const ApCatalog& catalog, const AccessPoint& ap,
                                                   Lang lang);

// "<glyph>  name · model   ch 36/1" as the access-point list shows it, with
// the model's name as access_point_model_name gives it.
std::string access_point_row_text(const AccessPoint& ap, const ApCatalog& catalog, Lang lang);

// [SECTION] Access-point editor

// The catalog entry the access point names, as the catalog spells it.
std::optional<ModelKey> model_key_of(const ApCatalog& catalog, const AccessPoint& ap);

// A pick in the model menu: applies the picked model (found again in the
// catalog) to the copy with its index in the floor's list. Nothing for the
// empty choice or a key that finds no model.
void apply_picked_model(const ApCatalog& catalog, const std::optional<ModelKey>& key, AccessPoint& copy,
                        std::size_t index);

// An access point that carries exactly a catalog model's texts stops naming
// that model (its vendor is emptied) once its radio count differs from the
// model's. `key` is the frame's key as the editors left it.
void apply_vendor_rule(const ApCatalog& catalog, const std::optional<ModelKey>& key,
                       const AccessPoint& stored, AccessPoint& copy);

// The write-back of the access-point section: when the copy differs from the
// stored access point at `index` of the current floor, the vendor rule, an
// edit tagged "ap-edit" and the store. True when it stored.
bool commit_access_point_edit(Document& document, const ApCatalog& catalog,
                              const std::optional<ModelKey>& key, std::size_t index, AccessPoint copy,
                              SteadyTime now);

// The pattern a change of mounting sets: ceiling 360° and 0 dB, wall 180° and
// 10 dB.
AntennaPattern pattern_for_mount(Mount mount);
// Switches the mounting and sets its pattern; choosing the current mounting
// changes nothing, so a hand-set pattern survives.
void choose_mount(AccessPoint& ap, Mount mount);

// The aim a dial click gives, from the pointer's offset to the dial's centre
// (points, y down): snapped to 15°, in [0, 360). None within 4 points of the
// centre.
std::optional<float> dial_orientation(float dx, float dy);
// The compass index 0-7 of an orientation; a non-finite one reads as 0.
int compass_index(float orientation_deg);

struct AntennaPreset {
  TextPair label;
  AntennaPattern pattern;
};
// "Wall (180°)" and "Directional (65°)", in menu order.
std::span<const AntennaPreset> antenna_presets();
// The first preset whose two numbers equal the pattern exactly, else none.
const AntennaPreset* matching_antenna_preset(const AntennaPattern& pattern);
// The menu's closed text: the matching preset's label, else "Custom".
const char* antenna_preset_label(const AntennaPattern& pattern, Lang lang);

// [SECTION] Radio editor

// The channel after the box's menus: the edited combination when
// validate_channel accepts it, else the radio's former channel.
Channel settle_channel_edit(const Channel& former, Band band, uint16_t number, ChannelWidth width);
// The channel after a band pick: unchanged for the same band, else the band's
// first channel at 20 MHz.
Channel channel_for_band(const Channel& former, Band band);
// The radio "Add radio" appends: 5 GHz, channel 36, 20 MHz, 17 dBm, 5 dBi, on.
Radio added_radio();
// Removes the radio at the index (later ones move up); nothing without one or
// past the end.
void remove_radio(std::vector<Radio>& radios, std::optional<std::size_t> index);
// "{:.1} dBm" of power plus antenna gain.
std::string eirp_text(const Radio& radio);
// "{} MHz".
std::string width_text(ChannelWidth width);
// The data-sheet link of the frame's model: the entry's source when the key
// finds an entry and the source is an http or https address, else none.
std::optional<std::string> datasheet_link(const ApCatalog& catalog, const std::optional<ModelKey>& key);
// A click on the link: opens datasheet_link's address in the browser. False
// when there is none or nothing started.
bool open_datasheet(UrlOpener& opener, const ApCatalog& catalog, const std::optional<ModelKey>& key);

// [SECTION] Model picker

struct PickerItem {
  enum class Kind : uint8_t { Empty, Vendor, Model };
  Kind kind = Kind::Empty;
  std::string text;  // the empty choice, the vendor, or "  model  (standard[, tag])"
  ModelKey key;      // Model items: the entry's own texts
};
// The open menu's rows: the empty choice, then per vendor (catalog_vendors
// order) a heading and its models (models_of_vendor order).
std::vector<PickerItem> model_picker_items(const ApCatalog& catalog, const char* empty_choice, Lang lang);
// The closed text: the empty choice without a key, else "vendor model".
std::string model_picker_closed_text(const std::optional<ModelKey>& key, const char* empty_choice);
// Whether the row is drawn selected (byte equality of the key's texts).
bool picker_item_selected(const PickerItem& item, const std::optional<ModelKey>& key);
// A click on the row: the empty choice clears the key, a model not selected
// sets it; a selected row and a heading change nothing.
void pick_item(const PickerItem& item, std::optional<ModelKey>& key);

// [SECTION] Wall editor

const Material* find_material(const MaterialLibrary& materials, uint32_t id);
float wall_length_m(const Wall& wall);
// The material's reference thickness, else 10 (also without a material).
float typical_thickness_cm(const Material* material);
// The wall's loss in each band with its own thickness (the core's rule).
PerBand wall_losses(const Wall& wall, const Material& material);
// "Loss: 3 / 4 / 5 dB (2.4 / 5 / 6 GHz)" of the material's plain attenuation.
std::string material_option_tooltip(const Material& material, Lang lang);

// Where a wall edit came from: the thickness field merges an edit burst into
// one step (tag "wall-edit"); a material pick or the thickness reset is a
// step of its own.
enum class WallEditKind : uint8_t { Plain, Thickness };
// Stores the copy as wall `index` of the current floor when it differs. True
// when it stored.
bool commit_wall_edit(Document& document, std::size_t index, const Wall& copy, WallEditKind kind,
                      SteadyTime now);

}  // namespace varnoke
