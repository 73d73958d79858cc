/*
 * Lays out the top bar as one row: logo, program name, document title and menus from the left, and
 * the action buttons against the right edge. The title gets whatever room is left, so the widths
 * of menus and actions are worked out before either is drawn. Those width functions repeat the
 * layout of the drawing code and have to change with it. Clicks act on AppState at once, so the
 * document is looked at again after undo and redo.
 */
#include <cfloat>
#include <string>
#include <string_view>

#include <varnoke/app/shell/document.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/shell/shell.hpp>
#include <varnoke/app/look/text_util.hpp>
#include <varnoke/app/look/texts.hpp>

#include "look/style.hpp"
#include "shell/ui.hpp"
#include "look/widgets.hpp"

namespace varnoke::ui {
namespace {

constexpr float kRowHeight = 36;

// A label as one item of the bar's row, centred vertically in it.
void row_label(ImFont* f, float size, Color color, const char* text) {
  const ImVec2 sz = f->CalcTextSizeA(size, 1e9f, 0, text);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // The dummy item takes up the room in the layout; drawing through the draw list does not move
  // the cursor, so the position is read beforehand.
  ImGui::Dummy(ImVec2(sz.x, kRowHeight));
  ImGui::GetWindowDrawList()->AddText(f, size, ImVec2(pos.x, pos.y + (kRowHeight - sz.y) * 0.5f),
                                      to_u32(color), text);
}

// Measures with the font the button will use, which is semibold while there are unsaved changes.
float save_button_width(const std::string& label, bool dirty) {
  ImFont* f = font(dirty ? FontFamily::Semibold : FontFamily::Proportional, 14);
  return f->CalcTextSizeA(14, 1e9f, 0, label.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
}

// Each icon button counts as 32. With a spacing of 4 and a save button 80 wide, an open document
// gives 32 + 4 + 4 + 32 + 4 + 32 + 4 + 80 = 192; without one only the theme switch remains.
float actions_width(const AppState& state) {
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  float width = 32;  // theme switch
  if (state.document)
    width += 4 + spacing + 32 + spacing + 32 + spacing +
             save_button_width(with_icon(Icon::Save, tr(texts::kSave)), state.document->dirty);
  return width;
}

// The four menu titles as the toolkit lays them out in a row, with a little
// slack for its rounding.
float menu_bar_width() {
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  float width = 8;
  for (const TextPair* title : {&texts::kMenuFile, &texts::kMenuEdit, &texts::kMenuView, &texts::kMenuHelp})
    width += ImGui::CalcTextSize(tr(*title)).x + 2 * spacing;
  return width;
}

void show_top_bar_actions(AppState& state, Gui& gui, float right_edge) {
  const Palette& p = frame_palette();
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const bool dark = visuals_dark();
  const Document* doc = state.document ? &*state.document : nullptr;
  const std::string save_label = with_icon(Icon::Save, tr(texts::kSave));

  ImGui::SetCursorScreenPos(ImVec2(right_edge - actions_width(state), ImGui::GetCursorScreenPos().y));

  if (icon_button("theme", dark ? Icon::Sun : Icon::Moon,
                  tr(dark ? texts::kLightThemeTip : texts::kDarkThemeTip))) {
    // The switch goes by the look on screen, not by the stored setting, and stores an explicit
    // Light or Dark.
    state.prefs.theme = dark ? Theme::Light : Theme::Dark;
    apply_theme(gui, state.prefs.theme);
    save_ui_prefs(state.prefs);
  }
  if (!doc) return;
  ImGui::Dummy(ImVec2(4 - spacing > 0 ? 4 - spacing : 0, 1));
  if (icon_button("undo", Icon::Undo, tr(texts::kUndoTip), !doc->undo_stack.empty())) undo(state);
  if (icon_button("redo", Icon::Redo, tr(texts::kRedoTip), !state.document->redo_stack.empty())) redo(state);
  if (!state.document) return;
  // Read after undo and redo, so the button shows their outcome in this frame; the local copy also
  // keeps the pushes and pops below in step.
  const bool now_dirty = state.document->dirty;
  if (now_dirty) {
    ImGui::PushStyleColor(ImGuiCol_Button, to_vec4(p.accent));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, to_vec4(p.accent));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    ImGui::PushFont(font(FontFamily::Semibold, 14));
  }
  // Only the part from ### on forms the ID, so the button stays the same item when its label
  // changes with the language.
  const bool save = ImGui::Button((save_label + "###save").c_str());
  if (now_dirty) {
    ImGui::PopFont();
    ImGui::PopStyleColor(3);
  }
  item_tooltip(tr(now_dirty ? texts::kUnsavedChanges : texts::kEverythingSaved));
  if (save) save_project(state, gui, false);
}

}  // namespace

void top_panel_contents(AppState& state, Gui& gui) {
  const Palette& p = frame_palette();
  const float right_edge = ImGui::GetWindowPos().x + ImGui::GetWindowWidth() - 14;
  ImGui::SetCursorPosX(14);
  const ImVec2 logo_pos = ImGui::GetCursorScreenPos();
  // The room is reserved even when there is no texture, so the name beside it does not shift.
  ImGui::Dummy(ImVec2(24, kRowHeight));
  if (auto logo = logo_texture(state, gui)) {
    const float top = logo_pos.y + (kRowHeight - 24) * 0.5f;
    ImGui::GetWindowDrawList()->AddImage(texture_id(*logo), ImVec2(logo_pos.x, top),
                                         ImVec2(logo_pos.x + 24, top + 24));
  }
  row_label(font(FontFamily::Semibold, 16), 16, p.text, "Varnoke");
  const bool has_document = state.document.has_value();
  if (has_document) {
    row_label(font(FontFamily::Proportional, 16), 16, p.border, "/");
    // A long title is shortened so that the menus and the actions keep
    // their room in a narrow window.
    std::string name = document_title(*state.document);
    std::string_view marker = state.document->dirty ? texts::kDirtyMarker : "";
    // The marker is split off and handed over separately, so that it is not part of the name being
    // shortened. For a saved document it is empty and nothing is cut.
    if (name.ends_with(marker))
      name.resize(name.size() - marker.size());
    else
      marker = {};
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float room = right_edge - ImGui::GetCursorScreenPos().x - menu_bar_width() - 10 - 2 * spacing -
                       actions_width(state);
    ImFont* f = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    // The view need not end in a null character, so the end pointer is passed too.
    const std::string title = fit_with_ellipsis(name, marker, room, [&](std::string_view text) {
      return f->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size()).x;
    });
    row_label(f, size, p.text_weak, title.c_str());
  }
  ImGui::Dummy(
      ImVec2(10 - ImGui::GetStyle().ItemSpacing.x > 0 ? 10 - ImGui::GetStyle().ItemSpacing.x : 0, 1));
  show_menu_bar(state, gui, has_document);
  show_top_bar_actions(state, gui, right_edge);
}

}  // namespace varnoke::ui
