/*
 * Draws the blocks of a PDF report: headings, paragraphs, stat tiles, map figures with legends,
 * tables, key-value boxes and callouts. The blocks share one piece of state, the cursor doc.y,
 * which grows down the page: a block measures its text, turns the page if it would pass
 * kContentBottom, draws at the cursor and moves it below itself, so the order of calls is the
 * order on the page. Layout functions only compute sizes and offsets and draw nothing, so a caller
 * can ask how large a map will come out before rendering it. A figure runs through add_figure_row,
 * which takes its geometry from figure_layout and that in turn from figure_legend_layout.
 */
#include <varnoke/report/pdf_blocks.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include <varnoke/core/colormap.hpp>
#include <varnoke/core/text_format.hpp>
#include <varnoke/report/map.hpp>
#include <varnoke/report/pdf_text.hpp>

namespace varnoke::pdf {
namespace {

constexpr float kTableText = 8.5f;
constexpr float kTableLine = 11.475f;  // 8.5 x 1.35
constexpr float kKeyValueText = 9.5f;
constexpr float kKeyValueLine = 9.5f * 1.45f;  // in float: one step above 13.775f
constexpr float kCalloutText = 9.5f;
constexpr float kCalloutLine = 13.3f;  // 9.5 x 1.4

constexpr float kLegendMinWidth = 190;
constexpr float kLegendPad = 8;
constexpr float kLegendTitleTop = 6;
constexpr float kLegendBarTop = 20;
constexpr float kLegendBarHeight = 8;
// The bar ends at 20 + 8 = 28, so the tick labels start 2.5 below it.
constexpr float kLegendTickTop = 30.5f;
constexpr float kLegendHeight = 42;
constexpr float kLegendTickGap = 3;
constexpr float kLegendGapUnder = 6;    // between the map and a legend under it
constexpr float kLegendGapBeside = 12;  // and beside it
constexpr float kFigureWidth = 475;
constexpr Rgb kLegendFrame{0.47f, 0.47f, 0.47f};

// Turns 0..255 channels into the 0..1 floats used here. Unqualified Rgb is the PDF type in this
// namespace, hence the qualified parameter.
Rgb page_colour(varnoke::Rgb c) {
  return Rgb{static_cast<float>(c.r) / 255, static_cast<float>(c.g) / 255, static_cast<float>(c.b) / 255};
}

// Offsets are measured from the legend card's corner, as bar_x is. An empty label list is passed
// on as nullopt, not as an empty span.
std::vector<LegendTextBox> legend_tick_boxes(const FigureLegend& legend, float bar_x, float bar_width) {
  std::optional<std::span<const std::string>> labels;
  if (!legend.labels.empty()) labels = std::span<const std::string>(legend.labels);
  std::vector<LegendTextBox> out;
  for (LegendTick& tick : legend_ticks(legend.metric, labels)) {
    // Measured before the text is moved into the box below.
    const float w = text_width(tick.text, kLegendTickSize, false);
    out.push_back({std::move(tick.text), legend_tick_left(bar_x, bar_width, tick.at, w), kLegendTickTop, w,
                   kLegendTickSize});
  }
  return out;
}

// True if every label stays within the bar and at least kLegendTickGap lies between neighbours.
// Relies on the ticks coming in left-to-right order; an empty list passes.
bool legend_ticks_apart(const std::vector<LegendTextBox>& ticks, float bar_x, float bar_width) {
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    if (ticks[i].x < bar_x || ticks[i].x + ticks[i].width > bar_x + bar_width) return false;
    if (i > 0 && ticks[i].x - (ticks[i - 1].x + ticks[i - 1].width) < kLegendTickGap) return false;
  }
  return true;
}

// May move doc.y to another page, so a caller must not keep a position computed before the call. A
// block that ends exactly on the bottom edge stays.
void break_if_needed(PdfDocument& doc, float needed) {
  if (doc.y + needed > kContentBottom) new_page(doc);
}

// Does no page check of its own: the caller makes room first. The insets of 6 and 5 are half of
// the 12 and 10 that layout_table_row sets aside, and xs needs an entry for each laid-out cell.
void draw_table_header(PdfDocument& doc, const TableRowLayout& header, const std::vector<float>& xs) {
  draw_rounded_rect(doc, kContentLeft, doc.y, kContentWidth, header.height, 5, INK, std::nullopt);
  for (std::size_t i = 0; i < header.lines.size(); ++i)
    for (std::size_t k = 0; k < header.lines[i].size(); ++k)
      draw_text(doc, xs[i] + 6, doc.y + 5 + kTableLine * static_cast<float>(k), header.lines[i][k],
                kTableText, true, WHITE);
  doc.y += header.height;
}

}  // namespace

