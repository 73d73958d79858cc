#include "look/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include <varnoke/core/logo.hpp>
#include <varnoke/app/look/text_util.hpp>

#include "look/style.hpp"

namespace varnoke::ui {

void item_tooltip(const char* text) {
  if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

namespace {

float label_width(std::string_view text) {
  return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
}

// The hover text of a fitted item: the whole text when it was shortened,
// then the caller's own.
void fitted_tooltip(std::string_view text, bool shortened, const char* tooltip) {
  if (!shortened) {
    if (tooltip) item_tooltip(tooltip);
    return;
  }
  std::string hover(text);
  if (tooltip && tooltip[0]) hover += std::string("\n\n") + tooltip;
  item_tooltip(hover.c_str());
}

}  // namespace

bool fitted_text(std::string_view text, float max_width, const char* tooltip) {
  const std::string shown = fit_with_ellipsis(text, "", max_width, label_width);
  ImGui::TextUnformatted(shown.c_str());
  // Not by length: "…" takes three bytes, as many as three letters it replaces.
  const bool shortened = shown != text;
  fitted_tooltip(text, shortened, tooltip);
  return shortened;
}

bool fitted_combo(const char* id, std::string_view preview, const char* tooltip, ImGuiComboFlags flags) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float arrow = (flags & ImGuiComboFlags_NoArrowButton) ? 0 : ImGui::GetFrameHeight();
  // The toolkit clips the closed text at the arrow, after the left padding.
  const float room = ImGui::CalcItemWidth() - arrow - style.FramePadding.x;
  const std::string shown = fit_with_ellipsis(preview, "", room, label_width);
  const bool open = ImGui::BeginCombo(id, visible_marks(shown).c_str(), flags);
  if (!open) fitted_tooltip(preview, shown != preview, tooltip);
  return open;
}

bool icon_button(const char* id, Icon icon, const char* tooltip, bool enabled) {
  ImGui::PushID(id);
  ImFont* f = font(FontFamily::Proportional, 17);
  const char* glyph = icon_glyph(icon);
  const ImVec2 text = f->CalcTextSizeA(17, 1e9f, 0, glyph);
  const ImVec2 size(std::max(32.0f, text.x + 2 * 8), std::max(32.0f, ImGui::GetFrameHeight()));
  if (!enabled) ImGui::BeginDisabled();
  ImGui::PushFont(f);
  const bool clicked = ImGui::Button((std::string(glyph) + "##icon").c_str(), size);
  ImGui::PopFont();
  if (!enabled) ImGui::EndDisabled();
  if (tooltip) item_tooltip(tooltip);
  ImGui::PopID();
  return clicked && enabled;
}

bool danger_button(const char* label, const char* id) {
  ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(frame_palette().red));
  const bool clicked = ImGui::Button(label_with_id(label, id).c_str());
  ImGui::PopStyleColor();
  return clicked;
}

bool default_button(const char* label, const char* id) {
  const Palette& p = frame_palette();
  ImGui::PushStyleColor(ImGuiCol_Button, to_vec4(p.accent));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, to_vec4(p.accent));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, to_vec4(p.accent));
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
  ImGui::PushFont(font(FontFamily::Semibold, ImGui::GetFontSize()));
  const bool clicked = ImGui::Button(label_with_id(label, id).c_str());
  ImGui::PopFont();
  ImGui::PopStyleColor(4);
  return clicked;
}

bool labeled_row(const char* label, const char* id) {
  const Palette& p = frame_palette();
  const float width = std::min(ImGui::GetContentRegionAvail().x, 340.0f);
  ImGui::PushStyleColor(ImGuiCol_Button, to_vec4(p.accent));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, to_vec4(p.accent));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, to_vec4(p.accent));
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 9);
  ImGui::PushFont(font(FontFamily::Semibold, 14.5f));
  const bool clicked = ImGui::Button(label_with_id(label, id).c_str(), ImVec2(width, 38));
  ImGui::PopFont();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(4);
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return clicked;
}

