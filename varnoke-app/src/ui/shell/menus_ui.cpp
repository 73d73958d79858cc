/*
 * Draws the File, Edit, View and Help menus from entry tables and carries out the entry that was
 * clicked. Each menu first takes a MenuContext snapshot of the state, then walks its table and
 * switches on the command. Drawing a row and learning of its click are one call, so an action runs
 * in the middle of the loop, and the rows after it are still enabled or greyed by the snapshot
 * taken before it. Language and theme choices are the exception: they gather in a copy of the
 * preferences and take effect together after the loop.
 */
#include <string>
#include <utility>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/shell/menus.hpp>
#include <varnoke/app/shell/shell.hpp>
#include <varnoke/app/look/texts.hpp>
#include <varnoke/app/update/update_check.hpp>
#include <varnoke/app/walls/wall_detect.hpp>

#include "export/export_menu.hpp"
#include "look/style.hpp"
#include "shell/ui.hpp"
#include "look/widgets.hpp"

namespace varnoke::ui {
namespace {

// has_document is taken as the caller gives it, while the undo and redo depths are read only when
// state.document is set. An engaged update_check counts as a running check.
MenuContext menu_context(const AppState& state, bool has_document) {
  MenuContext c;
  c.has_document = has_document;
  if (state.document) {
    c.undo_depth = state.document->undo_stack.size();
    c.redo_depth = state.document->redo_stack.size();
  }
  c.has_selection = has_selection(state);
  c.update_check_running = state.update_check.has_value();
  return c;
}

// An override must already be translated, since only the entry's own label goes through tr. The
// entry's icon is kept either way.
std::string entry_label(const MenuEntry& e, const char* override_label = nullptr) {
  const char* label = override_label ? override_label : tr(e.label);
  return e.has_icon ? with_icon(e.icon, label) : std::string(label);
}

// Draws one plain item; true when clicked.
bool entry_item(const MenuEntry& e, const MenuContext& c, const char* override_label = nullptr) {
  // The label string is a temporary that lives until the call ends, so c_str() is valid here. A
  // disabled item never reports a click, so callers need no second check of command_enabled.
  return ImGui::MenuItem(entry_label(e, override_label).c_str(), e.shortcut, false,
                         command_enabled(e.command, c));
}

void open_link(Gui& gui, const std::string& url) {
  (void)gui.url_opener().open_url(url);
}

// Radio choices as compact as the menu's other rows: with the frame padding
// that gives fields their height, the toolkit would draw the circle as tall
// as a button.
class CompactRadios {
 public:
  // Only the vertical padding changes. A radio circle is as high as the font plus twice that
  // padding, so a 14 high font gives 14 + 2 * 2 = 18.
  CompactRadios() {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(style.FramePadding.x, 2.0f));
  }
  ~CompactRadios() { ImGui::PopStyleVar(); }
  // A copy would pop the style a second time for a single push and upset the toolkit's style
  // stack.
  CompactRadios(const CompactRadios&) = delete;
  CompactRadios& operator=(const CompactRadios&) = delete;
};

}  // namespace

// EndMenu may be called only when BeginMenu returned true. View and Help take no has_document and
// derive it from state.document instead.
void show_menu_bar(AppState& state, Gui& gui, bool has_document) {
  if (ImGui::BeginMenu(tr(texts::kMenuFile))) {
    show_file_menu(state, gui, has_document);
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu(tr(texts::kMenuEdit))) {
    show_edit_menu(state, gui, has_document);
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu(tr(texts::kMenuView))) {
    show_view_menu(state, gui);
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu(tr(texts::kMenuHelp))) {
    show_help_menu(state, gui);
    ImGui::EndMenu();
  }
}

// Separator and Export need their own drawing; the other commands share the default branch, which
// draws a plain item and acts only on a click.
void show_file_menu(AppState& state, Gui& gui, bool has_document) {
  const MenuContext c = menu_context(state, has_document);
  for (const MenuEntry& e : file_menu_entries()) {
    switch (e.command) {
      case MenuCommand::Separator: ImGui::Separator(); break;
      case MenuCommand::Export:
        // While the command is disabled BeginMenu returns false, so the export submenu's contents
        // are not run at all.
        if (ImGui::BeginMenu(entry_label(e).c_str(), command_enabled(e.command, c))) {
          show_export_menu(state, gui);
          ImGui::EndMenu();
        }
        break;
      default:
        // This break leaves only the outer switch: the row is drawn, was not clicked, and the loop
        // goes on to the next entry.
        if (!entry_item(e, c)) break;
        switch (e.command) {
          case MenuCommand::NewFromPlan:
            request_guarded_action(state, gui, PendingAction::NewFromPlan);
            break;
          case MenuCommand::Open: request_guarded_action(state, gui, PendingAction::Open); break;
          case MenuCommand::Save: save_project(state, gui, false); break;
          case MenuCommand::SaveAs: save_project(state, gui, true); break;
          case MenuCommand::CloseProject:
            request_guarded_action(state, gui, PendingAction::CloseProject);
            break;
          case MenuCommand::Quit: gui.send_close(); break;
          default: break;
        }
    }
  }
}

