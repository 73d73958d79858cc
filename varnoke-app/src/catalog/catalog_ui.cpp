/*
 * Holds the logic behind the access point catalog window: the model list, the datasheet, the
 * custom model editor, and import and export. The functions work on a CatalogWindowState, whose
 * catalog is changed in memory first and then written with save_custom_models. Selection and
 * editing go by a vendor and model pair, not by pointers, so they survive changes to the catalog.
 * Outcomes come back as a CatalogStatus, a text plus a flag that is true for errors.
 */
#include <varnoke/app/catalog/catalog_ui.hpp>

#include <algorithm>

#include <varnoke/app/catalog/catalog_texts.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/look/text_util.hpp>
#include <varnoke/app/look/texts.hpp>
#include <varnoke/core/channel.hpp>

namespace varnoke {
namespace {

std::string one_decimal(float value, const char* unit) {
  return fixed_text(value, 1) + " " + unit;
}

// An empty key matches no model; otherwise vendor and model must both be equal, as two vendors may
// use the same model name.
bool holds(const std::optional<ModelKey>& key, const ApModel& model) {
  return key && key->vendor == model.vendor && key->model == model.model;
}

// The status of a successful write, with the note of a file kept aside.
std::string with_note(std::string text, const CustomModelsSave& saved) {
  if (saved.note) text += " " + *saved.note;
  return text;
}

}  // namespace

std::vector<CatalogListRow> catalog_list_rows(const CatalogWindowState& state, Lang lang) {
  std::vector<CatalogListRow> rows;
  std::string previous_vendor;
  for (const CatalogMatch& match : search_models(state.catalog, state.search)) {
    const ApModel& m = match.entry->ap_model;
    // A header row is added whenever the vendor differs from the previous match, so matches need
    // to arrive grouped by vendor, or a vendor's header repeats. Three matches from vendors A, A
    // and B give five rows: A, two models, B, one model.
    if (m.vendor != previous_vendor) {
      rows.push_back({true, m.vendor, {}, false});
      previous_vendor = m.vendor;
    }
    std::string text = "  " + m.model + "  · " + m.standard;
    if (match.custom) text += texts::kCustomTag.in(lang);
    rows.push_back({false, std::move(text), {m.vendor, m.model}, holds(state.selected, m)});
  }
  return rows;
}

std::string catalog_count_text(const ApCatalog& catalog, Lang lang) {
  return format_text(texts::kCatalogCount.in(lang), {std::to_string(catalog.entries.size()),
                                                     std::to_string(catalog_vendors(catalog).size())});
}

// Also closes an open editor, dropping edits that were not saved.
void select_catalog_row(CatalogWindowState& state, const ModelKey& key) {
  state.selected = key;
  state.editor.reset();
}

// Looks the selection up afresh on each call, since a delete or rename may have removed the model.
// A selection that no longer resolves is cleared here, which is why the state is not const.
std::optional<ShownModel> shown_model(CatalogWindowState& state) {
  if (!state.selected) return std::nullopt;
  const CatalogEntry* entry = find_model(state.catalog, state.selected->vendor, state.selected->model);
  if (!entry) {
    state.selected.reset();
    return std::nullopt;
  }
  ShownModel shown{entry->ap_model, false};
  for (const ApModel& c : custom_models(state.catalog))
    if (c.vendor == shown.model.vendor && c.model == shown.model.model) shown.custom = true;
  return shown;
}

// One row per radio. The second power column is the value design_tx_power derives from the radio
// and the model's power basis, shown beside the stated maximum. Two spatial streams read as "2x2".
std::vector<DatasheetRow> datasheet_rows(const ApModel& model) {
  std::vector<DatasheetRow> rows;
  for (const RadioSpec& r : model.radios) {
    const std::string streams = std::to_string(unsigned{r.spatial_streams});
    rows.push_back({band_label(r.band), one_decimal(r.max_tx_power_dbm, "dBm"),
                    one_decimal(design_tx_power(r, model.tx_power_basis), "dBm"),
                    one_decimal(r.antenna_gain_dbi, "dBi"), streams + "x" + streams,
                    std::to_string(width_mhz(r.max_width)) + " MHz"});
  }
  return rows;
}

const char* power_basis_label(TxPowerBasis basis, Lang lang) {
  switch (basis) {
    case TxPowerBasis::AggregateConducted: return texts::kBasisAggregate.in(lang);
    case TxPowerBasis::PerChainConducted: return texts::kBasisPerChain.in(lang);
    case TxPowerBasis::VendorMax: return texts::kBasisVendorMax.in(lang);
    case TxPowerBasis::Eirp: return texts::kBasisEirp.in(lang);
  }
  // Reached for a value outside the enumerators above, for example one cast from an integer; it is
  // labelled like VendorMax.
  return texts::kBasisVendorMax.in(lang);
}

std::string environment_label(std::string_view environment, Lang lang) {
  if (environment == "indoor") return texts::kEnvironmentIndoor.in(lang);
  if (environment == "outdoor") return texts::kEnvironmentOutdoor.in(lang);
  // Other values, which custom models may carry, are shown as they are, untranslated.
  return std::string(environment);
}

std::optional<std::string> model_source_link(const ApModel& model) {
  // The source is free text in custom and imported models: anything but a web
  // address would hand the opener a local file or a script.
  if (!is_web_address(model.source)) return std::nullopt;
  return model.source;
}

// False covers both a source that is not a web address, where the opener is not called, and an
// opener that reports failure.
bool open_model_source(UrlOpener& opener, const ApModel& model) {
  const auto link = model_source_link(model);
  return link && opener.open_url(*link);
}

bool use_for_new_enabled(const CatalogWindowState& state, const ApModel& model) {
  return !holds(state.new_ap_model, model);
}

void use_for_new_aps(CatalogWindowState& state, const ApModel& model) {
  state.new_ap_model = ModelKey{model.vendor, model.model};
}

// The former key records which custom model the edit replaces. A model that is not custom gets
// none, so saving it adds a custom model and removes nothing.
void edit_as_custom(CatalogWindowState& state, const ApModel& model, bool custom) {
  state.editor = ModelEditor{
      model, custom ? std::optional<ModelKey>(ModelKey{model.vendor, model.model}) : std::nullopt};
  state.editor_error.reset();
}

// The model leaves the catalog in memory before the file is written. If the write fails, the
// status is an error but the model is already gone from the list.
CatalogStatus delete_custom_model(CatalogWindowState& state, const ApModel& model, Lang lang) {
  remove_custom_model(state.catalog, model.vendor, model.model);
  const CustomModelsSave saved = save_custom_models(state, lang);
  if (saved.error) return {*saved.error, true};
  return {with_note(format_text(texts::kDeletedCustom.in(lang), {ap_model_display(model)}), saved), false};
}

// [SECTION] Editor

ApModel new_custom_model() {
  ApModel m;
  m.standard = "Wi-Fi 6";
  m.environment = "indoor";
  m.radios = {{Band::G2_4, 20.0f, 4.0f, 2, ChannelWidth::Mhz40},
              {Band::G5, 23.0f, 5.0f, 2, ChannelWidth::Mhz80}};
  m.tx_power_basis = TxPowerBasis::VendorMax;
  m.source = "https://";
  return m;
}

RadioSpec added_radio_spec() {
  return {Band::G6, 23.0f, 5.0f, 2, ChannelWidth::Mhz160};
}

void open_new_model_editor(CatalogWindowState& state) {
  state.editor = ModelEditor{new_custom_model(), std::nullopt};
  state.editor_error.reset();
}

// Keeps a width the band allows and otherwise falls back to 20 MHz. Use it after a band change,
// when the width chosen for the old band may not exist in the new one.
ChannelWidth settled_spec_width(Band band, ChannelWidth width) {
  const auto allowed = allowed_widths(band);
  return std::find(allowed.begin(), allowed.end(), width) != allowed.end() ? width : ChannelWidth::Mhz20;
}

void remove_radio_spec(std::vector<RadioSpec>& radios, std::optional<std::size_t> index) {
  // A missing or out-of-range index leaves the list as it is; erasing past the end would be
  // undefined behaviour.
  if (index && *index < radios.size()) radios.erase(radios.begin() + static_cast<std::ptrdiff_t>(*index));
}

void cancel_model_editor(CatalogWindowState& state) {
  state.editor.reset();
  state.editor_error.reset();
}

// Validates, updates the catalog, closes the editor, then writes the file. An empty result means
// there was no editor or the model was invalid; in the second case the editor stays open with its
// input and editor_error says why.
std::optional<CatalogStatus> save_model_editor(CatalogWindowState& state, const ApModel& saved, Lang lang) {
  if (!state.editor) return std::nullopt;
  if (auto valid = validate_model(saved); !valid) {
    state.editor_error = valid.error();
    return std::nullopt;
  }
  // Copied out because the editor that holds it is reset further down.
  const std::optional<ModelKey> former = state.editor->former_key;
  // Handles a rename: once vendor or model has changed, the upsert below no longer meets the old
  // entry, and both would stay in the list. With an unchanged key nothing is removed here.
  if (former && !holds(former, saved)) remove_custom_model(state.catalog, former->vendor, former->model);
  state.selected = ModelKey{saved.vendor, saved.model};
  upsert_custom_model(state.catalog, saved);
  state.editor.reset();
  state.editor_error.reset();
  // The editor is already closed at this point, so a write error reaches the user through the
  // returned status, and the edited model remains in the catalog in memory.
  const CustomModelsSave written = save_custom_models(state, lang);
  if (written.error) return CatalogStatus{*written.error, true};
  return CatalogStatus{
      with_note(format_text(texts::kSavedCustom.in(lang), {ap_model_display(saved)}), written), false};
}

// [SECTION] Import and export

std::vector<FileFilter> json_filters() {
  return {FileFilter{"JSON", {"json"}}};
}

// Asks for a file, reads it within max_bytes, parses it, and merges the models only when the steps
// before succeeded, so a bad file leaves the catalog untouched. Cancelling the dialog gives a
// plain status, not an error.
CatalogStatus import_models(CatalogWindowState& state, FileDialogs& dialogs, Lang lang,
                            std::size_t max_bytes) {
  const DialogAnswer answer = dialogs.open_file(texts::kImportModelsTitle.in(lang), json_filters());
  if (answer.failure) return {format_text(texts::kCouldNotOpenFileDialog.in(lang), {*answer.failure}), true};
  const auto& path = answer.path;
  if (!path) return {texts::kImportCancelled.in(lang), false};
  const std::string shown = path_text(*path);
  auto bytes = read_models_document(*path, max_bytes);
  if (!bytes) return {format_text(texts::kImportFailed.in(lang), {shown, bytes.error()}), true};
  auto models = parse_models_json(*bytes);
  if (!models)
    return {format_text(texts::kImportFailed.in(lang), {shown, describe_file_error(models.error())}), true};
  // Counted before the merge, because the list is moved away on the next line. The count is of
  // models in the file, whether or not they were new to the catalog.
  const std::string count = std::to_string(models->size());
  merge_custom_models(state.catalog, std::move(models).value());
  const CustomModelsSave saved = save_custom_models(state, lang);
  // The merge is not undone when the write fails, so this text gives the count along with the
  // error: the models can be used now but were not stored.
  if (saved.error) return {format_text(texts::kImportedNotSaved.in(lang), {count, *saved.error}), true};
  return {with_note(format_text(texts::kImported.in(lang), {count, shown}), saved), false};
}

// Exports custom models, leaving out the built-in ones. Unlike import_models, cancelling returns
// no status, so the caller has nothing new to show.
std::optional<CatalogStatus> export_models(const CatalogWindowState& state, FileDialogs& dialogs, Lang lang) {
  const std::vector<ApModel> models = custom_models(state.catalog);
  // Checked before the dialog opens, so the user is not asked for a file name when there is
  // nothing to write.
  if (models.empty()) return CatalogStatus{texts::kNothingToExport.in(lang), true};
  const DialogAnswer answer =
      dialogs.save_file(texts::kExportModelsTitle.in(lang), "ap-models.json", json_filters());
  if (answer.failure)
    return CatalogStatus{format_text(texts::kCouldNotOpenFileDialog.in(lang), {*answer.failure}), true};
  const auto& path = answer.path;
  if (!path) return std::nullopt;
  auto written = save_models_file(*path, models);
  if (!written)
    return CatalogStatus{format_text(texts::kExportFailed.in(lang), {describe_file_error(written.error())}),
                         true};
  return CatalogStatus{format_text(texts::kExported.in(lang), {std::to_string(models.size())}), false};
}

// Empty when no path for custom models is set, so the caller can leave the label out.
std::optional<std::string> custom_path_label(const CatalogWindowState& state, Lang lang) {
  if (!state.custom_path) return std::nullopt;
  return format_text(texts::kCustomModelsPath.in(lang), {path_text(*state.custom_path)});
}

}  // namespace varnoke
