/*
 * Draws shapes and text on small canvases and compares the RGBA bytes with worked values, with a
 * second drawing that must agree, or with a plain calculation made here. The shapes share one
 * coverage idea: a pixel's share of the colour falls from 1 to 0 over one pixel around the edge,
 * and blend_pixel mixes it in. Text expectations come from FontFacts, which opens the same map
 * font separately through FreeType, so the canvas is not checked against its own metrics. Another
 * group feeds FreeType a counting allocator to show that a failed start-up leaves nothing
 * allocated.
 */
#include <varnoke/report/raster.hpp>

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <random>
#include <stdexcept>

#include "map_font_memory.hpp"

namespace varnoke {
namespace {

// Filling all four channels with 255 makes the background opaque as well as white.
Rgba8Image white(uint32_t w, uint32_t h) {
  return Rgba8Image{w, h, std::vector<uint8_t>(uint64_t{w} * h * 4, 255)};
}

// Rows are stored top to bottom, four bytes a pixel. There is no bounds check, so x and y must lie
// inside the image.
std::array<uint8_t, 4> pixel_at(const Rgba8Image& img, uint32_t x, uint32_t y) {
  const uint8_t* p = img.pixels.data() + 4 * (uint64_t{y} * img.width + x);
  return {p[0], p[1], p[2], p[3]};
}

constexpr Rgba8 kRed{255, 0, 0, 255};
constexpr Rgba8 kBlack{0, 0, 0, 255};

// The map font read on its own through FreeType, as the test's reference.
class FontFacts {
 public:
  FontFacts() {
    EXPECT_EQ(FT_Init_FreeType(&lib_), 0);
    const auto bytes = map_font();
    // FreeType keeps the pointer instead of copying the font, so the bytes behind map_font() must
    // outlast the face.
    EXPECT_EQ(FT_New_Memory_Face(lib_, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                 static_cast<FT_Long>(bytes.size()), 0, &face_),
              0);
  }
  ~FontFacts() {
    // The face goes first: closing the library destroys the faces it still owns, and releasing one
    // afterwards would touch freed memory.
    FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
  }
  FT_Face face() const { return face_; }
  const TT_HoriHeader& hhea() const {
    return *static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HHEA));
  }
  // The descender is negative, so subtracting it adds: 1900 - (-500) = 2400 units for a line.
  float line_units() const { return static_cast<float>(hhea().Ascender - hhea().Descender); }
  float advance(char32_t c) const {
    FT_Fixed a = 0;
    // FT_LOAD_NO_SCALE gives the advance in font units; without it the result would be a 16.16
    // value that depends on a size being set.
    FT_Get_Advance(face_, FT_Get_Char_Index(face_, c), FT_LOAD_NO_SCALE, &a);
    return static_cast<float>(a);
  }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

// FreeType's allocations, counted, the one numbered `fail_at` (from 0)
// failing; blocks live and given back are tallied.
struct FreeTypeBudget {
  // Calls are numbered from 0, so -1 lets each of them succeed.
  long fail_at = -1;
  long calls = 0, live = 0;
  // FreeType hands its FT_Memory record to each callback, and the user pointer in it leads back to
  // the budget.
  static FreeTypeBudget& of(FT_Memory m) { return *static_cast<FreeTypeBudget*>(m->user); }
  static void* alloc(FT_Memory m, long size) {
    FreeTypeBudget& b = of(m);
    if (b.calls++ == b.fail_at) return nullptr;
    // Counted only after the failure check, so a refused request never shows up as a live block.
    ++b.live;
    return std::malloc(static_cast<std::size_t>(size));
  }
  static void release(FT_Memory m, void* block) {
    // A null block was never counted as live, so releasing it must not lower the tally.
    if (block) --of(m).live;
    std::free(block);
  }
  // Growing takes a number in the same sequence as alloc and can be the call that fails. The live
  // count stays as it is either way: a refused call leaves the old block with its owner, and a
  // successful one replaces one block by another.
  static void* grow(FT_Memory m, long, long size, void* block) {
    FreeTypeBudget& b = of(m);
    if (b.calls++ == b.fail_at) return nullptr;
    return std::realloc(block, static_cast<std::size_t>(size));
  }
  // The record points at this budget, which therefore has to outlive the canvas built with it.
  FT_MemoryRec_ memory() { return {this, alloc, release, grow}; }
};

// FreeType short of memory anywhere in its start-up is an exception the
// report job reports, not the program's end, and nothing stays allocated.
TEST(MapCanvasMemory, FreeTypeShortOfMemoryThrowsAndReturnsEverything) {
  FreeTypeBudget plenty;
  {
    // The inner block destroys the canvas before the live count is read; otherwise its own blocks
    // would still be counted.
    MapCanvas c = new_map_canvas(white(4, 4), plenty.memory());
    EXPECT_EQ(c.image.width, 4u);
  }
  EXPECT_GT(plenty.calls, 0);
  EXPECT_EQ(plenty.live, 0);
  // Positions at the start, a quarter, the middle and the end stand for the whole start-up. Either
  // exception type is accepted, and so is a run that gets through; the fixed demand is that no
  // block stays live.
  for (long k : {0L, 1L, plenty.calls / 4, plenty.calls / 2, plenty.calls - 1}) {
    SCOPED_TRACE(k);
    FreeTypeBudget short_of{k};
    try {
      MapCanvas c = new_map_canvas(white(4, 4), short_of.memory());
    } catch (const std::bad_alloc&) {
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(short_of.live, 0);
  }
  // When the very first allocation fails, the exception must be bad_alloc and not the more general
  // runtime_error.
  FreeTypeBudget none{0};
  EXPECT_THROW(new_map_canvas(white(4, 4), none.memory()), std::bad_alloc);
  EXPECT_EQ(none.live, 0);
}

// Other tests rest on these facts: 1900 + 500 = 2400 units a line makes 24 px a scale of exactly
// 0.01, and the lack of kerning makes a text's width the plain sum of its advances.
TEST(MapFontFile, IsRobotoLightWithoutKerning) {
  FontFacts f;
  EXPECT_STREQ(f.face()->family_name, "Roboto");
  EXPECT_EQ(f.face()->units_per_EM, 2048);
  EXPECT_EQ(f.hhea().Ascender, 1900);
  EXPECT_EQ(f.hhea().Descender, -500);
  EXPECT_FALSE(FT_HAS_KERNING(f.face()));
  const auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f.face(), FT_SFNT_OS2));
  ASSERT_NE(os2, nullptr);
  EXPECT_EQ(os2->usWeightClass, 300);
  EXPECT_EQ(os2->fsSelection & (1u << 7), 0u);  // typographic metrics not asked for
}

