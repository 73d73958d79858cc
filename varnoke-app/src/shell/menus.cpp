/*
 * Holds the contents of the four menus as constant tables, decides which commands can be used, and
 * builds the web addresses the program needs. The tables give each entry its command, label and
 * shortcut text; command_enabled then answers for a command from a MenuContext, so the tables hold
 * no changing state. The addresses are all derived from three constants, which keeps the site and
 * its version document on the same host.
 */
#include <varnoke/app/shell/menus.hpp>

#include <array>

#include <varnoke/app/look/texts.hpp>

namespace varnoke {
namespace {

using C = MenuCommand;
namespace t = texts;

constexpr MenuEntry kSep{};

// The shortcut is only text for display; the key presses themselves are handled in
// handle_command_shortcuts and handle_plain_keys, so a change here needs one there too.
constexpr MenuEntry item(C command, Icon icon, TextPair label, const char* shortcut = nullptr) {
  return {command, true, icon, label, shortcut};
}
// Icon::File merely fills the position before the label, and the flag that item() sets is false
// here.
constexpr MenuEntry plain(C command, TextPair label) {
  return {command, false, Icon::File, label, nullptr};
}

constexpr std::array kFile = {
    item(C::NewFromPlan, Icon::NewFile, t::kNewFromPlan, "Ctrl+N"),
    item(C::Open, Icon::OpenFolder, t::kOpen, "Ctrl+O"),
    kSep,
    item(C::Save, Icon::Save, t::kSave, "Ctrl+S"),
    item(C::SaveAs, Icon::SaveAs, t::kSaveAs, "Ctrl+Shift+S"),
    kSep,
    item(C::Export, Icon::Export, t::kExport),
    kSep,
    item(C::CloseProject, Icon::CloseProject, t::kCloseProject),
    item(C::Quit, Icon::Quit, t::kQuit),
};

constexpr std::array kEdit = {
    item(C::Undo, Icon::Undo, t::kUndo, "Ctrl+Z"),
    item(C::Redo, Icon::Redo, t::kRedo, "Ctrl+Y"),
    kSep,
    item(C::DeleteSelection, Icon::Trash, t::kDeleteSelection, "Supr"),
    kSep,
    item(C::WallMaterials, Icon::BrickWall, t::kWallMaterials),
    item(C::DetectWalls, Icon::MagicWand, t::kDetectWalls),
    item(C::Catalog, Icon::Book, t::kApCatalog),
    item(C::Requirements, Icon::Gear, t::kRequirements),
};

constexpr std::array kView = {
    item(C::FitPlan, Icon::FitToWindow, t::kFitPlan, "F"),
    plain(C::ShowHeatmap, t::kShowHeatmap),
    kSep,
    item(C::Language, Icon::Language, t::kLanguage),
    item(C::Theme, Icon::ThemePalette, t::kTheme),
};

constexpr std::array kHelp = {
    item(C::Shortcuts, Icon::Keyboard, t::kShortcuts),
    kSep,
    item(C::Website, Icon::Globe, t::kWebsite),
    item(C::SourceCode, Icon::SourceCode, t::kSourceCode),
    item(C::ReportProblem, Icon::Bug, t::kReportProblem),
    kSep,
    item(C::CheckUpdates, Icon::UpdateCheck, t::kCheckUpdates),
    plain(C::UpdatesAtStartup, t::kUpdatesAtStartup),
    kSep,
    item(C::About, Icon::About, t::kAboutItem),
};

// Has no trailing slash, since the functions below append paths that begin with one.
constexpr const char* kSite = "https://varnoke.example";
constexpr const char* kDownloadPage = "https://varnoke.example/download/";
constexpr const char* kSource = "https://github.com/varnoke/varnoke-heatmap";

}  // namespace

bool command_built(MenuCommand command) {
  (void)command;  // every window and job is in this build
  return true;
}

// A command not listed in the switch is enabled, so a new one that needs a document must be added
// to the has_document group.
bool command_enabled(MenuCommand command, const MenuContext& c) {
  if (!command_built(command)) return false;
  switch (command) {
    case C::Separator: return false;
    case C::Save:
    case C::SaveAs:
    case C::Export:
    case C::CloseProject:
    case C::WallMaterials:
    case C::DetectWalls:
    case C::Requirements: return c.has_document;
    // An open document is not enough: with an undo depth of 0 there is nothing to go back to.
    case C::Undo: return c.has_document && c.undo_depth > 0;
    case C::Redo: return c.has_document && c.redo_depth > 0;
    case C::DeleteSelection: return c.has_selection;
    case C::CheckUpdates: return !c.update_check_running;
    default: return true;
  }
}

// The spans point into constants with static lifetime, so callers may keep them.
std::span<const MenuEntry> file_menu_entries() {
  return kFile;
}
std::span<const MenuEntry> edit_menu_entries() {
  return kEdit;
}
std::span<const MenuEntry> view_menu_entries() {
  return kView;
}
std::span<const MenuEntry> help_menu_entries() {
  return kHelp;
}

std::string website_url(Lang lang) {
  return lang == Lang::Es ? std::string(kSite) + "/es/" : std::string(kSite) + "/";
}
std::string source_code_url() {
  return kSource;
}
std::string issues_url() {
  return std::string(kSource) + "/issues";
}
std::string update_document_address() {
  return std::string(kSite).substr(8) + "/version.json";
}
std::string update_document_url() {
  return std::string(kSite) + "/version.json";
}
std::string download_page_url() {
  return kDownloadPage;
}

}  // namespace varnoke
