/*
 * Draws the report options straight into AppState and starts a report from them.
 * host_report_window refreshes the band list, draws the window and collects a click in a local
 * flag; start_report runs only after ImGui::End, with the options as this frame left them. While
 * state.report_job is set, a spinner takes the button's place, so the window offers no second
 * start.
 */
#include "export/report_window_ui.hpp"

#include <chrono>
#include <string>

#include <imgui.h>
#include <imgui_stdlib.h>

#include <varnoke/app/export/report_job.hpp>
#include <varnoke/app/look/lang.hpp>

#include "look/style.hpp"
#include "look/widgets.hpp"
#include "shell/ui.hpp"

namespace varnoke::ui {

// Each pair holds a band and its check mark, and the box writes the mark in place. The band's
// label is part of the widget id, so two entries with the same label would share one id.
void show_band_checkboxes(std::vector<std::pair<Band, bool>>& bands) {
  if (bands.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(frame_palette().text_weak));
    ImGui::TextUnformatted(tr(texts::kReportNoBands));
    ImGui::PopStyleColor();
    return;
  }
  for (std::size_t i = 0; i < bands.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    const std::string label = std::string(band_label(bands[i].first)) + "##report-band";
    ImGui::Checkbox(label.c_str(), &bands[i].second);
  }
}

void show_report_options_grid(AppState& state, bool has_survey) {
  // EndTable belongs only to a BeginTable that returned true, hence the early return before any
  // row.
  if (!ImGui::BeginTable("##report-options", 2, ImGuiTableFlags_SizingFixedFit)) return;
  // Starts a row, writes its caption and leaves the cursor in the second column, where the
  // caller's next widget lands.
  auto label = [](const TextPair& text) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(tr(text));
    ImGui::TableSetColumnIndex(1);
  };
  label(texts::kReportLanguage);
  // Scopes the ids that show_language_options makes to this row, so they can't clash with the same
  // helper used under another id.
  ImGui::PushID("report-language");
  show_language_options(state.report_english);
  ImGui::PopID();
  label(texts::kReportAuthor);
  ImGui::SetNextItemWidth(260);
  ImGui::InputText("##report-author", &state.report_author);
  label(texts::kReportBands);
  show_band_checkboxes(state.report_bands);
  label(texts::kReportSurvey);
  // Without a survey the box is greyed but still shows report_compare, which keeps its value.
  ImGui::BeginDisabled(!has_survey);
  ImGui::Checkbox((std::string(tr(texts::kReportCompare)) + "##report-compare").c_str(),
                  &state.report_compare);
  ImGui::EndDisabled();
  ImGui::EndTable();
}

// Only ever sets `clicked` to true, so the caller must start it at false.
void show_report_save_row(const AppState& state, bool& clicked) {
  if (state.report_job) {
    busy_indicator();
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(tr(texts::kReportGenerating));
    return;
  }
  if (ImGui::Button((std::string(tr(texts::kReportSave)) + "###report-save").c_str())) clicked = true;
}

void show_report_window(AppState& state, bool has_survey, bool& clicked) {
  show_report_options_grid(state, has_survey);
  ImGui::Spacing();
  ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(frame_palette().text_weak));
  // The wrap position counts from the window's left edge: with the cursor at 8 the text breaks at
  // 428, which is 420 wide. An auto-resizing window needs such a fixed width, as its own edge
  // follows the text.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420);
  ImGui::TextUnformatted(tr(texts::kReportContents));
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::Spacing();
  show_report_save_row(state, clicked);
}

void host_report_window(AppState& state, Gui& gui) {
  if (!state.report_window_open || !state.document) return;
  // Runs each frame before drawing, so the boxes follow the bands the project uses now.
  refresh_report_bands(state.report_bands, bands_in_use(state.document->project));
  const bool has_survey = report_has_survey(state);
  bool open = true;
  bool clicked = false;
  // Dear ImGui hashes only the part from "###" on, so the window stays the same one when the title
  // changes with the language.
  const std::string title = std::string(tr(texts::kReportWindowTitle)) + "###report";
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
  if (ImGui::Begin(title.c_str(), &open, flags)) show_report_window(state, has_survey, clicked);
  // End is due even when Begin returns false.
  ImGui::End();
  state.report_window_open = open;
  // The spinner turns while the report runs.
  if (state.report_job) gui.repaint_after(std::chrono::milliseconds(50));
  // Comes after the close button's result is stored, so closing the window doesn't cancel a click
  // already made.
  if (clicked) start_report(state, gui);
}

}  // namespace varnoke::ui
