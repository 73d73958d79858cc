/*
 * Loads the interface fonts into the toolkit's atlas and keeps a light and a dark style ready, so
 * that drawing code can ask for a font, a colour or the palette at any time. The font bytes and
 * the baked fonts sit in one process-wide store, which register_fonts fills and font() searches.
 * The theme state is separate: apply_theme builds both styles, and select_frame_style copies one
 * into the toolkit and records the choice in g_dark. frame_palette reads that same flag, so
 * hand-drawn shapes match the toolkit's own widgets as long as the selection runs before anything
 * is drawn.
 */
#include "look/style.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <varnoke/app/look/icons.hpp>

namespace varnoke::ui {
namespace {

// Order is priority: read_first stops at the first file that yields bytes, so a preferred face
// goes nearer the top.
constexpr const char* kRegularFiles[] = {
    "C:\\Windows\\Fonts\\segoeui.ttf",
    "/System/Library/Fonts/SFNS.ttf",
    "/usr/share/fonts/truetype/inter/Inter-Regular.ttf",
    "/usr/share/fonts/opentype/inter/Inter-Regular.otf",
    "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
    "/usr/share/fonts/noto/NotoSans-Regular.ttf",
    "/usr/share/fonts/google-noto/NotoSans-Regular.ttf",
};
constexpr const char* kSemiboldFiles[] = {
    "C:\\Windows\\Fonts\\seguisb.ttf",
    "/usr/share/fonts/truetype/inter/Inter-SemiBold.ttf",
    "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf",
    "/usr/share/fonts/truetype/noto/NotoSans-SemiBold.ttf",
    "/usr/share/fonts/noto/NotoSans-SemiBold.ttf",
    "/usr/share/fonts/google-noto/NotoSans-SemiBold.ttf",
    // Debian's Noto has no semibold cut; its bold is the nearest heading face.
    "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf",
};
constexpr const char* kIconFiles[] = {
    "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf",
};

// font() returns the nearest entry, not an exact one: a Proportional request for 11 gets the 12
// face. The 14 has to stay, since register_fonts moves it to the front and makes it the default.
constexpr std::array<float, 9> kProportionalSizes = {12, 12.5f, 13, 14, 16, 17, 18, 20, 22};
constexpr std::array<float, 9> kSemiboldSizes = {11, 12, 14, 14.5f, 16, 18, 20, 22, 32};

// Latin, the delta of difference maps, general punctuation (dashes, quotes,
// bullet, ellipsis), the zero width space, arrows, the euro sign, the minus
// and comparison signs of the legends and the replacement character.
constexpr ImWchar kTextRanges[] = {0x0020, 0x017F, 0x0394, 0x0394, 0x2000, 0x206F, 0x20AC, 0x20AC, 0x2190,
                                   0x21FF, 0x2212, 0x2212, 0x2264, 0x2265, 0xFFFD, 0xFFFD, 0};

// Owns what the atlas only points to. The byte vectors and icon_ranges must not be changed or
// freed while fonts made from them are in the atlas.
struct FontStore {
  std::vector<char> regular, semibold, icons;
  const char* regular_file = "";
  const char* semibold_file = "";
  // Inclusive first and last pairs, closed by a single 0.
  std::vector<ImWchar> icon_ranges;
  // Each font is paired with the size it was baked at, in the order it was added.
  std::vector<std::pair<float, ImFont*>> proportional, bold;
  ImFont* monospace = nullptr;
};

FontStore& store() {
  static FontStore s;
  return s;
}

template <std::size_t N>
std::vector<char> read_first(const char* const (&files)[N], const char** chosen) {
  for (const char* file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || bytes.empty()) continue;
    // Written only on success; otherwise the caller's pointer keeps its value. It points at a
    // string literal, so it needs no owner.
    if (chosen) *chosen = file;
    return bytes;
  }
  return {};
}

// With merge set, the glyphs go into the font added last, and code points that font already has
// are kept. Callers must therefore add the base face first and its merges directly after it.
ImFont* add_face(ImFontAtlas* atlas, std::vector<char>& bytes, float size, bool merge,
                 const ImWchar* ranges) {
  ImFontConfig cfg;
  cfg.FontDataOwnedByAtlas = false;  // the bytes live in the store for the whole run
  cfg.MergeMode = merge;
  cfg.OversampleH = 2;
  cfg.OversampleV = 1;
  return atlas->AddFontFromMemoryTTF(bytes.data(), static_cast<int>(bytes.size()), size, &cfg, ranges);
}

ImFont* add_default(ImFontAtlas* atlas, float size) {
  ImFontConfig cfg;
  cfg.SizePixels = size;
  return atlas->AddFontDefault(&cfg);
}

void add_icons(ImFontAtlas* atlas, float size) {
  FontStore& s = store();
  if (s.icons.empty()) return;
  ImFontConfig cfg;
  cfg.FontDataOwnedByAtlas = false;
  cfg.MergeMode = true;
  cfg.OversampleH = 2;
  cfg.GlyphMinAdvanceX = size;  // keeps icon labels aligned in lists
  // Icons are drawn slightly smaller than the text but still advance by the full size: at 14 the
  // glyph is baked at 12.88 and takes at least 14 of width.
  atlas->AddFontFromMemoryTTF(s.icons.data(), static_cast<int>(s.icons.size()), size * 0.92f, &cfg,
                              s.icon_ranges.data());
}

// --- Theme state (GUI thread) ---
Theme g_theme = Theme::System;
ImGuiStyle g_light_style;
ImGuiStyle g_dark_style;
bool g_styles_ready = false;
bool g_dark = false;

// A frame is as high as the font plus twice the vertical padding, so the body size gives 14 + 2 *
// 8 = 30. A change to either number moves that minimum.
ImGuiStyle make_style(const Palette& p) {
  ImGuiStyle style;  // the toolkit's defaults for everything not set here
  style.ItemSpacing = ImVec2(8, 8);
  // Buttons keep 12 x 6 around their label; the height reaches the minimum of
  // 30 for interactive widgets through the vertical padding.
  style.FramePadding = ImVec2(12, 8);
  style.WindowPadding = ImVec2(16, 16);
  style.ItemInnerSpacing = ImVec2(6, 6);
  style.FrameRounding = 8;
  style.GrabRounding = 8;
  style.ChildRounding = 8;
  style.WindowRounding = 14;
  style.PopupRounding = 10;
  style.ScrollbarRounding = 8;
  style.TabRounding = 8;
  style.FrameBorderSize = 1;
  style.WindowBorderSize = 1;
  style.PopupBorderSize = 1;
  style.ChildBorderSize = 1;

  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = to_vec4(p.text);
  c[ImGuiCol_TextDisabled] = to_vec4(p.text_weak);
  c[ImGuiCol_WindowBg] = to_vec4(p.panel_bg);
  // Clear, so a child area shows the window behind it.
  c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_PopupBg] = to_vec4(p.panel_bg);
  c[ImGuiCol_Border] = to_vec4(p.border);
  c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
  // Check boxes, radio buttons and sliders; text fields push input_bg
  // (push_text_field_style).
  c[ImGuiCol_FrameBg] = to_vec4(p.widget_bg);
  c[ImGuiCol_FrameBgHovered] = to_vec4(p.widget_hover_bg);
  c[ImGuiCol_FrameBgActive] = to_vec4(p.accent_bg);
  c[ImGuiCol_TitleBg] = to_vec4(p.panel_bg);
  c[ImGuiCol_TitleBgActive] = to_vec4(p.widget_bg);
  c[ImGuiCol_TitleBgCollapsed] = to_vec4(p.panel_bg);
  c[ImGuiCol_MenuBarBg] = to_vec4(p.panel_bg);
  c[ImGuiCol_ScrollbarBg] = to_vec4(p.widget_bg);
  c[ImGuiCol_ScrollbarGrab] = to_vec4(p.border);
  c[ImGuiCol_ScrollbarGrabHovered] = to_vec4(p.text_weak);
  c[ImGuiCol_ScrollbarGrabActive] = to_vec4(p.accent);
  c[ImGuiCol_CheckMark] = to_vec4(p.text);
  c[ImGuiCol_SliderGrab] = to_vec4(p.accent);
  c[ImGuiCol_SliderGrabActive] = to_vec4(p.accent);
  c[ImGuiCol_Button] = to_vec4(p.widget_bg);
  c[ImGuiCol_ButtonHovered] = to_vec4(p.widget_hover_bg);
  c[ImGuiCol_ButtonActive] = to_vec4(p.accent_bg);
  c[ImGuiCol_Header] = to_vec4(p.accent_bg);
  c[ImGuiCol_HeaderHovered] = to_vec4(p.widget_hover_bg);
  c[ImGuiCol_HeaderActive] = to_vec4(p.accent_bg);
  c[ImGuiCol_Separator] = to_vec4(p.border);
  c[ImGuiCol_SeparatorHovered] = to_vec4(p.accent);
  c[ImGuiCol_SeparatorActive] = to_vec4(p.accent);
  c[ImGuiCol_ResizeGrip] = to_vec4(p.border);
  c[ImGuiCol_ResizeGripHovered] = to_vec4(p.accent);
  c[ImGuiCol_ResizeGripActive] = to_vec4(p.accent);
  c[ImGuiCol_Tab] = to_vec4(p.widget_bg);
  c[ImGuiCol_TabHovered] = to_vec4(p.widget_hover_bg);
  c[ImGuiCol_TabActive] = to_vec4(p.accent_bg);
  c[ImGuiCol_TabUnfocused] = to_vec4(p.widget_bg);
  c[ImGuiCol_TabUnfocusedActive] = to_vec4(p.accent_bg);
  c[ImGuiCol_TableHeaderBg] = to_vec4(p.widget_bg);
  c[ImGuiCol_TableBorderStrong] = to_vec4(p.border);
  c[ImGuiCol_TableBorderLight] = to_vec4(p.border);
  c[ImGuiCol_TableRowBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_TableRowBgAlt] = to_vec4(p.widget_bg);
  c[ImGuiCol_TextSelectedBg] = to_vec4(p.accent_bg);
  c[ImGuiCol_NavHighlight] = to_vec4(p.accent);
  c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0.35f);
  return style;
}

}  // namespace

