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

// Where a figure puts an image of iw x ih pixels and its legend, in points
// from the image area's top-left corner: the image as large as fits the
// figure's `width` (475 pt alone in its row) and max_height, the legend beside it where that leaves the
// image larger, else under it.
struct FigureLayout {
  float map_width = 0, map_height = 0;  // the image as drawn
  float map_x = 0, map_y = 0;
  bool legend_beside = false;
  float legend_x = 0, legend_y = 0;
  float group_width = 0, group_height = 0;  // image and legend together
};
FigureLayout figure_layout(float iw, float ih, float max_height, const FigureLegend* legend,
                           float width = 475);

// A band map's image is at most 192 pt high; a plan taller than wide gets
// more, as much as keeps its area that of a square map of 192 pt, up to the
// height a row of figures still has under a band page's heading and tiles
// (so a 10 x 75 m wing is drawn 406 pt high with its legend under it, two
// maps to a row, instead of a sliver 26 pt wide).
inline constexpr float kBandMapHeight = 192;
inline constexpr float kTallMapHeight = 454;
float band_map_max_height(float iw, float ih);

// The access points' labels on report maps, in points on the page: the size
// of the legend's tick labels.
inline constexpr float kMapLabelSize = kLegendTickSize;
// The label text size in pixels of an image iw pixels wide drawn as
// `layout` says, so that it reads kMapLabelSize on the page.
float map_label_px(float iw, const FigureLayout& layout);

// Framed title, caption and image; the image is registered by the figure.
void add_figure(PdfDocument& doc, std::string_view title, std::string_view caption, const Rgba8Image& image,
                float max_height);
// The same with an image already encoded (encode_pdf_image), so its pixels can
// be freed before the figure is drawn. With a legend, map and legend together
// take at most max_height: the legend goes beside the map where that leaves
// the map larger (tall and square plans), else under it.
void add_figure(PdfDocument& doc, std::string_view title, std::string_view caption, PdfImage image,
                float max_height, const FigureLegend* legend = nullptr);

// The highest image a figure with `caption` can have and still fit on the
// page below the cursor, alone in its row.
float figure_room(const PdfDocument& doc, std::string_view caption);

// Figures side by side in equal cards 10 pt apart across the content width,
// all as high as the highest; one figure is add_figure.
struct Figure {
  std::string_view title, caption;
  PdfImage image;
  float max_height = 0;
  const FigureLegend* legend = nullptr;
};
inline constexpr float kFigureColumnGap = 10;
void add_figure_row(PdfDocument& doc, std::vector<Figure> figures);
// The image area's width of one of `columns` figures in a row: 475 pt alone.
float figure_width(std::size_t columns);

// How the report draws a band map of iw x ih pixels: its image height bound,
// for a plan taller than wide two to a row where each keeps at least 80 % of
// the width it has alone, and where its image and legend go.
struct BandMapFigure {
  std::size_t columns = 1;
  float max_height = 0;
  FigureLayout layout;
};
BandMapFigure band_map_figure(float iw, float ih, const FigureLegend& legend);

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
