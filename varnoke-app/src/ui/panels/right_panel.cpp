/*
 * Draws the frame of the right panel and the pieces its sections share: the tab row, the card box,
 * the editor header, the checklist card and the project overview. The properties tab picks one
 * section from the selection, with the overview standing in when nothing is selected. The overview
 * in turn changes the selection when an access point row is clicked, which leads to that point's
 * editor. Cards are a pair of calls: begin_card hands out the geometry, the content is drawn, and
 * end_card paints the box behind it once its height is known.
 */
#include <algorithm>
#include <chrono>
#include <string>
#include <variant>

#include <imgui.h>
#include <imgui_stdlib.h>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/look/text_util.hpp>
#include <varnoke/app/panels/panel_texts.hpp>
#include <varnoke/app/shell/menus.hpp>
#include <varnoke/app/shell/shell.hpp>

#include "look/style.hpp"
#include "look/widgets.hpp"
#include "panels/panels_ui.hpp"
#include "survey/survey_ui.hpp"

namespace varnoke::ui {
namespace {

Color step_color(StepState state, const Palette& p) {
  switch (state) {
    case StepState::Done: return p.green;
    case StepState::Warning: return p.amber;
    case StepState::Pending: return p.text_weak;
  }
  // Reached only by a value outside the three enumerators. The switch has no default, so compilers
  // can warn when a new state is added without a case.
  return p.text_weak;
}

Icon step_icon(StepState state) {
  switch (state) {
    case StepState::Done: return Icon::StepDone;
    case StepState::Warning: return Icon::StepWarning;
    case StepState::Pending: return Icon::StepPending;
  }
  return Icon::StepPending;
}

// The toolkit's wrap position is in window-local coordinates.
float local_x(float screen_x) {
  // For a window at x = 900 scrolled by 0, screen x 1000 becomes 100. The scroll is added because
  // local coordinates count from the start of the content, not from its visible edge.
  return screen_x - ImGui::GetWindowPos().x + ImGui::GetScrollX();
}

void show_project_overview(AppState& state) {
  Document& doc = *state.document;
  const Project& project = doc.project;
  // The field edits a copy, and commit_project_name gets it in each frame, changed or not.
  std::string name = project.name;
  ImGui::SetNextItemWidth(-FLT_MIN);
  push_text_field_style();
  ImGui::InputTextWithHint("##project-name", tr(texts::kProjectNameHint), &name);
  pop_text_field_style();
  commit_project_name(doc, name, std::chrono::steady_clock::now());

  section_caption(tr(texts::kSteps));
  // The vertical spacing of 6 holds for the step cards and for the access point rows; it is popped
  // at the very end.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6));
  const MetricRaster* raster = state.heatmap_view.heatmap_raster.get();
  const auto steps = design_steps(project, raster, state.heatmap_band, ui_lang());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const StepCard& step = steps[i];
    // The report window is not part of this build yet.
    const bool enabled = step.action != StepAction::Report || command_built(MenuCommand::Export);
    // The cards all use the same button id, so the index is needed to tell their clicks apart.
    ImGui::PushID(static_cast<int>(i));
    const bool clicked = show_step_card(step.state, step.title.c_str(), step.detail.c_str(),
                                        step.button ? step.button->c_str() : nullptr, enabled);
    ImGui::PopID();
    if (clicked) apply_step_action(state, step.action);
  }

