#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <varnoke/report/pdfdoc.hpp>

// The blocks a report page is built of. Each draws at the cursor across the
// content width (48..547 pt), opens a new page when it needs more than is
// left above 784 (strictly), and leaves the cursor below itself. Only
// paragraphs (by line) and tables (by row) are split over pages; a taller
// block runs past the bottom margin.
namespace varnoke::pdf {

struct StatTile {
  std::string value;
  std::string label;
  Rgb colour;
};

// Accent bar, the kicker upper-cased, the title and an optional intro.
void add_section_heading(PdfDocument& doc, std::string_view kicker, std::string_view title,
                         std::string_view intro);
// Wrapped to `width`; each line at 48 + indent, 1.4 x size apart.
void add_paragraph(PdfDocument& doc, std::string_view text, float size, bool bold, Rgb colour, float indent,
                   float width);
// A bold INK paragraph that keeps room for what follows it.
void add_subheading(PdfDocument& doc, std::string_view text, float size);
// One row of equal tiles; nothing for an empty list.
void add_stat_tiles(PdfDocument& doc, const std::vector<StatTile>& tiles);
// The colour scale of a heat map, drawn as page content beside or under its
// map so that its text has one size whatever the map's shape.
struct FigureLegend {
  std::string title;
  uint8_t metric = 0;               // a HeatmapMetric value, 255 the difference scale
  std::vector<std::string> labels;  // swatch labels of a stepped scale, may be empty
};
inline constexpr float kLegendTitleSize = 8.5f;  // pt, bold
inline constexpr float kLegendTickSize = 7.5f;   // pt

struct LegendTextBox {
  std::string text;
  float x = 0, y = 0, width = 0, size = 0;  // top-left corner, from the legend's top-left
};
// The legend's parts in points from its top-left corner: a framed box at
// least 190 pt wide (wider for a long title, or for swatch labels that would
// touch, up to the content width), the title, the bar and the tick labels,
// every one within the bar's ends.
struct FigureLegendLayout {
  float width = 0, height = 0;
  LegendTextBox title;
  float bar_x = 0, bar_y = 0, bar_width = 0, bar_height = 0;
  std::vector<LegendTextBox> ticks;
};
FigureLegendLayout figure_legend_layout(const FigureLegend& legend);
// Draws the legend with its top-left corner at (x, y).
void draw_figure_legend(PdfDocument& doc, float x, float y, const FigureLegend& legend);

// Framed title, caption and image; the image is registered by the figure.
void add_figure(PdfDocument& doc, std::string_view title, std::string_view caption, const Rgba8Image& image,
                float max_height);
// The same with an image already encoded (encode_pdf_image), so its pixels can
// be freed before the figure is drawn. With a legend, map and legend together
// take at most max_height: the legend goes beside the map where that leaves
// the map larger (tall and square plans), else under it.
void add_figure(PdfDocument& doc, std::string_view title, std::string_view caption, PdfImage image,
                float max_height, const FigureLegend* legend = nullptr);

struct TableRowLayout {
  std::vector<std::vector<std::string>> lines;  // per laid-out cell
  float height = 0;
};
// Cells past the column count are ignored; missing cells stay empty.
TableRowLayout layout_table_row(const std::vector<std::string>& cells, const std::vector<float>& widths,
                                bool bold);
// Header row repeated after each page break; every second row shaded.
void add_table(PdfDocument& doc, const std::vector<std::string>& header,
               const std::vector<std::vector<std::string>>& rows, const std::vector<float>& weights);
void add_key_value_box(PdfDocument& doc, const std::vector<std::pair<std::string, std::string>>& items);
void add_callout(PdfDocument& doc, std::string_view text, Rgb accent);

}  // namespace varnoke::pdf