void register_fonts() {
  FontStore& s = store();
  ImGuiIO& io = ImGui::GetIO();
  ImFontAtlas* atlas = io.Fonts;
  // Clearing destroys every ImFont, so the size lists that point to them are emptied too. It also
  // comes before the byte vectors are replaced, while the atlas may still refer to the old ones.
  atlas->Clear();
  s.proportional.clear();
  s.bold.clear();

  s.regular = read_first(kRegularFiles, &s.regular_file);
  s.semibold = read_first(kSemiboldFiles, &s.semibold_file);
  s.icons = read_first(kIconFiles, nullptr);
  s.icon_ranges.clear();
  // Each icon becomes a range of one, its code point given twice, so only the icons in use are
  // baked. ImWchar has 16 bits by default, which limits the code points to 0xFFFF.
  for (char32_t cp : all_icon_codepoints()) {
    s.icon_ranges.push_back(static_cast<ImWchar>(cp));
    s.icon_ranges.push_back(static_cast<ImWchar>(cp));
  }
  s.icon_ranges.push_back(0);

  // The body size first: the toolkit's default font is the first one added.
  std::vector<float> prop(kProportionalSizes.begin(), kProportionalSizes.end());
  // Gives 14, 12, 12.5, 13, 16 and so on; the rest keep their order. Comparing floats exactly
  // works because 14 is stored without rounding.
  std::stable_partition(prop.begin(), prop.end(), [](float v) { return v == 14.0f; });
  for (float size : prop) {
    ImFont* f =
        s.regular.empty() ? add_default(atlas, size) : add_face(atlas, s.regular, size, false, kTextRanges);
    // Must directly follow the base face, as merging targets the last font added.
    add_icons(atlas, size);
    s.proportional.emplace_back(size, f);
  }
  for (float size : kSemiboldSizes) {
    ImFont* f;
    if (!s.semibold.empty()) {
      f = add_face(atlas, s.semibold, size, false, kTextRanges);
      add_icons(atlas, size);
      // Glyphs the semibold face lacks come from the regular one, as in the
      // family's fallback order.
      if (!s.regular.empty()) add_face(atlas, s.regular, size, true, kTextRanges);
    } else {
      // Without a semibold file, headings keep their sizes but lose their weight.
      f = s.regular.empty() ? add_default(atlas, size) : add_face(atlas, s.regular, size, false, kTextRanges);
      add_icons(atlas, size);
    }
    s.bold.emplace_back(size, f);
  }
  // The only monospace size; font() ignores the requested size for this family.
  s.monospace = add_default(atlas, 13);
  io.FontDefault = font(FontFamily::Proportional, 14);
}