  if (!project.aps.empty()) {
    section_caption(tr(texts::kAccessPoints));
    // The rows are buttons made to look like a list: no fill, no border, and text aligned to the
    // left.
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(0.0f, 0.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    // The text gets the row less the button's padding on both sides: 300 pixels with a padding of
    // 4 leave 292.
    const float room = ImGui::GetContentRegionAvail().x - 2 * ImGui::GetStyle().FramePadding.x;
    for (std::size_t i = 0; i < project.aps.size(); ++i) {
      const AccessPoint& ap = project.aps[i];
      // A row too long for the panel cuts the name and model with "…" and
      // keeps its channels; the hover text shows it whole.
      const std::string whole = access_point_row_text(ap, state.catalog_window.catalog, ui_lang());
      // The last match is taken, so a name that itself holds this text is not cut there. In "Hall
      // ch 36" the split is at 4, giving "Hall" and "   ch 36". Without a match rfind gives npos,
      // which min turns into the full length; the tail is then empty, where npos itself would make
      // substr throw.
      const std::size_t channels = std::min(whole.rfind("   ch "), whole.size());
      const std::string shown = fit_with_ellipsis(
          std::string_view(whole).substr(0, channels), std::string_view(whole).substr(channels), room,
          [](std::string_view t) { return ImGui::CalcTextSize(t.data(), t.data() + t.size()).x; });
      // Names are outside text: the row's id is its index.
      const std::string label = label_with_id(shown, "ap-row-" + std::to_string(i));
      if (ImGui::Button(label.c_str(), ImVec2(-FLT_MIN, 0))) state.selection = SelectAccessPoint{ap.id};
      if (shown != whole) item_tooltip(whole.c_str());
    }
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
  }
  ImGui::PopStyleVar();
}

}  // namespace

Card begin_card(Color fill, Color border, float rounding, ImVec2 padding) {
  // The width is kept at 1 or more, so the box has a positive width even when no room is left.
  Card card{ImGui::GetCursorScreenPos(),
            std::max(ImGui::GetContentRegionAvail().x, 1.0f),
            padding,
            fill,
            border,
            rounding};
  // The box must lie under content that is drawn first, so the content goes to channel 1 and
  // channel 0 waits for end_card. A draw list cannot be split again while it is split, which is
  // why cards cannot nest.
  ImGui::GetWindowDrawList()->ChannelsSplit(2);
  ImGui::GetWindowDrawList()->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos(ImVec2(card.start.x + padding.x, card.start.y + padding.y));
  ImGui::BeginGroup();
  return card;
}

void end_card(const Card& card) {
  ImGui::EndGroup();
  // The group just closed is the last item, so its lower edge plus the padding is the bottom of
  // the box.
  const float bottom = ImGui::GetItemRectMax().y + card.padding.y;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->ChannelsSetCurrent(0);
  const ImVec2 max(card.start.x + card.width, bottom);
  dl->AddRectFilled(card.start, max, to_u32(card.fill), card.rounding);
  dl->AddRect(card.start, max, to_u32(card.border), card.rounding, 0, 1.0f);
  // Merging puts channel 0 before channel 1, which places fill and border behind the content.
  dl->ChannelsMerge();
  // The cursor goes back to the corner and one item of the full card size is submitted, so the
  // layout continues below the box and not below its content.
  ImGui::SetCursorScreenPos(card.start);
  ImGui::Dummy(ImVec2(card.width, bottom - card.start.y));
}

void show_right_panel(AppState& state, Gui& gui) {
  const Palette& p = frame_palette();
  constexpr float kTabHeight = 30;
  constexpr float kTabMargin = 3;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, to_vec4(p.widget_bg));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 10);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kTabMargin, kTabMargin));
  // A child without a border ignores window padding unless AlwaysUseWindowPadding is set. The
  // height is 30 for the buttons plus a margin of 3 above and below, 36 in all.
  ImGui::BeginChild("##right-tabs", ImVec2(0, kTabHeight + 2 * kTabMargin), false,
                    ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar |
                        ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(1, 0));
  show_right_panel_tabs(state.right_tab);
  ImGui::PopStyleVar();
  ImGui::EndChild();
  // Matches the three style variables pushed before the child; the cell padding was pushed and
  // popped inside it.
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor();

  ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));
  ImGui::BeginChild("##right-scroll", ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground);
  show_survey_panel(state, gui);
  ImGui::EndChild();
}

void show_right_panel_tabs(RightPanelTab& tab) {
  struct TabInfo {
    RightPanelTab value;
    Icon icon;
    const TextPair* text;
    const char* id;
  };
  const TabInfo tabs[] = {
      {RightPanelTab::Properties, Icon::Properties, &texts::kPropertiesTab, "tab-properties"},
      {RightPanelTab::Survey, Icon::Survey, &texts::kSurveyTab, "tab-survey"},
  };
  if (!ImGui::BeginTable("##tab-columns", 2, ImGuiTableFlags_SizingStretchSame)) return;
  const Palette& p = frame_palette();
  for (const TabInfo& t : tabs) {
    ImGui::TableNextColumn();
    // Read once per tab, since a click on the button below changes `tab` before the pops. Testing
    // the tab again there could pop a different number of colours than was pushed.
    const bool selected = tab == t.value;
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 8);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, selected ? 1.0f : 0.0f);
    if (selected) {
      ImGui::PushStyleColor(ImGuiCol_Button, to_vec4(p.panel_bg));
      // Hovered and pressed share the normal colour, so the chosen tab does not react to the
      // mouse.
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered, to_vec4(p.panel_bg));
      ImGui::PushStyleColor(ImGuiCol_ButtonActive, to_vec4(p.panel_bg));
      ImGui::PushStyleColor(ImGuiCol_Border, to_vec4(p.border));
      ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(p.text));
    } else {
      ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
      ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(p.text_weak));
    }
    ImGui::PushFont(font(selected ? FontFamily::Semibold : FontFamily::Proportional, 14));
    const std::string label = label_with_id(with_icon(t.icon, tr(*t.text)), t.id);
    // The height repeats kTabHeight of show_right_panel; change both together, or the buttons no
    // longer fit the row.
    if (ImGui::Button(label.c_str(), ImVec2(-FLT_MIN, 30))) tab = t.value;
    ImGui::PopFont();
    // Five colours were pushed for the chosen tab and two for the other.
    ImGui::PopStyleColor(selected ? 5 : 2);
    ImGui::PopStyleVar(2);
  }
  ImGui::EndTable();
}

