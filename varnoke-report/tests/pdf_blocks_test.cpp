#include <varnoke/report/pdf_blocks.hpp>

#include <gtest/gtest.h>

#include <array>
#include <sstream>

#include <varnoke/report/pdf_text.hpp>

#include "pdf_check.hpp"

namespace varnoke::pdf {
namespace {

std::string num(float v) {
  std::string s;
  append_pdf_number(s, v);
  return s;
}

int count(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (auto at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// The x operands of every Td on the page, in order.
std::vector<std::string> text_xs(const PdfPage& page) {
  std::vector<std::string> xs;
  std::istringstream in(page.content);
  for (std::string line; std::getline(in, line);)
    if (line.ends_with(" Td")) xs.push_back(line.substr(0, line.find(' ')));
  return xs;
}

Rgba8Image blank(uint32_t w, uint32_t h) {
  return Rgba8Image{w, h, std::vector<uint8_t>(uint64_t{w} * h * 4, 255)};
}

TEST(SectionHeading, SpacingAndPageBreaks) {
  struct Case {
    float y;
    float y_after;
    std::size_t pages;
  };
  const Case cases[] = {
      {82, 138, 1},   // top of a page: no extra 14 pt
      {84, 154, 1},   // 84 + 14 + 18 + 28 + 10
      {694, 764, 1},  // 694 + 90 = 784 still fits
      {700, 138, 2},  // 700 + 90 > 784
  };
  for (const auto& c : cases) {
    PdfDocument doc = new_pdf_document("", "", "");
    doc.y = c.y;
    add_section_heading(doc, "Resumen", "Title", "");
    EXPECT_EQ(doc.y, c.y_after) << c.y;
    EXPECT_EQ(doc.pages.size(), c.pages) << c.y;
  }
  PdfDocument doc = new_pdf_document("", "", "");
  add_section_heading(doc, "cómo funciona", "Title", "An intro");
  EXPECT_NE(doc.pages[0].content.find(num(842 - 84 - 0.8f * 8.5f) + " Td\n<43D34D4F2046554E43494F4E41> Tj"),
            std::string::npos);
  EXPECT_EQ(doc.y, 82 + 18 + 28 + 1 + 14 + 10);
}

TEST(Paragraph, FlowsLineByLineOverPages) {
  PdfDocument doc = new_pdf_document("", "", "");
  doc.y = 770;
  add_paragraph(doc, "one\ntwo\nthree", 10, false, BODY, 5, 499);
  // 770 + 14 = 784 fits; the second line does not.
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(count(doc.pages[0].content, " Tj"), 1);
  EXPECT_EQ(count(doc.pages[1].content, " Tj"), 2);
  EXPECT_EQ(text_xs(doc.pages[1]), (std::vector<std::string>{"53", "53"}));
  EXPECT_FLOAT_EQ(doc.y, 82 + 28);

  PdfDocument empty = new_pdf_document("", "", "");
  add_paragraph(empty, "", 10, false, BODY, 0, 499);
  EXPECT_FLOAT_EQ(empty.y, 96);
}

TEST(Subheading, KeepsRoomForWhatFollows) {
  PdfDocument doc = new_pdf_document("", "", "");
  doc.y = 745;  // 745 + 3.5 x 12 > 784
  add_subheading(doc, "Sub", 12);
  EXPECT_EQ(doc.pages.size(), 2u);
  EXPECT_FLOAT_EQ(doc.y, 82 + 0.7f * 12 + 1.4f * 12 + 0.25f * 12);
}

TEST(StatTiles, EqualTilesAndValueSizes) {
  PdfDocument doc = new_pdf_document("", "", "");
  add_stat_tiles(doc, {});
  EXPECT_TRUE(doc.pages[0].content.empty());
  EXPECT_EQ(doc.y, 82);

  const std::vector<StatTile> tiles = {
      {"100.0 %", "Coverage of the floor", BLUE},
      {"12.345 m\xC2\xB2", "Largest gap", INK},
      {"3", "a label long enough to need three lines in a narrow tile of a row of four", INK},
      {"4", "", INK},
  };
  add_stat_tiles(doc, tiles);
  EXPECT_EQ(doc.y, 152);
  const auto xs = text_xs(doc.pages[0]);
  // Values at x + 12, tiles at 48, 175.25, 302.5, 429.75.
  ASSERT_GE(xs.size(), 6u);
  EXPECT_EQ(xs[0], "60");
  EXPECT_EQ(xs[2], "187.25");
  const std::string& c = doc.pages[0].content;
  EXPECT_NE(c.find("/F2 20 Tf\n60 "), std::string::npos);      // 7 bytes
  EXPECT_NE(c.find("/F2 15 Tf\n187.25 "), std::string::npos);  // 10 bytes
  EXPECT_NE(c.find("/F2 20 Tf\n314.5 "), std::string::npos);
  EXPECT_NE(c.find("/F2 20 Tf\n441.75 "), std::string::npos);
  // The long label keeps its first two lines: 2 + 1 + 2 + 1 + 4 values... count
  // the label lines drawn in the third tile (at x = 314.5).
  EXPECT_EQ(count(c, "\n314.5 "), 3);  // the value and two label lines

  PdfDocument low = new_pdf_document("", "", "");
  low.y = 717;  // 717 + 68 > 784
  add_stat_tiles(low, tiles);
  EXPECT_EQ(low.pages.size(), 2u);
}

TEST(Figure, ScalesCentresAndBreaks) {
  PdfDocument doc = new_pdf_document("", "", "");
  add_figure(doc, "Map", "", blank(1400, 900), 192);
  // Height limits: 298.67 x 192 pt, centred at 148.17.
  const float s = std::min(475.0f / 1400, 192.0f / 900);
  const float w = 1400 * s;
  const std::string cm = num(w) + " 0 0 " + num(900 * s) + " " + num(60 + (475 - w) / 2) + " " +
                         num(842 - (82 + 12 + 22.0f) - 900 * s) + " cm";
  EXPECT_NE(doc.pages[0].content.find(cm), std::string::npos) << cm;
  EXPECT_NEAR(w, 298.67f, 0.01f);
  EXPECT_NEAR(60 + (475 - w) / 2, 148.17f, 0.01f);
  EXPECT_FLOAT_EQ(doc.y, 82 + 22 + 192 + 24 + 10);
  ASSERT_EQ(doc.images.size(), 1u);

  // A caption line adds 11.5 pt; a figure taller than the page opens one even
  // at the top, leaving that page empty.
  PdfDocument tall = new_pdf_document("", "", "");
  add_figure(tall, "Tall", "caption", blank(10, 2000), 5000);
  EXPECT_EQ(tall.pages.size(), 2u);
  EXPECT_TRUE(tall.pages[0].content.empty());
  // A zero-height image with no room: 0 / 0 is not a number, so the width
  // governs (475 pt wide, 0 high).
  PdfDocument flat = new_pdf_document("", "", "");
  add_figure(flat, "Flat", "", blank(10, 0), 0);
  EXPECT_EQ(flat.pages.size(), 1u);
  EXPECT_NE(flat.pages[0].content.find("475 0 0 0 60 "), std::string::npos);
  EXPECT_FLOAT_EQ(flat.y, 82 + 22 + 24 + 10);
}

// The box of the image drawn by the page's last "cm" operation, in page
// coordinates from the top: x, y, width, height.
std::array<float, 4> last_image_box(const PdfPage& page) {
  const std::size_t at = page.content.rfind(" cm\n");
  const std::size_t line = page.content.rfind('\n', at - 1) + 1;
  std::istringstream in(page.content.substr(line, at - line));
  float w, b, c, h, x, y;
  in >> w >> b >> c >> h >> x >> y;
  return {x, kPageHeight - y - h, w, h};
}

const FigureLegend kLegendCases[] = {
    {"Señal (dBm) · 2.4 GHz", 0, {}},
    {"SNR (dB) · 5 GHz", 1, {}},
    {"APs que se escuchan · 6 GHz", 3, {}},
    {"Overlapping radios · 2.4 GHz", 4, {}},
    {"Cumple requisitos · 5 GHz", 5, {"No cumple", "Cumple"}},
    {"Requirements met · 5 GHz", 5, {"Fails", "Meets"}},
    {"Diferencia (dB)", 255, {}},
};

TEST(FigureLegend, EveryTickWithinTheBarAndApart) {
  for (const FigureLegend& legend : kLegendCases) {
    const FigureLegendLayout l = figure_legend_layout(legend);
    SCOPED_TRACE(legend.title);
    EXPECT_GE(l.width, 190);
    EXPECT_LE(l.width, 475);
    EXPECT_LE(l.title.x + l.title.width, l.width - 8);
    EXPECT_EQ(l.title.size, kLegendTitleSize);
    ASSERT_FALSE(l.ticks.empty());
    if (legend.metric <= 2 || legend.metric == 255) {
      // The end labels of a continuous scale end at the bar's ends.
      EXPECT_EQ(l.ticks.front().x, l.bar_x);
      EXPECT_FLOAT_EQ(l.ticks.back().x + l.ticks.back().width, l.bar_x + l.bar_width);
    }
    for (std::size_t i = 0; i < l.ticks.size(); ++i) {
      const LegendTextBox& t = l.ticks[i];
      EXPECT_EQ(t.size, kLegendTickSize) << t.text;
      EXPECT_GE(t.x, l.bar_x) << t.text;
      EXPECT_LE(t.x + t.width, l.bar_x + l.bar_width) << t.text;
      EXPECT_GT(t.y, l.bar_y + l.bar_height) << t.text;
      EXPECT_LE(t.y + t.size, l.height) << t.text;
      if (i > 0) {
        EXPECT_GE(t.x - (l.ticks[i - 1].x + l.ticks[i - 1].width), 3) << t.text;
      }
    }
  }
  // Labels too long for the smallest box widen it.
  const FigureLegend long_labels{"Meets", 5, {std::string(60, 'n'), std::string(60, 'm')}};
  EXPECT_GT(figure_legend_layout(long_labels).width, 190);
}

TEST(Figure, LegendBesideOrUnderTheMapAtOneSize) {
  // Maps of a tall, a square, an ordinary and a wide plan (pixels of the
  // report's band maps): the legend's text has one size on all, map and
  // legend share the 192 pt and neither overlaps the other.
  struct Case {
    const char* plan;
    uint32_t w, h;
    bool beside;
  };
  const Case cases[] = {{"tall", 96, 720, true},
                        {"small", 720, 480, true},
                        {"ordinary", 1400, 1000, true},
                        {"wide", 1400, 70, false},
                        {"landscape", 1400, 500, false}};
  const FigureLegend& legend = kLegendCases[0];
  const FigureLegendLayout l = figure_legend_layout(legend);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plan);
    PdfDocument doc = new_pdf_document("", "", "");
    add_figure(doc, "Map", "", encode_pdf_image(blank(c.w, c.h)), 192, &legend);
    const PdfPage& page = doc.pages[0];
    const auto [x, y, w, h] = last_image_box(page);
    EXPECT_NEAR(w / h, float(c.w) / float(c.h), 0.01f);
    EXPECT_EQ(count(page.content, "/F2 8.5 Tf"), 1);  // the legend's title
    EXPECT_EQ(count(page.content, "/F1 7.5 Tf"), 6);  // six ticks, all one size
    const float top = 82 + 12 + 22;
    EXPECT_GE(x, 60);
    EXPECT_LE(x + w, 535);
    EXPECT_GE(y, top - 0.01f);
    if (c.beside) {
      EXPECT_NEAR(h, std::min(192.0f, (475 - 12 - l.width) * float(c.h) / float(c.w)), 0.01f);
      EXPECT_LE(x + w + 12 + l.width, 535.01f);
      EXPECT_FLOAT_EQ(doc.y, 82 + 22 + std::max(h, l.height) + 24 + 10);
    } else {
      EXPECT_LE(h + 6 + l.height, 192.01f);
      EXPECT_FLOAT_EQ(doc.y, 82 + 22 + h + 6 + l.height + 24 + 10);
    }
  }
}

// Every image's box on the page (x, y from the top, width, height).
std::vector<std::array<float, 4>> image_boxes(const PdfPage& page) {
  std::vector<std::array<float, 4>> out;
  std::istringstream in(page.content);
  for (std::string line; std::getline(in, line);) {
    if (!line.ends_with(" cm")) continue;
    std::istringstream nums(line);
    float w, b, c, h, x, y;
    nums >> w >> b >> c >> h >> x >> y;
    if (b == 0 && c == 0 && w > 0 && h > 0) out.push_back({x, kPageHeight - y - h, w, h});
  }
  return out;
}

TEST(BandMapFigure, TallPlansTallerAndTwoToARowOthersAsBefore) {
  // The report's band maps (their pixels) of a tall wing, a corridor, an
  // ordinary office and a small room, two of them placed as the band page
  // places them, under its heading and tiles.
  struct Case {
    const char* plan;
    uint32_t w, h;
    std::size_t columns;
  };
  const Case cases[] = {{"tall wing 10 x 75 m", 200, 1500, 2},
                        {"corridor 200 x 10 m", 1400, 70, 1},
                        {"office 40 x 25 m", 800, 500, 1},
                        {"small room 9 x 6 m", 720, 480, 1}};
  const FigureLegend& legend = kLegendCases[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plan);
    const BandMapFigure how = band_map_figure(float(c.w), float(c.h), legend);
    EXPECT_EQ(how.columns, c.columns);
    PdfDocument doc = new_pdf_document("", "", "");
    doc.y = 223;
    // The longest caption of a band map.
    const std::string caption =
        "Como la SNR, pero restando también la señal de otros APs en el mismo canal o en canales que "
        "comparten espectro. Los APs en canales distintos no interfieren.";
    std::vector<Figure> row;
    for (std::size_t i = 0; i < how.columns; ++i)
      row.push_back({"Map", caption, encode_pdf_image(blank(c.w, c.h)), how.max_height, &legend});
    add_figure_row(doc, std::move(row));
    ASSERT_EQ(doc.pages.size(), 1u);  // the row fits under the heading
    const auto boxes = image_boxes(doc.pages[0]);
    ASSERT_EQ(boxes.size(), c.columns);
    for (const auto& [x, y, w, h] : boxes) {
      EXPECT_NEAR(w, how.layout.map_width, 0.01f);
      EXPECT_NEAR(h, how.layout.map_height, 0.01f);
      EXPECT_NEAR(w / h, float(c.w) / float(c.h), 0.01f);
      // The labels read at the legend's tick size on the page.
      EXPECT_NEAR(map_label_px(float(c.w), how.layout) * w / float(c.w), kLegendTickSize, 0.01f);
    }
    if (c.columns == 2) {
      // Side by side, each in its half of the content width, much taller
      // than the 192 pt that drew a 26 pt sliver.
      EXPECT_FLOAT_EQ(boxes[0][1], boxes[1][1]);
      EXPECT_LE(boxes[0][0] + boxes[0][2], 48 + 244.5f);
      EXPECT_GE(boxes[1][0], 48 + 254.5f);
      EXPECT_GE(boxes[0][3], 400);
      EXPECT_GE(boxes[0][2], 53);
    } else if (c.w > 10 * c.h) {
      EXPECT_NEAR(boxes[0][2], 475, 0.01f);  // as wide as the card allows
    } else {
      EXPECT_LE(boxes[0][3], 192.01f);  // ordinary plans keep their size
      EXPECT_TRUE(how.layout.legend_beside);
      EXPECT_NEAR(boxes[0][2] + 12 + figure_legend_layout(legend).width, 475, 0.01f);
    }
  }
}

TEST(Table, ColumnsRowsAndHeaderRepeat) {
  const std::vector<float> widths = {499.0f / 3, 499.0f / 3, 499.0f / 3};
  const auto row = layout_table_row({"a", "b", "c", "ignored"}, widths, false);
  EXPECT_EQ(row.lines.size(), 3u);
  EXPECT_FLOAT_EQ(row.height, 11.475f + 10);
  const auto missing = layout_table_row({"only"}, widths, false);
  EXPECT_EQ(missing.lines.size(), 1u);
  const auto wrapped =
      layout_table_row({"word word word word word word word word word word word word"}, {60}, true);
  EXPECT_FLOAT_EQ(wrapped.height, static_cast<float>(wrapped.lines[0].size()) * 11.475f + 10);
  EXPECT_GT(wrapped.lines[0].size(), 3u);

  PdfDocument doc = new_pdf_document("", "", "");
  add_table(doc, {"A", "B", "C"}, {{"1", "2", "3", "4"}}, {1, 1, 1});
  const auto xs = text_xs(doc.pages[0]);
  ASSERT_EQ(xs.size(), 6u);
  EXPECT_EQ(xs[0], "54");
  EXPECT_EQ(xs[1], num(48 + 499.0f / 3 + 6));
  EXPECT_NEAR(std::stof(xs[1]) - 48 - 6, 166.33f, 0.01f);
  EXPECT_EQ(count(doc.pages[0].content, "(4) Tj"), 0);

  // Rows over a page break: header again, shading continues.
  PdfDocument many = new_pdf_document("", "", "");
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 40; ++i) {
    char cell[8];
    std::snprintf(cell, sizeof cell, "r%d", i);
    rows.push_back({cell});
  }
  add_table(many, {"Head"}, rows, {1});
  ASSERT_EQ(many.pages.size(), 2u);
  const std::string& p2 = many.pages[1].content;
  EXPECT_TRUE(p2.starts_with("0.06 0.09 0.16 rg\n53 "));  // header box first
  EXPECT_NE(p2.find("(Head) Tj"), std::string::npos);
  EXPECT_NE(p2.find(num(842 - 87 - 0.8f * 8.5f) + " Td\n(Head) Tj"), std::string::npos);
  // Rows per page: (784 - 82 - 21.475) / 21.475 -> 31 on page 1; row 31 (the
  // 32nd, shaded) opens page 2 and is shaded there.
  EXPECT_EQ(count(many.pages[0].content, " Tj\n") - 1, 31);
  const auto first_row = p2.find("(r31) Tj");
  ASSERT_NE(first_row, std::string::npos);
  EXPECT_NE(p2.rfind(" re\nf\n", first_row), std::string::npos);

