#include <varnoke/app/look/icons.hpp>

#include <array>

namespace varnoke {
namespace {

// FontAwesome 4 code points for each role, in the order of the enumeration.
constexpr std::array<char32_t, 61> kCodepoints = {
    0xF196,  // NewFile: plus-square-o (the font has no sheet-with-plus)
    0xF07C,  // OpenFolder: folder-open
    0xF0C7,  // Save: floppy-o
    0xF0C5,  // SaveAs: files-o
    0xF045,  // Export: share-square-o
    0xF00D,  // CloseProject: times
    0xF08B,  // Quit: sign-out
    0xF0E2,  // Undo: undo
    0xF01E,  // Redo: repeat
    0xF1F8,  // Trash: trash
    0xF00A,  // BrickWall: th (no brick glyph)
    0xF0D0,  // MagicWand: magic
    0xF02D,  // Book: book
    0xF013,  // Gear: cog
    0xF065,  // FitToWindow: expand
    0xF1AB,  // Language: language
    0xF1FC,  // ThemePalette: paint-brush (no palette glyph)
    0xF11C,  // Keyboard: keyboard-o
    0xF0AC,  // Globe: globe
    0xF09B,  // SourceCode: github
    0xF188,  // Bug: bug
    0xF0AA,  // UpdateCheck: arrow-circle-up
    0xF05A,  // About: info-circle
    0xF185,  // Sun: sun-o
    0xF186,  // Moon: moon-o
    0xF03E,  // Picture: picture-o
    0xF07E,  // Ruler: arrows-h (no ruler glyph)
    0xF2CE,  // Antenna: podcast
    0xF012,  // SignalBars: signal
    0xF1C1,  // PdfFile: file-pdf-o
    0xF016,  // File: file-o
    0xF058,  // StatusOk: check-circle
    0xF06A,  // StatusError: exclamation-circle
    0xF00D,  // Dismiss: times
    0xF0DA,  // Bullet: caret-right
    0xF085,  // FloorSettings: cogs (the sliders are the Properties tab's)
    0xF010,  // ZoomOut: search-minus
    0xF00E,  // ZoomIn: search-plus
    0xF05B,  // Crosshair: crosshairs
    0xF245,  // PointerArrow: mouse-pointer
    0xF0EB,  // LightBulb: lightbulb-o
    0xF06E,  // Eye: eye
    0xF070,  // EyeSlash: eye-slash
    0xF1B2,  // Cube: cube
    0xF201,  // LineChart: line-chart
    0xF0EC,  // Exchange: exchange
    0xF042,  // HalfCircle: adjust
    0xF063,  // ArrowDown: arrow-down
    0xF062,  // ArrowUp: arrow-up
    0xF1DE,  // Properties: sliders
    0xF1EB,  // Survey: wifi
    0xF058,  // StepDone: check-circle
    0xF071,  // StepWarning: exclamation-triangle
    0xF10C,  // StepPending: circle-o
    0xF041,  // MapPin: map-marker
    0xF021,  // ResetValue: refresh
    0xF06B,  // NewRelease: gift
    0xF019,  // Download: download
    0xF0F7,  // Floor: building-o (no layers glyph)
    0xF067,  // Plus: plus
    0xF0CE,  // Table: table
};

struct GlyphTable {
  std::array<std::array<char, 5>, kCodepoints.size()> utf8{};
  GlyphTable() {
    for (std::size_t i = 0; i < kCodepoints.size(); ++i) {
      std::string s = utf8_of(kCodepoints[i]);
      for (std::size_t k = 0; k < s.size() && k < 4; ++k) utf8[i][k] = s[k];
    }
  }
};

const GlyphTable& glyphs() {
  static const GlyphTable table;
  return table;
}

}  // namespace

char32_t icon_codepoint(Icon icon) {
  return kCodepoints.at(static_cast<std::size_t>(icon));
}

const char* icon_glyph(Icon icon) {
  return glyphs().utf8.at(static_cast<std::size_t>(icon)).data();
}

std::span<const char32_t> all_icon_codepoints() {
  return kCodepoints;
}

std::string with_icon(Icon icon, const char* label) {
  std::string out = icon_glyph(icon);
  out += "  ";
  out += label;
  return out;
}

std::string utf8_of(char32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

}  // namespace varnoke
