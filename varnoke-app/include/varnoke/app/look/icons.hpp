#pragma once

#include <cstdint>
#include <span>
#include <string>

// Icon glyphs by role. The glyphs come from the icon font loaded at start-up
// (FontAwesome 4 code points); callers name the role, never the code point.
namespace varnoke {

enum class Icon : uint8_t {
  NewFile,        // a sheet with a plus
  OpenFolder,     // an open folder
  Save,           // a floppy disk
  SaveAs,         // two overlapping sheets
  Export,         // an arrow leaving a box
  CloseProject,   // an X
  Quit,           // an arrow leaving a door
  Undo,           // an arrow curving up and to the left
  Redo,           // an arrow curving up and to the right
  Trash,          // a trash can
  BrickWall,      // a brick wall
  MagicWand,      // a magic wand
  Book,           // an open book
  Gear,           // a gear
  FitToWindow,    // four corners pointing outwards
  Language,       // a translation symbol
  ThemePalette,   // a painter's palette
  Keyboard,       // a keyboard
  Globe,          // a globe
  SourceCode,     // the code-hosting service's logo
  Bug,            // an insect
  UpdateCheck,    // an upward arrow in a circle
  About,          // an "i" in a circle
  Sun,            // light theme
  Moon,           // dark theme
  Picture,        // a picture
  Ruler,          // a measured distance
  Antenna,        // a broadcasting antenna
  SignalBars,     // signal-strength bars
  PdfFile,        // a PDF file
  File,           // a file
  StatusOk,       // information notice
  StatusError,    // error notice
  Dismiss,        // closes the notice
  Bullet,         // bulleted lines
  FloorSettings,  // the floor settings window
  ZoomOut,        // a magnifying glass with a minus
  ZoomIn,         // a magnifying glass with a plus
  Crosshair,      // the pointer readout
  PointerArrow,   // the Select tool
  LightBulb,      // a hint
  Eye,            // shown
  EyeSlash,       // hidden
  Cube,           // the 3D view
  LineChart,      // predicted data
  Exchange,       // two opposed arrows: a difference
  HalfCircle,     // opacity
  ArrowDown,      // the floor below
  ArrowUp,        // the floor above
  Properties,     // the Properties tab: sliders
  Survey,         // the Survey tab: a Wi-Fi fan
  StepDone,       // a check in a circle
  StepWarning,    // an exclamation mark in a triangle
  StepPending,    // an empty circle
  MapPin,         // a survey point
  ResetValue,     // a circular arrow: back to the typical value
  NewRelease,     // a newer release is out
  Download,       // an arrow down into a tray
  Floor,          // one floor of the building
  Plus,           // adds something
  Table,          // a table of rows: the CSV exports
};

// The glyph's code point in the icon font.
char32_t icon_codepoint(Icon icon);
// The glyph as UTF-8 (three bytes).
const char* icon_glyph(Icon icon);
// Every role's code point, for building the font's glyph ranges.
std::span<const char32_t> all_icon_codepoints();

// "<glyph>  <label>": the one form of a text that carries an icon.
std::string with_icon(Icon icon, const char* label);

// UTF-8 of one code point (invalid ones as U+FFFD).
std::string utf8_of(char32_t codepoint);

}  // namespace varnoke