ImFont* font(FontFamily family, float size) {
  FontStore& s = store();
  if (family == FontFamily::Monospace && s.monospace) return s.monospace;
  const auto& list = family == FontFamily::Semibold ? s.bold : s.proportional;
  ImFont* best = nullptr;
  // Larger than any real gap, so the first entry is taken and then improved on.
  float best_gap = 1e9f;
  for (const auto& [baked, f] : list) {
    const float gap = std::fabs(baked - size);
    // Strictly less, so a tie goes to the entry added earlier: Semibold 13 lies 1 from both 12 and
    // 14 and gets 12.
    if (gap < best_gap) best_gap = gap, best = f;
  }
  // Before registration the lists are empty and the font currently in use is returned.
  return best ? best : ImGui::GetFont();
}

const char* regular_font_file() {
  return store().regular_file;
}
const char* semibold_font_file() {
  return store().semibold_file;
}

void apply_theme(Gui& gui, Theme theme) {
  g_theme = theme;
  g_light_style = make_style(light_palette());
  g_dark_style = make_style(dark_palette());
  // Set before the call below, which would otherwise call back into this function without end.
  g_styles_ready = true;
  select_frame_style(gui);
}

void select_frame_style(Gui& gui) {
  if (!g_styles_ready) apply_theme(gui, g_theme);
  // The desktop is asked only under Theme::System, and on each call, so a change there shows
  // without apply_theme being run again.
  g_dark = g_theme == Theme::Dark || (g_theme == Theme::System && gui.system_prefers_dark());
  // Replaces the whole style, so direct edits to it last only until the next call; lasting ones
  // belong in make_style. No style push may be open here, or its pop would restore a value of the
  // previous theme.
  ImGui::GetStyle() = g_dark ? g_dark_style : g_light_style;
}

bool visuals_dark() {
  return g_dark;
}
const Palette& frame_palette() {
  return palette_for(g_dark);
}

ImU32 to_u32(Color c) {
  return IM_COL32(c.r, c.g, c.b, c.a);
}
ImVec4 to_vec4(Color c) {
  // Scales 0 to 255 onto 0 to 1, so 51 becomes 0.2.
  return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

void push_text_field_style() {
  ImGui::PushStyleColor(ImGuiCol_FrameBg, to_vec4(frame_palette().input_bg));
}
void pop_text_field_style() {
  ImGui::PopStyleColor();
}

void semibold_text(const char* text) {
  // The size snaps to a baked one: at 14 it is exact, while at 17 the tie between 16 and 18 gives
  // 16, slightly smaller than the text around it.
  ImGui::PushFont(font(FontFamily::Semibold, ImGui::GetFontSize()));
  ImGui::TextUnformatted(text);
  ImGui::PopFont();
}

// The text takes the size the font was baked at, so measuring it beforehand needs that same size,
// as summary_chip does with 22 and 12.
void text_in(ImFont* f, Color color, const char* text) {
  ImGui::PushFont(f);
  ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(color));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

}  // namespace varnoke::ui
