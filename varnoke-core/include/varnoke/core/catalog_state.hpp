#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <varnoke/core/catalog.hpp>

// The catalog, the model for newly placed access points and the catalog
// window's own state, held by the application for the whole run. GUI thread
// only; nothing of it is saved at exit.
namespace varnoke {

// The custom-model editor's working copy.
struct ModelEditor {
  ApModel edited;                      // changed in place; the catalog is untouched until Save
  std::optional<ModelKey> former_key;  // key of the custom model being edited; none for a new
                                       // model or a copy of a built-in one
  bool operator==(const ModelEditor&) const = default;
};

struct CatalogWindowState {
  ApCatalog catalog;
  std::string search;
  // The custom-models file as found at start-up; kept when reading it failed;
  // none without a settings folder.
  std::optional<std::filesystem::path> custom_path;
  std::optional<ModelKey> new_ap_model;  // none: new access points are generic
  std::optional<ModelKey> selected;
  std::optional<ModelEditor> editor;
  std::optional<std::string> editor_error;
  bool open = false;
  // The custom-models file exists but could not be read at start-up, so the
  // catalog lacks its models: the first save keeps that file aside before
  // replacing it.
  bool custom_file_unread = false;
};

}  // namespace varnoke
