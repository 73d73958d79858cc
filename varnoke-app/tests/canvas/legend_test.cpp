/*
 * Pins down the legend's text and geometry without drawing anything. legend_layout turns the
 * canvas's left and bottom edges, a metric kind and a language into a box, coloured cells and
 * labels, and legend_label_left then places each label once its text width is known. Kinds 0, 1
 * and 255 have continuous scales, while 3, 4 and 5 have one swatch per value. Cell colours are
 * compared with color_for_metric, so legend and metric colours cannot drift apart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <varnoke/app/canvas/legend.hpp>

namespace varnoke {
namespace {

// Drops the positions so that a whole row of labels can be compared in one check.
std::vector<std::string> label_texts(const LegendLayout& l) {
  std::vector<std::string> out;
  for (const LegendLabel& label : l.labels) out.push_back(label.text);
  return out;
}

TEST(Legend, TitlesByKindSourceAndLanguage) {
  Requirements req;  // -67 dBm, 25 dB, -82 dBm
  Requirements decimals;
  decimals.min_rssi = -67.6f;
  struct Case {
    uint8_t kind, source;
    Requirements req;
    Lang lang;
    const char* title;
  };
  const Case cases[] = {
      {0, 0, req, Lang::En, "Signal strength (dBm)"},
      {0, 1, req, Lang::En, "Measured · Signal strength (dBm)"},
      {0, 1, req, Lang::Es, "Medido · Intensidad de señal (dBm)"},
      {2, 0, req, Lang::Es, "Señal/interferencia (SINR) (dB)"},
      {5, 0, req, Lang::En, "Coverage: ≥ -67 dBm and SNR ≥ 25 dB"},
      {4, 0, req, Lang::En, "Overlapping radios above -82 dBm"},
      {3, 0, decimals, Lang::En, "APs heard at ≥ -68 dBm"},
      {255, 2, req, Lang::En, "Measured − predicted (dB): red = weaker"},
      {255, 1, req, Lang::Es, "Medido − predicho (dB): rojo = más débil"},  // no measured prefix
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(legend_title(c.kind, c.source, c.req, c.lang), c.title);
  }
}

// The box starts 12 points in from the canvas's left edge and ends 12 above its bottom. Another 12
// points of padding on each side leave a strip from 124 to 400, which is 276 wide.
TEST(Legend, ContinuousScaleHas48OverlappingSegmentsAndStopLabels) {
  const LegendLayout l = legend_layout(100, 800, 0, 0, Requirements{}, Lang::En);
  EXPECT_EQ(l.box, (LegendRect{112, 722, 412, 788}));
  EXPECT_EQ(l.title_pos, (Vec2{124, 731}));
  EXPECT_FLOAT_EQ(l.strip_top, 752);
  EXPECT_FLOAT_EQ(l.strip_bottom, 762);
  ASSERT_EQ(l.cells.size(), 48u);
  EXPECT_FLOAT_EQ(l.cells[0].x0, 124);
  // Each cell is 5.75 points wide plus half a point that runs under its neighbour, so no gap shows
  // between them. The last cell therefore ends at 400.5, just past the strip.
  EXPECT_FLOAT_EQ(l.cells[0].x1, 124 + 276.0f / 48 + 0.5f);
  EXPECT_FLOAT_EQ(l.cells[47].x1, 124 + 276 + 0.5f);
  // Each cell has the colour of the value at its middle.
  EXPECT_EQ(l.cells[0].color, color_for_metric(0, -90 + 45.0f / 96));
  EXPECT_EQ(l.cells[47].color, color_for_metric(0, -90 + 45.0f * 95 / 96));
  EXPECT_EQ(label_texts(l), (std::vector<std::string>{"-90", "-80", "-72", "-67", "-60", "-45"}));
  EXPECT_FLOAT_EQ(l.labels[0].centre_x, 124);
  // Stops sit at their value's place on the scale, not at even steps: -67 is 23 of the 45 dB above
  // -90, which gives about x = 265.
  EXPECT_FLOAT_EQ(l.labels[3].centre_x, 124 + 276 * 23.0f / 45);
  EXPECT_FLOAT_EQ(l.labels[5].centre_x, 400);
  EXPECT_FLOAT_EQ(l.labels[0].top, 764);
}

// With five swatches each is 276 / 5 = 55.2 points wide, so the first runs from 24 to 79.2 and its
// label is centred at 51.6. Unlike the continuous cells, they have no half-point overlap.
TEST(Legend, SwatchScalesAndDifferenceLabels) {
  struct Case {
    uint8_t kind;
    Lang lang;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {3, Lang::En, {"0", "1", "2", "3", "4+"}},
      {4, Lang::En, {"0", "1", "2", "3+"}},
      {5, Lang::En, {"fails", "meets"}},
      {5, Lang::Es, {"no cumple", "cumple"}},
      {255, Lang::En, {"-15", "-6", "0", "+6", "+15"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const LegendLayout l = legend_layout(0, 500, c.kind, 0, Requirements{}, c.lang);
    EXPECT_EQ(label_texts(l), c.labels);
    // The difference scale is continuous: its five labels are stops over 48 cells, so the checks
    // of one cell per label do not apply.
    if (c.kind == 255) {
      EXPECT_EQ(l.cells.size(), 48u);
      continue;
    }
    const std::size_t n = c.labels.size();
    ASSERT_EQ(l.cells.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      // Swatches tile the strip without overlap, each labelled at its centre.
      EXPECT_FLOAT_EQ(l.cells[i].x0, 12 + 12 + 276.0f * i / n);
      EXPECT_FLOAT_EQ(l.cells[i].x1, 12 + 12 + 276.0f * (i + 1) / n);
      EXPECT_FLOAT_EQ(l.labels[i].centre_x, (l.cells[i].x0 + l.cells[i].x1) / 2);
      // The swatch's index is itself the metric value: a count for kinds 3 and 4, fails or meets
      // for kind 5.
      EXPECT_EQ(l.cells[i].color, color_for_metric(c.kind, static_cast<float>(i)));
    }
  }
  // The requirement swatches are red, then green.
  const LegendLayout req = legend_layout(0, 500, 5, 0, Requirements{}, Lang::En);
  EXPECT_GT(req.cells[0].color.r, req.cells[0].color.g);
  EXPECT_GT(req.cells[1].color.g, req.cells[1].color.r);
}

// A label centred on the strip's end would stick out by half its width. The first stop is at 24,
// so a 30-point label would start at 9 and is moved to 24; the last, centred at 300, is moved to
// start at 270.
TEST(Legend, EndLabelsStayWithinTheStrip) {
  for (const uint8_t kind : {0, 1, 3, 5, 255}) {
    const LegendLayout l = legend_layout(0, 500, kind, 0, Requirements{}, Lang::Es);
    EXPECT_GT(l.strip_left, l.box.x0);
    EXPECT_LT(l.strip_right, l.box.x1);
    for (const LegendLabel& label : l.labels) {
      const float w = 30;  // wider than any scale's number at 11 points
      const float x = legend_label_left(l, label, w);
      EXPECT_GE(x, l.strip_left) << label.text;
      EXPECT_LE(x + w, l.strip_right) << label.text;
      // A label with room on both sides stays centred on its place.
      if (label.centre_x - w / 2 >= l.strip_left && label.centre_x + w / 2 <= l.strip_right) {
        // Only labels that would cross an end may move; the others must not shift off their value.
        EXPECT_FLOAT_EQ(x, label.centre_x - w / 2) << label.text;
      }
    }
    if (kind == 0 || kind == 1 || kind == 255) {
      // A continuous scale's end labels end at the strip's ends.
      EXPECT_EQ(legend_label_left(l, l.labels.front(), 30), l.strip_left);
      EXPECT_FLOAT_EQ(legend_label_left(l, l.labels.back(), 30) + 30, l.strip_right);
    }
  }
}

// Rounding -0.3 gives a negative zero, which must not print as "-0". The sign flag only adds a
// plus to zero and positive results; a minus appears either way.
TEST(FormatWhole, AValueThatRoundsToZeroReadsZero) {
  // The survey points of the difference map are labelled this way.
  struct Case {
    float value;
    bool sign;
    const char* text;
  };
  for (const Case& c :
       {Case{-0.3f, false, "0"}, Case{-0.3f, true, "+0"}, Case{-0.0f, true, "+0"}, Case{0.4f, true, "+0"},
        Case{-0.6f, true, "-1"}, Case{2.4f, true, "+2"}, Case{-67.0f, false, "-67"}})
    EXPECT_EQ(format_whole(c.value, c.sign), c.text) << c.value;
}

}  // namespace
}  // namespace varnoke
