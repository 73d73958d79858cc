#include <varnoke/report/raster.hpp>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_MODULE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include <varnoke/core/invariant.hpp>
#include <varnoke/core/numeric.hpp>

#include "map_font_memory.hpp"
#include "utf8_decode.hpp"

namespace varnoke {

std::string_view map_font_ttf();  // embedded at build time
std::string_view map_font() {
  return map_font_ttf();
}

struct MapFont {
  FT_MemoryRec_ memory{};  // what the library allocates through; lives as long as it
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  float ascender = 0;   // font units, y up
  float descender = 0;  // font units, negative below the baseline
  bool kerning = false;
};

void MapFontDeleter::operator()(MapFont* font) const {
  if (!font) return;
  if (font->face) FT_Done_Face(font->face);
  if (font->library) FT_Done_Library(font->library);
  delete font;
}

namespace {

void* ft_alloc(FT_Memory, long size) {
  return std::malloc(static_cast<std::size_t>(size));
}
void ft_free(FT_Memory, void* block) {
  std::free(block);
}
void* ft_realloc(FT_Memory, long, long new_size, void* block) {
  return std::realloc(block, static_cast<std::size_t>(new_size));
}

// A FreeType failure as the report job's failure, not the program's end.
void check_started(FT_Error error, const char* what) {
  if (error == FT_Err_Ok) return;
  if (error == FT_Err_Out_Of_Memory) throw std::bad_alloc();
  throw std::runtime_error(what);
}

}  // namespace

MapCanvas new_map_canvas(Rgba8Image image) {
  FT_MemoryRec_ memory{};
  memory.alloc = ft_alloc;
  memory.free = ft_free;
  memory.realloc = ft_realloc;
  return new_map_canvas(std::move(image), memory);
}

MapCanvas new_map_canvas(Rgba8Image image, const FT_MemoryRec_& memory) {
  MapCanvas canvas;
  canvas.font.reset(new MapFont);
  MapFont& f = *canvas.font;
  f.memory = memory;
  // What FT_Init_FreeType does, with our memory functions.
  check_started(FT_New_Library(&f.memory, &f.library), "the map font's renderer does not start");
  FT_Add_Default_Modules(f.library);
  FT_Set_Default_Properties(f.library);
  const std::string_view bytes = map_font();
  const FT_Error parsed = FT_New_Memory_Face(f.library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                             static_cast<FT_Long>(bytes.size()), 0, &f.face);
  // Short of memory, even the modules may be missing: the font then does not
  // load either, and that too is the report's failure.
  check_started(parsed, "the map font does not load");
  require(FT_IS_SFNT(f.face), "map font does not parse");
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(f.face, FT_SFNT_HHEA));
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f.face, FT_SFNT_OS2));
  require(hhea != nullptr, "map font has no horizontal header");
  // OS/2 fsSelection bit 7 asks for the typographic metrics instead.
  if (os2 && os2->version != 0xFFFF && (os2->fsSelection & (1u << 7))) {
    f.ascender = os2->sTypoAscender;
    f.descender = os2->sTypoDescender;
  } else {
    f.ascender = hhea->Ascender;
    f.descender = hhea->Descender;
  }
  require(f.ascender - f.descender > 0, "map font has no line height");
  f.kerning = FT_HAS_KERNING(f.face);
  canvas.image = std::move(image);
  return canvas;
}

// [SECTION] Blending and shapes

