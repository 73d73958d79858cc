#pragma once

#include <optional>

#include <varnoke/app/catalog/catalog_ui.hpp>
#include <varnoke/app/platform/gui.hpp>

namespace varnoke::ui {

// The catalog window's contents for one frame; the action that reports fills
// `status` (the shell passes it empty each frame).
void catalog_window_ui(CatalogWindowState& state, Gui& gui, std::optional<CatalogStatus>& status);

}  // namespace varnoke::ui
