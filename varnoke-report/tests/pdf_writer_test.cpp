/*
 * Tests the PDF writer at two levels: the exact bytes of objects, cross-reference table and
 * streams, and what external tools read, extract or render from the same file. Tests build a
 * document, draw on its current page, and move it into write_pdf, which consumes it, so all
 * drawing has to come first. The bytes are then searched as text and written to a temporary folder
 * for the tools. Object numbers and coordinates are worked out by hand, so a change in object
 * order or page layout shows up here.
 */
#include <varnoke/report/pdfdoc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include <varnoke/report/pdf_text.hpp>

#include "pdf_check.hpp"

namespace varnoke::pdf {
namespace {

using testing::TempDir;

// Built from the byte range, so zero bytes inside image data do not end the string.
std::string as_text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Deterministic filler, so two runs give the same file. The alpha bytes vary too, which makes most
// pixels partly transparent; with seed 1 the first pixel's alpha is 3 * 37 + 11 = 122.
Rgba8Image pattern(uint32_t w, uint32_t h, uint8_t seed) {
  Rgba8Image img{w, h, std::vector<uint8_t>(uint64_t{w} * h * 4)};
  for (uint64_t i = 0; i < img.pixels.size(); ++i)
    img.pixels[i] = static_cast<uint8_t>((i * 37 + seed * 11 + (i >> 2) * 5) & 0xFF);
  return img;
}

// Every "N 0 obj" sits at the offset the cross-reference table gives it, and
// the trailer's startxref points at the table.
void expect_consistent_xref(const std::string& file, std::size_t objects) {
  // The leading line feed keeps the search from matching inside "startxref". If no table is found,
  // npos + 1 wraps to 0 and the comparison with the head fails there.
  const auto xref = file.rfind("\nxref\n") + 1;
  const auto startxref = file.rfind("startxref\n");
  ASSERT_NE(startxref, std::string::npos);
  EXPECT_EQ(std::stoull(file.substr(startxref + 10)), xref);
  // The count includes entry 0, the head of the free list, so a file with 7 objects has 8 entries.
  const std::string head = "xref\n0 " + std::to_string(objects) + "\n0000000000 65535 f\r\n";
  ASSERT_EQ(file.compare(xref, head.size(), head), 0) << file.substr(xref, 40);
  for (std::size_t i = 1; i < objects; ++i) {
    // Entries are exactly 20 bytes: ten digits of offset, then " 00000 n" with CR LF. Entry 0 is
    // already part of the head, so object 1 comes directly after it.
    const std::string entry = file.substr(xref + head.size() + (i - 1) * 20, 20);
    ASSERT_EQ(entry.substr(10), " 00000 n\r\n");
    const std::string obj = std::to_string(i) + " 0 obj\n";
    EXPECT_EQ(file.compare(std::stoull(entry.substr(0, 10)), obj.size(), obj), 0) << "object " << i;
  }
  // Nothing may follow %%EOF, not even a line feed.
  EXPECT_TRUE(file.ends_with("trailer\n<<\n  /Size " + std::to_string(objects) +
                             "\n  /Root 1 0 R\n  /Info 3 0 R\n>>\nstartxref\n" + std::to_string(xref) +
                             "\n%%EOF"));
}

std::string object_text(const std::string& file, int number) {
  // The line feed in front keeps "1 0 obj" from matching the end of "11 0 obj".
  std::string open = "\n";
  open += std::to_string(number);
  open += " 0 obj\n";
  const auto at = file.find(open);
  // A missing object gives an empty string, in which any search for absent text succeeds. Such a
  // check needs another one proving that the object exists.
  if (at == std::string::npos) return {};
  return file.substr(at + 1, file.find("\nendobj\n", at) - at);
}

TEST(PdfWriter, OnePageFileLayout) {
  PdfDocument doc = new_pdf_document("Plan", "Header", "Footer");
  draw_text(doc, 48, 82, "Hello", 12, false, INK);
  const std::string file = as_text(write_pdf(std::move(doc)));
  EXPECT_EQ(file.substr(0, 16), std::string("%PDF-1.7\n%\x80\x80\x80\x80\n\n", 16));
  // Seven objects and the free entry: catalog, page tree, info, two fonts, one page and its
  // content.
  expect_consistent_xref(file, 8);
  EXPECT_EQ(object_text(file, 1), "1 0 obj\n<<\n  /Type /Catalog\n  /Pages 2 0 R\n>>\n");
  EXPECT_EQ(object_text(file, 2), "2 0 obj\n<<\n  /Type /Pages\n  /Kids [6 0 R]\n  /Count 1\n>>\n");
  EXPECT_EQ(object_text(file, 3),
            "3 0 obj\n<<\n  /Title (Plan)\n  /Creator (Varnoke Heatmap)\n"
            "  /Producer (Varnoke Heatmap \\(varnoke-report\\))\n>>\n");
  EXPECT_EQ(object_text(file, 5),
            "5 0 obj\n<<\n  /Type /Font\n  /Subtype /Type1\n  /BaseFont /Helvetica-Bold\n"
            "  /Encoding /WinAnsiEncoding\n>>\n");
  EXPECT_EQ(object_text(file, 6),
            "6 0 obj\n<<\n  /Type /Page\n  /MediaBox [0 0 595 842]\n  /Parent 2 0 R\n  /Contents 7 0 R\n"
            "  /Resources <<\n    /Font <<\n      /F1 4 0 R\n      /F2 5 0 R\n    >>\n  >>\n>>\n");
  // The content without its last line feed, and its length.
  const std::string content = object_text(file, 7);
  // The line feed before "endstream" separates and is not data, so /Length must leave it out.
  const auto data = content.find("stream\n") + 7;
  const auto end = content.find("\nendstream");
  EXPECT_EQ(content.substr(0, data),
            "7 0 obj\n<<\n  /Length " + std::to_string(end - data) + "\n>>\nstream\n");
  EXPECT_TRUE(content.compare(data, 17, "0.06 0.09 0.16 rg") == 0);
  // Shows that the line feed found above is the separator alone and not a second one after the
  // data.
  EXPECT_NE(content[end - 1], '\n');
  // Page 1 carries the footer only.
  EXPECT_NE(content.find("(Footer) Tj"), std::string::npos);
  EXPECT_NE(content.find("(1 / 1) Tj"), std::string::npos);
  EXPECT_EQ(content.find("(Varnoke Heatmap) Tj"), std::string::npos);
  EXPECT_EQ(content.find("Header"), std::string::npos);
  TempDir dir;
  testing::expect_sound_pdf(
      testing::write_file(dir.path() / "one.pdf", std::vector<uint8_t>(file.begin(), file.end())), 1, "Plan");
}

TEST(PdfWriter, ObjectNumbersWithLogoImagesAndPages) {
  const Rgba8Image logo = pattern(4, 4, 1);
  PdfDocument doc = new_pdf_document("Numbers", "Site", "Footer", &logo);
  // The logo takes index 0 and object 6, so these images get indices 1 to 20 and objects 7 to 26.
  // The pages follow in pairs with their contents: 27 and 28 up to 43 and 44.
  for (int i = 0; i < 20; ++i) add_image(doc, pattern(3, 2, static_cast<uint8_t>(i)));
  // Starts at 1 because a new document already has its first page; eight more make nine.
  for (int p = 1; p < 9; ++p) new_page(doc);
  // Draws on the current page, which is now the last. Index 5 counts from 0, so it is named Im6
  // and is object 6 + 5 = 11.
  draw_image(doc, 5, 48, 100, 30, 20);
  const auto bytes = write_pdf(std::move(doc));
  const std::string file = as_text(bytes);
  expect_consistent_xref(file, 45);
  EXPECT_NE(object_text(file, 6).find("/Width 4\n  /Height 4\n"), std::string::npos);
  EXPECT_NE(object_text(file, 26).find("/Subtype /Image"), std::string::npos);
  EXPECT_NE(object_text(file, 27).find("/Contents 28 0 R"), std::string::npos);
  // Page 1 shows no image: no XObject entry. Page 9 shows the logo (header)
  // and image 5 (object 11) in first-use order.
  EXPECT_EQ(object_text(file, 27).find("XObject"), std::string::npos);
  // Im6 stands before Im1 although the logo was registered first, so the header's logo counts as
  // used after the page body.
  EXPECT_NE(object_text(file, 43).find("    /XObject <<\n      /Im6 11 0 R\n      /Im1 6 0 R\n    >>\n"),
            std::string::npos);
  EXPECT_NE(object_text(file, 43).find("/Contents 44 0 R"), std::string::npos);
  EXPECT_NE(
      object_text(file, 2).find("/Kids [27 0 R 29 0 R 31 0 R 33 0 R 35 0 R 37 0 R 39 0 R 41 0 R 43 0 R]"),
      std::string::npos);

  TempDir dir;
  const auto path = testing::write_file(dir.path() / "numbers.pdf", bytes);
  testing::expect_sound_pdf(path, 9, "Numbers");
  // Every registered image, on the pages that show it: the logo on pages 2..9.
  const auto listed = testing::pdf_image_list(path);
  std::vector<int> logo_pages;
  for (const auto& l : listed) {
    EXPECT_EQ(l.color, "rgb");
    EXPECT_EQ(l.bpc, 8);
    // Width 4 singles out the logo, as the other images are 3 wide.
    if (l.width == 4) logo_pages.push_back(l.page);
  }
  EXPECT_EQ(logo_pages, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(PdfWriter, FurnitureTextsAndAlignment) {
  const Rgba8Image logo = pattern(2, 2, 3);
  // The em dash forces the title out of ASCII, and the unmatched parenthesis would break a literal
  // string that was not escaped.
  PdfDocument doc =
      new_pdf_document("Informe \xE2\x80\x94 Oficina (vieja", "Oficina central", "Pie año 2026", &logo);
  // The literal is cut before "al" because a is a hex digit and would be taken into the escape
  // \xB1.
  draw_text(doc, 48, 100,
            "Cobertura \xE2\x89\xA5 -67 dBm \xE2\x80\x93 se\xC3\xB1"
            "al",
            10, false, BODY);
  for (int p = 1; p < 12; ++p) new_page(doc);
  const auto bytes = write_pdf(std::move(doc));
  const std::string file = as_text(bytes);
  // The title is not printable ASCII: UTF-16BE; the Creator stays literal.
  EXPECT_NE(object_text(file, 3).find("/Title <FEFF0049006E0066006F0072006D0065002020140020004F"),
            std::string::npos);
  EXPECT_NE(object_text(file, 3).find("/Creator (Varnoke Heatmap)"), std::string::npos);
  // "3 / 12" is drawn at 547 - w with w its width * 7.5 / 1000 * 1.05.
  const float w = text_width("3 / 12", 7.5f, false) * 1.05f;
  // Formatted with the writer's own number function so the digits match the file. The six
  // characters add up to 2502 thousandths, so w is 18.765 * 1.05 = 19.70 and x is about 527.30.
  std::string x;
  append_pdf_number(x, 547 - w);
  std::string pdf_y;
  // PDF measures y from the bottom of the page, while drawing measures from the top. The baseline
  // lies 0.8 of the size below the text's top at 806, giving 842 - 806 - 6 = 30.
  append_pdf_number(pdf_y, 842 - 806 - 0.8f * 7.5f);
  EXPECT_NE(file.find(x + " " + pdf_y + " Td\n(3 / 12) Tj"), std::string::npos) << x;

  TempDir dir;
  const auto path = testing::write_file(dir.path() / "furniture.pdf", bytes);
  testing::expect_sound_pdf(path, 12, "Informe \xE2\x80\x94 Oficina (vieja");
  const std::string text = testing::pdf_text(path);
  EXPECT_NE(text.find("Cobertura >= -67 dBm \xE2\x80\x93 se\xC3\xB1"
                      "al"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Pie a\xC3\xB1o 2026"), std::string::npos);

  const auto words = testing::pdf_words(path);
  // The position checks run only on words that are found, so the flags make a missing word fail as
  // well.
  bool saw_number = false, saw_header = false, saw_header_on_cover = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto& word = words[i];
    // The page number's first word starts where it was placed.
    if (word.page == 3 && word.text == "3" && i + 2 < words.size() && words[i + 2].text == "12") {
      EXPECT_NEAR(word.x_min, 547 - w, 0.01);
      saw_number = true;
    }
    // Regular Helvetica measures exactly: the header ends at 547.
    if (word.text == "central") {
      if (word.page == 1) saw_header_on_cover = true;
      if (word.page == 2) {
        EXPECT_NEAR(word.x_max, 547, 0.01);
        saw_header = true;
      }
    }
  }
  EXPECT_TRUE(saw_number);
  EXPECT_TRUE(saw_header);
  EXPECT_FALSE(saw_header_on_cover);
}

TEST(PdfWriter, StreamAndBytesAgreeAndImagesAreFreed) {
  // Builds the document anew for each call, since write_pdf takes it over. Equal output from two
  // builds also means that nothing in the file depends on the time or on chance.
  auto make = [] {
    PdfDocument doc = new_pdf_document("S", "H", "F");
    add_image(doc, pattern(8, 8, 7));
    fill_rect(doc, 10, 10, 20, 20, BLUE);
    return doc;
  };
  std::ostringstream out;
  write_pdf(make(), out);
  const auto bytes = write_pdf(make());
  EXPECT_EQ(out.str(), as_text(bytes));
  TempDir dir;
  testing::expect_sound_pdf(testing::write_file(dir.path() / "s.pdf", bytes), 1, "S");
}

// Images come back from the file as their pixels composited over white, and
// poppler at 288 dpi draws an image placed at 1 pt per pixel pixel for
// pixel; a rectangle placed at the top-left shows there (the y flip).
TEST(PdfWriter, ImagesRoundTripThroughPoppler) {
  Rgba8Image img = pattern(37, 23, 9);
  // Makes every fourth pixel opaque, starting with the first, so the image mixes plain copies with
  // pixels blended over white.
  for (std::size_t i = 3; i < img.pixels.size(); i += 16) img.pixels[i] = 255;
  PdfDocument doc = new_pdf_document("Images", "H", "F");
  fill_rect(doc, 0, 0, 20, 10, Rgb{1, 0, 0});
  const uint32_t index = add_image(doc, img);
  draw_image(doc, index, 100, 200, 37, 23);
  const auto bytes = write_pdf(std::move(doc));

  TempDir dir;
  const auto path = testing::write_file(dir.path() / "images.pdf", bytes);
  testing::expect_sound_pdf(path, 1, "Images");
  const auto listed = testing::pdf_image_list(path);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].page, 1);
  EXPECT_EQ(listed[0].width, 37u);
  EXPECT_EQ(listed[0].height, 23u);

  // The expected colours hold 3 bytes per pixel, while decoded PNGs hold 4, hence the different
  // strides in the comparisons below.
  std::vector<uint8_t> rgb(37 * 23 * 3);
  rgba_over_white(img.pixels.data(), 37 * 23, rgb.data());
  // Sharing the folder with the later render is fine because the names differ: "img-" here,
  // "page1" there.
  const auto extracted = testing::pdf_extracted_images(path, dir);
  ASSERT_EQ(extracted.size(), 1u);
  ASSERT_EQ(extracted[0].width, 37u);
  ASSERT_EQ(extracted[0].height, 23u);
  for (uint64_t i = 0; i < 37 * 23; ++i)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(extracted[0].pixels[4 * i + c], rgb[3 * i + c]) << i;

  const Rgba8Image page = testing::pdf_render_page(path, 1, 288, dir);
  // 288 dpi is 4 pixels per point, so 595 x 842 pt becomes 2380 x 3368. The size is asserted
  // before the pixels are indexed.
  ASSERT_EQ(page.width, 2380u);
  ASSERT_EQ(page.height, 3368u);
  auto px = [&](uint32_t x, uint32_t y, int c) {
    return page.pixels[4 * (uint64_t{y} * page.width + x) + c];
  };
  EXPECT_EQ(px(2, 2, 0), 255);
  EXPECT_EQ(px(2, 2, 1), 0);
  // Pixel 78, 38 is the point 19.5, 9.5 and pixel 82, 42 is 20.5, 10.5, on either side of the
  // corner. Green tells red (0) from white (255).
  EXPECT_EQ(px(78, 38, 1), 0);                // inside the 20 x 10 pt rectangle
  EXPECT_EQ(px(82, 42, 1), 255);              // outside it
  // A rectangle drawn without the y flip would appear here.
  EXPECT_EQ(px(2, page.height - 3, 1), 255);  // nothing at the bottom-left
  // Each image pixel covers a block of 4 x 4 page pixels, and adding 2 samples near its middle,
  // away from edges. Image pixel 0, 0 is read at 402, 802.
  for (uint32_t y = 0; y < 23; ++y)
    for (uint32_t x = 0; x < 37; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(px(4 * (100 + x) + 2, 4 * (200 + y) + 2, c), rgb[3 * (y * 37 + x) + c]) << x << "," << y;
}

// A small golden file: the writer's every byte for one page with each kind
// of primitive and an image.
TEST(PdfWriter, MatchesTheGoldenFile) {
  const Rgba8Image logo = pattern(2, 2, 5);
  PdfDocument doc = new_pdf_document("Golden (1)", "Header", "Footer", &logo);
  // The size 12.5, like the height 20.25 below, puts fractional numbers into the expected bytes.
  draw_text(doc, 48, 82,
            "Se\xC3\xB1"
            "al \xE2\x89\xA5 -67",
            12.5f, true, INK);
  fill_rect(doc, 48, 120, 100, 20.25f, TILE_FILL);
  draw_hline(doc, 48, 150, 499, RULE, 0.5f);
  draw_rounded_rect(doc, 48, 160, 120, 40, 8, TILE_FILL, RULE);
  // Drawn explicitly through its index, because the first page has no header that would show the
  // logo.
  draw_image(doc, doc.logo, 60, 210, 40, 40);
  const auto bytes = write_pdf(std::move(doc));
  // Read before the update below, so a run that rewrites the file still compares with the old
  // bytes. After a change in output that run fails and the next one passes.
  const auto golden = testing::read_file(VARNOKE_TEST_DATA "/one_page.pdf");
  // An unset or empty variable leaves the stored file alone.
  if (const char* update = std::getenv("VARNOKE_UPDATE_GOLDEN"); update && *update)
    testing::write_file(VARNOKE_TEST_DATA "/one_page.pdf", bytes);
  EXPECT_EQ(as_text(bytes), as_text(golden));
  TempDir dir;
  testing::expect_sound_pdf(testing::write_file(dir.path() / "golden.pdf", bytes), 1, "Golden (1)");
}

}  // namespace
}  // namespace varnoke::pdf