// Room is checked line by line, so a paragraph may continue on the next page. At size 10 each line
// takes 14.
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
  // 90 covers the gap of 14, the kicker's 18, one title line of 28, 1 + 14 for one intro line and
  // the closing 10, together 85, so these stay on one page. Longer titles or intros break inside
  // add_paragraph.
  if (doc.y + 90 > kContentBottom) {
    new_page(doc);
  } else if (doc.y > 83) {
    // The gap separates the heading from the block before it; with the cursor at 83 or less it is
    // left out.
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
  // One line uses 0.7 + 1.4 + 0.25 = 2.35 times the size, so asking for 3.5 keeps some room below
  // for what the subheading introduces. At size 12 that is 42 asked for and 28.2 used.
  break_if_needed(doc, 3.5f * size);
  doc.y += 0.7f * size;
  add_paragraph(doc, text, size, true, INK, 0, kContentWidth);
  doc.y += 0.25f * size;
}

void add_stat_tiles(PdfDocument& doc, const std::vector<StatTile>& tiles) {
  // Also keeps the width below from dividing by zero.
  if (tiles.empty()) return;
  break_if_needed(doc, 68);
  const auto n = static_cast<float>(tiles.size());
  // n tiles share the content width less the n - 1 gaps of 10 between them.
  const float w = (kContentWidth - 10 * (n - 1)) / n;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const StatTile& tile = tiles[i];
    const float x = kContentLeft + static_cast<float>(i) * (w + 10);
    draw_rounded_rect(doc, x, doc.y, w, 58, 8, TILE_FILL, RULE);
    draw_text(doc, x + 12, doc.y + 11, tile.value, tile.value.size() > 8 ? 15.0f : 20.0f, true, tile.colour);
    const auto label = wrap_text(tile.label, 8.5f, false, w - 20);
    // The fixed tile height holds two label lines; further ones are not drawn.
    for (std::size_t j = 0; j < label.size() && j < 2; ++j)
      draw_text(doc, x + 12, doc.y + 36 + 10 * static_cast<float>(j), label[j], 8.5f, false, GREY);
  }
  doc.y += 70;
}

// Widens the card by a quarter at a time until the ticks fit: 190, 237.5, 296.9 and so on, up to
// kFigureWidth, where the loop ends even if labels still touch. figure_layout and
// draw_figure_legend both call this, so the room reserved and the card drawn agree. Offsets are
// from the card's corner.
FigureLegendLayout figure_legend_layout(const FigureLegend& legend) {
  FigureLegendLayout l;
  const float tw = text_width(legend.title, kLegendTitleSize, true);
  float width = std::min(std::max(kLegendMinWidth, tw + 2 * kLegendPad), kFigureWidth);
  // Only long swatch labels ask for more room than the scale's own ticks.
  while (width < kFigureWidth &&
         !legend_ticks_apart(legend_tick_boxes(legend, kLegendPad, width - 2 * kLegendPad), kLegendPad,
                             width - 2 * kLegendPad))
    width = std::min(width * 1.25f, kFigureWidth);
  l.width = width;
  l.height = kLegendHeight;
  l.title = {legend.title, kLegendPad, kLegendTitleTop, tw, kLegendTitleSize};
  l.bar_x = kLegendPad, l.bar_y = kLegendBarTop, l.bar_width = width - 2 * kLegendPad;
  l.bar_height = kLegendBarHeight;
  l.ticks = legend_tick_boxes(legend, l.bar_x, l.bar_width);
  return l;
}

