#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include <varnoke/io/plan_import.hpp>

// A small anti-aliased drawing library over an 8-bit RGBA image: discs, thick
// lines, rectangles and text in the map font, all in image pixels with float
// coordinates (pixel (x, y) covers (x, y)..(x + 1, y + 1)). Whatever falls
// outside the image is skipped; nothing fails. A canvas belongs to one thread.
namespace varnoke {

struct Rgba8 {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba8&) const = default;
};

// The map font's file (Roboto Light), compiled into the program; any number
// of canvases on any threads may borrow it.
std::string_view map_font();

struct MapFont;
struct MapFontDeleter {
  void operator()(MapFont* font) const;
};

struct MapCanvas {
  // The parsed map font, borrowing map_font()'s bytes; one FreeType library
  // per canvas.
  std::unique_ptr<MapFont, MapFontDeleter> font;
  Rgba8Image image;  // take it back with std::move when drawing is done
};

// Parses the map font and takes the image. Running out of memory throws
// std::bad_alloc, a FreeType that does not start or load the font
// std::runtime_error.
MapCanvas new_map_canvas(Rgba8Image image);

// The one blend of every primitive: K = coverage x alpha / 255, acting only
// for a finite K > 0 (clamped to 1) on a pixel inside the image.
void blend_pixel(Rgba8Image& image, int64_t x, int64_t y, Rgba8 color, float coverage);

void fill_disc(MapCanvas& canvas, float cx, float cy, float r, Rgba8 color);
// Full width `width`, semicircular ends.
void draw_thick_line(MapCanvas& canvas, float x0, float y0, float x1, float y1, float width, Rgba8 color);
// Top-left (x, y); fractional edges get their covered fraction.
void fill_rect_px(MapCanvas& canvas, float x, float y, float w, float h, Rgba8 color);

struct TextSize {
  float width = 0;
  float height = 0;
};
// `px` is the height of the font's line box (ascender to descender).
TextSize measure_text_px(const MapCanvas& canvas, std::string_view text, float px);
// The line box's top-left corner at (x, y); advances exactly by the measured
// width. No shaping: one glyph per character, glyph 0 for a missing one.
void draw_text_px(MapCanvas& canvas, float x, float y, std::string_view text, float px, Rgba8 color);

}  // namespace varnoke
