#pragma once

#include <cstddef>
#include <span>
#include <string>

#include <varnoke/app/look/icons.hpp>
#include <varnoke/core/text.hpp>

// What the menus hold and when each item can be clicked, apart from drawing.
namespace varnoke {

enum class MenuCommand : uint8_t {
  Separator,
  NewFromPlan,
  Open,
  Save,
  SaveAs,
  Export,
  CloseProject,
  Quit,
  Undo,
  Redo,
  DeleteSelection,
  WallMaterials,
  DetectWalls,
  Catalog,
  Requirements,
  FitPlan,
  ShowHeatmap,
  Language,
  Theme,
  Shortcuts,
  Website,
  SourceCode,
  ReportProblem,
  CheckUpdates,
  UpdatesAtStartup,
  About,
};

struct MenuContext {
  bool has_document = false;
  std::size_t undo_depth = 0;
  std::size_t redo_depth = 0;
  bool has_selection = false;
  bool update_check_running = false;
};

// False for the commands whose window or job this build does not contain
// yet: they are shown, disabled.
bool command_built(MenuCommand command);
// Whether the item can be clicked now.
bool command_enabled(MenuCommand command, const MenuContext& context);

struct MenuEntry {
  MenuCommand command = MenuCommand::Separator;
  bool has_icon = false;
  Icon icon = Icon::File;
  TextPair label{"", ""};
  const char* shortcut = nullptr;  // shown right-aligned; null for none
};

std::span<const MenuEntry> file_menu_entries();
std::span<const MenuEntry> edit_menu_entries();
std::span<const MenuEntry> view_menu_entries();
std::span<const MenuEntry> help_menu_entries();

// Addresses opened by the Help menu.
std::string website_url(Lang lang);
std::string source_code_url();
std::string issues_url();
// The update document's address without its scheme.
std::string update_document_address();
// The update document's address, and the product's download page (opened
// when a release gives no usable link).
std::string update_document_url();
std::string download_page_url();

}  // namespace varnoke