void draw_figure_legend(PdfDocument& doc, float x, float y, const FigureLegend& legend) {
  const FigureLegendLayout l = figure_legend_layout(legend);
  draw_rounded_rect(doc, x, y, l.width, l.height, 3, WHITE, kLegendFrame);
  draw_text(doc, x + l.title.x, y + l.title.y, l.title.text, l.title.size, true, INK);
  const float bx = x + l.bar_x, by = y + l.bar_y;
  const auto stops = color_stops(legend.metric);
  // A stepped scale gets one block of equal width per stop, whatever the distance between the stop
  // values.
  if (color_scale_is_stepped(legend.metric)) {
    const auto n = static_cast<float>(stops.size());
    for (std::size_t j = 0; j < stops.size(); ++j)
      fill_rect(doc, bx + static_cast<float>(j) * l.bar_width / n, by, l.bar_width / n, l.bar_height,
                page_colour(color_for_metric(legend.metric, stops[j].value)));
  } else {
    // Steps of about 1.5 pt, each reaching a little into the next so that no
    // seam shows between them.
    const float first = stops.front().value, last = stops.back().value;
    // The narrowest card has a bar of 190 - 16 = 174, giving 116 strips of 1.5.
    const int n = std::max(1, static_cast<int>(std::ceil(l.bar_width / 1.5f)));
    const float step = l.bar_width / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
      // Samples the colour at the middle of the strip, so with values 0 to 10 and 10 strips the
      // first one shows 0.5.
      const float v = first + (last - first) * (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
      // The last strip has no overlap, as it would stick out past the end of the bar.
      fill_rect(doc, bx + static_cast<float>(i) * step, by, i + 1 < n ? step + 0.3f : step, l.bar_height,
                page_colour(color_for_metric(legend.metric, v)));
    }
  }
  for (const LegendTextBox& t : l.ticks) draw_text(doc, x + t.x, y + t.y, t.text, t.size, false, BODY);
}

// Tries the legend under the map and beside it, and keeps whichever leaves the map at the larger
// scale. For an image of 1000 x 2000, width 475, max_height 300 and a legend 190 wide, under gives
// 252 / 2000 = 0.126 and beside min(273 / 1000, 300 / 2000) = 0.15, so the legend goes beside: the
// map is 150 x 300 and the group 352 wide.
FigureLayout figure_layout(float iw, float ih, float max_height, const FigureLegend* legend, float width) {
  auto fit = [&](float width, float height) {
    const float by_height = height / ih;
    // Zero height over zero ih is NaN, and then the width alone sets the scale. A positive height
    // over zero gives infinity, which min discards with the same result.
    return std::isnan(by_height) ? width / iw : std::min(width / iw, by_height);
  };
  // The map's box and the legend's top-left corner, from the image area's
  // top-left; the group of both is centred across the figure.
  FigureLayout g;
  float s = fit(width, max_height);
  g.group_width = iw * s, g.group_height = ih * s;
  if (legend) {
    const FigureLegendLayout l = figure_legend_layout(*legend);
    // The legend and its gap come out of the height allowed for the map; the floor of 1 keeps the
    // scale from reaching zero or turning negative.
    const float under = fit(width, std::max(max_height - kLegendGapUnder - l.height, 1.0f));
    const float beside_room = width - kLegendGapBeside - l.width;
    // No room beside gives 0, which cannot beat the other scale. The legend's own height is taken
    // up in any case, so the map may use it even where max_height is less.
    const float beside = beside_room > 0 ? fit(beside_room, std::max(max_height, l.height)) : 0;
    // On a tie the legend goes under the map.
    if (beside > under) {
      s = beside;
      g.legend_beside = true;
      g.group_width = iw * s + kLegendGapBeside + l.width;
      g.group_height = std::max(ih * s, l.height);
      g.map_y = (g.group_height - ih * s) / 2;
      g.legend_x = iw * s + kLegendGapBeside;
      g.legend_y = (g.group_height - l.height) / 2;
    } else {
      s = under;
      // The legend may be wider than a narrow map, or even than the width asked for; the narrower
      // of the two is centred over the other. Callers with narrow columns have to check
      // group_width.
      g.group_width = std::max(iw * s, l.width);
      g.group_height = ih * s + kLegendGapUnder + l.height;
      g.map_x = (g.group_width - iw * s) / 2;
      g.legend_x = (g.group_width - l.width) / 2;
      g.legend_y = ih * s + kLegendGapUnder;
    }
  }
  g.map_width = iw * s;
  g.map_height = ih * s;
  return g;
}

