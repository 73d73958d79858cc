/*
 * Draws the Properties section for the selected survey point and the table of networks heard
 * there. The section works from a frame-local copy of the measurement: position first, then the
 * measured-minus-predicted line if there is one, then the readings in the order readings_by_signal
 * returns them. The table keeps the order it is given, so sorting is the caller's job. Deleting
 * comes last, when everything that shows the point has been drawn.
 */
#include <algorithm>
#include <string>

#include <imgui.h>

#include <varnoke/app/look/icons.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/look/text_util.hpp>
#include <varnoke/app/panels/panel_texts.hpp>
#include <varnoke/app/shell/shell.hpp>
#include <varnoke/app/survey/survey_texts.hpp>
#include <varnoke/core/channel.hpp>

#include "look/style.hpp"
#include "look/widgets.hpp"
#include "panels/panels_ui.hpp"
#include "survey/survey_ui.hpp"

namespace varnoke::ui {
namespace {

std::string decimals(double value, int count, bool sign = false) {
  return fixed_text(value, count, sign);
}

}  // namespace

void show_survey_point_section(AppState& state) {
  // A copy for the frame: the section follows a drag or an undo at once.
  const std::optional<Measurement> point = selected_survey_point(state);
  if (!point) return;
  const std::string title = std::string(tr(texts::kSurveyPointHeader)) + " " + std::to_string(point->id);
  show_editor_header(Icon::MapPin, title.c_str());
  ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(frame_palette().text_weak));
  ImGui::TextUnformatted(
      format_text(tr(texts::kPositionLine), {decimals(point->position.x, 2), decimals(point->position.y, 2)})
          .c_str());
  ImGui::PopStyleColor();
  // The line is left out when point_delta has no value for this point's id, so a missing
  // comparison is never shown as 0 dB.
  if (std::optional<float> delta = point_delta(state.heatmap_view.comparison.get(), point->id)) {
    const std::string line = tr(texts::kMeasuredMinusPredicted) + std::string(" (") +
                             band_label(state.heatmap_band) + "): " + decimals(*delta, 1, true) + " dB";
    ImGui::TextUnformatted(line.c_str());
  }
  section_caption((std::to_string(point->readings.size()) + " " + tr(texts::kNetworksHeard)).c_str());
  // At most 360 points high, shrinking to the table.
  const float row = ImGui::GetTextLineHeight() + 2 * ImGui::GetStyle().CellPadding.y;
  // The extra row is the header. With 20-point rows, 5 readings give 20 * 6 + 2 = 122 points; 18
  // readings would give 382, so the child stays at 360 and scrolls.
  const float height = std::min(360.0f, row * static_cast<float>(point->readings.size() + 1) + 2);
  ImGui::BeginChild("##heard-networks", ImVec2(0, height), false);
  show_heard_networks_table(readings_by_signal(point->readings));
  ImGui::EndChild();
  ImGui::Dummy(ImVec2(0, 8));
  if (danger_button(with_icon(Icon::Trash, tr(texts::kDeletePoint)).c_str(), "delete-point"))
    delete_selection(state);
}

void show_heard_networks_table(const std::vector<BssReading>& readings) {
  // The network name takes what the fixed columns leave and ends in "…" when
  // it needs more; level, channel and security always show whole.
  if (!ImGui::BeginTable("##heard-table", 4, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) return;
  // ImGui wants every column set up before the first row. This one stretches against the table's
  // fixed-fit default.
  ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch);
  for (int i = 0; i < 3; ++i) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed);
  // The header is an ordinary row, so it scrolls away with the readings in a long list.
  ImGui::TableNextRow();
  const char* headers[] = {tr(texts::kColumnNetwork), "dBm", tr(texts::kColumnChannel),
                           tr(texts::kColumnSecurity)};
  ImGui::PushFont(font(FontFamily::Semibold, 14));
  for (int i = 0; i < 4; ++i) {
    ImGui::TableSetColumnIndex(i);
    ImGui::TextUnformatted(headers[i]);
  }
  ImGui::PopFont();
  for (const BssReading& r : readings) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    // The free width is that of the current cell, so it has to be asked after column 0 is
    // selected.
    fitted_text(r.ssid.empty() ? tr(texts::kHiddenNetwork) : r.ssid, ImGui::GetContentRegionAvail().x,
                r.bssid.c_str());
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(decimals(r.rssi, 0).c_str());
    ImGui::TableSetColumnIndex(2);
    // A frequency that maps to no channel shows "?", and the reading keeps its row.
    const std::optional<uint16_t> channel = channel_from_frequency(r.frequency_mhz);
    ImGui::TextUnformatted(channel ? std::to_string(*channel).c_str() : "?");
    ImGui::TableSetColumnIndex(3);
    ImGui::TextUnformatted(security_label(r.security));
  }
  ImGui::EndTable();
}

}  // namespace varnoke::ui