void blend_pixel(Rgba8Image& image, int64_t x, int64_t y, Rgba8 color, float coverage) {
  float k = coverage * (static_cast<float>(color.a) / 255.0f);
  // NaN fails the first test; a huge coverage is still one full cover.
  if (!(k > 0)) return;
  if (k > 1) k = 1;
  if (x < 0 || y < 0 || x >= int64_t{image.width} || y >= int64_t{image.height}) return;
  uint8_t* p = image.pixels.data() + 4 * (static_cast<uint64_t>(y) * image.width + static_cast<uint64_t>(x));
  // clamp(R(v), 0, 255) without a library call per channel: the hottest
  // line of every map.
  auto to_byte = [](float v) -> uint8_t {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    const auto whole = static_cast<int>(v);
    return static_cast<uint8_t>(v - static_cast<float>(whole) >= 0.5f ? whole + 1 : whole);
  };
  const uint8_t src[3] = {color.r, color.g, color.b};
  for (int c = 0; c < 3; ++c)
    p[c] = to_byte(k * static_cast<float>(src[c]) + (1 - k) * static_cast<float>(p[c]));
  p[3] = to_byte(static_cast<float>(p[3]) + (255 - static_cast<float>(p[3])) * k);
}

namespace {

// Inclusive index range clamped to 0..size - 1; empty when lo > hi.
struct Span {
  int64_t lo = 0;
  int64_t hi = -1;
};

Span clamp_span(int64_t lo, int64_t hi, uint32_t size) {
  return {std::max<int64_t>(lo, 0), std::min<int64_t>(hi, int64_t{size} - 1)};
}

// floor(first) .. floor(last), both ends included, converted with saturation.
Span inclusive_span(float first, float last, uint32_t size) {
  return clamp_span(saturating_cast<int64_t>(std::floor(first)), saturating_cast<int64_t>(std::floor(last)),
                    size);
}

}  // namespace

void fill_disc(MapCanvas& canvas, float cx, float cy, float r, Rgba8 color) {
  Rgba8Image& img = canvas.image;
  const Span rows = inclusive_span(cy - r - 1, cy + r + 1, img.height);
  const Span cols = inclusive_span(cx - r - 1, cx + r + 1, img.width);
  for (int64_t y = rows.lo; y <= rows.hi; ++y) {
    const float dy = static_cast<float>(y) + 0.5f - cy;
    for (int64_t x = cols.lo; x <= cols.hi; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - cx;
      const float d = std::sqrt(dx * dx + dy * dy);
      blend_pixel(img, x, y, color, clamp_f(r + 0.5f - d, 0.0f, 1.0f));
    }
  }
}

void draw_thick_line(MapCanvas& canvas, float x0, float y0, float x1, float y1, float width, Rgba8 color) {
  Rgba8Image& img = canvas.image;
  const float h = width / 2;
  const Span rows = inclusive_span(std::min(y0, y1) - h - 1, std::max(y0, y1) + h + 1, img.height);
  const Span cols = inclusive_span(std::min(x0, x1) - h - 1, std::max(x0, x1) + h + 1, img.width);
  const float dx = x1 - x0, dy = y1 - y0;
  const float len2 = dx * dx + dy * dy;
  // A long diagonal's bounding box is mostly empty: per row, only the columns
  // near the part of the segment within reach of that row can be covered
  // (with a pixel of slack for rounding), so the rest is not visited.
  const double reach = static_cast<double>(h) + 1.5;
  const bool narrow = std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1) &&
                      std::isfinite(reach) && reach > 0 && dy != 0;
  for (int64_t y = rows.lo; y <= rows.hi; ++y) {
    const float py = static_cast<float>(y) + 0.5f;
    int64_t first = cols.lo, last = cols.hi;
    if (narrow) {
      double ta = (py - reach - y0) / dy, tb = (py + reach - y0) / dy;
      if (ta > tb) std::swap(ta, tb);
      ta = std::max(ta, 0.0), tb = std::min(tb, 1.0);
      if (ta > tb) continue;
      double xa = x0 + ta * dx, xb = x0 + tb * dx;
      if (xa > xb) std::swap(xa, xb);
      first = std::max(first, saturating_cast<int64_t>(std::floor(xa - reach)));
      last = std::min(last, saturating_cast<int64_t>(std::floor(xb + reach)));
    }
    for (int64_t x = first; x <= last; ++x) {
      const float px = static_cast<float>(x) + 0.5f;
      const float t = len2 == 0 ? 0.0f : clamp_f(((px - x0) * dx + (py - y0) * dy) / len2, 0.0f, 1.0f);
      const float ex = px - (x0 + t * dx), ey = py - (y0 + t * dy);
      const float d = std::sqrt(ex * ex + ey * ey);
      blend_pixel(img, x, y, color, clamp_f(h + 0.5f - d, 0.0f, 1.0f));
    }
  }
}

