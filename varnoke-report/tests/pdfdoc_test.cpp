/*
 * Pins down the PDF writer by comparing what it appends with exact expected bytes: number and
 * string helpers append to a plain std::string, while drawing calls append operators to the last
 * page of a PdfDocument. A drawing test therefore makes a fresh document, draws once or a few
 * times, and reads the content back. Callers measure y downwards from the top and the expected
 * operators count upwards from the bottom, so heights appear as 842 minus y. Images are registered
 * first and drawn later by the index that registration returned. Broken preconditions are expected
 * to end the process, while zlib running out of memory must throw.
 */
#include <varnoke/report/pdfdoc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <cstdlib>
#include <new>

#include "pdf_image_deflate.hpp"

namespace varnoke::pdf {
namespace {

// The products start from uint64_t so that a large width times height times 4 cannot wrap in 32
// bits.
Rgba8Image solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Rgba8Image img{w, h, std::vector<uint8_t>(uint64_t{w} * h * 4)};
  for (uint64_t i = 0; i < uint64_t{w} * h; ++i) {
    img.pixels[4 * i] = r, img.pixels[4 * i + 1] = g, img.pixels[4 * i + 2] = b, img.pixels[4 * i + 3] = a;
  }
  return img;
}

TEST(PdfNumbers, WholeAsIntegersOthersShortestAndPositional) {
  const float inf = std::numeric_limits<float>::infinity();
  // Non-finite values become 0 because PDF has no notation for them, and exponents are spelled out
  // for the same reason. Floats near 2147483648 lie at least 128 apart, so 2147483600, only 48
  // away, still reads back as the same float.
  const std::pair<float, const char*> cases[] = {
      {0.06f, "0.06"},
      {0.965f, "0.965"},
      {-0.0f, "0"},
      {744.0f, "744"},
      {-12.5f, "-12.5"},
      {3e9f, "3000000000"},
      {1e-7f, "0.0000001"},
      {1e30f, "1000000000000000000000000000000"},
      {-2147483648.0f, "-2147483648"},
      {2147483648.0f, "2147483600"},  // past the 32-bit range: shortest digits
      {std::nanf(""), "0"},
      {inf, "0"},
      {-inf, "0"},
      {0.5523f * 2, "1.1046"},
  };
  for (const auto& [v, text] : cases) {
    std::string out;
    append_pdf_number(out, v);
    EXPECT_EQ(out, text) << v;
    // Reading the text back must give the same float. Non-finite inputs are left out since their
    // "0" cannot, while -0 passes because it compares equal to 0.
    if (std::isfinite(v)) {
      EXPECT_EQ(std::stof(out), v) << out;
    }
  }
}

TEST(PdfStrings, LiteralEscapes) {
  // The NUL case needs an explicit length of 3, and its literal is split so that the compiler does
  // not read \01 as one escape. The writer has the same problem: three octal digits keep the
  // following 1 a separate character.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "(plain)"},
      {"a(b)c\\", "(a\\(b\\)c\\\\)"},
      {"Office (old", "(Office \\(old)"},
      {"x\ry\nz\t\b\f", "(x\\ry\\nz\\t\\b\\f)"},
      {std::string("n\0"
                   "1",
                   3),
       "(n\\0001)"},
      {"\x1f\x7f", "(\\037\\177)"},
  };
  for (const auto& [in, out] : cases) {
    std::string s;
    append_pdf_literal(s, in);
    EXPECT_EQ(s, out);
  }
}

TEST(PdfStrings, InformationTexts) {
  // Printable ASCII stays a literal string; one character outside it turns the whole text into
  // UTF-16BE hex after the FEFF mark. U+1F600 minus 0x10000 is 0xF600, which splits into D83D and
  // DE00.
  const std::pair<std::string, std::string> cases[] = {
      {"Varnoke Heatmap", "(Varnoke Heatmap)"},
      {"Office (old", "(Office \\(old)"},
      {"Plan \xE2\x80\x94 A", "<FEFF0050006C0061006E0020201400200041>"},
      {"\xF0\x9F\x98\x80", "<FEFFD83DDE00>"},  // surrogate pair
      {"a\xFF", "<FEFF0061FFFD>"},             // ill-formed UTF-8
      {"tab\t", "<FEFF0074006100620009>"},     // control characters are not printable
      {"ñ", "<FEFF00F1>"},
  };
  for (const auto& [in, out] : cases) {
    std::string s;
    append_pdf_text_string(s, in);
    EXPECT_EQ(s, out) << in;
  }
}

TEST(PdfDocument, FreshDocument) {
  PdfDocument doc = new_pdf_document("T", "H", "F");
  ASSERT_EQ(doc.pages.size(), 1u);
  EXPECT_TRUE(doc.pages[0].content.empty());
  EXPECT_TRUE(doc.images.empty());
  EXPECT_FALSE(doc.has_logo);
  EXPECT_EQ(doc.y, 82.0f);

  // A logo passed at creation is registered like another image, so it takes index 0 and the name
  // Im1 without adding a page.
  const Rgba8Image logo = solid(2, 2, 1, 2, 3, 255);
  PdfDocument with_logo = new_pdf_document("T", "H", "F", &logo);
  ASSERT_EQ(with_logo.images.size(), 1u);
  EXPECT_EQ(with_logo.images[0].name, "Im1");
  EXPECT_TRUE(with_logo.has_logo);
  EXPECT_EQ(with_logo.logo, 0u);
  EXPECT_EQ(with_logo.pages.size(), 1u);

  // Moving y away from its start first shows that new_page resets it, not merely that it was never
  // changed.
  doc.y = 500;
  new_page(doc);
  EXPECT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(doc.y, 82.0f);
}