  // Starts on a new page when 2.5 header heights do not fit.
  for (const auto& [y, pages] : {std::pair{740.0f, 2u}, std::pair{730.0f, 1u}}) {
    PdfDocument d = new_pdf_document("", "", "");
    d.y = y;
    add_table(d, {"H"}, {}, {1});
    EXPECT_EQ(d.pages.size(), pages) << y;
  }
}

TEST(KeyValueBox, HeightAndColumns) {
  PdfDocument empty = new_pdf_document("", "", "");
  add_key_value_box(empty, {});
  EXPECT_FLOAT_EQ(empty.y, 82 + 14 + 10);
  EXPECT_TRUE(empty.pages[0].content.starts_with("0.965 0.972 0.98 rg\n0.88 0.9 0.93 RG\n0.8 w\n55 746 m\n"));

  PdfDocument doc = new_pdf_document("", "", "");
  add_key_value_box(doc, {{"Name", "Office"}, {"Longer label", "Value"}});
  const float label = text_width("Longer label", 9.5f, true);
  const auto xs = text_xs(doc.pages[0]);
  ASSERT_EQ(xs.size(), 4u);
  EXPECT_EQ(xs[0], "62");
  EXPECT_EQ(xs[1], num(62 + label + 18));
  EXPECT_FLOAT_EQ(doc.y, 82 + 14 + 2 * (13.775f + 6) + 10);

  // The line is 9.5 x 1.45 worked out in float, one step above 13.775f; the
  // step shows in the heights of boxes of several items.
  const float line = 9.5f * 1.45f;
  EXPECT_GT(line, 13.775f);
  for (std::size_t n : {7u, 8u, 11u}) {
    PdfDocument d = new_pdf_document("", "", "");
    add_key_value_box(d, std::vector<std::pair<std::string, std::string>>(n, {"k", "v"}));
    float e = 14;
    for (std::size_t i = 0; i < n; ++i) e += line + 6;
    EXPECT_EQ(d.y, 82 + (e + 10)) << n;
  }

  // Only min(e, 702) is tested: at the top of a page a huge box stays there.
  std::vector<std::pair<std::string, std::string>> items(60, {"k", "v"});
  PdfDocument huge = new_pdf_document("", "", "");
  add_key_value_box(huge, items);
  EXPECT_EQ(huge.pages.size(), 1u);
}