void show_properties_tab(AppState& state, Gui& gui) {
  if (!state.document) return;
  // Read before pruning, so a selection cleared by prune_selection ends the frame here and the
  // overview appears with the next one.
  const bool nothing = std::holds_alternative<std::monostate>(state.selection);
  // A target that has gone clears the selection and draws nothing this frame.
  if (!nothing && !prune_selection(state)) return;
  if (nothing)
    show_project_overview(state);
  else if (std::holds_alternative<SelectAccessPoint>(state.selection))
    show_access_point_section(state, gui);
  else if (std::holds_alternative<SelectWall>(state.selection))
    show_wall_section(state);
  else if (std::holds_alternative<SelectSurveyPoint>(state.selection))
    show_survey_point_section(state);
}

void show_editor_header(Icon icon, const char* title) {
  const Palette& p = frame_palette();
  ImFont* icon_font = font(FontFamily::Proportional, 17);
  const char* glyph = icon_glyph(icon);
  // Measured with the icon font itself, as the current font may differ; the huge width limit keeps
  // the text from wrapping.
  const ImVec2 gsz = icon_font->CalcTextSizeA(17, 1e9f, 0, glyph);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // The extra 14 and 8 are twice the offsets 7 and 4 at which the glyph is drawn, so it sits in
  // the middle of the badge.
  const ImVec2 badge_size(gsz.x + 14, gsz.y + 8);
  ImGui::Dummy(badge_size);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(pos, ImVec2(pos.x + badge_size.x, pos.y + badge_size.y), to_u32(p.accent_bg), 8);
  dl->AddText(icon_font, 17, ImVec2(pos.x + 7, pos.y + 4), to_u32(p.accent), glyph);
  ImGui::SameLine();
  ImFont* title_font = font(FontFamily::Semibold, 18);
  const float title_h = title_font->CalcTextSizeA(18, 1e9f, 0, title).y;
  // Centres the title on the badge: a badge 25 high and a title 18 high give an offset of 3.5.
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, pos.y + (badge_size.y - title_h) / 2));
  text_in(title_font, p.text, title);
  // Continues below the taller of badge and title, back at the left edge.
  ImGui::SetCursorScreenPos(ImVec2(pos.x, std::max(ImGui::GetCursorScreenPos().y, pos.y + badge_size.y)));
  ImGui::Dummy(ImVec2(0, 4));
}

bool show_step_card(StepState state, const char* title, const char* detail, const char* button,
                    bool button_enabled) {
  const Palette& p = frame_palette();
  const Card card = begin_card(p.widget_bg, p.border, 10, ImVec2(10, 8));
  const float inner_left = card.start.x + card.padding.x;
  const float inner_right = card.start.x + card.width - card.padding.x;
  const float top = card.start.y + card.padding.y;
  const ImGuiStyle& style = ImGui::GetStyle();

  ImFont* icon_font = font(FontFamily::Proportional, 20);
  const char* glyph = icon_glyph(step_icon(state));
  const float icon_w = icon_font->CalcTextSizeA(20, 1e9f, 0, glyph).x;
  text_in(icon_font, step_color(state, p), glyph);

  float button_w = 0;
  // The button is drawn last, but its width is needed now to keep the wrapped text clear of it.
  if (button) button_w = ImGui::CalcTextSize(button).x + 2 * style.FramePadding.x;
  const float text_left = inner_left + icon_w + style.ItemSpacing.x;
  // With an inner right edge at 290, a button 60 wide and a spacing of 8, the text wraps at 222.
  // In a narrow panel it still keeps 20 pixels and may then run under the button.
  const float text_right =
      std::max(text_left + 20, inner_right - (button ? button_w + style.ItemSpacing.x : 0));

  ImGui::SetCursorScreenPos(ImVec2(text_left, top));
  ImGui::BeginGroup();
  ImGui::PushTextWrapPos(local_x(text_right));
  ImGui::PushFont(font(FontFamily::Semibold, 14));
  ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(p.text));
  // The text is passed as an argument, so a percent sign in it is not read as a format.
  ImGui::TextWrapped("%s", title);
  ImGui::PopStyleColor();
  ImGui::PopFont();
  if (detail && detail[0]) {
    ImGui::PushFont(font(FontFamily::Proportional, 12));
    ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(p.text_weak));
    ImGui::TextWrapped("%s", detail);
    ImGui::PopStyleColor();
    ImGui::PopFont();
  }
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();

  bool clicked = false;
  if (button) {
    // Set from the right edge and the saved top, so the button stays in the corner however many
    // lines the text took.
    ImGui::SetCursorScreenPos(ImVec2(inner_right - button_w, top));
    if (!button_enabled) ImGui::BeginDisabled();
    clicked = ImGui::Button(label_with_id(button, "step-button").c_str());
    if (!button_enabled) ImGui::EndDisabled();
  }
  end_card(card);
  return clicked && button_enabled;
}

}  // namespace varnoke::ui
