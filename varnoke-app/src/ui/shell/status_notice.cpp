/*
 * Draws the current status message as a card near the foot of the main window and clears it once
 * its time is up or the user dismisses it. The age of the message gives the opacity for the frame,
 * and no opacity means it has expired. Icon, text and button are laid out first on the upper of
 * two draw channels; their height then sizes the shadow, fill and border painted on the lower one.
 */
#include <algorithm>
#include <string>

#include <imgui_internal.h>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/look/texts.hpp>

#include "look/style.hpp"
#include "shell/ui.hpp"
#include "look/widgets.hpp"

namespace varnoke::ui {
namespace {

// Soft shadow: a few widening, fading rounded rectangles below the card.
void draw_shadow(ImDrawList* dl, ImVec2 min, ImVec2 max, float rounding, float opacity) {
  const float base_alpha = (visuals_dark() ? 90.0f : 28.0f) / 255.0f * opacity;
  constexpr int kSteps = 6;
  // The widest layer comes first. Growth runs from 18 down to 3, half of it on each side, so the
  // layers reach from 9 to 1.5 pixels past the card and darken where they overlap.
  for (int i = kSteps; i >= 1; --i) {
    const float grow = 18.0f * static_cast<float>(i) / kSteps;
    const float a = base_alpha / kSteps * 1.6f;
    dl->AddRectFilled(ImVec2(min.x - grow * 0.5f, min.y + 6 - grow * 0.5f),
                      ImVec2(max.x + grow * 0.5f, max.y + 6 + grow * 0.5f),
                      IM_COL32(0, 0, 0, static_cast<int>(a * 255)), rounding + grow * 0.5f);
  }
}

}  // namespace

void show_status_notice(AppState& state, Gui& gui) {
  if (!state.status) return;
  const auto age = std::chrono::steady_clock::now() - state.status->shown_at;
  const auto opacity = notice_opacity(std::chrono::duration_cast<std::chrono::nanoseconds>(age));
  if (!opacity) {
    state.status.reset();
    return;
  }
  // The fade depends on time, not input, so the next frame has to be asked for; otherwise the card
  // could stand still until the user did something.
  gui.repaint_after(kNoticeRepaint);

  const Palette& p = frame_palette();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // Over the start screen it sits at the window's foot, where the start
  // screen, which ends above it, leaves it room.
  const float above_bottom = state.document ? 92.0f : 12.0f;
  // The pivot (0.5, 1) pins the bottom centre, so a longer text makes the card grow upwards.
  ImGui::SetNextWindowPos(
      ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y - above_bottom),
      ImGuiCond_Always, ImVec2(0.5f, 1.0f));
  // This fades the widgets and the GetColorU32 colours; the shadow uses raw colours and therefore
  // gets the opacity as an argument.
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, *opacity);
  // The same 14 and 10 are used for card_min and card_max below; change them together.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 10));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                 ImGuiWindowFlags_NoBackground;
  if (ImGui::Begin("##status_notice", nullptr, flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The card is painted under the content once the content's size is known.
    dl->ChannelsSplit(2);
    dl->ChannelsSetCurrent(1);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    const bool error = state.status->is_error;
    ImFont* icon_font = font(FontFamily::Proportional, 18);
    const float row_h = 32;
    const float row_top = ImGui::GetCursorPosY();
    const float icon_y = (row_h - icon_font->FontSize) * 0.5f;
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + icon_y);
    text_in(icon_font, error ? p.red : p.green, icon_glyph(error ? Icon::StatusError : Icon::StatusOk));
    ImGui::SameLine();
    const float button_w = 32;
    const float text_x = ImGui::GetCursorPosX();
    // text_x is relative to the window and start is in screen coordinates, hence the subtraction.
    // With the text 32 pixels into the content, 420 - 32 - 32 - 8 leaves 348 for it and a gap of 8
    // before the button.
    const float wrap = 420.0f - (text_x - (start.x - ImGui::GetWindowPos().x)) - button_w - 8;
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (row_h - ImGui::GetFontSize()) * 0.5f - icon_y);
    ImGui::PushTextWrapPos(text_x + wrap);
    const std::string text = state.status->text;  // the dismiss button may clear the message
    const float text_top = ImGui::GetCursorPosY();
    ImGui::TextUnformatted(text.c_str());
    const float text_h = ImGui::GetItemRectSize().y;
    ImGui::PopTextWrapPos();
    // On the text's row, its middle level with the text's middle.
    ImGui::SameLine(start.x - ImGui::GetWindowPos().x + 420.0f - button_w);
    const float button_h = std::max(32.0f, ImGui::GetFrameHeight());
    ImGui::SetCursorPosY(std::max(row_top, text_top + (text_h - button_h) * 0.5f));
    const bool dismissed = icon_button("dismiss", Icon::Dismiss, tr(texts::kDismiss));
    ImGui::EndGroup();
    const ImVec2 content_max(start.x + 420.0f, ImGui::GetItemRectMax().y);
    dl->ChannelsSetCurrent(0);
    const ImVec2 card_min(start.x - 14, start.y - 10);
    const ImVec2 card_max(content_max.x + 14, content_max.y + 10);
    // The shadow reaches past the window's own clip rectangle, which would cut it off.
    dl->PushClipRectFullScreen();
    draw_shadow(dl, card_min, card_max, 12, *opacity);
    dl->AddRectFilled(card_min, card_max, ImGui::GetColorU32(to_vec4(p.panel_bg)), 12);
    dl->AddRect(card_min, card_max, ImGui::GetColorU32(to_vec4(p.border)), 12, 0, 1);
    dl->PopClipRect();
    dl->ChannelsMerge();
    if (dismissed) state.status.reset();
  }
  ImGui::End();
  ImGui::PopStyleVar(3);
}

}  // namespace varnoke::ui
