#pragma once

#include <imgui.h>

#include <varnoke/app/platform/gui.hpp>
#include <varnoke/app/look/palette.hpp>
#include <varnoke/app/shell/prefs.hpp>

// Fonts, the two themed styles and the palette of the frame.
namespace varnoke::ui {

enum class FontFamily : unsigned char { Proportional, Semibold, Monospace };

// Reads the first readable regular and semibold font files of the lists,
// adds the icon font to both families and registers every size the shell
// draws with the toolkit's font atlas. Once, before the first frame; silent
// when no file can be read (the toolkit's own font is used).
void register_fonts();
// The font of the family baked nearest to `size` points.
ImFont* font(FontFamily family, float size);
// The font files that were found (empty when none), for tests.
const char* regular_font_file();
const char* semibold_font_file();

// Prepares the light and the dark style and stores the theme preference.
void apply_theme(Gui& gui, Theme theme);
// Installs the style of this frame: dark for Theme::Dark, and for
// Theme::System when the desktop prefers dark. Called first in every frame.
void select_frame_style(Gui& gui);
// Whether the current frame is drawn with the dark style.
bool visuals_dark();
// The palette of the current frame.
const Palette& frame_palette();

ImU32 to_u32(Color c);
ImVec4 to_vec4(Color c);

// Text fields are sunken: their background is the palette's input_bg.
// Always pair with pop_text_field_style.
void push_text_field_style();
void pop_text_field_style();

// The text in the "semibold" family at the current font size.
void semibold_text(const char* text);
// The text in the given font and colour (never read as a format string).
void text_in(ImFont* font, Color color, const char* text);

}  // namespace varnoke::ui
