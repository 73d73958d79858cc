#pragma once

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
// Framed title, caption and image; the image is registered by the figure.
void add_figure(PdfDocument& doc, std::string_view title, std::string_view caption, const Rgba8Image& image,
                float max_height);
// The same with an image already encoded (encode_pdf_image), so its pixels can
// be freed before the figure is drawn.
void add_figure(PdfDocument& doc, std::string_view title, std::string_view caption, PdfImage image,
                float max_height);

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
