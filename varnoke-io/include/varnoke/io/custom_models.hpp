#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varnoke/core/catalog.hpp>
#include <varnoke/core/catalog_state.hpp>
#include <varnoke/core/text.hpp>
#include <varnoke/io/file_error.hpp>

// The user's custom access-point models file ("ap-models.json" in the
// program's settings folder) and the models documents of import and export.
// Everything blocks the calling (GUI) thread; the files are small.
namespace varnoke {

// <settings folder>/varnoke/ap-models.json, or none when there is no settings
// folder ($XDG_CONFIG_HOME, else $HOME/.config; the roaming application-data
// folder on Windows). Creates nothing.
std::optional<std::filesystem::path> custom_models_path();

// The models of the document at the path; a missing file is an empty list.
FileResult<std::vector<ApModel>> load_custom_models(const std::filesystem::path& path);

// The models of a whole document: the catalog form, else a bare array of
// models. Every model must pass validate_model; a document is taken whole or
// not at all. An object that fails reports its own fault.
FileResult<std::vector<ApModel>> parse_models_json(std::string_view bytes);

// The whole file at the path as text for parse_models_json, or the cause as
// the user reads it behind the caller's own heading: the I/O error's own text,
// "the file is larger than {limit} MiB" past `max_bytes` (read no further),
// or "the file is not UTF-8 text".
Result<std::string, std::string> read_models_document(const std::filesystem::path& path,
                                                      std::size_t max_bytes);
inline constexpr std::size_t kModelsDocumentLimit = std::size_t{64} << 20;

// Writes the models as a catalog document through "<name>.json.tmp" in the
// same folder (the last extension replaced) and a rename, creating missing
// folders. On failure the target keeps its former contents and the temporary
// file is removed.
FileResult<Unit> save_models_file(const std::filesystem::path& path, const std::vector<ApModel>& models);

// Outcome of writing the custom models. `error` is the text to show as an
// error status; `note`, on success, is a sentence the caller adds to its own
// status when an unreadable earlier file was first kept aside.
struct CustomModelsSave {
  std::optional<std::string> error;
  std::optional<std::string> note;
};

// Writes the catalog's custom models to the state's custom_path. When the file
// could not be read at start-up it is first copied to "ap-models.json.bad"
// (replacing an older copy through a temporary file and a rename); if that
// copy fails nothing is written and an older copy stays whole.
CustomModelsSave save_custom_models(CatalogWindowState& state, Lang lang);

// The catalog state at start-up: the built-in catalog with the models of the
// custom-models file at `custom_path` merged in. A failed read keeps the
// built-in models only and gives the error status text ("Could not read …").
struct CatalogStartup {
  CatalogWindowState state;
  std::optional<std::string> error_status;
};
CatalogStartup start_catalog(std::optional<std::filesystem::path> custom_path, Lang lang);

}  // namespace varnoke
