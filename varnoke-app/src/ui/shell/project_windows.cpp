#include "shell/project_windows.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <variant>

#include <imgui.h>
#include <imgui_internal.h>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/shell/pending.hpp>
#include <varnoke/app/shell/project_texts.hpp>
#include <varnoke/app/shell/shell.hpp>
#include <varnoke/app/shell/shortcuts.hpp>
#include <varnoke/core/channel.hpp>

#include "look/style.hpp"
#include "look/widgets.hpp"

namespace varnoke::ui {
namespace {

// [SECTION] Keyboard

// The key's slot in io.KeysDown. Letters and digits sit at their ASCII codes
// as the GLFW backend stores them; the named keys come from the key map.
int key_index(Key key) {
  const ImGuiIO& io = ImGui::GetIO();
  switch (key) {
    case Key::A: return 'A';
    case Key::C: return 'C';
    case Key::D: return 'D';
    case Key::F: return 'F';
    case Key::H: return 'H';
    case Key::N: return 'N';
    case Key::O: return 'O';
    case Key::S: return 'S';
    case Key::V: return 'V';
    case Key::W: return 'W';
    case Key::Y: return 'Y';
    case Key::Z: return 'Z';
    case Key::Num1: return '1';
    case Key::Num2: return '2';
    case Key::Num3: return '3';
    case Key::Num4: return '4';
    case Key::Num5: return '5';
    case Key::Num6: return '6';
    case Key::PageUp: return io.KeyMap[ImGuiKey_PageUp];
    case Key::PageDown: return io.KeyMap[ImGuiKey_PageDown];
    case Key::Delete: return io.KeyMap[ImGuiKey_Delete];
    case Key::Backspace: return io.KeyMap[ImGuiKey_Backspace];
    case Key::Escape: return io.KeyMap[ImGuiKey_Escape];
  }
  return -1;
}

bool valid_index(int index) {
  return index >= 0 && index < static_cast<int>(sizeof(ImGuiIO::KeysDown) / sizeof(bool));
}

class ImGuiKeyboard final : public KeyboardInput {
 public:
  bool consume_shortcut(Key key, bool shift) override {
    ImGuiIO& io = ImGui::GetIO();
    const int index = key_index(key);
    if (!valid_index(index) || !io.KeyCtrl || (shift && !io.KeyShift)) return false;
    if (!ImGui::IsKeyPressed(index, true)) return false;
    // Hide the press from the rest of this frame without moving the repeat
    // clock: a first press reads as held a moment, a repeat as held no longer
    // than last frame. Repeats then come after the usual delay and rate.
    const float prev = io.KeysDownDurationPrev[index];
    io.KeysDownDuration[index] = prev > 0.0f ? prev : 1e-6f;
    return true;
  }
  bool plain_pressed(Key key) const override {
    const ImGuiIO& io = ImGui::GetIO();
    const int index = key_index(key);
    if (!valid_index(index) || io.KeyCtrl || io.KeyAlt || io.KeyShift || io.KeySuper) return false;
    return ImGui::IsKeyPressed(index, true);
  }
  // A question on screen has the keyboard too: the tool keys do not act
  // behind it.
  bool keyboard_focused() const override {
    const ImGuiContext& g = *GImGui;
    const bool question = !g.OpenPopupStack.empty() && g.OpenPopupStack.back().Window &&
                          (g.OpenPopupStack.back().Window->Flags & ImGuiWindowFlags_Modal);
    return ImGui::GetIO().WantTextInput || question;
  }
  bool popup_open() const override { return !GImGui->OpenPopupStack.empty(); }
  void close_popup() override {
    ImGuiContext& g = *GImGui;
    if (g.OpenPopupStack.empty()) return;
    const ImGuiPopupData& top = g.OpenPopupStack.back();
    // Not shown yet, or a modal question: it stays.
    if (!top.Window || (top.Window->Flags & ImGuiWindowFlags_Modal)) return;
    ImGui::ClosePopupToLevel(g.OpenPopupStack.Size - 1, true);
  }
};

// [SECTION] Shared bits

std::string titled(const char* title, const char* id) {
  return std::string(title) + "###" + id;
}

void weak_text(const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(frame_palette().text_weak));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

// A label cell, then a drag field cell; the unit follows the number.
bool drag_row(const char* label, const char* id, float& value, float step, float min, float max,
              const char* format, const char* tooltip = nullptr) {
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  ImGui::TableSetColumnIndex(1);
  ImGui::SetNextItemWidth(-1);
  const bool changed = numeric_field(id, value, step, NumericRange{min, max}, format);
  if (tooltip && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tooltip);
  return changed;
}

// A label column as wide as its longest label and a value column taking the
// rest: with proportional sizing the fields have no content width of their
// own and were squeezed until their numbers were cut off.
bool begin_grid(const char* id) {
  if (!ImGui::BeginTable(id, 2, ImGuiTableFlags_None)) return false;
  ImGui::TableSetupColumn("##label", ImGuiTableColumnFlags_WidthFixed);
  ImGui::TableSetupColumn("##value", ImGuiTableColumnFlags_WidthStretch);
  return true;
}

}  // namespace

void handle_keys(AppState& state, Gui& gui) {
  // While a file is read, its window holds the screen: no command starts.
  if (state.file_job) return;
  ImGuiKeyboard keys;
  handle_command_shortcuts(state, gui, keys);
  handle_plain_keys(state, gui, keys);
}

// [SECTION] Unsaved-changes question

void show_unsaved_changes_dialog(std::optional<UnsavedChoice>& answer) {
  semibold_text(tr(texts::kUnsavedTitle));
  ImGui::TextUnformatted(tr(texts::kUnsavedBody));
  ImGui::Dummy(ImVec2(0, 8));
  // Enter means Save: the button says so.
  if (default_button(tr(texts::kAnswerSave), "save")) answer = UnsavedChoice::Save;
  ImGui::SameLine();
  if (ImGui::Button(titled(tr(texts::kAnswerDiscard), "discard").c_str())) answer = UnsavedChoice::Discard;
  ImGui::SameLine();
  if (ImGui::Button(titled(tr(texts::kAnswerCancel), "cancel").c_str())) answer = UnsavedChoice::Cancel;
  if (answer) return;
  switch (question_key()) {
    case QuestionKey::Default: answer = UnsavedChoice::Save; break;
    case QuestionKey::Cancel: answer = UnsavedChoice::Cancel; break;
    case QuestionKey::None: break;
  }
}

void host_unsaved_question(AppState& state, Gui& gui) {
  // One modal at a time: the question waits while a file job's window shows.
  if (!state.pending_action || state.file_job) return;
  constexpr const char* kId = "###unsaved-question";
  ImGui::OpenPopup(kId);
  std::optional<UnsavedChoice> answer;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  // No close button: only its answers end it, Esc as Cancel, Enter as Save.
  if (ImGui::BeginPopupModal(kId, nullptr,
                             ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings)) {
    show_unsaved_changes_dialog(answer);
    if (answer) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  if (answer) answer_pending_action(state, gui, *answer);
}

// [SECTION] Calibrate scale

void show_calibrate_window(std::string& distance_text, Vec2 point_a, Vec2 point_b, CalibrateAction& action) {
  ImGui::TextUnformatted(tr(texts::kCalibrateQuestion));
  std::array<char, 128> buffer{};
  std::strncpy(buffer.data(), distance_text.c_str(), buffer.size() - 1);
  ImGui::SetNextItemWidth(80);
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  const bool entered =
      ImGui::InputText("##distance", buffer.data(), buffer.size(), ImGuiInputTextFlags_EnterReturnsTrue);
  distance_text = buffer.data();
  if (entered) action = CalibrateAction::Apply;
  ImGui::SameLine();
  ImGui::TextUnformatted(tr(texts::kMeters));
  const double apart = std::hypot(double{point_a.x} - point_b.x, double{point_a.y} - point_b.y);
  char line[128];
  std::snprintf(line, sizeof line, "(%.0f px %s)", apart, tr(texts::kOnThePlan));
  weak_text(line);
  if (default_button(tr(texts::kApply), "apply")) action = CalibrateAction::Apply;
  ImGui::SameLine();
  if (ImGui::Button(titled(tr(texts::kCancel), "cancel").c_str())) action = CalibrateAction::Cancel;
  if (action != CalibrateAction::None) return;
  switch (question_key()) {
    case QuestionKey::Default: action = CalibrateAction::Apply; break;
    case QuestionKey::Cancel: action = CalibrateAction::Cancel; break;
    case QuestionKey::None: break;
  }
}

void host_calibrate_window(AppState& state) {
  if (!state.pending_calibration) return;
  const PendingCalibration pending = *state.pending_calibration;
  std::string text = pending.distance_text;
  CalibrateAction action = CalibrateAction::None;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                      ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings;
  if (ImGui::Begin(titled(tr(texts::kCalibrateTitle), "calibrate").c_str(), nullptr, kFlags))
    show_calibrate_window(text, pending.point_a, pending.point_b, action);
  ImGui::End();
  handle_calibrate_action(state, std::move(text), action);
}

// [SECTION] Requirements and prediction

void show_requirements_window(RequirementsValues& v) {
  semibold_text(tr(texts::kWhatCoverage));
  struct Preset {
    const TextPair* label;
    CoveragePreset values;
    const char* tip;
  };
  const Preset presets[] = {
      {&texts::kPresetVoice, kVoicePreset, "\u221267 dBm, SNR 25 dB"},
      {&texts::kPresetData, kDataPreset, "\u221272 dBm, SNR 20 dB"},
      {&texts::kPresetBasic, kBasicPreset, "\u221277 dBm, SNR 15 dB"},
  };
  for (std::size_t i = 0; i < std::size(presets); ++i) {
    const Preset& p = presets[i];
    if (i > 0) ImGui::SameLine();
    const bool selected = v.min_rssi == p.values.min_rssi && v.min_snr == p.values.min_snr;
    const std::string label = titled(tr(*p.label), ("preset" + std::to_string(i)).c_str());
    const ImVec2 size = ImGui::CalcTextSize(tr(*p.label));
    if (ImGui::Selectable(label.c_str(), selected, 0, size)) {
      v.min_rssi = p.values.min_rssi;
      v.min_snr = p.values.min_snr;
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", p.tip);
  }

  if (begin_grid("##requirements")) {
    drag_row(tr(texts::kMinSignal), "##min-rssi", v.min_rssi, 0.5f, -100.0f, -30.0f, "%.1f dBm");
    drag_row(tr(texts::kMinSnr), "##min-snr", v.min_snr, 0.5f, 0.0f, 60.0f, "%.1f dB");
    drag_row(tr(texts::kDeviceHeight), "##rx-height", v.receiver_height_m, 0.05f, 0.0f, 10.0f, "%.2f m");
    ImGui::EndTable();
  }

  const bool advanced = ImGui::CollapsingHeader(titled(tr(texts::kAdvanced), "advanced").c_str());
  // The window keeps the height it first fitted; opening or closing the
  // section fits it again, so the section shows without scrolling.
  if (ImGui::IsItemToggledOpen()) ImGui::SetWindowSize(ImVec2(ImGui::GetWindowWidth(), 0.0f));
  if (!advanced) return;
  semibold_text(tr(texts::kPropagationModel));
  const bool log_distance = std::holds_alternative<LogDistance>(v.model);
  if (ImGui::RadioButton(titled(tr(texts::kFreeSpace), "free-space").c_str(), !log_distance) && log_distance)
    v.model = FreeSpace{};
  ImGui::SameLine();
  if (ImGui::RadioButton(titled(texts::kLogDistance, "log-distance").c_str(), log_distance) && !log_distance)
    v.model = default_log_distance();

  if (auto* ld = std::get_if<LogDistance>(&v.model)) {
    if (begin_grid("##exponents")) {
      for (Band band : {Band::G2_4, Band::G5, Band::G6}) {
        const std::string label = format_text("{} n ({})", {tr(texts::kExponent), band_label(band)});
        const std::string id = std::string("##exp-") + band_label(band);
        drag_row(label.c_str(), id.c_str(), ld->exponent[band], 0.01f, 1.5f, 6.0f, "%.2f");
      }
      drag_row(tr(texts::kReferenceDistance), "##ref-distance", ld->ref_distance_m, 0.01f, 0.1f, 10.0f, "%.2f m");
      ImGui::EndTable();
    }
    // Wrapped at the window's edge: the note is longer than the default width.
    ImGui::PushTextWrapPos(0.0f);
    weak_text(tr(texts::kExponentNote));
    ImGui::PopTextWrapPos();
  }

  if (begin_grid("##device")) {
    drag_row(tr(texts::kDeviceGain), "##rx-gain", v.receiver_gain, 0.1f, -10.0f, 10.0f, "%.1f dBi");
    drag_row(tr(texts::kNoiseFigure), "##noise", v.noise_figure, 0.1f, 0.0f, 20.0f, "%.1f dB");
    drag_row(tr(texts::kOverlapThreshold), "##cca", v.cca_threshold, 0.5f, -100.0f, -40.0f, "%.1f dBm");
    drag_row(tr(texts::kMapResolution), "##cell", v.grid_cell_m, 0.01f, 0.05f, 2.0f, "%.2f m",
             tr(texts::kMapResolutionTip));
    ImGui::EndTable();
  }
}

void host_requirements_window(AppState& state) {
  if (!state.requirements_window_open || !state.document) return;
  Document& doc = *state.document;
  RequirementsValues values = read_requirements(doc.project);
  bool open = true;
  ImGui::SetNextWindowSize(ImVec2(400, 0), ImGuiCond_FirstUseEver);
  if (ImGui::Begin(titled(tr(texts::kRequirementsTitle), "requirements").c_str(), &open,
                   ImGuiWindowFlags_NoSavedSettings))
    show_requirements_window(values);
  ImGui::End();
  apply_requirements_edit(doc, values, std::chrono::steady_clock::now());
  state.requirements_window_open = open;
}

}  // namespace varnoke::ui