// A portrait map may be taller by 1 / sqrt(aspect), which keeps the area of a height-bound map
// constant until the cap: an aspect of 0.25 doubles the height, if kTallMapHeight allows.
float band_map_max_height(float iw, float ih) {
  const float aspect = iw / ih;
  // Written as a negation so that a NaN aspect, from 0 / 0, also ends here.
  if (!(aspect < 1)) return kBandMapHeight;
  return std::min(kBandMapHeight / std::sqrt(aspect), kTallMapHeight);
}

// The text size in image pixels that comes out as kMapLabelSize once the image is scaled to the
// layout. An image 950 wide shown at 475 needs twice that number; a layout without width gives 0.
float map_label_px(float iw, const FigureLayout& layout) {
  return layout.map_width > 0 ? kMapLabelSize * iw / layout.map_width : 0;
}

void add_figure(PdfDocument& doc, std::string_view title, std::string_view caption, const Rgba8Image& image,
                float max_height) {
  add_figure(doc, title, caption, encode_pdf_image(image), max_height);
}

void add_figure(PdfDocument& doc, std::string_view title, std::string_view caption, PdfImage image,
                float max_height, const FigureLegend* legend) {
  std::vector<Figure> one;
  // Pushed rather than listed in braces, since an initializer list would copy the figure along
  // with its image.
  one.push_back({title, caption, std::move(image), max_height, legend});
  add_figure_row(doc, std::move(one));
}

// The height left on this page for the map and its legend together; it can be negative. The sums
// must match those in add_figure_row: a caption of two lines costs 23 + 22 + 24 + 8 = 77. The
// caption is wrapped at the width of a single figure, so the result does not hold for narrower
// columns.
float figure_room(const PdfDocument& doc, std::string_view caption) {
  const std::size_t lines = caption.empty() ? 0 : wrap_text(caption, 8.5f, false, kFigureWidth).size();
  // The card's title, caption and margins, and the gap kept above the bottom.
  return kContentBottom - doc.y - (11.5f * static_cast<float>(lines) + 22 + 24 + 8);
}

float figure_width(std::size_t columns) {
  const auto n = static_cast<float>(std::max<std::size_t>(columns, 1));
  // The 24 is the card's padding, 12 on either side; add_figure_row adds it back to get the card's
  // width. Zero columns count as one.
  return (kContentWidth - kFigureColumnGap * (n - 1)) / n - 24;
}

// Returns the layout along with the column count, so labels can be sized for the scale at which
// the map will be shown. Pairing also requires the group to fit its column, because a wide legend
// can exceed it.
BandMapFigure band_map_figure(float iw, float ih, const FigureLegend& legend) {
  const float max_height = band_map_max_height(iw, ih);
  const FigureLayout alone = figure_layout(iw, ih, max_height, &legend);
  const FigureLayout paired = figure_layout(iw, ih, max_height, &legend, figure_width(2));
  // A plan taller than wide leaves most of a card empty: two side by side
  // where each keeps at least 80 % of the width it has alone.
  if (ih > iw && paired.group_width <= figure_width(2) && paired.map_width >= 0.8f * alone.map_width)
    return {2, max_height, paired};
  return {1, max_height, alone};
}