TEST(PdfDocument, PrimitivesWriteTheirOperations) {
  struct Case {
    const char* what;
    void (*draw)(PdfDocument&);
    const char* content;
  };
  // Text is placed by its top, with the baseline 0.8 of the size lower: 842 - 82 - 16 = 744 for
  // size 20. Rectangles are given by their top too but written from the bottom edge: 842 - 100 -
  // 20 = 722.
  const Case cases[] = {
      {"text top at 82", [](PdfDocument& d) { draw_text(d, 48, 82, "Hi", 20, false, INK); },
       "0.06 0.09 0.16 rg\nBT\n/F1 20 Tf\n48 744 Td\n(Hi) Tj\nET\n"},
      {"bold text, escapes", [](PdfDocument& d) { draw_text(d, 10.5f, 100, "(a)", 10, true, WHITE); },
       "1 1 1 rg\nBT\n/F2 10 Tf\n10.5 734 Td\n(\\(a\\)) Tj\nET\n"},
      {"WinAnsi beyond ASCII as hex",
       [](PdfDocument& d) { draw_text(d, 0, 0, "ñ\xE2\x80\x93", 10, false, INK); },
       "0.06 0.09 0.16 rg\nBT\n/F1 10 Tf\n0 834 Td\n<F196> Tj\nET\n"},
      {"outside WinAnsi", [](PdfDocument& d) { draw_text(d, 0, 0, "\xE4\xB8\xAD", 10, false, INK); },
       "0.06 0.09 0.16 rg\nBT\n/F1 10 Tf\n0 834 Td\n(?) Tj\nET\n"},
      {"rect", [](PdfDocument& d) { fill_rect(d, 48, 100, 499, 20, TILE_FILL); },
       "0.965 0.972 0.98 rg\n48 722 499 20 re\nf\n"},
      {"hline", [](PdfDocument& d) { draw_hline(d, 48, 798, 499, RULE, 0.6f); },
       "0.88 0.9 0.93 RG\n0.6 w\n48 44 m\n547 44 l\nS\n"},
      {"rounded, neither fill nor stroke",
       [](PdfDocument& d) { draw_rounded_rect(d, 0, 0, 10, 10, 0, std::nullopt, std::nullopt); },
       "0 832 m\n10 832 l\n10 832 10 832 10 832 c\n10 842 l\n10 842 10 842 10 842 c\n0 842 l\n"
       "0 842 0 842 0 842 c\n0 832 l\n0 832 0 832 0 832 c\nh\nn\n"},
  };
  for (const auto& c : cases) {
    // A new document per case keeps operators of earlier cases out of the comparison.
    PdfDocument doc = new_pdf_document("", "", "");
    c.draw(doc);
    EXPECT_EQ(doc.pages.back().content, c.content) << c.what;
  }
}

// The first operation of the path is "m" at (L + r, B): it shows the radius.
std::string rounded_path_start(float w, float h, float radius, std::optional<Rgb> fill,
                               std::optional<Rgb> stroke) {
  PdfDocument doc = new_pdf_document("", "", "");
  draw_rounded_rect(doc, 48, 100, w, h, radius, fill, stroke);
  return doc.pages.back().content;
}

// The curve's control points lie 0.5523 of the radius beyond its ends: for radius 2 that is
// 1.1046, giving 50 + 1.1046 = 51.1046 and 731 - 1.1046 = 729.8954.
TEST(PdfDocument, RoundedRectangleRadiusAndPaint) {
  // 4 x 13, radius 2: kept; the bottom edge is 842 - 100 - 13 = 729.
  EXPECT_TRUE(
      rounded_path_start(4, 13, 2, BLUE, std::nullopt)
          .starts_with("0.145 0.388 0.922 rg\n50 729 m\n50 729 l\n51.1046 729 52 729.8954 52 731 c\n"));
  // 499 x 6, radius 8: limited to 3.
  const std::string wide = rounded_path_start(499, 6, 8, std::nullopt, RULE);
  // The limit is half the shorter side, so the path runs from 48 + 3 = 51 to 48 + 499 - 3 = 544.
  EXPECT_EQ(wide.substr(0, wide.find(" l\n")), "0.88 0.9 0.93 RG\n0.8 w\n51 736 m\n544 736");
  // The closing operator depends on which colours are given: S for stroke alone, B for both, f for
  // fill alone.
  EXPECT_EQ(wide.substr(wide.size() - 4), "h\nS\n");
  const std::string both = rounded_path_start(10, 10, 2, WHITE, RULE);
  EXPECT_EQ(both.substr(both.size() - 4), "h\nB\n");
  const std::string filled = rounded_path_start(10, 10, 2, WHITE, std::nullopt);
  EXPECT_EQ(filled.substr(filled.size() - 4), "h\nf\n");
}