TEST(BlendPixel, OneRuleForEveryPrimitive) {
  struct Case {
    const char* what;
    Rgba8 color;
    float coverage;
    std::array<uint8_t, 4> before, after;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Half coverage of red over white leaves 127.5 in green and blue, which rounds to 128. Alpha 128
  // leaves 255 x 127/255 = 127. In the last case the hidden white still takes part in the mix
  // although its alpha is 0, so colour and alpha both end at 128.
  const Case cases[] = {
      {"full", kRed, 1, {255, 255, 255, 255}, {255, 0, 0, 255}},
      {"half rounds away", kRed, 0.5f, {255, 255, 255, 255}, {255, 128, 128, 255}},
      {"alpha 0", {255, 0, 0, 0}, 1, {10, 20, 30, 255}, {10, 20, 30, 255}},
      {"alpha 128", {0, 0, 0, 128}, 1, {255, 255, 255, 255}, {127, 127, 127, 255}},
      {"coverage 0", kRed, 0, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"negative coverage", kRed, -1, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"NaN coverage", kRed, nan, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"infinite coverage clamps to 1", kRed, inf, {1, 2, 3, 4}, {255, 0, 0, 255}},
      {"over transparent", kBlack, 1, {0, 0, 0, 0}, {0, 0, 0, 255}},
      {"alpha grows", kBlack, 0.5f, {255, 255, 255, 0}, {128, 128, 128, 128}},
  };
  for (const auto& c : cases) {
    Rgba8Image img{1, 1, {c.before.begin(), c.before.end()}};
    blend_pixel(img, 0, 0, c.color, c.coverage);
    EXPECT_EQ(pixel_at(img, 0, 0), c.after) << c.what;
  }
  Rgba8Image img = white(2, 2);
  // Pixels just outside each edge and at the ends of the int64_t range must be dropped before an
  // index is computed from them.
  for (const auto& [x, y] :
       {std::pair<int64_t, int64_t>{-1, 0}, {0, -1}, {2, 0}, {0, 2}, {INT64_MAX, INT64_MIN}})
    blend_pixel(img, x, y, kRed, 1);
  EXPECT_EQ(img, white(2, 2));
}

TEST(Shapes, DiscRectAndLineCoverage) {
  MapCanvas c = new_map_canvas(white(21, 21));
  // Coverage is radius + 0.5 minus the distance to the pixel's centre, held between 0 and 1. With
  // radius 0 the centre pixel gets 0.5, and its neighbours at distance 1 get nothing.
  fill_disc(c, 10.5f, 10.5f, 0, kBlack);
  EXPECT_EQ(pixel_at(c.image, 10, 10), (std::array<uint8_t, 4>{128, 128, 128, 255}));  // coverage 0.5
  EXPECT_EQ(pixel_at(c.image, 11, 10), (std::array<uint8_t, 4>{255, 255, 255, 255}));
  EXPECT_EQ(pixel_at(c.image, 10, 9), (std::array<uint8_t, 4>{255, 255, 255, 255}));

  MapCanvas d = new_map_canvas(white(21, 21));
  fill_disc(d, 10.5f, 10.5f, 5, kRed);
  // The centre of pixel 15 is at 15.5, exactly 5 from the disc's centre, so it lies on the edge
  // and gets half the colour.
  EXPECT_EQ(pixel_at(d.image, 15, 10), (std::array<uint8_t, 4>{255, 128, 128, 255}));
  EXPECT_EQ(pixel_at(d.image, 10, 10), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel_at(d.image, 17, 10), (std::array<uint8_t, 4>{255, 255, 255, 255}));

  MapCanvas r = new_map_canvas(white(3, 1));
  // The rectangle spans 0.5 to 1.5 and so covers half of pixel 0 and half of pixel 1.
  fill_rect_px(r, 0.5f, 0, 1, 1, kBlack);
  EXPECT_EQ(pixel_at(r.image, 0, 0)[0], 128);
  EXPECT_EQ(pixel_at(r.image, 1, 0)[0], 128);
  EXPECT_EQ(pixel_at(r.image, 2, 0)[0], 255);
  MapCanvas solid = new_map_canvas(white(4, 4));
  // Edges on whole pixels give full coverage inside and none outside, with no soft border.
  fill_rect_px(solid, 1, 1, 2, 2, kBlack);
  EXPECT_EQ(pixel_at(solid.image, 1, 1)[0], 0);
  EXPECT_EQ(pixel_at(solid.image, 2, 2)[0], 0);
  EXPECT_EQ(pixel_at(solid.image, 3, 3)[0], 255);
  EXPECT_EQ(pixel_at(solid.image, 0, 1)[0], 255);

  // A zero-length line is a disc of half its width, ramp included.
  MapCanvas line = new_map_canvas(white(21, 21));
  // A centre off the pixel grid gives the edge many different coverages, so a small difference
  // between the two ramps would show.
  draw_thick_line(line, 9.3f, 10.1f, 9.3f, 10.1f, 7, kRed);
  MapCanvas disc = new_map_canvas(white(21, 21));
  fill_disc(disc, 9.3f, 10.1f, 3.5f, kRed);
  EXPECT_EQ(line.image, disc.image);

  // Semicircular ends: nothing past the end by more than h + 0.5.
  MapCanvas seg = new_map_canvas(white(30, 10));
  draw_thick_line(seg, 5, 5, 25, 5, 4, kBlack);
  // Half the width is 2, so coverage reaches 0 at 2.5 from the axis; this pixel's centre is 0.5
  // away and is fully black.
  EXPECT_EQ(pixel_at(seg.image, 15, 4)[0], 0);
  EXPECT_EQ(pixel_at(seg.image, 2, 4)[0], 255);   // centre 2.5 from the end: 0.5 - 0.5 = 0
  EXPECT_EQ(pixel_at(seg.image, 15, 1)[0], 255);  // 3.5 from the axis
}

// Lines skip the empty part of their bounding box; the pixels are those of
// the plain walk over the whole box.
TEST(Shapes, LinesEqualTheFullBoundingBoxWalk) {
  // A fixed seed repeats the same 200 lines on each run. Coordinates from -20 to 120 go past the
  // 100 x 90 canvas, so clipping is exercised too.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> coord(-20, 120), width(0, 9);
  for (int i = 0; i < 200; ++i) {
    // Each seventh line, from i = 0, rises by only 0.3 px and is nearly horizontal. y0 is declared
    // before y1 and can be used for it.
    const float x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = i % 7 ? coord(rng) : y0 + 0.3f;
    const float w = width(rng), h = w / 2;
    MapCanvas c = new_map_canvas(white(100, 90));
    draw_thick_line(c, x0, y0, x1, y1, w, Rgba8{10, 200, 30, 200});
    Rgba8Image want = white(100, 90);
    const float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    for (int64_t y = 0; y < 90; ++y)
      for (int64_t x = 0; x < 100; ++x) {
        const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
        // Projects the pixel's centre on the line and holds the result between the two ends, which
        // makes the ends round. A line of no length takes t = 0 and so avoids dividing by zero.
        const float t = len2 == 0 ? 0.0f : std::clamp(((px - x0) * dx + (py - y0) * dy) / len2, 0.0f, 1.0f);
        const float ex = px - (x0 + t * dx), ey = py - (y0 + t * dy);
        // The colour is partly transparent, so a pixel blended twice would come out different from
        // one blended once.
        blend_pixel(want, x, y, Rgba8{10, 200, 30, 200},
                    std::clamp(h + 0.5f - std::sqrt(ex * ex + ey * ey), 0.0f, 1.0f));
      }
    // The comparison is exact to the byte and stops at the first line that differs.
    ASSERT_EQ(c.image, want) << i;
  }
}

// Huge and non-finite coordinates draw nothing or clip, and never loop over
// their unclipped range.
TEST(Shapes, ExtremeCoordinatesClipOrDrawNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float big = 1e9f;
  using Draw = std::function<void(MapCanvas&)>;
  struct Case {
    const char* what;
    // The lambdas capture the values declared above, so a plain function pointer could not hold
    // them.
    Draw draw;
    bool fills_all;  // else nothing
  };
  // Infinite does not mean one outcome: a disc of infinite radius covers the canvas, while the
  // infinite rectangle draws nothing because its far edge is -inf + inf, a NaN. The finite one
  // from -1e9 with size 2e9 ends at 1e9 and fills everything.
  const Case cases[] = {
      {"disc NaN centre", [&](MapCanvas& c) { fill_disc(c, nan, nan, 3, kBlack); }, false},
      {"disc NaN radius", [&](MapCanvas& c) { fill_disc(c, 4, 4, nan, kBlack); }, false},
      {"disc infinite radius", [&](MapCanvas& c) { fill_disc(c, 4, 4, inf, kBlack); }, true},
      {"disc far away", [&](MapCanvas& c) { fill_disc(c, big, -big, 3, kBlack); }, false},
      {"disc radius 1e9", [&](MapCanvas& c) { fill_disc(c, 4, 4, big, kBlack); }, true},
      {"line NaN", [&](MapCanvas& c) { draw_thick_line(c, nan, 0, 5, 5, 2, kBlack); }, false},
      {"line infinite", [&](MapCanvas& c) { draw_thick_line(c, -inf, 0, inf, 0, 2, kBlack); }, false},
      {"line far away", [&](MapCanvas& c) { draw_thick_line(c, big, big, big + 10, big, 2, kBlack); }, false},
      {"line width 1e9", [&](MapCanvas& c) { draw_thick_line(c, 0, 0, 8, 8, big, kBlack); }, true},
      {"rect NaN", [&](MapCanvas& c) { fill_rect_px(c, nan, 0, 5, 5, kBlack); }, false},
      {"rect infinite", [&](MapCanvas& c) { fill_rect_px(c, -inf, -inf, inf, inf, kBlack); }, false},
      {"rect 1e9", [&](MapCanvas& c) { fill_rect_px(c, -big, -big, 2 * big, 2 * big, kBlack); }, true},
      {"text NaN", [&](MapCanvas& c) { draw_text_px(c, nan, nan, "Ag", 12, kBlack); }, false},
      {"text far away", [&](MapCanvas& c) { draw_text_px(c, big, 0, "Ag", 12, kBlack); }, false},
      {"text NaN size", [&](MapCanvas& c) { draw_text_px(c, 0, 0, "Ag", nan, kBlack); }, false},
      {"text infinite size", [&](MapCanvas& c) { draw_text_px(c, 0, 0, "Ag", inf, kBlack); }, false},
  };
  for (const auto& c : cases) {
    MapCanvas canvas = new_map_canvas(white(8, 8));
    c.draw(canvas);
    Rgba8Image want = white(8, 8);
    // A full fill blackens the three colour bytes, while each fourth byte, the alpha, stays 255.
    if (c.fills_all)
      for (std::size_t i = 0; i < want.pixels.size(); ++i) want.pixels[i] = i % 4 == 3 ? 255 : 0;
    EXPECT_EQ(canvas.image, want) << c.what;
  }
}

TEST(Text, MeasuresWithTheFontsAdvances) {
  FontFacts f;
  MapCanvas c = new_map_canvas(white(4, 4));
  const float px = 24;
  // The pixel size is the height of a line, not of the em square, so the scale is 24 / 2400 = 0.01
  // and not 24 / 2048.
  const float s = px / f.line_units();
  const TextSize empty = measure_text_px(c, "", px);
  EXPECT_EQ(empty.width, 0);
  // An empty text still has the height of a line, though it has no width.
  EXPECT_FLOAT_EQ(empty.height, px);
  // No kern table: "AV" is the sum of the two advances.
  const TextSize av = measure_text_px(c, "AV", px);
  EXPECT_FLOAT_EQ(av.width, f.advance('A') * s + f.advance('V') * s);
  const TextSize mixed = measure_text_px(c, "ñ · ch 36", px);
  float want = 0;
  // The text is measured by character and not by UTF-8 byte: the two-byte ñ and middle dot count
  // once each. The tolerance allows for rounding while the advances are summed.
  for (const char32_t ch : {U'ñ', U' ', U'·', U' ', U'c', U'h', U' ', U'3', U'6'}) want += f.advance(ch) * s;
  EXPECT_NEAR(mixed.width, want, 1e-4f);
  // A character the font lacks is glyph 0, with glyph 0's advance.
  FT_Fixed notdef = 0;
  FT_Get_Advance(f.face(), 0, FT_LOAD_NO_SCALE, &notdef);
  EXPECT_FLOAT_EQ(measure_text_px(c, "\xEE\x80\x80", px).width, static_cast<float>(notdef) * s);
}

// Rows a glyph inked, as [first, last].
std::pair<int, int> inked_rows(const Rgba8Image& img) {
  // Both stay -1 when nothing was inked. Rows are visited in rising order, so the last assignment
  // is the lowest inked row. Only red is examined, with 250 as the limit so that very faint edge
  // pixels do not count.
  int first = -1, last = -1;
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x)
      if (pixel_at(img, x, y)[0] < 250) {
        if (first < 0) first = static_cast<int>(y);
        last = static_cast<int>(y);
      }
  return {first, last};
}