bool section_header(const char* id, Icon icon, const char* title, const char* shortcut, bool selected) {
  const Palette& p = frame_palette();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(width, 38));
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  if (!ImGui::IsItemVisible()) return clicked;
  const ImVec2 max(min.x + width, min.y + 38);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (selected)
    dl->AddRectFilled(min, max, to_u32(p.accent_bg), 9);
  else if (hovered)
    dl->AddRectFilled(min, max, to_u32(p.widget_hover_bg), 9);
  if (selected)
    dl->AddRectFilled(ImVec2(min.x, min.y + 9), ImVec2(min.x + 3, max.y - 9), to_u32(p.accent), 2);
  const float mid = min.y + 19;
  ImFont* icon_font = font(FontFamily::Proportional, 18);
  const char* glyph = icon_glyph(icon);
  const ImVec2 isz = icon_font->CalcTextSizeA(18, 1e9f, 0, glyph);
  dl->AddText(icon_font, 18, ImVec2(min.x + 14, mid - isz.y / 2), to_u32(selected ? p.accent : p.text_weak),
              glyph);
  ImFont* title_font = font(selected ? FontFamily::Semibold : FontFamily::Proportional, 14);
  const ImVec2 tsz = title_font->CalcTextSizeA(14, 1e9f, 0, title);
  dl->AddText(title_font, 14, ImVec2(min.x + 42, mid - tsz.y / 2), to_u32(selected ? p.accent : p.text),
              title);
  if (shortcut && shortcut[0]) {
    const ImVec2 centre(max.x - 18, mid);
    dl->AddRect(ImVec2(centre.x - 10, centre.y - 10), ImVec2(centre.x + 10, centre.y + 10), to_u32(p.border),
                5, 0, 1);
    ImFont* key_font = font(FontFamily::Proportional, 11);
    const ImVec2 ksz = key_font->CalcTextSizeA(11, 1e9f, 0, shortcut);
    dl->AddText(key_font, 11, ImVec2(centre.x - ksz.x / 2, centre.y - ksz.y / 2), to_u32(p.text_weak),
                shortcut);
  }
  return clicked;
}

ImVec2 text_spaced_size(ImFont* f, float size, const char* text, float extra) {
  const char* s = text;
  const char* end = text + std::char_traits<char>::length(text);
  float width = 0;
  int count = 0;
  while (s < end) {
    unsigned int c = 0;
    s += ImTextCharFromUtf8(&c, s, end);
    width += f->CalcTextSizeA(size, 1e9f, 0, std::string(utf8_of(static_cast<char32_t>(c))).c_str()).x;
    ++count;
  }
  if (count > 0) width += extra * static_cast<float>(count - 1);
  return ImVec2(width, size);
}

void text_spaced(ImDrawList* list, ImFont* f, float size, ImVec2 pos, ImU32 color, const char* text,
                 float extra) {
  const char* s = text;
  const char* end = text + std::char_traits<char>::length(text);
  while (s < end) {
    const char* start = s;
    unsigned int c = 0;
    s += ImTextCharFromUtf8(&c, s, end);
    list->AddText(f, size, pos, color, start, s);
    pos.x += f->CalcTextSizeA(size, 1e9f, 0, start, s).x + extra;
  }
}

void section_caption(const char* text) {
  const Palette& p = frame_palette();
  ImGui::Dummy(ImVec2(0, 8));
  const std::string upper = unicode_upper(text);
  ImFont* f = font(FontFamily::Semibold, 11);
  const ImVec2 size = text_spaced_size(f, 11, upper.c_str(), 0.6f);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(size);
  text_spaced(ImGui::GetWindowDrawList(), f, 11, pos, to_u32(p.text_weak), upper.c_str(), 0.6f);
  ImGui::Dummy(ImVec2(0, 2));
}

