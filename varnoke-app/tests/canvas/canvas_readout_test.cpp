/*
 * Checks what the canvas writes and draws for given data: the hover line, access point labels,
 * wall line widths and the heat-map tint. Texts are compared whole, so a change of wording,
 * rounding or spacing in either language fails here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <varnoke/app/canvas/canvas_readout.hpp>

namespace varnoke {
namespace {

TEST(CanvasReadout, PositionMetricAndValue) {
  // A 4 x 2 grid of 1 m cells starting at (10, 4).
  std::vector<float> values = {-67, NAN, 1, 0, 3.2f, 2, 0.7f, -0.04f};
  // Values run row by row, so (10.5, 5.5) is column 0 of row 1, index 4, and reads 3.2. The grid
  // covers x from 10 to 14 and y from 4 to 6.
  const GridSpec grid{{10, 4}, 4, 2, 1.0f};
  // All three share the grid and values, so differing texts for one point come from the two
  // leading numbers, the metric or the language.
  const ReadoutRaster measured{0, 1, grid, values};
  const ReadoutRaster difference{255, 2, grid, values};
  const ReadoutRaster predicted{3, 0, grid, values};
  struct Case {
    Vec2 p;
    const ReadoutRaster* raster;
    HeatmapMetric metric;
    Lang lang;
    const char* text;
  };
  // A NaN inside the grid and a point past the last column both read as no data, while a point
  // left of the grid shows the position alone. A difference has a sign but no unit.
  const Case cases[] = {
      {{10.34f, 4},
       &measured,
       HeatmapMetric::Signal,
       Lang::En,
       "x 10.34 m  y 4.00 m   measured Signal strength: -67.0 dBm"},
      {{10.5f, 5.5f},
       &difference,
       HeatmapMetric::Signal,
       Lang::En,
       "x 10.50 m  y 5.50 m   Δ Signal strength: +3.2"},
      {{11.5f, 4.5f},
       &measured,
       HeatmapMetric::Signal,
       Lang::Es,
       "x 11.50 m  y 4.50 m   medido Intensidad de señal: sin datos"},
      {{9.9f, 4.5f}, &measured, HeatmapMetric::Signal, Lang::En, "x 9.90 m  y 4.50 m"},  // left of the grid
      {{14.5f, 4.5f},
       &predicted,
       HeatmapMetric::ApCount,
       Lang::En,
       "x 14.50 m  y 4.50 m   Number of APs heard: no data"},  // past the last column
      {{12.5f, 4.5f},
       &predicted,
       HeatmapMetric::ApCount,
       Lang::En,
       "x 12.50 m  y 4.50 m   Number of APs heard: 1"},
      {{12.5f, 5.5f},
       &predicted,
       HeatmapMetric::MeetsRequirements,
       Lang::En,
       "x 12.50 m  y 5.50 m   Meets requirements: meets requirements"},
      {{13.5f, 4.5f},
       &predicted,
       HeatmapMetric::MeetsRequirements,
       Lang::Es,
       "x 13.50 m  y 4.50 m   Cumple requisitos: bajo requisitos"},
      {{13.5f, 5.5f},
       &predicted,
       HeatmapMetric::Snr,
       Lang::En,
       "x 13.50 m  y 5.50 m   Signal-to-noise (SNR): 0.0 dB"},  // a negative zero reads 0
      {{1, 2}, nullptr, HeatmapMetric::Signal, Lang::En, "x 1.00 m  y 2.00 m"},
  };
  for (const Case& c : cases) {
    // Names the expected text in a failure, since the loop gives every case the same source line.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(hover_readout(c.p, c.raster, c.metric, c.lang), c.text);
  }
}

TEST(CanvasReadout, LabelsWidthsAndTint) {
  AccessPoint ap;
  ap.name = "AP-1";
  ap.radios = {Radio{{Band::G5, 36, ChannelWidth::Mhz40}, 17, 5, true},
               Radio{{Band::G2_4, 6, ChannelWidth::Mhz20}, 14, 3, true},
               Radio{{Band::G5, 149, ChannelWidth::Mhz40}, 17, 5, true},
               Radio{{Band::G6, 5, ChannelWidth::Mhz80}, 17, 5, false}};
  // Both 5 GHz channels are joined in radio order and channel 6 of the other band is left out. The
  // 6 GHz radio ends in false, so that band gets the bare name and is not active.
  EXPECT_EQ(access_point_label(ap, Band::G5), "AP-1 · ch 36/149");
  EXPECT_EQ(access_point_label(ap, Band::G6), "AP-1");
  EXPECT_TRUE(access_point_active_on(ap, Band::G2_4));
  EXPECT_FALSE(access_point_active_on(ap, Band::G6));

  // Ids 1 and 9 are left out on purpose: the cases use 1 with a thickness of its own, which needs
  // no material, and 9 for the fallback.
  MaterialLibrary lib;
  lib.materials.push_back(Material{2, "Brick", {}, {}, 24.0f});
  lib.materials.push_back(Material{3, "Glass", {}, {}, std::nullopt});
  struct Case {
    Wall wall;
    float ppm, zoom, width;
  };
  // The width is metres times ppm times zoom: 0.20 * 50 * 0.5 = 5. At zoom 0.1 that would be 1,
  // which is raised to 3. Brick gives 0.24 * 50 = 12.
  const Case cases[] = {
      {{{}, 1, 20.0f}, 50, 0.5f, 5},        // own thickness
      {{{}, 1, 20.0f}, 50, 0.1f, 3},        // never thinner than 3
      {{{}, 2, std::nullopt}, 50, 1, 12},   // the material's reference thickness
      {{{}, 3, std::nullopt}, 100, 1, 10},  // no reference: 10 cm
      {{{}, 9, std::nullopt}, 100, 1, 10},  // unknown material
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(wall_line_width(c.wall, lib, c.ppm, c.zoom), c.width);

  // The share is scaled to 255 and rounded: 0.1 gives 25.5 and so 26. A NaN must give 0, as
  // converting it to an integer is undefined.
  EXPECT_EQ(heatmap_tint(0.1f), 26);
  EXPECT_EQ(heatmap_tint(1.0f), 255);
  EXPECT_EQ(heatmap_tint(0.6f), 153);
  EXPECT_EQ(heatmap_tint(NAN), 0);
}

}  // namespace
}  // namespace varnoke
