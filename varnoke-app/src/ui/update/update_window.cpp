/*
 * Draws the update notice and turns the user's answer into a choice that is applied in the same
 * frame. show_update_notice checks the open flag and the kept release, hosts the centred window
 * and lets show_update_window fill an optional choice from the buttons or, failing those, the
 * keyboard. The choice and the close button's flag then go to apply_update_choice, whose result
 * decides whether the window is shown again next frame.
 */
#include <algorithm>
#include <string>

#include <imgui.h>

#include <varnoke/app/look/icons.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/look/texts.hpp>
#include <varnoke/app/update/update_texts.hpp>

#include "look/style.hpp"
#include "look/widgets.hpp"
#include "update/update_ui.hpp"

namespace varnoke::ui {

void show_update_window(const std::string& version, const std::string& date,
                        const PerLang<std::vector<std::string>>& notes, std::optional<UpdateChoice>& choice) {
  const Palette& palette = frame_palette();
  const std::string heading = std::string(texts::kProgramName) + " " + version;
  text_in(font(FontFamily::Semibold, 17.0f), palette.text, heading.c_str());

  // With an empty date the separator goes too, leaving the kYouHave text alone.
  const std::string line = date.empty() ? std::string(tr(texts::kYouHave))
                                        : format_text("{} \u00b7 {}", {date, tr(texts::kYouHave)});
  text_in(ImGui::GetFont(), palette.text_weak, line.c_str());

  const std::vector<std::string>& lines = notes.in(ui_lang());
  if (!lines.empty()) {
    ImGui::Dummy(ImVec2(0, 8));
    semibold_text(tr(texts::kWhatsNew));
    // As tall as the notes, wrapped to the window, up to 220 points; longer
    // notes scroll inside.
    const ImGuiStyle& style = ImGui::GetStyle();
    // The child's height is needed before the child exists, so its wrap width is worked out here
    // from the space left. The scrollbar is subtracted even if none appears, which can only make
    // the estimate taller. The floor of 1 matters because CalcTextSize does not wrap at a width of
    // zero or less.
    const float bullet = ImGui::CalcTextSize(icon_glyph(Icon::Bullet)).x + style.ItemSpacing.x;
    const float wrap = std::max(
        ImGui::GetContentRegionAvail().x - style.WindowPadding.x * 2 - bullet - style.ScrollbarSize, 1.0f);
    float wanted = style.WindowPadding.y * 2;
    for (const std::string& note : lines)
      wanted += ImGui::CalcTextSize(note.c_str(), nullptr, false, wrap).y + style.ItemSpacing.y;
    ImGui::BeginChild("##notes", ImVec2(0, std::min(wanted, 220.0f)), false);
    // The wrap position belongs to the current window, so it is pushed inside the child; 0 wraps
    // at the child's right edge.
    ImGui::PushTextWrapPos(0.0f);
    for (const std::string& note : lines) bullet_line(palette.green, note.c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndChild();
  }

  ImGui::Dummy(ImVec2(0, 10));
  if (labeled_row(with_icon(Icon::Download, tr(texts::kDownload)).c_str(), "update-download"))
    choice = UpdateChoice::Download;
  ImGui::Dummy(ImVec2(0, 4));
  if (ImGui::Button(tr(texts::kRemindLater))) choice = UpdateChoice::RemindLater;
  ImGui::SameLine();
  if (ImGui::Button(tr(texts::kSkipVersion))) choice = UpdateChoice::SkipVersion;
  // Asked in every frame: the notice opens by itself, maybe just as a key
  // is pressed for something else, and must see its first shown frame.
  const QuestionKey key = question_key(true);
  // Keys count only while no button has set the choice, so a click in the same frame wins. Cancel
  // postpones the notice and does not skip the version.
  if (!choice && key == QuestionKey::Default) choice = UpdateChoice::Download;
  if (!choice && key == QuestionKey::Cancel) choice = UpdateChoice::RemindLater;
  ImGui::Dummy(ImVec2(0, 2));
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextWrapped("%s", tr(texts::kUpdateFootnote));
  ImGui::PopStyleColor();
}

void show_update_notice(AppState& state, Gui& gui) {
  if (!state.update_window_open) return;
  // Clearing the flag keeps a release that arrives later from opening the window through a stale
  // request.
  if (!state.available_release) {
    state.update_window_open = false;
    return;
  }
  // A copy: the answer step of a later frame may replace the kept release.
  const Release release = *state.available_release;
  bool open = true;
  std::optional<UpdateChoice> choice;

  // ImGui takes the window's id from "###" onwards, so a change of language alters the title but
  // not the window.
  const std::string title = with_icon(Icon::NewRelease, tr(texts::kNewVersionTitle)) + "###update-notice";
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // Width 420, height fitted to the content every frame.
  ImGui::SetNextWindowSize(ImVec2(420, 0), ImGuiCond_Always);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
  if (ImGui::Begin(title.c_str(), &open, flags))
    show_update_window(release.version, release.date, release.notes, choice);
  // End must be called even when Begin returns false.
  ImGui::End();

  state.update_window_open = apply_update_choice(state, gui.url_opener(), release, choice, open, ui_lang());
}

}  // namespace varnoke::ui