TEST(PdfImages, CompositeOverWhite) {
  // Alpha 128 over white gives 200 x 128/255 + 127 = 227.4, stored as 227; the 100 and 0 channels
  // become 177 and 127 in the same way.
  const uint8_t rgba[] = {0, 0, 0, 0, 200, 100, 0, 128, 10, 20, 30, 255, 255, 255, 255, 1};
  uint8_t rgb[12];
  rgba_over_white(rgba, 4, rgb);
  const uint8_t want[] = {255, 255, 255, 227, 177, 127, 10, 20, 30, 255, 255, 255};
  EXPECT_TRUE(std::equal(std::begin(rgb), std::end(rgb), std::begin(want)));
}

TEST(PdfImages, RegistrationNamesAndPageLists) {
  PdfDocument doc = new_pdf_document("", "", "");
  Rgba8Image img = solid(3, 3, 10, 20, 30, 255);
  img.height = 2;  // the third row's bytes are beyond the image: ignored
  const uint32_t a = add_image(doc, img);
  const uint32_t b = add_image(doc, img);  // a second entry, never shared
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 1u);
  EXPECT_EQ(doc.images[1].name, "Im2");
  EXPECT_EQ(doc.images[0].width, 3u);
  EXPECT_EQ(doc.images[0].height, 2u);
  EXPECT_EQ(doc.images[0].data, encode_pdf_image(img).data);

  // Image 1 is drawn twice and before image 0, so the page's list must be in order of first use
  // and without duplicates.
  draw_image(doc, b, 60, 100, 30, 20);
  draw_image(doc, b, 60, 200, 30, 20);
  draw_image(doc, a, 60, 300, 30, 20);
  EXPECT_EQ(doc.pages[0].images, (std::vector<uint32_t>{1, 0}));
  EXPECT_TRUE(doc.pages[0].content.starts_with("q\n30 0 0 20 60 722 cm\n/Im2 Do\nQ\n"));
  new_page(doc);
  // The list belongs to the page: an image already listed on page 0 must be listed again on the
  // page that now uses it.
  draw_image(doc, b, 0, 0, 1, 1);
  EXPECT_EQ(doc.pages[1].images, (std::vector<uint32_t>{1}));
}

// zlib's allocations, counted, the one numbered `fail_at` (from 0) failing.
struct ZlibBudget {
  // The count starts at 0 and only rises, so -1 never matches and no allocation fails.
  int fail_at = -1;
  int allocs = 0, frees = 0;
  static voidpf alloc(voidpf opaque, uInt items, uInt size) {
    auto* b = static_cast<ZlibBudget*>(opaque);
    // The failing call is counted as well, which is why the test later expects one release fewer
    // than allocations.
    if (b->allocs++ == b->fail_at) return Z_NULL;
    return std::calloc(items, size);
  }
  static void release(voidpf opaque, voidpf block) {
    ++static_cast<ZlibBudget*>(opaque)->frees;
    std::free(block);
  }
  // zlib receives a pointer to this object, so the budget must stay in place until the compression
  // has ended.
  pdf::DeflateMemory memory() { return {alloc, release, this}; }
};

// Out of memory while the compression starts is an exception the report job
// reports, not the program's end, and whatever zlib took is given back.
TEST(PdfImages, ZlibOutOfMemoryThrowsAndReturnsEverything) {
  const Rgba8Image img = solid(40, 30, 10, 20, 30, 255);
  // The first run fails nothing and learns how many allocations there are; the loop then makes
  // each of them fail in turn.
  ZlibBudget plenty;
  EXPECT_EQ(encode_pdf_image(img, plenty.memory()).data, encode_pdf_image(img).data);
  EXPECT_GT(plenty.allocs, 0);
  EXPECT_EQ(plenty.frees, plenty.allocs);
  for (int k = 0; k < plenty.allocs; ++k) {
    SCOPED_TRACE(k);
    ZlibBudget short_of{k};
    EXPECT_THROW(encode_pdf_image(img, short_of.memory()), std::bad_alloc);
    EXPECT_EQ(short_of.frees, short_of.allocs - 1);  // all but the one that failed
  }
}

TEST(PdfImagesDeathTest, BrokenInvariantsStop) {
  PdfDocument doc = new_pdf_document("", "", "");
  // 4 x 4 x 4 needs 64 bytes, so 63 is the nearest size that breaks the rule.
  Rgba8Image short_image{4, 4, std::vector<uint8_t>(63)};
  EXPECT_DEATH(add_image(doc, short_image), "width x height x 4");
  // A death test's statement runs in a child process, so doc still has no image here and index 0
  // is out of range.
  EXPECT_DEATH(draw_image(doc, 0, 0, 0, 1, 1), "add_image returned");
  doc.pages.clear();
  EXPECT_DEATH(fill_rect(doc, 0, 0, 1, 1, INK), "at least one page");
}

}  // namespace
}  // namespace varnoke::pdf
