/*
 * Checks how the overlays share the canvas: toolbar rows, the area left for fitting a plan, the
 * zoom box and hint near the legend, and the notice for a band without radios. The layout
 * functions work on plain sizes and rectangles, so no window is needed. Some tests chain them as
 * input to one another: fit_area feeds fit_view, and the box from legend_layout feeds
 * bottom_overlays. Exact cases are backed by sweeps over canvas widths that check rules, not
 * positions.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <varnoke/app/canvas/canvas_view.hpp>
#include <varnoke/app/canvas/legend.hpp>
#include <varnoke/app/canvas/overlay_layout.hpp>

namespace varnoke {
namespace {

// A slot holds whether its control starts a row and its x. Controls are placed 8 points apart
// while they fit: 50 + 8 + 30 = 88 still fits a limit of 88. Rows are centred on the widest row,
// not on the limit: under a row of 128, a control of 40 starts at (128 - 40) / 2 = 44.
TEST(OverlayLayout, ToolbarControlsWrapIntoCentredRows) {
  struct Case {
    const char* name;
    std::vector<float> widths;
    float max_width;
    std::vector<ToolbarSlot> slots;
  };
  const Case cases[] = {
      {"one row", {50, 30, 20}, 200, {{true, 0}, {false, 58}, {false, 96}}},
      {"exactly full", {50, 30}, 88, {{true, 0}, {false, 58}}},
      {"second row centred under the first", {60, 60, 40}, 130, {{true, 0}, {false, 68}, {true, 44}}},
      {"a control wider than the row stands alone",
       {30, 300, 30},
       200,
       {{true, 135}, {true, 0}, {true, 135}}},
      {"every control its own row", {100, 100, 100}, 150, {{true, 0}, {true, 0}, {true, 0}}},
      {"nothing", {}, 100, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toolbar_slots(c.widths, 8, c.max_width), c.slots);
  }
  // No row is wider than the room, except one holding a single control.
  const std::vector<float> widths = {120, 56, 175, 150, 132, 90, 24};
  for (float view : {224.0f, 264.0f, 424.0f, 900.0f}) {
    SCOPED_TRACE(view);
    const float room = toolbar_max_width(view);
    const std::vector<ToolbarSlot> slots = toolbar_slots(widths, 8, room);
    for (std::size_t i = 0; i < widths.size(); ++i) {
      // A control is alone when it starts a row and the next one does too. The test for the last
      // index comes first, so slots is not read past its end.
      const bool alone = slots[i].row_start && (i + 1 == widths.size() || slots[i + 1].row_start);
      if (!alone) {
        EXPECT_LE(slots[i].x + widths[i], room + 1e-3f) << i;
      }
      EXPECT_GE(slots[i].x, 0) << i;
    }
  }
}

// A plan fitted to the area a toolbar leaves stays clear of it, and keeps
// the canvas's margin elsewhere.
TEST(OverlayLayout, FitLeavesTheToolbarBandFree) {
  struct Case {
    const char* name;
    float image_w, image_h;
  };
  const Case cases[] = {{"tall wing", 200, 1500}, {"corridor", 4000, 200}, {"office", 800, 600}};
  // The canvas ends at x = 660 and y = 700. The first toolbar bottom, 49, equals its top edge,
  // which stands for no band at all.
  const ScreenRect canvas{236, 49, 424, 651};
  for (float toolbar_bottom : {49.0f, 141.0f, 286.0f}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " under a toolbar ending at " + std::to_string(toolbar_bottom));
      const ScreenRect area = fit_area(canvas, toolbar_bottom);
      CanvasView view;
      // The tall wing is limited by height and the corridor by width, so between them the cases
      // press against all four edges.
      fit_view(view, area, c.image_w, c.image_h);
      const float top = view.pan.y, bottom = view.pan.y + c.image_h * view.zoom;
      const float left = view.pan.x, right = view.pan.x + c.image_w * view.zoom;
      // Below the toolbar the gap is at least 8 points, against 24 on the other sides. The missing
      // hundredth allows for float rounding.
      EXPECT_GE(top, std::max(toolbar_bottom, canvas.y) + 7.99f);
      EXPECT_LE(bottom, canvas.y + canvas.height - 23.99f);
      EXPECT_GE(left, canvas.x + 23.99f);
      EXPECT_LE(right, canvas.x + canvas.width - 23.99f);
    }
  }
  // A band lower than the canvas leaves an empty area at its bottom.
  const ScreenRect none = fit_area(canvas, 2000);
  EXPECT_FLOAT_EQ(none.y, canvas.y + canvas.height);
  // The height stops at zero and does not go negative when the toolbar reaches past the canvas.
  EXPECT_FLOAT_EQ(none.height, 0);
}

// The comparisons are strict, so rectangles that only share an edge do not overlap.
bool overlap(const ScreenRect& a, const ScreenRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(OverlayLayout, ZoomBoxAndHintNeverCoverTheLegend) {
  const Vec2 zoom{176, 48};
  const Vec2 hint{200, 40};
  for (float width : {224.0f, 264.0f, 424.0f, 500.0f, 600.0f, 1100.0f}) {
    SCOPED_TRACE(width);
    const ScreenRect r{236, 49, width, 451};
    // The legend is 300 points wide whatever the canvas width, here from x = 248 to 548. On a
    // canvas 424 wide the zoom box starts at 472, so it cannot stay beside the legend and has to
    // move up.
    const LegendRect box = legend_layout(r.x, r.y + r.height, 0, 0, Requirements{}, Lang::En).box;
    const ScreenRect legend{box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0};
    const BottomOverlays placed = bottom_overlays(r, legend, zoom);
    // zoom_corner is the box's bottom right corner, hence the subtraction of its size.
    const ScreenRect zoom_box{placed.zoom_corner.x - zoom.x, placed.zoom_corner.y - zoom.y, zoom.x, zoom.y};
    // bottom_overlays is not given the hint's size. Its bottom edge alone must keep the hint
    // clear, so the test picks a size and centres it.
    const ScreenRect hint_box{r.x + (r.width - hint.x) / 2, placed.hint_bottom - hint.y, hint.x, hint.y};
    EXPECT_FALSE(overlap(zoom_box, legend));
    EXPECT_FALSE(overlap(hint_box, legend));
    EXPECT_FALSE(overlap(hint_box, zoom_box));
    EXPECT_FLOAT_EQ(placed.zoom_corner.x, r.x + r.width - 12);
    // Where both fit on the bottom edge, the places are the usual ones.
    if (width >= 600) {
      EXPECT_FLOAT_EQ(placed.zoom_corner.y, r.y + r.height - 12);
      EXPECT_FLOAT_EQ(placed.hint_bottom, r.y + r.height - 92);
    }
  }
  // Without a legend the zoom box keeps its corner in any width.
  const BottomOverlays alone = bottom_overlays({0, 0, 224, 451}, std::nullopt, zoom);
  EXPECT_FLOAT_EQ(alone.zoom_corner.y, 451 - 12);
}

// The text depends on the best radio found in the band: one switched on anywhere gives no text,
// one that is present but off gives the "switched on" wording, and none gives the plain one. An
// empty list gives no text either, as there is no access point to speak of.
TEST(OverlayLayout, ABandNoAccessPointHasIsNamed) {
  auto ap = [](std::vector<Radio> radios) {
    AccessPoint a;
    a.radios = std::move(radios);
    return a;
  };
  const Radio on24{{Band::G2_4, 6, ChannelWidth::Mhz20}, 14, 3, true};
  const Radio on5{{Band::G5, 36, ChannelWidth::Mhz40}, 17, 5, true};
  Radio off6{{Band::G6, 5, ChannelWidth::Mhz80}, 17, 5, false};
  const std::vector<AccessPoint> dual = {ap({on24, on5}), ap({on24})};
  const std::vector<AccessPoint> with_off_6 = {ap({on24, on5, off6})};
  EXPECT_EQ(empty_band_text({}, Band::G6, Lang::En), std::nullopt);
  EXPECT_EQ(empty_band_text(dual, Band::G5, Lang::En), std::nullopt);
  EXPECT_EQ(empty_band_text(dual, Band::G6, Lang::En), "No access point has a 6 GHz radio");
  EXPECT_EQ(empty_band_text(dual, Band::G6, Lang::Es), "Ningún punto de acceso tiene radio de 6 GHz");
  const std::vector<AccessPoint> only_24 = {ap({on24})};
  EXPECT_EQ(empty_band_text(only_24, Band::G5, Lang::En), "No access point has a 5 GHz radio");
  EXPECT_EQ(empty_band_text(with_off_6, Band::G6, Lang::En),
            "No access point has its 6 GHz radio switched on");
  EXPECT_EQ(empty_band_text(with_off_6, Band::G6, Lang::Es),
            "Ningún punto de acceso tiene encendida la radio de 6 GHz");
  // The lists above hold copies, so this changes only the list built next.
  off6.enabled = true;
  const std::vector<AccessPoint> one_with_6 = {ap({on24}), ap({off6})};
  EXPECT_EQ(empty_band_text(one_with_6, Band::G6, Lang::En), std::nullopt);
}

}  // namespace
}  // namespace varnoke
