/*
 * Draws the wall detection window, the auto-detect option and the proposed walls over the plan.
 * The host needs an open document, repairs the chosen materials, places the window and runs its
 * content, which edits the detection state directly but reports Add and Cancel through two flags.
 * The host acts on those flags only after the window has ended. The overlay and the materials
 * table share one pair of colours, so the swatches also serve as a key to the lines on the plan.
 */
#include "walls/walls_ui.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui_internal.h>

#include <varnoke/app/look/icons.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/look/text_util.hpp>
#include <varnoke/app/look/texts.hpp>
#include <varnoke/app/walls/detect_window.hpp>
#include <varnoke/app/walls/wall_texts.hpp>

#include "look/style.hpp"
#include "look/widgets.hpp"
#include "panels/panels_ui.hpp"

namespace varnoke::ui {
namespace {

namespace t = texts;

constexpr Color kThickOrange{249, 115, 22, 255};
constexpr Color kThinBlue{14, 165, 233, 255};

void weak_text_at(float size, const char* text) {
  text_in(font(FontFamily::Proportional, size), frame_palette().text_weak, text);
}

void show_plan_source_label(const WallMask& mask) {
  const Icon icon = mask.from_raster ? Icon::Picture : Icon::PdfFile;
  weak_text_at(14, icon_glyph(icon));
  ImGui::SameLine();
  weak_text_at(14, tr(mask.from_raster ? t::kSourceRaster : t::kSourcePdf));
}

void show_walls_found(const WallDetectState& detect) {
  text_in(font(FontFamily::Semibold, 26), frame_palette().text,
          std::to_string(detect.proposals.size()).c_str());
  ImGui::SameLine();
  // Lowers the 14-point words by 8 points, since SameLine would otherwise start them level with
  // the top of the 26-point number.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 8);
  weak_text_at(14, tr(t::kWallsFound));
  // Either job alone keeps the indicator up, so it covers reading the plan as well as the
  // detection.
  if (detect.mask_job || detect.detect_job) {
    // As tall as the words beside it, so the row keeps its height while
    // work runs.
    const float words = ImGui::GetItemRectSize().y;
    ImGui::SameLine();
    busy_indicator(words);
  }
}

void show_sensitivity_slider(WallDetectState& detect) {
  ImGui::AlignTextToFramePadding();
  weak_text_at(12, tr(t::kStrict));
  ImGui::SameLine();
  // No typed input, clamped, and a stored non-finite value shown as the one
  // detection uses.
  float value = effective_sensitivity(detect.sensitivity);
  ImGui::SetNextItemWidth(170);
  // The state is written only when the slider moves, so an unusable stored value is shown
  // corrected but stays stored until then. The empty format draws no number on the slider.
  if (ImGui::SliderFloat("##sensitivity", &value, 0.0f, 1.0f, "",
                         ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput))
    detect.sensitivity = effective_sensitivity(value);
  item_tooltip(tr(t::kSensitivityTip));
  ImGui::SameLine();
  weak_text_at(12, tr(t::kPermissive));
}

// Reserves an item as tall as a framed widget, so the label beside it lines up, and paints a 14 by
// 4 bar at its middle. With a frame height of 24 the bar starts (24 - 4) * 0.5 = 10 points down.
// The position is read first because Dummy moves the cursor.
void material_swatch(Color color) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float h = ImGui::GetFrameHeight();
  ImGui::Dummy(ImVec2(14, h));
  const float y = pos.y + (h - 4) * 0.5f;
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(pos.x, y), ImVec2(pos.x + 14, y + 4), to_u32(color), 2);
}

void show_detect_materials(WallDetectState& detect, const MaterialLibrary& materials) {
  const std::size_t thick = count_thick(detect.proposals);
  // Thin is whatever is not thick, so the two counts always add up to the number of walls found:
  // 10 proposals with 3 thick leave 7 thin.
  const std::size_t thin = detect.proposals.size() - thick;
  if (!ImGui::BeginTable("##detect-materials", 2, ImGuiTableFlags_SizingFixedFit)) return;
  // Each row points at the material field of the detection state that its combo works on, so one
  // loop serves both kinds.
  struct RowSpec {
    Color color;
    const TextPair* label;
    std::size_t count;
    const char* id;
    uint32_t* material;
  };
  for (const RowSpec& row :
       {RowSpec{kThickOrange, &t::kThickCount, thick, "detect-thick", &detect.thick_material},
        RowSpec{kThinBlue, &t::kThinCount, thin, "detect-thin", &detect.thin_material}}) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    material_swatch(row.color);
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(format_text(tr(*row.label), {std::to_string(row.count)}).c_str());
    ImGui::TableNextColumn();
    show_wall_material_combo(row.id, materials, *row.material, 170);
  }
  ImGui::EndTable();
}