// Works in two passes, since all cards share the height of the tallest and the page break must be
// settled before the first is drawn. A row is never split over pages.
void add_figure_row(PdfDocument& doc, std::vector<Figure> figures) {
  if (figures.empty()) return;
  const std::size_t n = figures.size();
  const float inner = figure_width(n);
  const float column = inner + 24;
  struct Placed {
    std::vector<std::string> lines;
    float f = 0;
    FigureLayout g;
  };
  std::vector<Placed> placed(n);
  float t = 0;  // the row's card height
  for (std::size_t i = 0; i < n; ++i) {
    const Figure& fig = figures[i];
    Placed& p = placed[i];
    if (!fig.caption.empty()) p.lines = wrap_text(fig.caption, 8.5f, false, inner);
    p.f = 11.5f * static_cast<float>(p.lines.size()) + 22;
    p.g = figure_layout(static_cast<float>(fig.image.width), static_cast<float>(fig.image.height),
                        fig.max_height, fig.legend, inner);
    // Caption block, map group and 12 of padding above and below: with one caption line and a
    // group 300 high, 33.5 + 300 + 24 = 357.5.
    t = std::max(t, p.f + p.g.group_height + 24);
  }
  if (doc.y + t + 8 > kContentBottom) new_page(doc);
  for (std::size_t i = 0; i < n; ++i) {
    Figure& fig = figures[i];
    const Placed& p = placed[i];
    const float x = kContentLeft + static_cast<float>(i) * (column + kFigureColumnGap);
    draw_rounded_rect(doc, x, doc.y, column, t, 10, WHITE, RULE);
    draw_text(doc, x + 12, doc.y + 12, fig.title, 11.5f, true, INK);
    for (std::size_t j = 0; j < p.lines.size(); ++j)
      draw_text(doc, x + 12, doc.y + 28 + 11.5f * static_cast<float>(j), p.lines[j], 8.5f, false, GREY);
    // The group is centred across its card but starts right under its own caption, so maps in a
    // row line up only where their captions have equally many lines.
    const float gx = x + 12 + (inner - p.g.group_width) / 2, gy = doc.y + 12 + p.f;
    // Gives the image away; its width and height were already read in the first pass.
    const uint32_t index = add_image(doc, std::move(fig.image));
    draw_image(doc, index, gx + p.g.map_x, gy + p.g.map_y, p.g.map_width, p.g.map_height);
    if (fig.legend) draw_figure_legend(doc, gx + p.g.legend_x, gy + p.g.legend_y, *fig.legend);
  }
  doc.y += t + 10;
}

// Cells beyond the last width are dropped, and a short row leaves its remaining columns blank. A
// row without cells still gets the height of one line, 11.475 + 10 = 21.475.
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

// Weights are shares of the content width: 1, 1, 2 give a quarter, a quarter and a half. Their sum
// must not be zero.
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
  // Keeps the header from standing alone at the bottom: a one-line header asks for 53.7, which
  // leaves 32.2 beneath it, enough for a one-line row.
  break_if_needed(doc, 2.5f * head.height);
  draw_table_header(doc, head, xs);
  bool shaded = false;
  for (const auto& cells : rows) {
    const TableRowLayout row = layout_table_row(cells, widths, false);
    // Rows move to the next page whole, under a repeated header. The shading carries on across the
    // break instead of starting anew.
    if (doc.y + row.height > kContentBottom) {
      new_page(doc);
      draw_table_header(doc, head, xs);
    }
    // Filled before the text, which would otherwise be covered.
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
  // Values line up in one column, 18 to the right of the widest label.
  const float value_x = 62 + label_width + 18;
  const float value_width = kContentWidth - (label_width + 18) - 28;
  std::vector<std::vector<std::string>> values;
  // Text starts 10 below the top edge; the remaining 4 and the last item's trailing 6 leave 10 at
  // the bottom. Two one-line items give 14 + 2 x 19.775 = 53.55.
  float e = 14;
  for (const auto& item : items) {
    values.push_back(wrap_text(item.second, kKeyValueText, false, value_width));
    e += static_cast<float>(values.back().size()) * kKeyValueLine + 6;
  }
  // The cap is for a box taller than a whole page: with the cursor already at the top, breaking
  // would gain nothing and leave a blank page.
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
  // 7 above and below the text, so two lines give 26.6 + 14 = 40.6.
  const float d = kCalloutLine * static_cast<float>(lines.size()) + 14;
  if (doc.y + d + 6 > kContentBottom) new_page(doc);
  // A tenth of the accent over white: a channel at 0 becomes 0.9 and one at 1 stays 1.
  const Rgb tint{1 - 0.1f * (1 - accent.r), 1 - 0.1f * (1 - accent.g), 1 - 0.1f * (1 - accent.b)};
  draw_rounded_rect(doc, 48, doc.y, kContentWidth, d, 6, tint, std::nullopt);
  // Drawn after the tinted box so that the accent strip lies over its left edge.
  draw_rounded_rect(doc, 48, doc.y, 4, d, 2, accent, std::nullopt);
  for (std::size_t k = 0; k < lines.size(); ++k)
    draw_text(doc, 64, doc.y + 7 + kCalloutLine * static_cast<float>(k), lines[k], kCalloutText, false, BODY);
  doc.y += d + 6;
}

}  // namespace varnoke::pdf
