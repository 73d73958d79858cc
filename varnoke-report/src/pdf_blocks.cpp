#include <varnoke/report/pdf_blocks.hpp>

#include <algorithm>
#include <cmath>

#include <varnoke/core/text_format.hpp>
#include <varnoke/report/pdf_text.hpp>

namespace varnoke::pdf {
namespace {

constexpr float kTableText = 8.5f;
constexpr float kTableLine = 11.475f;  // 8.5 x 1.35
constexpr float kKeyValueText = 9.5f;
constexpr float kKeyValueLine = 9.5f * 1.45f;  // in float: one step above 13.775f
constexpr float kCalloutText = 9.5f;
constexpr float kCalloutLine = 13.3f;  // 9.5 x 1.4

void break_if_needed(PdfDocument& doc, float needed) {
  if (doc.y + needed > kContentBottom) new_page(doc);
}

void draw_table_header(PdfDocument& doc, const TableRowLayout& header, const std::vector<float>& xs) {
  draw_rounded_rect(doc, kContentLeft, doc.y, kContentWidth, header.height, 5, INK, std::nullopt);
  for (std::size_t i = 0; i < header.lines.size(); ++i)
    for (std::size_t k = 0; k < header.lines[i].size(); ++k)
      draw_text(doc, xs[i] + 6, doc.y + 5 + kTableLine * static_cast<float>(k), header.lines[i][k],
                kTableText, true, WHITE);
  doc.y += header.height;
}

}  // namespace

void add_paragraph(PdfDocument& doc, std::string_view text, float size, bool bold, Rgb colour, float indent,
                   float width) {
  const float line_height = 1.4f * size;
  for (const std::string& line : wrap_text(text, size, bold, width)) {
    break_if_needed(doc, line_height);
    draw_text(doc, kContentLeft + indent, doc.y, line, size, bold, colour);
    doc.y += line_height;
  }
}

void add_section_heading(PdfDocument& doc, std::string_view kicker, std::string_view title,
                         std::string_view intro) {
  if (doc.y + 90 > kContentBottom) {
    new_page(doc);
  } else if (doc.y > 83) {
    doc.y += 14;
  }
  draw_rounded_rect(doc, 48, doc.y + 1, 4, 13, 2, BLUE, std::nullopt);
  draw_text(doc, 58, doc.y + 2, unicode_upper(kicker), 8.5f, true, BLUE);
  doc.y += 18;
  add_paragraph(doc, title, 20, true, INK, 0, kContentWidth);
  if (!intro.empty()) {
    doc.y += 1;
    add_paragraph(doc, intro, 10, false, GREY, 0, kContentWidth);
  }
  doc.y += 10;
}

void add_subheading(PdfDocument& doc, std::string_view text, float size) {
  break_if_needed(doc, 3.5f * size);
  doc.y += 0.7f * size;
  add_paragraph(doc, text, size, true, INK, 0, kContentWidth);
  doc.y += 0.25f * size;
}

void add_stat_tiles(PdfDocument& doc, const std::vector<StatTile>& tiles) {
  if (tiles.empty()) return;
  break_if_needed(doc, 68);
  const auto n = static_cast<float>(tiles.size());
  const float w = (kContentWidth - 10 * (n - 1)) / n;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const StatTile& tile = tiles[i];
    const float x = kContentLeft + static_cast<float>(i) * (w + 10);
    draw_rounded_rect(doc, x, doc.y, w, 58, 8, TILE_FILL, RULE);
    draw_text(doc, x + 12, doc.y + 11, tile.value, tile.value.size() > 8 ? 15.0f : 20.0f, true, tile.colour);
    const auto label = wrap_text(tile.label, 8.5f, false, w - 20);
    for (std::size_t j = 0; j < label.size() && j < 2; ++j)
      draw_text(doc, x + 12, doc.y + 36 + 10 * static_cast<float>(j), label[j], 8.5f, false, GREY);
  }
  doc.y += 70;
}

void add_figure(PdfDocument& doc, std::string_view title, std::string_view caption, const Rgba8Image& image,
                float max_height) {
  add_figure(doc, title, caption, encode_pdf_image(image), max_height);
}

void add_figure(PdfDocument& doc, std::string_view title, std::string_view caption, PdfImage image,
                float max_height) {
  std::vector<std::string> lines;
  if (!caption.empty()) lines = wrap_text(caption, 8.5f, false, 475);
  const float f = 11.5f * static_cast<float>(lines.size()) + 22;
  const auto iw = static_cast<float>(image.width);
  const auto ih = static_cast<float>(image.height);
  const float by_height = max_height / ih;
  const float s = std::isnan(by_height) ? 475 / iw : std::min(475 / iw, by_height);
  const float w = iw * s;
  const float h = ih * s;
  const float t = f + h + 24;
  if (doc.y + t + 8 > kContentBottom) new_page(doc);
  draw_rounded_rect(doc, 48, doc.y, kContentWidth, t, 10, WHITE, RULE);
  draw_text(doc, 60, doc.y + 12, title, 11.5f, true, INK);
  for (std::size_t j = 0; j < lines.size(); ++j)
    draw_text(doc, 60, doc.y + 28 + 11.5f * static_cast<float>(j), lines[j], 8.5f, false, GREY);
  const uint32_t index = add_image(doc, std::move(image));
  draw_image(doc, index, 60 + (475 - w) / 2, doc.y + 12 + f, w, h);
  doc.y += t + 10;
}

