#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <varnoke/core/catalog.hpp>
#include <varnoke/core/catalog_state.hpp>
#include <varnoke/core/text.hpp>
#include <varnoke/app/platform/platform.hpp>
#include <varnoke/io/custom_models.hpp>

// The catalog window's rules: the list, the data sheet, the model actions,
// the custom-model editor's Save and the import and export. The drawing code
// calls these each frame; everything runs on the GUI thread and changes only
// the CatalogWindowState it is given.
namespace varnoke {

// The outcome of one action, handed to the shell as its status.
struct CatalogStatus {
  std::string text;
  bool error = false;
  bool operator==(const CatalogStatus&) const = default;
};

// One line of the model list: a vendor heading or a model row.
struct CatalogListRow {
  bool heading = false;
  std::string text;       // drawn as text, never as a format or an id
  ModelKey key;           // model rows only
  bool selected = false;  // the row is the held selection, byte for byte
  bool operator==(const CatalogListRow&) const = default;
};

// The search results with a heading before each row whose vendor text differs
// byte for byte from the previous row's; custom rows end in the language's
// tag (" · propio", " · custom").
std::vector<CatalogListRow> catalog_list_rows(const CatalogWindowState& state, Lang lang);
// "{} models · {} vendors" over the whole catalog, whatever the search.
std::string catalog_count_text(const ApCatalog& catalog, Lang lang);

// A click on a model row: selects it and drops an open editor.
void select_catalog_row(CatalogWindowState& state, const ModelKey& key);

// The model whose data sheet is shown, as a copy (the catalog may change in
// the same frame). A selection whose model has gone is cleared.
struct ShownModel {
  ApModel model;
  bool custom = false;
};
std::optional<ShownModel> shown_model(CatalogWindowState& state);

struct DatasheetRow {
  std::string band, max_tx, design_tx, gain, mimo, max_width;
  bool operator==(const DatasheetRow&) const = default;
};
std::vector<DatasheetRow> datasheet_rows(const ApModel& model);
// The four basis labels in the language.
const char* power_basis_label(TxPowerBasis basis, Lang lang);
// The stored environment "indoor" or "outdoor" in the language; any other
// text (typed or imported) as it is.
std::string environment_label(std::string_view environment, Lang lang);

// The model's source as a link target: only an http or https address.
std::optional<std::string> model_source_link(const ApModel& model);
// Opens the source link through the opener; false when there is none.
bool open_model_source(UrlOpener& opener, const ApModel& model);

// "Use for new APs" is enabled unless the model is that model, byte for byte.
bool use_for_new_enabled(const CatalogWindowState& state, const ApModel& model);
void use_for_new_aps(CatalogWindowState& state, const ApModel& model);
// Opens the editor on a copy; a custom model keeps its key as the former one.
void edit_as_custom(CatalogWindowState& state, const ApModel& model, bool custom);
// Removes the custom model (a built-in one of its key comes back) and writes
// the custom-models file. The selection stays.
CatalogStatus delete_custom_model(CatalogWindowState& state, const ApModel& model, Lang lang);

// [SECTION] Editor
ApModel new_custom_model();
RadioSpec added_radio_spec();
void open_new_model_editor(CatalogWindowState& state);
// The width a row keeps: one its band allows, else 20 MHz.
ChannelWidth settled_spec_width(Band band, ChannelWidth width);
// Removes the radio at the index when there is one (the others keep order).
void remove_radio_spec(std::vector<RadioSpec>& radios, std::optional<std::size_t> index);
void cancel_model_editor(CatalogWindowState& state);
// Save of the editor's copy: a validation failure keeps the editor open with
// the message and gives no status; otherwise the catalog takes the model and
// the custom-models file is written. Nothing when no editor is open.
std::optional<CatalogStatus> save_model_editor(CatalogWindowState& state, const ApModel& saved, Lang lang);

// [SECTION] Import and export
std::vector<FileFilter> json_filters();
// Asks for a file, reads it (at most `max_bytes`), merges its models and
// writes the custom-models file. Selection and editor are left alone.
CatalogStatus import_models(CatalogWindowState& state, FileDialogs& dialogs, Lang lang,
                            std::size_t max_bytes = kModelsDocumentLimit);
// Writes the custom models to a chosen file; none for a cancelled dialog.
std::optional<CatalogStatus> export_models(const CatalogWindowState& state, FileDialogs& dialogs, Lang lang);
// "Custom models: {}" for the path label; none without a path.
std::optional<std::string> custom_path_label(const CatalogWindowState& state, Lang lang);

}  // namespace varnoke