void badge(const char* text, Color color) {
  ImFont* f = font(FontFamily::Semibold, 12);
  const ImVec2 tsz = f->CalcTextSizeA(12, 1e9f, 0, text);
  const ImVec2 size(tsz.x + 16, tsz.y + 4);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(size);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(pos, ImVec2(pos.x + size.x, pos.y + size.y), to_u32(badge_fill(color)), 20);
  dl->AddText(f, 12, ImVec2(pos.x + 8, pos.y + 2), to_u32(color), text);
}

void summary_chip(const char* id, const char* value, const char* caption, Color value_color) {
  const Palette& p = frame_palette();
  ImFont* vf = font(FontFamily::Semibold, 22);
  ImFont* cf = font(FontFamily::Proportional, 12);
  const ImVec2 v = vf->CalcTextSizeA(22, 1e9f, 0, value);
  const ImVec2 c = cf->CalcTextSizeA(12, 1e9f, 0, caption);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  ImGui::BeginChild(id, ImVec2(std::max(v.x, c.x), v.y + c.y), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
  text_in(vf, value_color, value);
  text_in(cf, p.text_weak, caption);
  ImGui::EndChild();
  ImGui::PopStyleVar();
}

void bullet_line(Color bullet, const char* text) {
  text_in(ImGui::GetFont(), bullet, icon_glyph(Icon::Bullet));
  ImGui::SameLine();
  ImGui::TextUnformatted(text);
}

namespace {

// The numbers being typed into fields. The toolkit writes each keystroke
// into the value; held here instead, a typed value reaches the caller once,
// when typing ends, and Esc leaves the value as it was (no edit at all, so
// no undo step and no unsaved mark). Each field keeps its own: when the
// keyboard moves to a field drawn earlier in the frame (Shift+Tab), that
// field starts typing before the one it left has seen that its typing ended.
struct TypedDraft {
  const ImGuiContext* context = nullptr;
  ImGuiID id = 0;
  int frame = -1;  // last frame the field was in text mode
  float value = 0.0f;
  bool typed = false;
};
std::vector<TypedDraft> g_drafts;

// A draft is live while its field was in text mode in this frame or the one
// before; the rest belong to a field that vanished while typed into, or to
// another toolkit context, and never apply.
void forget_stale_drafts(int frame) {
  std::erase_if(g_drafts, [&](const TypedDraft& d) {
    return d.context != GImGui || (d.frame != frame && d.frame != frame - 1);
  });
}

TypedDraft* find_draft(ImGuiID id) {
  for (TypedDraft& d : g_drafts)
    if (d.id == id) return &d;
  return nullptr;
}

}  // namespace

bool numeric_field(const char* id, float& value, float speed, std::optional<NumericRange> range,
                   const char* format) {
  const ImGuiID item = ImGui::GetID(id);
  const int frame = ImGui::GetFrameCount();
  forget_stale_drafts(frame);
  const TypedDraft* found = find_draft(item);
  const bool was_typing = found && found->frame == frame - 1;
  // A value that prints as zero is shown as 0, never "-0.00"; untouched, the
  // stored value stays as it was.
  float edited = numeric_field_shown(value, format);
  // Without AlwaysClamp the toolkit leaves typed text unclamped; with it, a
  // typed value that overflows to inf or NaN still passes, which the settle
  // step refuses.
  const bool changed =
      ImGui::DragFloat(id, &edited, speed, range ? range->min : 0.0f, range ? range->max : 0.0f, format,
                       range ? ImGuiSliderFlags_AlwaysClamp : ImGuiSliderFlags_None);
  if (!changed) edited = value;
  if (ImGui::TempInputIsActive(item)) {
    TypedDraft* draft = find_draft(item);
    if (!draft) draft = &g_drafts.emplace_back(TypedDraft{GImGui, item, frame, value, false});
    draft->frame = frame;
    if (changed) draft->value = edited, draft->typed = true;
    return false;
  }
  if (was_typing) {
    // Typing ended this frame: Esc drops it; Enter, Tab, a click elsewhere
    // or a command that ends it keep it, with a keystroke of this same frame.
    const TypedDraft draft = *found;
    std::erase_if(g_drafts, [&](const TypedDraft& d) { return d.id == item; });
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) return false;
    if (!changed) {
      if (!draft.typed) return false;
      edited = draft.value;
    }
  }
  edited = settle_numeric_edit(value, edited, range);
  if (edited == value || (edited != edited && value != value)) return false;
  value = edited;
  return true;
}