TableRowLayout layout_table_row(const std::vector<std::string>& cells, const std::vector<float>& widths,
                                bool bold) {
  TableRowLayout row;
  const std::size_t n = std::min(cells.size(), widths.size());
  std::size_t most = 1;
  for (std::size_t i = 0; i < n; ++i) {
    row.lines.push_back(wrap_text(cells[i], kTableText, bold, widths[i] - 12));
    most = std::max(most, row.lines.back().size());
  }
  row.height = static_cast<float>(most) * kTableLine + 10;
  return row;
}

void add_table(PdfDocument& doc, const std::vector<std::string>& header,
               const std::vector<std::vector<std::string>>& rows, const std::vector<float>& weights) {
  float total = 0;
  for (const float w : weights) total += w;
  std::vector<float> widths, xs;
  float x = kContentLeft;
  for (const float w : weights) {
    widths.push_back(w * kContentWidth / total);
    xs.push_back(x);
    x += widths.back();
  }
  const TableRowLayout head = layout_table_row(header, widths, true);
  break_if_needed(doc, 2.5f * head.height);
  draw_table_header(doc, head, xs);
  bool shaded = false;
  for (const auto& cells : rows) {
    const TableRowLayout row = layout_table_row(cells, widths, false);
    if (doc.y + row.height > kContentBottom) {
      new_page(doc);
      draw_table_header(doc, head, xs);
    }
    if (shaded) fill_rect(doc, kContentLeft, doc.y, kContentWidth, row.height, TILE_FILL);
    for (std::size_t i = 0; i < row.lines.size(); ++i)
      for (std::size_t k = 0; k < row.lines[i].size(); ++k)
        draw_text(doc, xs[i] + 6, doc.y + 5 + kTableLine * static_cast<float>(k), row.lines[i][k], kTableText,
                  false, BODY);
    draw_hline(doc, kContentLeft, doc.y + row.height, kContentWidth, RULE, 0.5f);
    doc.y += row.height;
    shaded = !shaded;
  }
  doc.y += 10;
}

void add_key_value_box(PdfDocument& doc, const std::vector<std::pair<std::string, std::string>>& items) {
  float label_width = 0;
  for (const auto& item : items)
    label_width = std::max(label_width, text_width(item.first, kKeyValueText, true));
  const float value_x = 62 + label_width + 18;
  const float value_width = kContentWidth - (label_width + 18) - 28;
  std::vector<std::vector<std::string>> values;
  float e = 14;
  for (const auto& item : items) {
    values.push_back(wrap_text(item.second, kKeyValueText, false, value_width));
    e += static_cast<float>(values.back().size()) * kKeyValueLine + 6;
  }
  if (doc.y + std::min(e, kContentBottom - kContentTop) > kContentBottom) new_page(doc);
  draw_rounded_rect(doc, 48, doc.y, kContentWidth, e, 8, TILE_FILL, RULE);
  float r = doc.y + 10;
  for (std::size_t i = 0; i < items.size(); ++i) {
    draw_text(doc, 62, r, items[i].first, kKeyValueText, true, INK);
    for (std::size_t k = 0; k < values[i].size(); ++k)
      draw_text(doc, value_x, r + kKeyValueLine * static_cast<float>(k), values[i][k], kKeyValueText, false,
                BODY);
    r += static_cast<float>(values[i].size()) * kKeyValueLine + 6;
  }
  doc.y += e + 10;
}

void add_callout(PdfDocument& doc, std::string_view text, Rgb accent) {
  const auto lines = wrap_text(text, kCalloutText, false, 469);
  const float d = kCalloutLine * static_cast<float>(lines.size()) + 14;
  if (doc.y + d + 6 > kContentBottom) new_page(doc);
  const Rgb tint{1 - 0.1f * (1 - accent.r), 1 - 0.1f * (1 - accent.g), 1 - 0.1f * (1 - accent.b)};
  draw_rounded_rect(doc, 48, doc.y, kContentWidth, d, 6, tint, std::nullopt);
  draw_rounded_rect(doc, 48, doc.y, 4, d, 2, accent, std::nullopt);
  for (std::size_t k = 0; k < lines.size(); ++k)
    draw_text(doc, 64, doc.y + 7 + kCalloutLine * static_cast<float>(k), lines[k], kCalloutText, false, BODY);
  doc.y += d + 6;
}

}  // namespace varnoke::pdf