TEST(Callout, OneLineBox) {
  PdfDocument doc = new_pdf_document("", "", "");
  add_callout(doc, "A note", Rgb{1, 0, 0});
  EXPECT_FLOAT_EQ(doc.y, 82 + 27.3f + 6);
  EXPECT_TRUE(doc.pages[0].content.starts_with("1 0.9 0.9 rg\n"));
  EXPECT_NE(doc.pages[0].content.find("\n64 "), std::string::npos);
}

// Every block in one file, read back by the tools.
TEST(Blocks, AFileOfEveryBlockReadsBack) {
  PdfDocument doc = new_pdf_document("Blocks", "Header", "Footer");
  add_section_heading(doc, "cómo funciona", "Diseño de cobertura", "Intro \xE2\x80\x93 texto");
  add_paragraph(doc, "Señal ≥ −67 dBm", 10, false, BODY, 0, 499);
  add_subheading(doc, "Subheading", 12);
  add_stat_tiles(doc, {{"98.5 %", "Cobertura", BLUE}, {"3", "APs", INK}});
  add_figure(doc, "Figure", "A caption", blank(50, 30), 192);
  add_table(doc, {"Col A", "Col B"}, {{"x1", "y1"}, {"x2", "y2"}}, {2, 1});
  add_key_value_box(doc, {{"Proyecto", "Oficina"}});
  add_callout(doc, "Callout text", BLUE);
  testing::TempDir dir;
  const auto path = testing::write_file(dir.path() / "blocks.pdf", write_pdf(std::move(doc)));
  testing::expect_sound_pdf(path, 1, "Blocks");
  const std::string text = testing::pdf_text(path);
  for (const char* want :
       {"CÓMO FUNCIONA", "Diseño de cobertura", "Intro – texto", "Señal >= -67 dBm", "Subheading", "98.5 %",
        "Cobertura", "Figure", "A caption", "Col A", "x2", "Proyecto", "Oficina", "Callout text"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

}  // namespace
}  // namespace varnoke::pdf
