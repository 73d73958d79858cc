#include <varnoke/io/plan_import.hpp>
#include <varnoke/io/wall_mask.hpp>

#include <algorithm>

#include <gtest/gtest.h>

#include <unistd.h>

#include "hostile_fixtures.hpp"
#include "plan_fixtures.hpp"

namespace varnoke {
namespace {

using test::Bytes;
using test::PdfPage;

Bytes pdf_of(const std::vector<PdfPage>& pages, const std::string& tree_attrs = "") {
  return test::to_bytes(test::make_pdf(pages, tree_attrs));
}

// Renders and decodes one page; the PNG's colour type is byte 25 of the file.
struct Rendered {
  Rgba8Image image;
  int color_type = -1;
};
Rendered render(const Bytes& pdf, uint64_t page) {
  auto png = render_pdf_page(pdf, page);
  EXPECT_TRUE(png.ok()) << describe_file_error(png.error());
  if (!png.ok()) return {};
  auto img = decode_plan_image("png", *png);
  EXPECT_TRUE(img.ok()) << describe_file_error(img.error());
  if (!img.ok()) return {};
  return {std::move(img).value(), png->size() > 25 ? (*png)[25] : -1};
}

template <typename R>
std::string text_of(const R& r) {
  return r.ok() ? std::string("ok") : describe_file_error(r.error());
}

bool all_opaque(const Rgba8Image& img) {
  for (std::size_t i = 3; i < img.pixels.size(); i += 4)
    if (img.pixels[i] != 255) return false;
  return true;
}

TEST(RenderPdfPage, SizesFromCropMediaBoxAndRotation) {
  struct Case {
    const char* name;
    std::string attrs;
    std::string tree_attrs;
    uint32_t w, h;
  };
  const std::vector<Case> cases = {
      {"US letter", "/MediaBox [0 0 612 792]", "", 3165, 4096},
      {"595 x 842", "/MediaBox [0 0 595 842]", "", 2894, 4096},
      {"reversed corners", "/MediaBox [595 842 0 0]", "", 2894, 4096},
      {"Rotate 90", "/MediaBox [0 0 595 842] /Rotate 90", "", 4096, 2894},
      {"Rotate -270", "/MediaBox [0 0 595 842] /Rotate -270", "", 4096, 2894},
      {"Rotate 180", "/MediaBox [0 0 595 842] /Rotate 180", "", 2894, 4096},
      {"Rotate 450", "/MediaBox [0 0 595 842] /Rotate 450", "", 4096, 2894},
      {"Rotate 45 counts as 0", "/MediaBox [0 0 595 842] /Rotate 45", "", 2894, 4096},
      {"41 x 41 pt", "/MediaBox [0 0 41 41]", "", 4095, 4095},
      {"crop box inside media box", "/MediaBox [0 0 1000 1000] /CropBox [0 0 500 1000]", "", 2048, 4096},
      {"crop box partly outside", "/MediaBox [0 0 1000 1000] /CropBox [500 -300 1500 1000]", "", 2048, 4096},
      {"zero-width crop box is A4", "/MediaBox [0 0 595 842] /CropBox [100 0 100 842]", "", 2896, 4096},
      {"crop box off the media box is A4", "/MediaBox [0 0 595 842] /CropBox [700 900 800 1000]", "", 2896,
       4096},
      {"no media box is A4", "", "", 2896, 4096},
      {"0.5 x 0.5 pt", "/MediaBox [0 0 0.5 0.5]", "", 4096, 4096},
      // 1 pt against 10000 pt truncates to 0 px; a side never goes below 1 px.
      {"sliver", "/MediaBox [0 0 1 10000]", "", 1, 4096},
      {"inherited box and rotation", "", "/MediaBox [0 0 612 792] /Rotate 90", 4096, 3165},
      {"page entry beats inherited", "/MediaBox [0 0 595 842]", "/MediaBox [0 0 612 792]", 2894, 4096},
  };
  for (const auto& c : cases) {
    const Rendered r = render(pdf_of({{c.attrs, "0 0 1 rg 0 0 20 20 re f"}}, c.tree_attrs), 0);
    EXPECT_EQ(r.image.width, c.w) << c.name;
    EXPECT_EQ(r.image.height, c.h) << c.name;
    EXPECT_EQ(r.color_type, 2) << c.name;
    EXPECT_TRUE(all_opaque(r.image)) << c.name;
  }
}

bool is_dark(const Rgba8Image& img, uint32_t x, uint32_t y) {
  const uint8_t* p = &img.pixels[(std::size_t{y} * img.width + x) * 4];
  return p[0] < 64 && p[1] < 64 && p[2] < 64;
}
bool is_white(const Rgba8Image& img, uint32_t x, uint32_t y) {
  const uint8_t* p = &img.pixels[(std::size_t{y} * img.width + x) * 4];
  return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

TEST(RenderPdfPage, PlacesThePageAsAViewerShowsIt) {
  // A 400 x 200 pt page with a black square in its lower-left corner (PDF y
  // grows upwards); each rotation turns the sheet clockwise.
  struct Case {
    const char* name;
    std::string attrs;
    uint32_t w, h;
    uint32_t dark_x, dark_y;    // inside the square
    uint32_t white_x, white_y;  // the opposite corner
  };
  const std::string square = "0 0 0 rg 200 0 40 40 re f";
  const std::vector<Case> cases = {
      {"upright", "", 4096, 2048, 2150, 2000, 4000, 50},
      {"Rotate 90", "/Rotate 90", 2048, 4096, 50, 2150, 2000, 4000},
      {"Rotate 180", "/Rotate 180", 4096, 2048, 1946, 50, 50, 2000},
      {"Rotate 270", "/Rotate 270", 2048, 4096, 2000, 1946, 50, 50},
  };
  for (const auto& c : cases) {
    const Rendered r = render(pdf_of({{"/MediaBox [0 0 400 200] " + c.attrs, square}}), 0);
    ASSERT_EQ(r.image.width, c.w) << c.name;
    ASSERT_EQ(r.image.height, c.h) << c.name;
    EXPECT_TRUE(is_dark(r.image, c.dark_x, c.dark_y)) << c.name;
    EXPECT_TRUE(is_white(r.image, c.white_x, c.white_y)) << c.name;
  }
  // With a crop box on the right half, the square sits at the raster's
  // bottom-left corner and the left half is not shown.
  const Rendered cropped =
      render(pdf_of({{"/MediaBox [0 0 400 200] /CropBox [200 0 400 200]", square + " 0 0 100 100 re f"}}), 0);
  ASSERT_EQ(cropped.image.width, 4096u);
  ASSERT_EQ(cropped.image.height, 4096u);
  EXPECT_TRUE(is_dark(cropped.image, 100, 4000));
  EXPECT_TRUE(is_white(cropped.image, 1000, 3000));
}

TEST(RenderPdfPage, RefusesMissingPagesAndUnreadableFiles) {
  const Bytes three = pdf_of({{}, {}, {}});
  struct Case {
    const char* name;
    Bytes pdf;
    uint64_t page;
    std::string text;  // prefix of the expected text
  };
  const std::vector<Case> cases = {
      {"page past the end", three, 3, "invalid file: the PDF has no page 4"},
      {"huge page index", three, ~uint64_t{0} - 1, "invalid file: the PDF has no page 18446744073709551615"},
      {"no pages", pdf_of({}), 0, "invalid file: the PDF has no page 1"},
      {"not a PDF", test::to_bytes("just some text"), 0, "invalid file: cannot read PDF: "},
      {"empty", {}, 0, "invalid file: cannot read PDF: "},
      {"cut inside its first object", test::to_bytes("%PDF-1.7\n1 0 obj << /Type"), 0,
       "invalid file: cannot read PDF: "},
  };
  for (const auto& c : cases) {
    auto png = render_pdf_page(c.pdf, c.page);
    ASSERT_FALSE(png.ok()) << c.name;
    EXPECT_EQ(png.error().kind, FileError::Kind::InvalidFile) << c.name;
    const std::string text = describe_file_error(png.error());
    EXPECT_EQ(text.substr(0, c.text.size()), c.text) << c.name << ": " << text;
    EXPECT_GE(text.size(), c.text.size()) << c.name;
  }
}

// A page is walked once before it is painted; one asking for far more work
// than any plan (tens of millions of pattern tiles from 700 bytes, or minutes
// of painting the whole page over and over) is refused.
TEST(RenderPdfPage, RefusesDrawingsTooComplexToPaint) {
  const test::ScopedPdfPageLimits unhurried(test::kUnhurriedPdfPages);
  const std::string refused = "invalid file: cannot read PDF: the drawing is too complex";
  struct Case {
    const char* name;
    std::string pdf;
    std::string text;  // "ok": renders
  };
  std::string lines;
  for (int i = 0; i < 20000; ++i)
    lines += std::to_string(i % 590) + " 0 m " + std::to_string(i % 590) + " 842 l ";
  std::string big_fills, wide_strokes, off_page;
  for (int i = 0; i < 1000; ++i) {
    big_fills += "-1000000 -1000000 2000000 2000000 re f ";
    wide_strokes += "1000 w 0 421 m 595 421 l S ";
  }
  for (int i = 0; i < 10000; ++i) off_page += "700 0 1000000 1000000 re f ";
  std::string text_page = "0 g BT /F0 9 Tf 40 800 Td 11 TL ";
  for (int i = 0; i < 70; ++i)
    text_page += "(Sala de reuniones 2.14, cuarto de instalaciones, pasillo norte) '\n";
  text_page += "ET";
  const std::string text_attrs = "/MediaBox [0 0 595 842] /Resources << /Font << /F0 5 0 R >> >>";
  const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  const std::vector<Case> cases = {
      {"tiling pattern of a 0.1 pt step", test::tiling_pattern_pdf(0.1), refused},
      {"hatch pattern of a 2 pt step", test::tiling_pattern_pdf(2), "ok"},
      {"20,000 stroked lines", test::make_pdf({PdfPage{"/MediaBox [0 0 595 842]", lines + "S"}}), "ok"},
      // Painting is charged by the area it covers on the raster.
      {"1000 full-page fills", test::full_page_paint_pdf("fill", 1000), refused},
      {"100 full-page shadings", test::full_page_paint_pdf("shade", 100), refused},
      {"1000 full-page images", test::full_page_paint_pdf("image", 1000), refused},
      {"1000 fills far larger than the page", test::make_pdf({PdfPage{"/MediaBox [0 0 595 842]", big_fills}}),
       refused},
      {"1000 strokes a page wide", test::make_pdf({PdfPage{"/MediaBox [0 0 595 842]", wide_strokes}}),
       refused},
      {"50 full-page fills", test::full_page_paint_pdf("fill", 50), "ok"},
      {"2 full-page shadings", test::full_page_paint_pdf("shade", 2), "ok"},
      {"20 full-page images", test::full_page_paint_pdf("image", 20), "ok"},
      {"100 shadings clipped to a small box", test::full_page_paint_pdf("shade", 100, "10 10 20 20 re"),
       "ok"},
      {"10,000 fills off the page", test::make_pdf({PdfPage{"/MediaBox [0 0 595 842]", off_page}}), "ok"},
      // Buffers of the page's size: masks of clips that are not rectangles,
      // groups and soft masks, one per object under a mask or in a knockout group.
      {"20 triangle clips", test::page_work_pdf("clips", 20), refused},
      {"20 nested triangle clips", test::page_work_pdf("nested clips", 20), refused},
      {"20 transparency groups", test::page_work_pdf("groups", 20), refused},
      {"20 knockout groups", test::page_work_pdf("knockout", 20), refused},
      {"20 fills under a soft mask", test::page_work_pdf("soft mask", 20), refused},
      {"10 triangle clips", test::page_work_pdf("clips", 10), "ok"},
      {"2 transparency groups", test::page_work_pdf("groups", 2), "ok"},
      {"a knockout group", test::page_work_pdf("knockout", 1), "ok"},
      {"a fill under a soft mask", test::page_work_pdf("soft mask", 1), "ok"},
      {"1000 rectangle clips", test::full_page_paint_pdf("fill", 1000, "10 10 20 20 re"), "ok"},
      // Glyphs by their box; a Type 3 glyph by its procedure's work.
      {"500 page-size glyphs", test::page_work_pdf("glyphs", 500), refused},
      {"5 Type 3 glyphs of 200 page fills", test::page_work_pdf("type3", 200), refused},
      {"20 page-size glyphs", test::page_work_pdf("glyphs", 20), "ok"},
      {"5 Type 3 glyphs of 5 page fills", test::page_work_pdf("type3", 5), "ok"},
      {"a page of small text", test::make_pdf({PdfPage{text_attrs, text_page}}, "", "", {helvetica}), "ok"},
      // Tiles by copies of the cell's visible box, counting every cell that
      // reaches into the covered area.
      {"2 million cells 500,000 pt tall", test::page_work_pdf("tall cells", 0), refused},
      {"a column of cells 500,000 pt tall", test::page_work_pdf("tall cells", 1), refused},
  };
  for (const Case& c : cases) {
    auto png = render_pdf_page(test::to_bytes(c.pdf), 0);
    EXPECT_EQ(text_of(png), c.text) << c.name;
    if (!png.ok()) {
      EXPECT_EQ(png.error().kind, FileError::Kind::InvalidFile) << c.name;
    }
  }
  EXPECT_LT(test::tiling_pattern_pdf(0.03).size(), 800u);
}

// Past the work count, MuPDF itself stops a page: its processor time and its
// memory are capped, for the plan raster and the wall mask alike. Lowered
// limits stand for a page that gets past the count.
TEST(RenderPdfPage, PageLimitsStopWhatTheCountLetsThrough) {
  const std::string refused = "invalid file: cannot read PDF: the drawing is too complex";
  std::string strokes = "0 G 4 w ";
  for (int i = 0; i < 20000; ++i) {
    const int x = 10 + (i * 7) % 580, y = 10 + (i / 83) * 13 % 800;
    strokes += std::to_string(x) + " " + std::to_string(y) + " m " + std::to_string(x) + " " +
               std::to_string(y + 30) + " l S\n";
  }
  const Bytes fills = test::to_bytes(test::full_page_paint_pdf("fill", 50));
  // A transparency group's buffer of the page, and one path of 200,000
  // segments, which MuPDF holds whole.
  const Bytes group = test::to_bytes(test::page_work_pdf("groups", 1));
  std::string zigzag = "0 G 0 w 10 10 m ";
  for (int i = 0; i < 200000; ++i)
    zigzag += std::to_string(10 + i / 400) + " " + std::to_string(10 + i % 2) + " l ";
  const Bytes path = test::to_bytes(test::make_pdf({{"/MediaBox [0 0 595 842]", zigzag + "S"}}));
  const Bytes walls = test::to_bytes(test::make_pdf({{"/MediaBox [0 0 595 842]", strokes}}));
  struct Case {
    const char* name;
    const Bytes& pdf;
    bool mask;  // the wall mask, else the plan raster
    PdfPageLimits limits;
  };
  const PdfPageLimits usual;
  const PdfPageLimits brief{std::chrono::milliseconds(1), usual.memory};
  const PdfPageLimits small{usual.time, std::size_t{16} << 20};
  const PdfPageLimits tiny{usual.time, std::size_t{1} << 20};
  const std::vector<Case> cases = {
      {"50 page fills in 1 ms", fills, false, brief},
      {"a page-size group in 16 MiB", group, false, small},
      {"20,000 strokes in 1 ms", walls, false, brief},
      {"a wall mask of 20,000 strokes in 1 ms", walls, true, brief},
      {"a wall mask of a 200,000-segment path in 1 MiB", path, true, tiny},
  };
  for (const Case& c : cases) {
    std::string text;
    {
      const test::ScopedPdfPageLimits limits(c.limits);
      text =
          c.mask ? text_of(render_pdf_wall_mask(c.pdf, 0, 1448, 2048)) : text_of(render_pdf_page(c.pdf, 0));
    }
    EXPECT_EQ(text, refused) << c.name;
    // Under the usual limits the same page draws.
    const test::ScopedPdfPageLimits unhurried(test::kUnhurriedPdfPages);
    EXPECT_EQ(
        c.mask ? text_of(render_pdf_wall_mask(c.pdf, 0, 1448, 2048)) : text_of(render_pdf_page(c.pdf, 0)),
        "ok")
        << c.name;
  }
}

TEST(PdfPageCount, CountsPagesOrExplains) {
  EXPECT_EQ(pdf_page_count(pdf_of({})).value(), 0u);
  EXPECT_EQ(pdf_page_count(pdf_of({{}, {}, {}})).value(), 3u);
  auto bad = pdf_page_count(test::to_bytes("%PDF-1.4 nothing else"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(describe_file_error(bad.error()).rfind("invalid file: cannot read PDF: ", 0), 0u);
}

class ImportPdf : public test::PlanFilesTest {};

// Narrow pages render to a few pixel columns, which keeps many-page files cheap.
std::vector<PdfPage> narrow_pages(int n) {
  std::vector<PdfPage> pages;
  for (int i = 0; i < n; ++i)
    pages.push_back({"/MediaBox [0 0 " + std::to_string(1 + i % 3) + " 1000]", "0 0 0 rg 0 0 1 1 re f"});
  return pages;
}

TEST_F(ImportPdf, KeepsAtMostFortyPagesInOrder) {
  const Bytes pdf = pdf_of(narrow_pages(45));
  const auto path = put("plans.PDF", pdf);
  auto plans = import_plans(path);
  ASSERT_TRUE(plans.ok()) << describe_file_error(plans.error());
  ASSERT_EQ(plans->size(), 40u);
  for (uint64_t k = 0; k < 40; ++k) {
    const ImportedPlan& p = (*plans)[k];
    EXPECT_EQ(p.page, k);
    EXPECT_EQ(p.ext, "png");
    ASSERT_TRUE(p.pdf.has_value());
    EXPECT_EQ(*p.pdf, pdf);
    // One copy of the PDF for all pages, however many there are.
    EXPECT_TRUE(p.pdf->shares_buffer_with(*(*plans)[0].pdf)) << k;
    EXPECT_EQ(p.bytes, render_pdf_page(pdf, k).value()) << k;
    // Page widths cycle through 1, 2 and 3 pt over 1000 pt.
    const uint32_t widths[] = {4, 8, 12};
    EXPECT_EQ(p.image, (PlanImageSize{widths[k % 3], 4096})) << k;
  }
  auto first = import_plan(path);
  ASSERT_TRUE(first.ok()) << describe_file_error(first.error());
  EXPECT_EQ(*first, (*plans)[0]);
  EXPECT_EQ(floor_plan_copy(std::move(*first)), (StoredPlan{RasterBytes{"png", (*plans)[0].bytes}, pdf, 0}));
}

// The import draws the pages of one lane into one pixel buffer: a page after
// a larger, darker one, or one that needs a larger buffer, must come out as
// when it is rendered on its own.
TEST_F(ImportPdf, PagesDrawnIntoAReusedBufferEqualPagesRenderedAlone) {
  const std::vector<PdfPage> pages = {
      {"/MediaBox [0 0 200 1000]", "0 0 0 rg 0 0 200 1000 re f"},
      {"/MediaBox [0 0 60 1000]", "0.2 0.4 0.6 rg 0 0 60 1000 re f"},
      {"/MediaBox [0 0 1000 120]", "0 0 1 rg 0 0 10 10 re f"},
      {"/MediaBox [0 0 90 1000] /Rotate 90", "1 0 0 rg 0 0 45 500 re f"},
      {"/MediaBox [0 0 150 1000]", ""},
      {"/MediaBox [0 0 80 1000]", "0 1 0 rg 10 10 20 20 re f"},
      {"/MediaBox [0 0 100 1000]", ""},
  };
  const Bytes pdf = pdf_of(pages);
  auto plans = import_plans(put("mixed.pdf", pdf));
  ASSERT_TRUE(plans.ok()) << describe_file_error(plans.error());
  ASSERT_EQ(plans->size(), pages.size());
  for (uint64_t k = 0; k < pages.size(); ++k)
    EXPECT_EQ((*plans)[k].bytes, render_pdf_page(pdf, k).value()) << k;
  // The blank pages really are blank: nothing of the pages drawn before them.
  for (uint64_t k : {4u, 6u}) {
    auto img = decode_plan_image("png", (*plans)[k].bytes);
    ASSERT_TRUE(img.ok());
    EXPECT_TRUE(std::all_of(img->pixels.begin(), img->pixels.end(), [](uint8_t v) { return v == 255; })) << k;
  }
}

TEST_F(ImportPdf, EmptyDamagedAndBrokenPages) {
  const auto empty = put("empty.pdf", pdf_of({}));
  auto none = import_plans(empty);
  ASSERT_TRUE(none.ok()) << describe_file_error(none.error());
  EXPECT_TRUE(none->empty());
  auto first = import_plan(empty);
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(describe_file_error(first.error()), "invalid file: the PDF has no page 1");

  const auto damaged = put("damaged.pdf", test::to_bytes("%PDF-1.7\n1 0 obj << /Type"));
  EXPECT_EQ(text_of(import_plan(damaged)).rfind("invalid file: cannot read PDF: ", 0), 0u);
  EXPECT_EQ(text_of(import_plans(damaged)).rfind("invalid file: cannot read PDF: ", 0), 0u);

  // The tree promises six pages but lists two: pages 3 to 6 cannot be loaded.
  // The whole import fails, with the first failing page, rather than
  // returning the first two; the reader's own text stays in the worker.
  const auto broken = put("broken.pdf", test::to_bytes(test::make_pdf(narrow_pages(6), "", "3 0 R 5 0 R")));
  auto plans = import_plans(broken);
  ASSERT_FALSE(plans.ok());
  EXPECT_EQ(describe_file_error(plans.error()),
            "invalid file: cannot read PDF: page 3 cannot be read");
}

}  // namespace
}  // namespace varnoke