// Undo, redo and delete change the document while the loop still runs, so rows below the clicked
// one show the old depths and selection until the next frame.
void show_edit_menu(AppState& state, Gui& gui, bool has_document) {
  const MenuContext c = menu_context(state, has_document);
  for (const MenuEntry& e : edit_menu_entries()) {
    if (e.command == MenuCommand::Separator) {
      ImGui::Separator();
      continue;
    }
    if (!entry_item(e, c)) continue;
    switch (e.command) {
      case MenuCommand::Undo: undo(state); break;
      case MenuCommand::Redo: redo(state); break;
      // The window entries only raise a flag. The window's own code reads it, as
      // host_requirements_window does with requirements_window_open.
      case MenuCommand::WallMaterials: state.materials_window_open = true; break;
      case MenuCommand::DetectWalls: start_wall_detection(state, gui.repaint_handle()); break;
      case MenuCommand::Catalog: state.catalog_window.open = true; break;
      case MenuCommand::Requirements: state.requirements_window_open = true; break;
      case MenuCommand::DeleteSelection: delete_selection(state); break;
      default: break;
    }
  }
}

// Returns true for a click on the theme already in use as well, so the menu closes even though
// nothing changes.
bool show_theme_menu(Theme& theme) {
  const CompactRadios compact;
  bool clicked = false;
  for (auto [value, label] :
       {std::pair{Theme::System, &texts::kThemeSystem}, std::pair{Theme::Light, &texts::kThemeLight},
        std::pair{Theme::Dark, &texts::kThemeDark}}) {
    // The comma joins both assignments into the one statement the if governs; splitting them needs
    // braces.
    if (ImGui::RadioButton(tr(*label), theme == value)) theme = value, clicked = true;
  }
  return clicked;
}

bool show_language_options(bool& english) {
  const CompactRadios compact;
  bool clicked = false;
  // The two language names bypass tr, so they read the same whichever language is active.
  if (ImGui::RadioButton(texts::kSpanishName, !english)) english = false, clicked = true;
  if (ImGui::RadioButton(texts::kEnglishName, english)) english = true, clicked = true;
  return clicked;
}

void show_view_menu(AppState& state, Gui& gui) {
  const MenuContext c = menu_context(state, state.document.has_value());
  UiPrefs copy = state.prefs;
  bool chosen = false;
  for (const MenuEntry& e : view_menu_entries()) {
    switch (e.command) {
      case MenuCommand::Separator: ImGui::Separator(); break;
      case MenuCommand::FitPlan:
        if (entry_item(e, c)) state.fit_requested = true;
        break;
      // The heatmap switch is not part of the preferences copy: the toolkit flips the flag in the
      // state directly, and nothing is saved for it here.
      case MenuCommand::ShowHeatmap: ImGui::MenuItem(tr(e.label), nullptr, &state.show_heatmap); break;
      case MenuCommand::Language:
        if (ImGui::BeginMenu(entry_label(e).c_str())) {
          chosen |= show_language_options(copy.english);
          ImGui::EndMenu();
        }
        break;
      case MenuCommand::Theme:
        if (ImGui::BeginMenu(entry_label(e).c_str())) {
          chosen |= show_theme_menu(copy.theme);
          ImGui::EndMenu();
        }
        break;
      default: break;
    }
  }
  // A radio choice closes the menus like any other item click.
  if (chosen) ImGui::CloseCurrentPopup();
  // Picking the current language or theme ends here, without applying the theme or writing the
  // preferences again.
  if (copy == state.prefs) return;
  // The copy is moved into the state last because the three steps before it still read from it.
  ui_is_english = copy.english;
  apply_theme(gui, copy.theme);
  save_ui_prefs(copy);
  state.prefs = std::move(copy);
}

void show_help_menu(AppState& state, Gui& gui) {
  const MenuContext c = menu_context(state, state.document.has_value());
  for (const MenuEntry& e : help_menu_entries()) {
    switch (e.command) {
      case MenuCommand::Separator: ImGui::Separator(); break;
      case MenuCommand::Shortcuts:
        if (entry_item(e, c)) state.shortcuts_open = true;
        break;
      case MenuCommand::Website: {
        // Only the website address depends on the interface language; the source code and issues
        // addresses take none.
        const std::string url = website_url(ui_lang());
        // The click is kept in a variable so that the tooltip call directly follows the item it
        // belongs to, before the link is opened.
        const bool clicked = entry_item(e, c);
        item_tooltip(url.c_str());
        if (clicked) open_link(gui, url);
        break;
      }
      case MenuCommand::SourceCode: {
        const std::string url = source_code_url();
        const bool clicked = entry_item(e, c);
        item_tooltip(url.c_str());
        if (clicked) open_link(gui, url);
        break;
      }
      case MenuCommand::ReportProblem: {
        const std::string url = issues_url();
        const bool clicked = entry_item(e, c);
        item_tooltip(url.c_str());
        if (clicked) open_link(gui, url);
        break;
      }
      case MenuCommand::CheckUpdates:
        // While a check is running the row shows the checking text; nullptr makes entry_label fall
        // back to the entry's own label.
        if (entry_item(e, c, state.update_check ? tr(texts::kCheckingUpdates) : nullptr))
          start_update_check(state, gui.repaint_handle(), true);
        break;
      case MenuCommand::UpdatesAtStartup: {
        // MenuItem flips the bool it is given, so it works on a local copy. The preferences are
        // written only when the value differs, not in each frame the menu is open.
        bool check = state.prefs.check_updates;
        if (ImGui::MenuItem(tr(e.label), nullptr, &check) && check != state.prefs.check_updates) {
          state.prefs.check_updates = check;
          save_ui_prefs(state.prefs);
        }
        item_tooltip(format_text(tr(texts::kUpdatesTooltip), {update_document_address()}).c_str());
        break;
      }
      case MenuCommand::About:
        if (entry_item(e, c)) state.about_open = true;
        break;
      default: break;
    }
  }
}

}  // namespace varnoke::ui