TEST(Text, BaselineAtTheLoadedFontsAscender) {
  FontFacts f;
  // px = 24 makes s = 0.01 and the baseline y + 19 (not the 0.8314 x px of
  // another font).
  const float px = 24;
  // 10 + 1900 x 0.01 = 29, measured from the top of the text and not from its baseline.
  const float baseline = 10 + f.hhea().Ascender * (px / f.line_units());
  ASSERT_FLOAT_EQ(baseline, 29);
  MapCanvas c = new_map_canvas(white(40, 40));
  draw_text_px(c, 5, 10, "H", px, kBlack);
  const auto [first, last] = inked_rows(c.image);
  // Row 28 covers the space from 28 to 29, so it is the last one above a baseline at 29.
  EXPECT_EQ(last, 28);  // H sits on the baseline
  FT_Load_Glyph(f.face(), FT_Get_Char_Index(f.face(), 'H'), FT_LOAD_NO_SCALE);
  // The glyph was loaded unscaled, so its height above the baseline is in font units and still
  // needs the factor 0.01.
  const float top = baseline - static_cast<float>(f.face()->glyph->metrics.horiBearingY) * 0.01f;
  EXPECT_EQ(first, static_cast<int>(std::floor(top)));
  // Opaque stays opaque.
  for (std::size_t i = 3; i < c.image.pixels.size(); i += 4) ASSERT_EQ(c.image.pixels[i], 255);
}