void fill_rect_px(MapCanvas& canvas, float x, float y, float w, float h, Rgba8 color) {
  Rgba8Image& img = canvas.image;
  // Columns floor(x) up to but excluding ceil(x + w), rows likewise; the
  // excluded end is converted before the subtraction, so NaN (0) stays empty.
  auto half_open = [](float from, float to, uint32_t size) {
    const int64_t end = saturating_cast<int64_t>(std::ceil(to));
    if (end == INT64_MIN) return Span{};
    return clamp_span(saturating_cast<int64_t>(std::floor(from)), end - 1, size);
  };
  const Span cols = half_open(x, x + w, img.width);
  const Span rows = half_open(y, y + h, img.height);
  for (int64_t j = rows.lo; j <= rows.hi; ++j) {
    const float fj = static_cast<float>(j);
    const float cover_y = clamp_f(std::min(fj + 1, y + h) - std::max(y, fj), 0.0f, 1.0f);
    for (int64_t i = cols.lo; i <= cols.hi; ++i) {
      const float fi = static_cast<float>(i);
      const float cover_x = clamp_f(std::min(fi + 1, x + w) - std::max(x, fi), 0.0f, 1.0f);
      blend_pixel(img, i, j, color, clamp_f(cover_x * cover_y, 0.0f, 1.0f));
    }
  }
}

// [SECTION] Text

