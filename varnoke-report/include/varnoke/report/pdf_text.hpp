#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Text for the two standard fonts Helvetica and Helvetica-Bold: WinAnsi
// bytes, widths from the built-in Helvetica metrics, and greedy wrapping.
// Pure functions; any thread.
namespace varnoke::pdf {

// Advance widths (thousandths of the font size) of the WinAnsi codes 32..126.
extern const uint16_t kHelveticaWidths[95];
// Width of every other code, accented letters and typographic marks included.
inline constexpr uint16_t kDefaultGlyphWidth = 556;

// WinAnsi bytes of a UTF-8 text; what the encoding lacks becomes "?", an
// ill-formed UTF-8 sequence too. Never fails.
std::string to_winansi(std::string_view text);

// Width in points of the text as draw_text writes it; bold is the regular
// width times 1.05.
float text_width(std::string_view text, float size, bool bold);

// Lines of at most max_width points, cut at line feeds and between words
// (Unicode White_Space). A word wider than the maximum stands alone. Never
// returns an empty list; each line is a piece of the input's own characters.
std::vector<std::string> wrap_text(std::string_view text, float size, bool bold, float max_width);

}  // namespace varnoke::pdf