bool add_button(const char* label, bool enabled) {
  const Palette& p = frame_palette();
  if (!enabled) ImGui::BeginDisabled();
  // Normal, hovered and active share one colour, so the hand cursor is what marks the button as
  // clickable. The four pushes here must match the PopStyleColor(4) below.
  ImGui::PushStyleColor(ImGuiCol_Button, to_vec4(p.accent));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, to_vec4(p.accent));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, to_vec4(p.accent));
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
  ImGui::PushFont(font(FontFamily::Semibold, 14));
  // Measured after the font is pushed, so the size fits the semibold text. The button is at least
  // 170 by 34 and grows with a long translation: a 180-point label with 8 points of padding on
  // each side makes it 196 wide.
  const ImVec2 text = ImGui::CalcTextSize(label, nullptr, true);
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  const bool clicked =
      ImGui::Button(label_with_id(label, "add-walls").c_str(),
                    ImVec2(std::max(170.0f, text.x + pad.x * 2), std::max(34.0f, text.y + pad.y * 2)));
  ImGui::PopFont();
  ImGui::PopStyleColor(4);
  if (!enabled) ImGui::EndDisabled();
  if (enabled && ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return clicked && enabled;
}

// Both flags are only ever set to true here, so the caller must pass them in as false.
void show_detect_buttons(const WallDetectState& detect, const MaterialLibrary& materials, bool& apply,
                         bool& cancel) {
  // The button is live only for AddBlock::None. NoMaterials also gets a tooltip saying what to do
  // first; any other reason just greys the button.
  const AddBlock block = add_proposals_block(detect, materials);
  const std::string label = format_text(tr(t::kAddWalls), {std::to_string(detect.proposals.size())});
  if (add_button(label.c_str(), block == AddBlock::None)) apply = true;
  if (block == AddBlock::NoMaterials) item_tooltip(tr(t::kAddMaterialFirst));
  ImGui::SameLine();
  const std::string cancel_label = label_with_id(tr(t::kDetectCancel), "detect-cancel");
  if (ImGui::Button(cancel_label.c_str(), ImVec2(100, 34))) cancel = true;
}

}  // namespace

// [SECTION] Detect walls

void show_auto_detect_option(UiPrefs& prefs) {
  const Palette& p = frame_palette();
  bool value = prefs.auto_detect_walls;
  // The preferences are saved on a toggle only, not in every frame the box is drawn.
  if (ImGui::Checkbox(label_with_id(tr(texts::kAutoDetect), "auto_detect").c_str(), &value)) {
    prefs.auto_detect_walls = value;
    save_ui_prefs(prefs);
  }
  item_tooltip(tr(texts::kAutoDetectTip));
  ImGui::SameLine();
  // Centres a badge taken as 16 points high on the checkbox's row: a frame height of 24 moves it
  // down by 4.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (ImGui::GetFrameHeight() - 16) * 0.5f);
  badge(texts::kBeta, p.amber);
  item_tooltip(tr(texts::kBetaTip));
}

// The window has three faces. A read error shows just the message under the badge, leaving the
// title bar's close button as the way out; without a mask everything is drawn with the choices
// greyed; with a mask they are live. The flags apply and cancel are set here, and acting on them
// is left to the host.
void show_detect_walls_window(WallDetectState& detect, UiPrefs& prefs, const MaterialLibrary& materials,
                              bool floor_has_walls, bool& apply, bool& cancel) {
  const Palette& p = frame_palette();
  badge(texts::kBeta, p.amber);
  item_tooltip(tr(texts::kBetaTip));
  ImGui::SameLine();
  weak_text_at(12, tr(t::kFeatureInTesting));
  // An invisible item without height that holds the auto-sized window's content at 320 points or
  // wider, the width the texts below wrap to.
  ImGui::Dummy(ImVec2(320, 0));

  if (detect.mask_error) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 320);
    text_in(ImGui::GetFont(), p.red, format_text(tr(t::kCouldNotReadPlan), {*detect.mask_error}).c_str());
    ImGui::PopTextWrapPos();
    return;
  }
  // While the plan is analysed the whole face is drawn, its choices greyed,
  // so that the window opens at the size it keeps rather than a few rows
  // tall and then grow.
  const bool analysing = !detect.mask;
  if (analysing) {
    weak_text_at(14, tr(t::kAnalyzingPlan));
  } else {
    show_plan_source_label(*detect.mask);
  }
  show_walls_found(detect);

  // The condition is passed in, so the EndDisabled below is right in both cases. The auto-detect
  // option and Cancel lie outside this block and stay usable during the analysis.
  ImGui::BeginDisabled(analysing);
  section_caption(tr(t::kSensitivityCaption));
  show_sensitivity_slider(detect);

  section_caption(tr(t::kMaterialsCaption));
  show_detect_materials(detect, materials);

  // Offered only when there are walls to replace. Hiding the box does not reset the stored choice.
  if (floor_has_walls)
    ImGui::Checkbox(label_with_id(tr(t::kReplaceExisting), "replace-existing").c_str(),
                    &detect.replace_existing);
  ImGui::EndDisabled();
  show_auto_detect_option(prefs);

  ImGui::Dummy(ImVec2(0, 4));
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 320);
  weak_text_at(12, tr(t::kDetectDescription));
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, 6));
  show_detect_buttons(detect, materials, apply, cancel);
}