namespace {

float glyph_advance(const MapFont& f, FT_UInt glyph) {
  FT_Fixed advance = 0;
  if (FT_Get_Advance(f.face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) return 0;
  return static_cast<float>(advance);
}

float glyph_kerning(const MapFont& f, FT_UInt left, FT_UInt right) {
  if (!f.kerning) return 0;
  FT_Vector k{0, 0};
  if (FT_Get_Kerning(f.face, left, right, FT_KERNING_UNSCALED, &k) != 0) return 0;
  return static_cast<float>(k.x);
}

// Where the rasteriser's spans go: rows of the glyph box counted from its
// bottom (FreeType's y is upwards), columns from its left.
struct SpanTarget {
  Rgba8Image* image;
  int64_t col0;
  int64_t row_bottom;  // the box's last row
  Rgba8 color;
};

// A C callback: must not throw, and nothing in it does.
void blend_spans(int y, int count, const FT_Span* spans, void* user) noexcept {
  auto* t = static_cast<SpanTarget*>(user);
  const int64_t row = t->row_bottom - y;
  for (int i = 0; i < count; ++i) {
    const float coverage = static_cast<float>(spans[i].coverage) / 255.0f;
    for (int64_t x = spans[i].x; x < int64_t{spans[i].x} + spans[i].len; ++x)
      blend_pixel(*t->image, t->col0 + x, row, t->color, coverage);
  }
}

// Beyond this many pixels a side a glyph's 26.6 coordinates would leave the
// range FreeType's rasteriser works in.
constexpr int64_t kMaxGlyphBoxPx = int64_t{1} << 22;

void draw_glyph(MapCanvas& canvas, FT_UInt glyph, float caret, float baseline, float s, Rgba8 color) {
  MapFont& f = *canvas.font;
  Rgba8Image& img = canvas.image;
  if (FT_Load_Glyph(f.face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return;
  FT_GlyphSlot slot = f.face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) return;
  FT_Outline& outline = slot->outline;
  FT_BBox cbox;
  FT_Outline_Get_CBox(&outline, &cbox);
  const float left = caret + static_cast<float>(cbox.xMin) * s;
  const float right = caret + static_cast<float>(cbox.xMax) * s;
  const float top = baseline - static_cast<float>(cbox.yMax) * s;
  const float bottom = baseline - static_cast<float>(cbox.yMin) * s;
  if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom)) return;
  const int64_t col0 = saturating_cast<int64_t>(std::floor(left));
  const int64_t col1 = saturating_cast<int64_t>(std::ceil(right));
  const int64_t row0 = saturating_cast<int64_t>(std::floor(top));
  const int64_t row1 = saturating_cast<int64_t>(std::ceil(bottom));
  // A box that misses the image is not rasterised at all.
  if (col1 <= 0 || row1 <= 0 || col0 >= int64_t{img.width} || row0 >= int64_t{img.height}) return;
  if (col1 <= col0 || row1 <= row0) return;
  if (col1 - col0 > kMaxGlyphBoxPx || row1 - row0 > kMaxGlyphBoxPx) return;

  // Place the outline at its exact sub-pixel position, relative to the box's
  // bottom-left corner, in 26.6 with y upwards.
  for (short i = 0; i < outline.n_points; ++i) {
    FT_Vector& p = outline.points[i];
    const double x = static_cast<double>(caret + static_cast<float>(p.x) * s) - static_cast<double>(col0);
    const double y = static_cast<double>(row1) - static_cast<double>(baseline - static_cast<float>(p.y) * s);
    p.x = static_cast<FT_Pos>(std::lround(x * 64));
    p.y = static_cast<FT_Pos>(std::lround(y * 64));
  }
  SpanTarget target{&img, col0, row1 - 1, color};
  FT_Raster_Params params{};
  params.source = &outline;
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
  params.gray_spans = &blend_spans;
  params.user = &target;
  // Only the part of the box inside the image.
  params.clip_box.xMin = static_cast<FT_Pos>(std::max<int64_t>(0, -col0));
  params.clip_box.xMax = static_cast<FT_Pos>(std::min<int64_t>(col1, int64_t{img.width}) - col0);
  params.clip_box.yMin = static_cast<FT_Pos>(std::max<int64_t>(0, row1 - int64_t{img.height}));
  params.clip_box.yMax = static_cast<FT_Pos>(row1 - std::max<int64_t>(row0, 0));
  FT_Outline_Render(f.library, &outline, &params);
}

}  // namespace

TextSize measure_text_px(const MapCanvas& canvas, std::string_view text, float px) {
  const MapFont& f = *canvas.font;
  const float s = px / (f.ascender - f.descender);
  TextSize size{0, f.ascender * s - f.descender * s};
  FT_UInt previous = 0;
  bool first = true;
  for (std::size_t pos = 0; pos < text.size();) {
    const FT_UInt g = FT_Get_Char_Index(f.face, next_code_point(text, pos));
    if (first) {
      size.width = glyph_advance(f, g) * s;
      first = false;
    } else {
      size.width = (size.width + glyph_kerning(f, previous, g) * s) + glyph_advance(f, g) * s;
    }
    previous = g;
  }
  return size;
}

void draw_text_px(MapCanvas& canvas, float x, float y, std::string_view text, float px, Rgba8 color) {
  const MapFont& f = *canvas.font;
  const float s = px / (f.ascender - f.descender);
  const float baseline = y + f.ascender * s;
  float caret = x;
  FT_UInt previous = 0;
  bool first = true;
  for (std::size_t pos = 0; pos < text.size();) {
    const FT_UInt g = FT_Get_Char_Index(f.face, next_code_point(text, pos));
    if (!first) caret += glyph_kerning(f, previous, g) * s;
    if (color.a != 0) draw_glyph(canvas, g, caret, baseline, s, color);
    caret += glyph_advance(f, g) * s;
    previous = g;
    first = false;
  }
}

}  // namespace varnoke
