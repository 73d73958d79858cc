/*
 * Shows the floor plan for one frame and turns the pointer's movements over it into input for the
 * tools. show_plan_canvas places an invisible button, decides whether the pointer is really on it,
 * updates pan and zoom, runs the tools, paints the layers from back to front and fills the hover
 * readout last. Painting uses a transform made after the tools ran, so the layers agree with the
 * new state. The press of the left button is remembered between frames, while label places are
 * worked out anew in each frame and shared by index among the layers.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include <varnoke/app/canvas/canvas_labels.hpp>
#include <varnoke/app/canvas/canvas_hit.hpp>
#include <varnoke/app/canvas/canvas_readout.hpp>
#include <varnoke/app/canvas/canvas_texts.hpp>
#include <varnoke/app/canvas/canvas_tools.hpp>
#include <varnoke/app/canvas/canvas_view.hpp>
#include <varnoke/app/look/icons.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/canvas/legend.hpp>
#include <varnoke/app/survey/survey_record.hpp>
#include <varnoke/core/colormap.hpp>
#include <varnoke/core/invariant.hpp>

#include "canvas/canvas_ui.hpp"
#include "walls/walls_ui.hpp"
#include "look/style.hpp"
#include "look/widgets.hpp"

#include <imgui_internal.h>

#include <vector>

// [SECTION] Input
// [SECTION] Painting helpers
// [SECTION] Layers
// [SECTION] The canvas frame
namespace varnoke::ui {
namespace {

// [SECTION] Input

// What the toolkit does not keep for an invisible button: whether the press
// became a drag, and whether it was the second press of a double click.
struct PressState {
  // Set by a left press that began on the canvas and cleared on release. A press that began
  // elsewhere leaves it false, so dragging in from a panel draws nothing.
  bool pressed = false;
  // Stays true after the first move past the toolkit's threshold, even if the pointer comes back,
  // so that release ends a drag and is not taken for a click.
  bool drag_active = false;
  // Kept because the toolkit reports a double click only in the frame of the press, while the
  // canvas reports clicks on release.
  bool second_of_double = false;
  ImVec2 press_pos;
};
// Must outlive the frame, as a press and its release usually fall in different ones.
PressState g_press;

// The windows drawn above the canvas's own: later in the display order, shown
// now or in the last frame (a new one is measured unseen first), taking input.
std::vector<ScreenRect> windows_above_canvas() {
  ImGuiContext& g = *GImGui;
  ImGuiWindow* root = ImGui::GetCurrentWindow()->RootWindow;
  // The fallback window is the first on the window stack while the toolkit is inside its implicit
  // window's scope; otherwise there is none to look for.
  const ImGuiWindow* fallback = g.WithinFrameScopeWithImplicitWindow && !g.CurrentWindowStack.empty()
                                    ? g.CurrentWindowStack[0].Window
                                    : nullptr;
  std::vector<ScreenRect> out;
  // The toolkit lists windows from back to front, so those met before the canvas's root lie behind
  // it and are passed over.
  bool above = false;
  for (ImGuiWindow* w : g.Windows) {
    if (w == root) {
      above = true;
      continue;
    }
    // Children of the canvas's own root window are skipped too: they belong to the same panel and
    // are not in its way.
    if (!above || w->RootWindow == root || !(w->Active || w->WasActive)) continue;
    // The toolkit's fallback window is active all frame and shown only when
    // something was drawn into it; empty, it is nowhere on screen, yet its
    // default place (60, 60, 400 x 400) made a dead square on the plan.
    if (w == fallback && !w->WriteAccessed && !w->WasActive) continue;
    // Such windows let the pointer through, so a tooltip over the plan must not block it.
    if (w->Flags & (ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_Tooltip)) continue;
    if (w->Size.x <= 0 || w->Size.y <= 0) continue;
    out.push_back({w->Pos.x, w->Pos.y, w->Size.x, w->Size.y});
  }
  return out;
}

// Must run in each frame, also when the pointer is elsewhere: a release outside the canvas is
// noticed here and ends the press. drag_started, drag_stopped and the clicks are each reported for
// one frame only.
CanvasInput read_canvas_input(bool hovered, bool active, const ScreenRect& rect) {
  const ImGuiIO& io = ImGui::GetIO();
  CanvasInput in;
  in.shift = io.KeyShift;
  in.drag_delta = {io.MouseDelta.x, io.MouseDelta.y};
  const bool pointer_known = ImGui::IsMousePosValid();
  // During a press the pointer is passed on outside the canvas as well, so a drag can run over its
  // edge.
  if (pointer_known && (hovered || active)) in.pointer = Vec2{io.MousePos.x, io.MousePos.y};

  if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    g_press = PressState{true, false, ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left), io.MousePos};
  }
  // Asks for a press that began here, not just for a button that is down.
  in.primary_down = g_press.pressed && ImGui::IsMouseDown(ImGuiMouseButton_Left);
  // The toolkit calls it a drag only after its threshold, when the pointer has already left the
  // starting point, so the place of the press is handed over with it.
  if (g_press.pressed && !g_press.drag_active && in.primary_down &&
      ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
    g_press.drag_active = true;
    in.drag_started = true;
    in.press_pos = Vec2{g_press.press_pos.x, g_press.press_pos.y};
  }
  in.dragging = g_press.drag_active && in.primary_down;
  // A drag ends wherever the button is let go, but a click counts only if it is let go inside the
  // canvas. The press is forgotten either way.
  if (g_press.pressed && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    if (g_press.drag_active) {
      in.drag_stopped = true;
    } else {
      const ImVec2 m = io.MousePos;
      const bool inside =
          m.x >= rect.x && m.y >= rect.y && m.x <= rect.x + rect.width && m.y <= rect.y + rect.height;
      if (inside) {
        in.primary_click = true;
        in.double_click = g_press.second_of_double;
        in.click_pos = Vec2{m.x, m.y};
      }
    }
    g_press = PressState{};
  }
  // A right press that moved less than the drag threshold counts as a click. Both sides are
  // squared, which saves a root.
  if (hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right) &&
      io.MouseDragMaxDistanceSqr[ImGuiMouseButton_Right] < io.MouseDragThreshold * io.MouseDragThreshold) {
    in.secondary_click = true;
    in.click_pos = Vec2{io.MousePos.x, io.MousePos.y};
  }
  return in;
}

// [SECTION] Painting helpers

constexpr ImU32 kAccent = IM_COL32(255, 170, 40, 255);
constexpr ImU32 kSelection = IM_COL32(80, 160, 255, 255);
constexpr ImU32 kApActive = IM_COL32(40, 110, 220, 255);
constexpr ImU32 kApIdle = IM_COL32(120, 120, 120, 255);
// Partly see-through, so the rings and names of other floors stay behind this floor's own.
constexpr ImU32 kOtherFloors = IM_COL32(65, 71, 82, 150);
// Used when no material has the wall's id.
constexpr ImU32 kUnknownMaterial = IM_COL32(160, 160, 160, 255);
constexpr ImU32 kLightGrey = IM_COL32(235, 235, 235, 255);
constexpr ImU32 kSurveyOutline = IM_COL32(30, 30, 30, 255);
constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);

ImVec2 iv(Vec2 v) {
  return ImVec2(v.x, v.y);
}

// Uses the toolkit's own mask and shift, so it works for either channel order the toolkit is built
// with.
ImU32 with_alpha(ImU32 colour, uint8_t alpha) {
  return (colour & ~IM_COL32_A_MASK) | (static_cast<ImU32>(alpha) << IM_COL32_A_SHIFT);
}

// White text on a dark box, the box `pad` points larger than the text.
void boxed_text(ImDrawList* dl, ImVec2 top_left, const std::string& text, float size, float pad,
                uint8_t box_alpha) {
  ImFont* f = font(FontFamily::Proportional, size);
  // No limit on width and no wrapping: the text is measured as the single line that is drawn.
  const ImVec2 ts = f->CalcTextSizeA(size, FLT_MAX, 0, text.c_str());
  dl->AddRectFilled(ImVec2(top_left.x - pad, top_left.y - pad),
                    ImVec2(top_left.x + ts.x + pad, top_left.y + ts.y + pad), IM_COL32(0, 0, 0, box_alpha),
                    3);
  dl->AddText(f, size, top_left, kWhite, text.c_str());
}

// The canvas label: lower-left corner at the point.
void draw_canvas_label(ImDrawList* dl, Vec2 at, const std::string& text) {
  ImFont* f = font(FontFamily::Proportional, 12);
  const ImVec2 ts = f->CalcTextSizeA(12, FLT_MAX, 0, text.c_str());
  // The text grows downwards from its top, so its height is taken off to put its foot at the
  // point. The padding reaches 3 further on each side.
  boxed_text(dl, ImVec2(at.x, at.y - ts.y), text, 12, 3, 190);
}

// Steps along the line by dash plus gap, which together must be above zero or the loop would not
// advance. A length of 25 with dash 6 and gap 4 gives 0 to 6, 10 to 16 and a last dash cut short
// from 20 to 25.
void dashed_line(ImDrawList* dl, ImVec2 a, ImVec2 b, ImU32 colour, float width, float dash, float gap) {
  const float len = std::hypot(b.x - a.x, b.y - a.y);
  // Written as a negation so that NaN leaves here too; a length of zero would be divided by below.
  if (!(len > 0)) return;
  const ImVec2 d((b.x - a.x) / len, (b.y - a.y) / len);
  for (float s = 0; s < len; s += dash + gap) {
    const float e = std::min(s + dash, len);
    dl->AddLine(ImVec2(a.x + d.x * s, a.y + d.y * s), ImVec2(a.x + d.x * e, a.y + d.y * e), colour, width);
  }
}

// [SECTION] Layers

void draw_dot_grid(ImDrawList* dl, const ScreenRect& r, bool dark) {
  const ImU32 c = dark ? IM_COL32(42, 48, 59, 255) : IM_COL32(223, 227, 233, 255);
  // The dots are fixed to the screen and not to the plan, so they stay still while it is panned.
  // The first lies on the next multiple of 22 past the edge: a left edge at 50 gives 50 + 22 - 6 =
  // 66.
  const float x0 = r.x + 22 - std::fmod(r.x, 22.0f);
  const float y0 = r.y + 22 - std::fmod(r.y, 22.0f);
  for (float y = y0; y < r.y + r.height; y += 22)
    for (float x = x0; x < r.x + r.width; x += 22) dl->AddCircleFilled(ImVec2(x, y), 1, c, 6);
}

void draw_walls(ImDrawList* dl, const AppState& state, const Project& project, const CanvasTransform& t) {
  const auto* selected = std::get_if<SelectWall>(&state.selection);
  // A wall is selected by its index, unlike access points and survey points, which are selected by
  // id.
  for (std::size_t i = 0; i < project.walls.size(); ++i) {
    const Wall& w = project.walls[i];
    const ImVec2 a = iv(metres_to_screen(t, w.segment.a));
    const ImVec2 b = iv(metres_to_screen(t, w.segment.b));
    const float width = wall_line_width(w, project.materials, t.ppm, t.zoom);
    ImU32 colour = kUnknownMaterial;
    for (const Material& m : project.materials.materials)
      if (m.id == w.material) {
        colour = IM_COL32(m.color.r, m.color.g, m.color.b, m.color.a);
        break;
      }
    const bool is_selected = selected && selected->index == i;
    // Drawn first and 4 wider, so 2 show on each side of the wall. The end handles follow after
    // the wall so that they lie on top.
    if (is_selected) dl->AddLine(a, b, kSelection, width + 4);
    dl->AddLine(a, b, colour, width);
    if (is_selected)
      for (ImVec2 end : {a, b}) {
        dl->AddCircleFilled(end, 5, kWhite);
        dl->AddCircle(end, 5, IM_COL32(0, 0, 0, 255), 0, 1.5f);
      }
  }
}

// The access points of the floors below and above, with the shift of each
// to this floor's coordinates, in the order they are drawn.
struct OtherFloorAp {
  Vec2 at;  // metres on this floor
  // Borrowed, not owned: the list is built where it is needed and not kept from one frame to the
  // next.
  const AccessPoint* ap;
  Icon arrow;
};
// The layout and the drawing of other floors both call this and match their results by index, so
// the order must be the same for the same project.
std::vector<OtherFloorAp> other_floor_aps(const Project& project) {
  const std::size_t current = static_cast<std::size_t>(project.active_floor);
  std::vector<OtherFloorAp> out;
  auto add_floor = [&](std::size_t index, Icon arrow) {
    const FloorView floor = floor_view(project, index);
    // Each floor has its own offset, and positions are shifted by the difference. An access point
    // at x = 10 on a floor with offset 2 lies at 7 on a floor with offset 5.
    const Vec2 shift{floor.info.offset_m.x - project.floor_info.offset_m.x,
                     floor.info.offset_m.y - project.floor_info.offset_m.y};
    for (const AccessPoint& ap : floor.aps)
      out.push_back({{ap.position.x + shift.x, ap.position.y + shift.y}, &ap, arrow});
  };
  // The lowest floor has none below; testing first keeps the unsigned index from wrapping.
  if (current > 0) add_floor(current - 1, Icon::ArrowDown);
  if (current + 1 < project.floor_count()) add_floor(current + 1, Icon::ArrowUp);
  return out;
}

// Every access point's label on the canvas, laid out together so that none
// covers another or a marker: this floor's first (boxed, 12 points), then the
// other floors' (plain, 11 points, beside their rings).
struct CanvasLabels {
  std::vector<std::string> texts;  // as placed
  std::vector<PlacedLabel> placed;
  // The label of the other floors' access point i is found at own + i.
  std::size_t own = 0;  // this floor's, first in both lists
  // Gives the boxes of all labels, both groups, so that survey labels can keep clear of them.
  std::vector<ScreenRect> boxes() const {
    std::vector<ScreenRect> out;
    for (const PlacedLabel& l : placed) out.push_back(screen_rect(l.box));
    return out;
  }
};

CanvasLabels lay_out_canvas_labels(const AppState& state, const Project& project, const CanvasTransform& t,
                                   const ScreenRect& rect) {
  const auto* selected = std::get_if<SelectAccessPoint>(&state.selection);
  std::vector<LabelRequest> requests;
  // Runs in step with requests: forms[i] holds the texts whose sizes went into requests[i].
  std::vector<std::vector<std::string>> forms;
  ImFont* f12 = font(FontFamily::Proportional, 12);
  for (const AccessPoint& ap : project.aps) {
    LabelRequest r;
    r.anchor = metres_to_screen(t, ap.position);
    // The outer edge of what is drawn: a ring of radius 14 and width 3 ends at 15.5 when selected,
    // and otherwise a disc of radius 9 with an outline of width 2 ends at 10. Change these
    // together with draw_access_points.
    r.marker_radius = selected && selected->id == ap.id ? 15.5f : 10.0f;
    r.gap = 11;
    // A wall mount aimed downwards has its sector below: its label goes above.
    if (ap.mount == Mount::Wall && std::sin(ap.orientation_deg * 0.017453292f) > 0.5f) {
      // A sine above 0.5 means 30 to 150 degrees, which points down because y grows downwards on
      // the screen. The mount's bar, centred 11 behind the marker and 4 thick, then reaches 13
      // above it, so the gap grows to 14.
      r.gap = 14;
      std::swap(r.sides[0], r.sides[1]);
    }
    forms.push_back(access_point_label_texts(ap, state.heatmap_band));
    for (const std::string& text : forms.back()) {
      const ImVec2 ts = f12->CalcTextSizeA(12, FLT_MAX, 0, text.c_str());
      // Room for a padding of 2 on each side, the same that draw_access_points gives the box.
      r.forms.push_back({ts.x + 4, ts.y + 4});
    }
    requests.push_back(std::move(r));
  }
  ImFont* f11 = font(FontFamily::Proportional, 11);
  for (const OtherFloorAp& o : other_floor_aps(project)) {
    LabelRequest r;
    r.anchor = metres_to_screen(t, o.at);
    // The ring's radius of 7 plus half its line width of 1.5.
    r.marker_radius = 7.75f;
    r.gap = 10;
    r.sides = {LabelSide::Right, LabelSide::Left, LabelSide::Below, LabelSide::Above};
    forms.push_back({std::string(icon_glyph(o.arrow)) + " " + o.ap->name});
    const ImVec2 ts = f11->CalcTextSizeA(11, FLT_MAX, 0, forms.back().front().c_str());
    // No padding is added, because these names are drawn without a box.
    r.forms.push_back({ts.x, ts.y});
    requests.push_back(std::move(r));
  }
  CanvasLabels out;
  out.own = project.aps.size();
  out.placed = place_labels(requests, label_box(rect), {}, 2);
  // The placed label tells which of the texts was chosen. A label without texts gets an empty one,
  // so that both lists keep the same length.
  for (std::size_t i = 0; i < out.placed.size(); ++i)
    out.texts.push_back(forms[i].empty() ? std::string() : forms[i][out.placed[i].form]);
  return out;
}

void draw_leader(ImDrawList* dl, const PlacedLabel& l, ImU32 colour) {
  if (l.leader) dl->AddLine(iv(l.leader_from), iv(l.leader_to), colour, 1.5f);
}

void draw_other_floor_aps(ImDrawList* dl, const Project& project, const CanvasTransform& t,
                          const CanvasLabels& labels) {
  ImFont* f = font(FontFamily::Proportional, 11);
  // Built again in the order the layout used, with the same project; otherwise names would appear
  // beside the wrong rings.
  const std::vector<OtherFloorAp> others = other_floor_aps(project);
  for (std::size_t i = 0; i < others.size(); ++i) {
    dl->AddCircle(iv(metres_to_screen(t, others[i].at)), 7, kOtherFloors, 0, 1.5f);
    const PlacedLabel& l = labels.placed[labels.own + i];
    draw_leader(dl, l, kOtherFloors);
    dl->AddText(f, 11, ImVec2(l.box.x, l.box.y), kOtherFloors, labels.texts[labels.own + i].c_str());
  }
}

// Paints all the markers first and this floor's labels afterwards, so a marker drawn later cannot
// cover an earlier label. Colour tells whether the access point is active on the heatmap's band.
void draw_access_points(ImDrawList* dl, const AppState& state, const Project& project,
                        const CanvasTransform& t, const CanvasLabels& labels) {
  const auto* selected = std::get_if<SelectAccessPoint>(&state.selection);
  for (const AccessPoint& ap : project.aps) {
    const ImVec2 c = iv(metres_to_screen(t, ap.position));
    const ImU32 colour = access_point_active_on(ap, state.heatmap_band) ? kApActive : kApIdle;
    const bool is_selected = selected && selected->id == ap.id;
    const bool wall = ap.mount == Mount::Wall;
    // Degrees to radians. With y growing downwards, a larger angle turns clockwise on the screen.
    const float o = ap.orientation_deg * 0.017453292f;
    const float co = std::cos(o), so = std::sin(o);
    if (wall) {
      const float phi = std::atan2(so, co);
      // Half the beam. It is capped at 180 degrees in full, as a wider fan would not be convex,
      // which the fill below requires.
      const float h = std::min(ap.pattern.beamwidth_deg, 180.0f) * 0.5f * 0.017453292f;
      // The centre and 17 points on the arc. A beam of 90 degrees runs from 45 before the aim to
      // 45 after it, in steps of 5.625.
      ImVec2 pts[18];
      pts[0] = c;
      for (int k = 0; k <= 16; ++k) {
        const float a = phi - h + static_cast<float>(k) * 2 * h / 16;
        pts[k + 1] = ImVec2(c.x + 32 * std::cos(a), c.y + 32 * std::sin(a));
      }
      dl->AddConvexPolyFilled(pts, 18, with_alpha(colour, is_selected ? 110 : 70));
      // The bar stands for the wall: it sits 11 behind the marker and runs across the aim, 11 to
      // each side.
      const ImVec2 bar(c.x - 11 * co, c.y - 11 * so);
      dl->AddLine(ImVec2(bar.x + 11 * so, bar.y - 11 * co), ImVec2(bar.x - 11 * so, bar.y + 11 * co),
                  kLightGrey, 4);
      // The aim handle of the selected access point. Its stem starts at 10, just outside the disc.
      if (is_selected) {
        const ImVec2 end(c.x + 38 * co, c.y + 38 * so);
        dl->AddLine(ImVec2(c.x + 10 * co, c.y + 10 * so), end, kAccent, 2);
        dl->AddCircleFilled(end, 6, kAccent);
        dl->AddCircle(end, 6, kWhite, 0, 1.5f);
      }
    }
    if (is_selected) dl->AddCircle(c, 14, kSelection, 0, 3);
    dl->AddCircleFilled(c, 9, colour);
    dl->AddCircle(c, 9, kWhite, 0, 2);
  }
  // Labels over every marker: the layout keeps them clear of the markers.
  for (std::size_t i = 0; i < labels.own; ++i) {
    const PlacedLabel& l = labels.placed[i];
    draw_leader(dl, l, IM_COL32(0, 0, 0, 170));
    // Moves the text in by the padding, so the drawn box fills exactly the box that was laid out.
    boxed_text(dl, ImVec2(l.box.x + 2, l.box.y + 2), labels.texts[i], 12, 2, 170);
  }
}

void draw_survey(ImDrawList* dl, const AppState& state, const Project& project, const CanvasTransform& t,
                 std::span<const ScreenRect> ap_labels) {
  // The active survey is an index that may be past the end, above all when there are no surveys;
  // then nothing is drawn.
  if (state.active_survey >= project.surveys.size()) return;
  const auto* selected = std::get_if<SelectSurveyPoint>(&state.selection);
  const auto& comparison = state.heatmap_view.comparison;
  const bool difference = state.heatmap_source == HeatmapSource::Difference;
  for (const Measurement& m : project.surveys[state.active_survey].measurements) {
    const ImVec2 c = iv(metres_to_screen(t, m.position));
    if (selected && selected->id == m.id) dl->AddCircle(c, 9, kSelection, 0, 2.5f);
    ImU32 fill = kWhite;
    // Stays empty unless the heatmap shows a difference and the comparison holds this point. Such
    // points are plain white and carry no number.
    std::optional<float> delta;
    if (difference && comparison)
      for (const PointDelta& d : comparison->deltas)
        if (d.id == m.id) delta = d.delta_db;
    if (delta) {
      const Rgb rgb = color_for_metric(kDifferenceScale, *delta);
      fill = IM_COL32(rgb.r, rgb.g, rgb.b, 255);
    }
    dl->AddCircleFilled(c, 4.5f, fill);
    dl->AddCircle(c, 4.5f, kSurveyOutline, 0, 1.5f);
    if (delta) {
      // Beside the point where no access point's label is.
      const std::string text = format_whole(*delta, true);
      const ImVec2 ts = font(FontFamily::Proportional, 12)->CalcTextSizeA(12, FLT_MAX, 0, text.c_str());
      // The size asked for includes the 3 of padding on each side, and the text is then moved in
      // by the same 3.
      const Vec2 at = survey_label_place({c.x, c.y}, {ts.x + 6, ts.y + 6}, 4, ap_labels);
      boxed_text(dl, ImVec2(at.x + 3, at.y + 3), text, 12, 3, 190);
    }
  }
}

// The running scan's place, on the floor it was clicked on only; drawn also
// on a floor without surveys.
void draw_scan_marker(ImDrawList* dl, const AppState& state, const CanvasTransform& t) {
  // Empty when no scan runs or when the document or floor has changed since the click. The place
  // is also adjusted if the scale was changed meanwhile.
  const std::optional<Vec2> at = scan_marker_position(state);
  if (!at) return;
  const ImVec2 c = iv(metres_to_screen(t, *at));
  const float time = static_cast<float>(ImGui::GetTime());
  // The sine is brought to 0 to 1, so the ring's radius swings between 8 and 14 about every 1.6
  // seconds.
  dl->AddCircle(c, 8 + 6 * (0.5f * std::sin(4 * time) + 0.5f), kAccent, 0, 2);
  dl->AddCircleFilled(c, 4, kAccent);
  draw_canvas_label(dl, {c.x + 14, c.y - 8}, tr(texts::kScanning));
}

// Shows what the tool in hand would do next, without changing any state. Points of the scale are
// kept in plan pixels and walls in metres, so each goes through its own transform.
void draw_previews(ImDrawList* dl, const AppState& state, const Project& project, const CanvasTransform& t,
                   const std::optional<Vec2>& pointer, bool shift) {
  if (state.tool == Tool::Walls && state.wall_anchor && pointer) {
    // The preview ends at the snapped point and not at the pointer, and the length shown is
    // measured to it in metres.
    const Vec2 q = snap_wall_point(project.walls, t, *pointer, state.wall_anchor, shift, std::nullopt);
    const Vec2 a = *state.wall_anchor;
    const ImVec2 sq = iv(metres_to_screen(t, q));
    dashed_line(dl, iv(metres_to_screen(t, a)), sq, kAccent, 2, 6, 4);
    draw_canvas_label(dl, {sq.x + 12, sq.y - 12}, format_metres(std::hypot(q.x - a.x, q.y - a.y)));
  }
  if (state.tool != Tool::Scale) return;
  // The stored scale line is shown, fainter, only until the first point of a new one is set, so
  // that the two are not confused.
  if (!state.scale_first_point && project.plan.calibration && calibration_usable(*project.plan.calibration)) {
    const Calibration& cal = *project.plan.calibration;
    const ImVec2 a = iv(plan_px_to_screen(t, cal.a_px)), b = iv(plan_px_to_screen(t, cal.b_px));
    dl->AddLine(a, b, with_alpha(kAccent, 153), 2);
    draw_canvas_label(dl, {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}, format_metres(cal.distance_m));
  }
  if (state.scale_first_point) {
    const ImVec2 a = iv(plan_px_to_screen(t, *state.scale_first_point));
    dl->AddCircleFilled(a, 4, kAccent);
    // The pointer is already in screen coordinates and is used without a transform.
    if (pointer) dl->AddLine(a, iv(*pointer), kAccent, 2);
  }
  if (state.pending_calibration) {
    const ImVec2 a = iv(plan_px_to_screen(t, state.pending_calibration->point_a));
    const ImVec2 b = iv(plan_px_to_screen(t, state.pending_calibration->point_b));
    dl->AddLine(a, b, kAccent, 2);
    dl->AddCircleFilled(a, 4, kAccent);
    dl->AddCircleFilled(b, 4, kAccent);
  }
}

}  // namespace

// [SECTION] The canvas frame

void show_plan_canvas(AppState& state, Gui& gui, const ScreenRect& rect, const ScreenRect& fit) {
  // Everything below reads the document. rect is the whole canvas, while fit is the part in which
  // the view is fitted and labels are placed.
  require(state.document.has_value(), "canvas needs a document");
  Project& project = state.document->project;
  const float image_w = static_cast<float>(project.plan.width_px);
  const float image_h = static_cast<float>(project.plan.height_px);

  ImGui::SetCursorScreenPos(ImVec2(rect.x, rect.y));
  // The toolkit does not accept a button of size zero, so a collapsed canvas still gets one point.
  // The middle button is included so that panning keeps the button active.
  ImGui::InvisibleButton("##plan_canvas", ImVec2(std::max(rect.width, 1.0f), std::max(rect.height, 1.0f)),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                             ImGuiButtonFlags_MouseButtonMiddle);
  // The toolkit's hover comes from the last frame's windows, so for a frame
  // it misses a window that has just opened over the canvas.
  const std::vector<ScreenRect> above = windows_above_canvas();
  const bool pointer_known = ImGui::IsMousePosValid();
  const Vec2 mouse{ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y};
  const bool hovered = ImGui::IsItemHovered() && pointer_known && pointer_on_canvas(mouse, rect, above);
  const bool active = ImGui::IsItemActive();

  // The view is a working copy: it is loaded here, changed by fitting, wheel and drag, and written
  // back after the tools have run.
  CanvasView view = load_canvas_view(state);
  begin_canvas_view(view, fit, image_w, image_h);
  // Copied after begin_canvas_view, so an automatic fit is not mistaken for a move by the user
  // further down.
  const CanvasView start = view;
  const ImGuiIO& io = ImGui::GetIO();
  if (hovered) {
    // Without a factor the view stays as it is. The zoom is centred on the pointer, so what lies
    // under it is what the user zooms into.
    if (auto f = wheel_zoom_factor(1.0f, io.MouseWheel * kWheelPointsPerNotch))
      zoom_about(view, {io.MousePos.x, io.MousePos.y}, *f);
  }
  // Tests for active and not for hovered, so a pan goes on when the pointer leaves the canvas.
  if (active && ImGui::IsMouseDown(ImGuiMouseButton_Middle))
    view.pan = {view.pan.x + io.MouseDelta.x, view.pan.y + io.MouseDelta.y};

  const CanvasInput input = read_canvas_input(hovered, active, rect);
  // The transform is made from the view after this frame's wheel and pan, so the tools find the
  // pointer where the plan is about to be drawn.
  const CanvasToolOutcome outcome =
      run_canvas_tools(state, view, input, canvas_transform(project.plan, view));
  // A pan or zoom away from the start ends automatic fitting, or the next fit would undo it.
  if (view.pan != start.pan || view.zoom != start.zoom) view.auto_fit = false;
  store_canvas_view(state, view);
  // The tools only report where to scan; the start needs the Gui, which they are not given.
  if (outcome.scan_at) start_scan(state, gui, *outcome.scan_at);

  // Made again, because the tools had access to both the state and the view since the last one.
  const CanvasTransform t = canvas_transform(project.plan, view);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Keeps the layers from painting over neighbouring panels. The matching pop comes after the
  // legend, so every layer must be drawn in between.
  dl->PushClipRect(ImVec2(rect.x, rect.y), ImVec2(rect.x + rect.width, rect.y + rect.height), true);
  const bool dark = visuals_dark();
  draw_dot_grid(dl, rect, dark);

  const ImVec2 plan_min = iv(view.pan);
  const ImVec2 plan_max(view.pan.x + image_w * view.zoom, view.pan.y + image_h * view.zoom);
  draw_soft_shadow(dl, plan_min, plan_max, 4, ImVec2(0, 8), 28, dark ? 140 : 45);
  // Without a texture a plain sheet of the same size marks where the plan lies.
  if (state.plan_texture)
    dl->AddImage(texture_id(*state.plan_texture), plan_min, plan_max);
  else
    dl->AddRectFilled(plan_min, plan_max, kLightGrey);

  const auto& raster = state.heatmap_view.heatmap_raster;
  // The raster gives the place and the texture the picture, so both are needed. The legend further
  // down needs the raster alone.
  if (state.show_heatmap && raster && state.heatmap_view.heatmap_texture) {
    const GridSpec& g = raster->grid;
    // The corner opposite the origin, in metres: 40 columns of 0.5 m put it 20 m to the right.
    const Vec2 far{g.origin.x + static_cast<float>(g.cols) * g.cell_m,
                   g.origin.y + static_cast<float>(g.rows) * g.cell_m};
    // The image is straight alpha, as the renderer blends: the opacity goes
    // in the tint's alpha alone.
    const uint8_t tint = heatmap_tint(state.heatmap_opacity);
    // Cuts off any part of the grid that reaches past the plan's edge.
    dl->PushClipRect(plan_min, plan_max, true);
    dl->AddImage(texture_id(*state.heatmap_view.heatmap_texture), iv(metres_to_screen(t, g.origin)),
                 iv(metres_to_screen(t, far)), ImVec2(0, 0), ImVec2(1, 1), IM_COL32(255, 255, 255, tint));
    dl->PopClipRect();
  }

  draw_walls(dl, state, project, t);
  draw_wall_proposals(dl, state.wall_detect, plan_min, view.zoom);
  // Labels keep out of the toolbar's band, as the fit does.
  const CanvasLabels labels = lay_out_canvas_labels(state, project, t, fit);
  draw_other_floor_aps(dl, project, t, labels);
  // Survey points under the access points: their labels step aside from the
  // access points' labels, which stay on top.
  draw_survey(dl, state, project, t, labels.boxes());
  draw_access_points(dl, state, project, t, labels);
  draw_scan_marker(dl, state, t);
  draw_previews(dl, state, project, t, input.pointer, input.shift);
  if (state.show_heatmap && raster)
    show_heatmap_legend(dl, rect.x, rect.y + rect.height, raster->kind, static_cast<uint8_t>(raster->source),
                        project.requirements);
  dl->PopClipRect();

  // Panels drawn earlier in this frame show the new state in the next one;
  // a running scan keeps its ring pulsing.
  if (outcome.repaint || state.scan_job) gui.repaint_after(std::chrono::milliseconds(0));

  // Cleared in each frame, so the readout goes away once the pointer leaves the canvas.
  state.hover_info.reset();
  if (input.pointer) {
    const Vec2 p = *input.pointer;
    // Tested again because input.pointer is also set outside the canvas, or under another window,
    // while a press is held.
    if (pointer_on_canvas(p, rect, above)) {
      // Must live until the call below, which takes a pointer to it. Without a raster that pointer
      // is null.
      std::optional<ReadoutRaster> rr;
      if (raster)
        rr = ReadoutRaster{raster->kind, static_cast<uint8_t>(raster->source), raster->grid, raster->values};
      state.hover_info =
          hover_readout(screen_to_metres(t, p), rr ? &*rr : nullptr, state.heatmap_metric, ui_lang());
    }
  }
}

}  // namespace varnoke::ui