TEST(Text, AdvancesByTheMeasuredWidthAndClipsAtEdges) {
  MapCanvas whole = new_map_canvas(white(80, 30));
  draw_text_px(whole, 3.25f, 2, "AB", 20, kBlack);
  MapCanvas parts = new_map_canvas(white(80, 30));
  draw_text_px(parts, 3.25f, 2, "A", 20, kBlack);
  // The second letter starts at a fractional position, so the images match only if drawing and
  // measuring advance by the same unrounded width.
  draw_text_px(parts, 3.25f + measure_text_px(parts, "A", 20).width, 2, "B", 20, kBlack);
  EXPECT_EQ(whole.image, parts.image);

  // Text running past the edges is clipped pixel by pixel: the visible part
  // is the same as in a wider image.
  MapCanvas wide = new_map_canvas(white(80, 30));
  draw_text_px(wide, -6, -4, "Wg", 20, kRed);
  MapCanvas narrow = new_map_canvas(white(10, 8));
  draw_text_px(narrow, -6, -4, "Wg", 20, kRed);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 10; ++x)
      ASSERT_EQ(pixel_at(narrow.image, x, y), pixel_at(wide.image, x, y)) << x << "," << y;
  // Guards the comparison above, which two blank images would pass as well.
  EXPECT_NE(narrow.image, white(10, 8));
}

}  // namespace
}  // namespace varnoke