namespace {

// A text field has the keyboard (a numeric field's text mode is one too).
bool text_field_active() {
  const ImGuiContext& g = *GImGui;
  return g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID;
}

}  // namespace

bool typing_open(bool this_frame) {
  const int frame = ImGui::GetFrameCount();
  if (text_field_active()) return true;
  return std::any_of(g_drafts.begin(), g_drafts.end(), [&](const TypedDraft& d) {
    return d.context == GImGui && (d.frame == frame || (!this_frame && d.frame == frame - 1));
  });
}

void end_typing() {
  ImGuiContext& g = *GImGui;
  if (text_field_active()) {
    ImGui::ClearActiveID();
    return;
  }
  for (const TypedDraft& d : g_drafts)
    if (d.context == GImGui && g.ActiveId == d.id) ImGui::ClearActiveID();
}

namespace {

// The frame in which each window was first shown since it last appeared.
struct ShownSince {
  const ImGuiContext* context;
  ImGuiID window;
  int frame;
};
std::vector<ShownSince> g_shown_since;

// Whether the current window's picture reached the screen before this
// frame's input came in. A frame's picture is shown when the frame ends, and
// the input of the next frame may have come while that frame was drawn; a
// window measured in its first frame is not drawn in it.
bool shown_before_input() {
  const ImGuiWindow* w = ImGui::GetCurrentWindow()->RootWindow;
  const int frame = ImGui::GetFrameCount();
  auto it = std::find_if(g_shown_since.begin(), g_shown_since.end(),
                         [&](const ShownSince& s) { return s.context == GImGui && s.window == w->ID; });
  if (w->Appearing && it != g_shown_since.end()) {
    g_shown_since.erase(it);
    it = g_shown_since.end();
  }
  if (w->Hidden) return false;
  if (it == g_shown_since.end()) {
    g_shown_since.push_back({GImGui, w->ID, frame});
    return false;
  }
  return frame >= it->frame + 2;
}

}  // namespace

QuestionKey question_key(bool opened_by_itself) {
  const bool settled = !opened_by_itself || shown_before_input();
  if (!settled || !ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) return QuestionKey::None;
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) return QuestionKey::Cancel;
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false))
    return QuestionKey::Default;
  return QuestionKey::None;
}

bool link_text(const char* label, const char* id) {
  const Palette& p = frame_palette();
  const ImVec2 size = ImGui::CalcTextSize(label);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton(id, size);
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImU32 color = to_u32(p.accent);
  dl->AddText(pos, color, label);
  if (hovered)
    dl->AddLine(ImVec2(pos.x, pos.y + size.y), ImVec2(pos.x + size.x, pos.y + size.y), color, 1.0f);
  return clicked;
}

std::optional<TextureHandle> logo_texture(AppState& state, Gui& gui) {
  if (!state.logo_handle) {
    const std::vector<uint8_t> pixels = render_logo(192);
    state.logo_handle = gui.create_texture("varnoke-logo", 192, 192, pixels);
  }
  return state.logo_handle;
}

ImTextureID texture_id(const TextureHandle& texture) {
  return reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(texture.id));
}

// The toolkit has no spinner: an arc turning with the input time.
void busy_indicator(float size) {
  const float h = size > 0 ? size : ImGui::GetFrameHeight();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(h, h));
  const ImVec2 c(pos.x + h * 0.5f, pos.y + h * 0.5f);
  const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PathArcTo(c, h * 0.35f, start, start + 4.2f, 24);
  dl->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.5f);
}

}  // namespace varnoke::ui