void host_detect_walls_window(AppState& state) {
  WallDetectState& detect = state.wall_detect;
  if (!detect.window_open) return;
  // The request is dropped along with the document, so the window does not reappear by itself when
  // another one is opened.
  if (!state.document) {
    detect.window_open = false;
    return;
  }
  const MaterialLibrary materials = state.document->project.materials;
  const bool floor_has_walls = !state.document->project.walls.empty();
  // Runs before the content, so the combos and the check behind the Add button see the ids it
  // leaves.
  repair_detect_materials(detect, materials);
  bool open = true, apply = false, cancel = false;

  // Beside the plan, where proposals are judged, and inside the main window
  // with its buttons on screen, however it was moved before.
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const ScreenRect area{viewport->WorkPos.x, viewport->WorkPos.y, viewport->WorkSize.x, viewport->WorkSize.y};
  // ImGui hashes a name from "###" onwards, so this finds the window whose full title is built
  // below; the two suffixes must stay the same. The result is null until the window has been
  // created once, and then the first place is used.
  ImGuiWindow* shown = ImGui::FindWindowByName("###detect-walls");
  // Kept inside by the size it takes this frame: in the frame after the one
  // that measured it, its size is still the measuring frame's.
  const ImVec2 size = shown ? ImGui::CalcWindowNextAutoFitSize(shown) : ImVec2(330, 0);
  const ScreenRect place = shown ? keep_window_inside({shown->Pos.x, shown->Pos.y, size.x, size.y}, area)
                                 : detect_window_first_place(area, 330, 0);
  // The position is forced only for a new window or when keeping it inside changed its place, so
  // otherwise it stays where the user dragged it.
  if (!shown || place.x != shown->Pos.x || place.y != shown->Pos.y)
    ImGui::SetNextWindowPos(ImVec2(place.x, place.y));
  ImGui::SetNextWindowSize(ImVec2(330, 0), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(area.width, area.height));
  const std::string title =
      std::string(icon_glyph(Icon::MagicWand)) + "  " + tr(t::kDetectWallsTitle) + "###detect-walls";
  if (ImGui::Begin(title.c_str(), &open,
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                       ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
    show_detect_walls_window(detect, state.prefs, materials, floor_has_walls, apply, cancel);
  ImGui::End();

  // Adding takes precedence if the window is also closed in this frame. Cancel and the close
  // button do the same thing: they close the window and drop the proposals, which also removes
  // them from the plan.
  if (apply) {
    apply_wall_proposals(state);
  } else if (cancel || !open) {
    detect.window_open = false;
    detect.proposals.clear();
  }
}

// Proposals are in plan coordinates, and each end is drawn at origin + zoom * coordinate: with an
// origin of 100 and a zoom of 2, x1 = 30 lands at 160.
void draw_wall_proposals(ImDrawList* painter, const WallDetectState& detect, ImVec2 origin, float zoom) {
  if (!detect.window_open || detect.proposals.empty()) return;
  // Taken once from the whole set, so thick and thin are judged against the same limit for every
  // segment of the frame.
  const float threshold = thick_wall_threshold(detect.proposals);
  for (const DetectedSegment& s : detect.proposals) {
    const Color base = proposal_kind(s, threshold) == ProposalKind::Thick ? kThickOrange : kThinBlue;
    const ImVec2 a(origin.x + zoom * s.x1, origin.y + zoom * s.y1);
    const ImVec2 b(origin.x + zoom * s.x2, origin.y + zoom * s.y2);
    // Thin walls stay visible when zoomed out: a thickness of 1 at zoom 2 gives 2 and is drawn 3
    // wide, while 4 gives 8. Infinity and NaN both pass through this max, which is why the line
    // below tests the width again.
    const float width = std::max(s.thickness * zoom, 3.0f);
    // Straight alpha here: the toolkit blends it to the premultiplied 75 %.
    painter->AddLine(a, b, IM_COL32(base.r, base.g, base.b, 191), std::isfinite(width) ? width : 3.0f);
    // The end dots are opaque and keep their radius at any zoom, so the ends of even a very short
    // segment can be seen.
    painter->AddCircleFilled(a, 2.5f, to_u32(base));
    painter->AddCircleFilled(b, 2.5f, to_u32(base));
  }
}

}  // namespace varnoke::ui
