#include <varnoke/report/map.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <varnoke/core/colormap.hpp>
#include <varnoke/report/pdfdoc.hpp>

#include "pdf_check.hpp"

namespace varnoke {
namespace {

using Px = std::array<uint8_t, 4>;

Px at(const Rgba8Image& img, uint32_t x, uint32_t y) {
  const uint8_t* p = img.pixels.data() + 4 * (uint64_t{y} * img.width + x);
  return {p[0], p[1], p[2], p[3]};
}

Rgba8Image solid(uint32_t w, uint32_t h, Px c) {
  Rgba8Image img{w, h, std::vector<uint8_t>(uint64_t{w} * h * 4)};
  for (uint64_t i = 0; i < img.pixels.size(); i += 4) std::copy(c.begin(), c.end(), img.pixels.begin() + i);
  return img;
}

Project floor_of(uint32_t w, uint32_t h) {
  Project p;
  p.plan.width_px = w;
  p.plan.height_px = h;
  p.materials = default_materials();
  return p;
}

AccessPoint ap_at(std::string name, float x, float y, std::vector<Radio> radios = {}) {
  AccessPoint ap;
  ap.name = std::move(name);
  ap.position = {x, y};
  ap.radios = std::move(radios);
  return ap;
}

Radio make_radio(Band band, uint16_t number, bool enabled = true) {
  Radio r;
  r.channel = Channel{band, number, ChannelWidth::Mhz20};
  r.enabled = enabled;
  return r;
}

MapParams placement(uint32_t max_width = 1400, float label_scale = 1) {
  MapParams p;
  p.max_width_px = max_width;
  p.label_scale = label_scale;
  return p;
}

constexpr Px kBg{245, 245, 242, 255};
constexpr Px kBlue{40, 110, 220, 255};
constexpr Px kGrey{130, 130, 130, 255};

TEST(FloorMap, SizeFromTheFloorPlanRecord) {
  struct Case {
    uint32_t w, h, max_width;
    uint32_t map_w, map_h;
  };
  const Case cases[] = {
      {2800, 2000, 1400, 1400, 1000},
      {800, 600, 1400, 800, 600},  // never enlarged
      {0, 0, 1400, 1, 1},
      {5000, 3, 4096, 4096, 2},
      {1, 4000000000u, 4096, 1, 8192},  // a record the reader accepts stays bounded
      {4000000000u, 1, 4096, 4096, 1},
      {100, 100, 0, 1, 1},
  };
  for (const auto& c : cases) {
    const Rgba8Image map = render_floor_map(floor_of(c.w, c.h), nullptr, placement(c.max_width));
    EXPECT_EQ(map.width, c.map_w) << c.w << "x" << c.h;
    EXPECT_EQ(map.height, c.map_h) << c.w << "x" << c.h;
    EXPECT_EQ(map.pixels.size(), uint64_t{c.map_w} * c.map_h * 4);
    EXPECT_EQ(at(map, 0, 0), kBg);
  }
}

TEST(FloorMap, PlanImageResizedAndFlattened) {
  // 4 x 2 -> 2 x 1: each output pixel is the tent-weighted mean of its 2 x 2
  // block (weights 1/4 each at ratio 2).
  Rgba8Image plan{4, 2, {}};
  for (int i = 0; i < 8; ++i) plan.pixels.insert(plan.pixels.end(), {uint8_t(i * 10), 100, 200, 255});
  Project p = floor_of(4, 2);
  const Rgba8Image small = render_floor_map(p, &plan, placement(2));
  ASSERT_EQ(small.width, 2u);
  ASSERT_EQ(small.height, 1u);
  // Weights at ratio 2, sigma 2, centre 1 (-0.5): samples 0..3 weigh
  // 0.75, 0.75, 0.25, 0 -> normalised 3/7, 3/7, 1/7.
  const float red0 = (0 * 3.f / 7 + 10 * 3.f / 7 + 20 * 1.f / 7) * 0.5f +
                     (40 * 3.f / 7 + 50 * 3.f / 7 + 60 * 1.f / 7) * 0.5f;
  EXPECT_NEAR(at(small, 0, 0)[0], red0, 1.0f);
  EXPECT_EQ(at(small, 0, 0)[1], 100);
  EXPECT_EQ(at(small, 0, 0)[3], 255);

  // Same size: copied, then flattened over white (alpha 0 gives white).
  Rgba8Image same = solid(4, 2, {200, 100, 50, 255});
  same.pixels[3] = 0;
  same.pixels[7] = 128;
  const Rgba8Image copied = render_floor_map(p, &same, placement());
  EXPECT_EQ(at(copied, 0, 0), (Px{255, 255, 255, 255}));
  EXPECT_EQ(at(copied, 1, 0), (Px{227, 177, 152, 255}));
  EXPECT_EQ(at(copied, 3, 1), (Px{200, 100, 50, 255}));

  // Short data: opaque white at the record's size, whatever the image claims.
  Rgba8Image short_plan{60000, 60000, std::vector<uint8_t>(16, 0)};
  const Rgba8Image white = render_floor_map(floor_of(30, 20), &short_plan, placement());
  EXPECT_EQ(white, solid(30, 20, {255, 255, 255, 255}));
  // A zero-sized plan image: the background.
  Rgba8Image empty{0, 5, {}};
  EXPECT_EQ(render_floor_map(floor_of(30, 20), &empty, placement()), solid(30, 20, kBg));
}

// k from the strip height: ceil(76 k) with k = max(label_scale, 0.1) x
// clamp(W / 1200, 0.6, 2).
TEST(FloorMap, LabelScaleFromWidth) {
  struct Case {
    uint32_t w;
    float label_scale;
    uint32_t strip;
  };
  const Case cases[] = {
      {600, 1, 46},       // 0.6
      {1400, 2.4f, 213},  // 2.8: the report's band maps
      {1800, 1, 114},     // 1.5
      {3000, 1, 152},     // 2
      {600, 0.01f, 5},    // 0.1 x 0.6 = 0.06 -> 4.56
  };
  for (const auto& c : cases) {
    Project p = floor_of(c.w, 10);
    MapParams params = placement(4096, c.label_scale);
    params.metric = 0;
    const std::vector<float> values(1, std::nanf(""));
    params.values = values;
    params.grid = GridSpec{{0, 0}, 1, 1, 1};
    const std::string_view title = "Signal";
    params.legend_title = title;
    const Rgba8Image map = render_floor_map(p, nullptr, params);
    EXPECT_EQ(map.height - 10, c.strip) << c.w << " " << c.label_scale;
  }
}

TEST(FloorMap, CellsBlendForRampsAndStepForCounts) {
  // 20 px per metre, 1 m cells: a 4 x 1 grid over an 80 x 20 plan.
  Project p = floor_of(80, 20);
  MapParams params = placement();
  params.grid = GridSpec{{0, 0}, 4, 1, 1};
  params.opacity = 1;
  params.show_aps = params.show_walls = false;
  const float nan = std::nanf("");
  struct Case {
    uint8_t metric;
    std::vector<float> values;
    uint32_t x;
    float expect;  // value whose colour the pixel shows; NaN = untinted
  };
  const std::vector<Case> cases = {
      // A lone cell: a flat square of its colour, edges included.
      {0, {nan, -70, nan, nan}, 20, -70},
      {0, {nan, -70, nan, nan}, 39, -70},
      {0, {nan, -70, nan, nan}, 19, nan},
      // Halfway between two valid centres... only a 1-row grid: the four
      // cells are not all inside, so the nearest value holds.
      {0, {-90, -45, nan, nan}, 15, -90},
      // Stepped metrics never blend.
      {3, {0, 4, nan, nan}, 21, 4},
  };
  for (const auto& c : cases) {
    params.metric = c.metric;
    params.values = c.values;
    const Rgba8Image map = render_floor_map(p, nullptr, params);
    if (std::isnan(c.expect)) {
      EXPECT_EQ(at(map, c.x, 10), kBg) << c.x;
    } else {
      const Rgb rgb = color_for_metric(c.metric, c.expect);
      EXPECT_EQ(at(map, c.x, 10), (Px{rgb.r, rgb.g, rgb.b, 255})) << c.x;
    }
  }

  // Four valid cells blend bilinearly between their centres.
  Project sq = floor_of(40, 40);
  MapParams b = placement();
  b.show_aps = b.show_walls = false;
  b.grid = GridSpec{{0, 0}, 2, 2, 1};
  const std::vector<float> four = {-90, -60, -80, -50};
  b.values = four;
  b.metric = 0;
  const Rgba8Image smooth = render_floor_map(sq, nullptr, b);
  // Pixel (19, 19): centre 0.975 m -> grid 0.475; value from the bilinear mix.
  const float g = 19.5f / 20 - 0.5f;
  const float top = -90 + (-60 - -90) * g, bottom = -80 + (-50 - -80) * g;
  const Rgb mid = color_for_metric(0, top + (bottom - top) * g);
  EXPECT_EQ(at(smooth, 19, 19), (Px{mid.r, mid.g, mid.b, 255}));
  EXPECT_NE(at(smooth, 10, 10), at(smooth, 19, 19));

  // Opacity 0 draws nothing; 0.6 blends at alpha 153.
  b.opacity = 0;
  EXPECT_EQ(render_floor_map(sq, nullptr, b), solid(40, 40, kBg));
  b.opacity = 0.6f;
  const std::vector<float> flat(4, -45);
  b.values = flat;
  const Rgba8Image tinted = render_floor_map(sq, nullptr, b);
  const float k = 153.0f / 255;
  EXPECT_EQ(at(tinted, 5, 5)[0], static_cast<uint8_t>(std::round(k * 20 + (1 - k) * 245)));
}

TEST(FloorMap, WallsInDarkenedMaterialColours) {
  Project p = floor_of(100, 100);
  p.materials.materials.push_back(Material{77, "Custom", Rgba{200, 100, 50, 255}, {}, std::nullopt});
  p.walls.push_back(Wall{{{1, 1}, {4, 1}}, 77, std::nullopt});
  p.walls.push_back(Wall{{{1, 3}, {4, 3}}, 999, std::nullopt});  // no such material
  MapParams params = placement();
  params.show_aps = false;
  const Rgba8Image map = render_floor_map(p, nullptr, params);
  // Width clamp(0.12 x 20, 1.5, 6) = 2.4: the centre row is fully covered.
  EXPECT_EQ(at(map, 50, 20), (Px{110, 55, 27, 255}));
  EXPECT_EQ(at(map, 50, 60), (Px{49, 49, 49, 255}));
  EXPECT_EQ(at(map, 50, 40), kBg);
  params.show_walls = false;
  EXPECT_EQ(render_floor_map(p, nullptr, params), solid(100, 100, kBg));
}

// The label box of an access point at (x, y): its dark pixels' columns on the
// row through the box, which span tw + 6 around x.
std::pair<int, int> label_box_columns(const Rgba8Image& map, uint32_t row) {
  int first = -1, last = -1;
  for (uint32_t x = 0; x < map.width; ++x) {
    const Px px = at(map, x, row);
    if (px[0] < 120 && px[1] < 120 && px[2] < 120) {
      if (first < 0) first = static_cast<int>(x);
      last = static_cast<int>(x);
    }
  }
  return {first, last};
}

TEST(FloorMap, AccessPointMarkersAndLabels) {
  Project p = floor_of(600, 300);  // 20 px per metre, k = 0.6 at label scale 1
  p.aps.push_back(
      ap_at("AP-1", 5, 5, {make_radio(Band::G5, 36), make_radio(Band::G5, 100), make_radio(Band::G2_4, 6)}));
  p.aps.push_back(ap_at("AP-2", 20, 5, {make_radio(Band::G5, 44, false), make_radio(Band::G2_4, 1)}));
  p.aps.push_back(ap_at("AP-3", 0, 0));
  MapParams params = placement();
  params.band = static_cast<uint8_t>(Band::G5);
  const Rgba8Image map = render_floor_map(p, nullptr, params);
  EXPECT_EQ(at(map, 100, 100), kBlue);  // (5, 5) m without calibration: 100 px
  EXPECT_EQ(at(map, 400, 100), kGrey);  // its 5 GHz radio is off
  EXPECT_EQ(at(map, 0, 0), kGrey);      // no radios; clipped at the corner
  // Label boxes: width tw + 6 of the label texts, the first with its channels.
  MapCanvas probe = new_map_canvas(Rgba8Image{1, 1, {0, 0, 0, 0}});
  const float k = 0.6f;
  const uint32_t row = static_cast<uint32_t>(100 + 11 * k + 3);
  for (const auto& [x, label] :
       {std::pair{100, std::string("AP-1 \xC2\xB7 ch 36/100")}, std::pair{400, std::string("AP-2")}}) {
    const float tw = measure_text_px(probe, label, 12 * k).width;
    std::vector<uint8_t> part(map.pixels.begin() + 4 * (uint64_t{row} * map.width + x - 150),
                              map.pixels.begin() + 4 * (uint64_t{row} * map.width + x + 150));
    const auto [first, last] = label_box_columns(Rgba8Image{300, 1, part}, 0);
    EXPECT_NEAR(last - first + 1, tw + 6, 2.0f) << label;
  }

  // Every band: all blue, names alone.
  params.band = kEveryBand;
  const Rgba8Image all = render_floor_map(p, nullptr, params);
  EXPECT_EQ(at(all, 400, 100), kBlue);
  EXPECT_EQ(at(all, 0, 0), kBlue);
  const float tw1 = measure_text_px(probe, "AP-1", 12 * k).width;
  std::vector<uint8_t> part(all.pixels.begin() + 4 * (uint64_t{row} * all.width),
                            all.pixels.begin() + 4 * (uint64_t{row} * all.width + 250));
  const auto [first, last] = label_box_columns(Rgba8Image{250, 1, part}, 0);
  EXPECT_NEAR(last - first + 1, tw1 + 6, 2.0f);
  // Placement maps have exactly the map's size.
  EXPECT_EQ(all.height, 300u);
}

TEST(FloorMap, GapOverlay) {
  Project p = floor_of(200, 200);
  MapParams params = placement();
  params.show_aps = params.show_walls = false;
  const std::vector<uint32_t> zones = {0, 1, 1, 0};
  CoverageZone zone;
  zone.number = 1;
  zone.centroid = {5, 2.5f};
  zone.bbox_min = {2.5f, 0};
  zone.bbox_max = {7.5f, 5};
  const std::vector<CoverageZone> list = {zone};
  params.gaps = MapGaps{zones, list, GridSpec{{0, 0}, 2, 2, 5}};
  const Rgba8Image map = render_floor_map(p, nullptr, params);
  // Cell (1, 0) spans 100..200 x 0..100 px: tinted; cell (0, 0) is not.
  const float tint = 70.0f / 255;
  const auto tinted_red = static_cast<uint8_t>(std::round(tint * 200 + (1 - tint) * 245));
  EXPECT_EQ(at(map, 180, 80)[0], tinted_red);
  EXPECT_EQ(at(map, 180, 80)[1], static_cast<uint8_t>(std::round(tint * 30 + (1 - tint) * 245)));
  EXPECT_EQ(at(map, 20, 20), kBg);
  // The outline on the zone's box edge x = 7.5 m (150 px).
  EXPECT_LT(at(map, 150, 80)[1], 130);
  // The number disc over the tint at the centroid (100, 50), radius 11 k = 6.6.
  const float disc = 240.0f / 255;
  EXPECT_EQ(at(map, 104, 46)[0], static_cast<uint8_t>(std::round(disc * 180 + (1 - disc) * tinted_red)));

  std::vector<uint32_t> no_cols;
  params.gaps = MapGaps{no_cols, list, GridSpec{{0, 0}, 0, 2, 5}};
  EXPECT_DEATH(render_floor_map(p, nullptr, params), "gap grid has columns");
  params.gaps.reset();
  params.metric = 0;
  params.grid = GridSpec{{0, 0}, 3, 3, 1};
  const std::vector<float> short_values(8, -50);
  params.values = short_values;
  EXPECT_DEATH(render_floor_map(p, nullptr, params), "map values cover their grid");
}

// A floor's maps share one resized plan: the same pixels as resizing each.
TEST(FloorMap, SharedBaseGivesIdenticalMaps) {
  Project p = floor_of(300, 200);
  p.aps.push_back(ap_at("A", 3, 3, {make_radio(Band::G2_4, 1)}));
  p.walls.push_back(Wall{{{1, 1}, {9, 6}}, 5, std::nullopt});
  Rgba8Image plan{300, 200, std::vector<uint8_t>(300 * 200 * 4)};
  for (std::size_t i = 0; i < plan.pixels.size(); ++i) plan.pixels[i] = static_cast<uint8_t>(i * 7 % 251);
  const MapBase base = prepare_map_base(p, &plan, 120);
  MapParams a = placement(120);
  MapParams b = placement(120);
  b.metric = 3;
  const std::vector<float> counts = {0, 1, 2, 3, 4, 5};
  b.values = counts;
  b.grid = GridSpec{{0, 0}, 3, 2, 5};
  const std::string_view title = "APs";
  b.legend_title = title;
  EXPECT_EQ(render_floor_map(p, base, a), render_floor_map(p, &plan, a));
  EXPECT_EQ(render_floor_map(p, base, b), render_floor_map(p, &plan, b));
  EXPECT_DEATH(render_floor_map(p, base, placement(121)), "map width");
}

TEST(MapLegend, BoxBarAndSwatches) {
  const Rgba8Image map = solid(400, 10, {0, 0, 0, 255});
  const Rgba8Image out = draw_map_legend(map, "Signal", std::nullopt, 0, 1);
  ASSERT_EQ(out.height, 86u);  // 76 px strip at k = 1
  for (uint32_t y = 0; y < 10; ++y) EXPECT_EQ(at(out, 5, y), (Px{0, 0, 0, 255}));
  // Frame rows H' - 68 and H' - 8, columns 12 and 312 (300 px box).
  EXPECT_LT(at(out, 100, 86 - 68)[0], 200);
  EXPECT_LT(at(out, 100, 86 - 8)[0], 200);
  EXPECT_EQ(at(out, 100, 86 - 4), (Px{255, 255, 255, 255}));
  EXPECT_LT(at(out, 312, 50)[0], 200);
  EXPECT_EQ(at(out, 320, 50), (Px{255, 255, 255, 255}));
  // The continuous bar: one column per pixel, the first at first + half a
  // column's worth of value. Bar at x 20.., rows y0 + 26 .. + 12.
  const float y0 = 86 - 68;
  const uint32_t bar_row = static_cast<uint32_t>(y0 + 26 + 6);
  const Rgb first = color_for_metric(0, 0.5f * 45 / 284 - 90);
  EXPECT_EQ(at(out, 20, bar_row), (Px{first.r, first.g, first.b, 255}));
  const Rgb last = color_for_metric(0, 283.5f * 45 / 284 - 90);
  EXPECT_EQ(at(out, 303, bar_row), (Px{last.r, last.g, last.b, 255}));

  // Stepped with labels: two swatches of half the bar each.
  const std::vector<std::string> labels = {"No", "Yes"};
  const Rgba8Image req = draw_map_legend(map, "Meets", std::span<const std::string>(labels), 5, 1);
  EXPECT_EQ(at(req, 25, bar_row), (Px{215, 48, 39, 255}));
  EXPECT_EQ(at(req, 300, bar_row), (Px{50, 170, 80, 255}));

  // A long title widens box and bar together; the image widens with them so
  // that the title stays whole and the scale's right end on the image.
  const Rgba8Image wide = draw_map_legend(map, std::string(200, 'W'), std::nullopt, 255, 1);
  const MapLegendLayout l = map_legend_layout(400, 10, std::string(200, 'W'), std::nullopt, 255, 1);
  ASSERT_GT(wide.width, 400u);
  EXPECT_EQ(wide.width, l.width);
  const auto right = static_cast<uint32_t>(l.box_x + l.box_width);
  EXPECT_NEAR(l.box_x + l.box_width, wide.width - 12, 1);
  EXPECT_LT(at(wide, right, 50)[0], 200);  // right frame
  EXPECT_EQ(at(wide, right + 7, bar_row), (Px{255, 255, 255, 255}));
  const Rgb plus15 = color_for_metric(255, 15);
  const auto bar_end = static_cast<uint32_t>(l.bar_x + l.bar_width) - 1;
  EXPECT_EQ(at(wide, bar_end, bar_row), (Px{plus15.r, plus15.g, plus15.b, 255}));
}

// FNV-1a of the pixels, to tell an image unchanged byte for byte.
uint64_t pixel_hash(const Rgba8Image& img) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : img.pixels) h = (h ^ b) * 1099511628211ull;
  return h ^ (uint64_t{img.width} << 32 | img.height);
}

TEST(MapLegend, NarrowMapShrinksTheBoxToFit) {
  // A 395 px map at a report's label scale: the 300 k box would be 450 px.
  // (k = 1.5 puts the bar's columns on whole pixels.)
  const float k = 1.5f;
  const Rgba8Image map = solid(395, 40, {0, 0, 0, 255});
  const uint32_t h = 40 + static_cast<uint32_t>(std::ceil(76 * k));
  const float y0 = static_cast<float>(h) - 68 * k;
  const uint32_t bar_row = static_cast<uint32_t>(y0 + 26 * k + 6 * k);
  const float right = 395 - 12 * k;  // the box's right edge
  // The last whole pixel of the bar, and the value its column shows.
  const float bar = right - 8 * k - 20 * k;
  const uint32_t last_bar_col = static_cast<uint32_t>(20 * k + bar) - 2;
  const float columns = std::trunc(bar);
  const float last_column_dbm = (std::floor(last_bar_col - 20 * k) + 0.5f) * 45 / columns - 90;
  struct Case {
    uint8_t metric;
    float last_value;
  };
  for (const Case c : {Case{0, last_column_dbm}, Case{3, 4}, Case{4, 3}}) {
    const Rgba8Image out = draw_map_legend(map, "Signal", std::nullopt, c.metric, k);
    ASSERT_EQ(out.height, h);
    const Rgb last = color_for_metric(c.metric, c.last_value);
    const Px got = at(out, last_bar_col, bar_row);
    EXPECT_EQ(got, (Px{last.r, last.g, last.b, 255})) << int(c.metric);
    EXPECT_LT(at(out, static_cast<uint32_t>(right), static_cast<uint32_t>(y0 + 30 * k))[0], 200)
        << "right frame, metric " << int(c.metric);
    for (uint32_t x = static_cast<uint32_t>(right) + 2; x < 395; ++x)
      EXPECT_EQ(at(out, x, bar_row), (Px{255, 255, 255, 255})) << x;
    // The last tick label ends inside the image: no ink in its last column.
    bool ink_at_edge = false;
    for (uint32_t y = bar_row; y < h; ++y) ink_at_edge |= at(out, 394, y)[0] < 200;
    EXPECT_FALSE(ink_at_edge) << int(c.metric);
  }
}

TEST(MapLegend, WideEnoughMapsUnchanged) {
  // Hashes of legends on maps with room for them; the continuous scales' were
  // taken again once their end labels were kept within the bar.
  struct Case {
    uint32_t width;
    float k;
    uint8_t metric;
    const char* title;
    uint64_t hash;
  };
  const Case cases[] = {
      {1400, 2.8f, 0, "Señal (dBm)", 1180000062370558438ull},
      {1400, 2.8f, 3, "APs que se escuchan", 13382684200078188233ull},
      {1400, 2.8f, 255, "Diferencia (dB)", 8206891483554020526ull},
      {400, 1, 5, "Requirements met", 9877565976100216592ull},
      {336, 1, 1, "SNR (dB)", 4875629144203657911ull},  // 12 px to spare on either side
  };
  for (const Case& c : cases) {
    const Rgba8Image out =
        draw_map_legend(solid(c.width, 20, {10, 20, 30, 255}), c.title, std::nullopt, c.metric, c.k);
    EXPECT_EQ(pixel_hash(out), c.hash) << c.title << " " << c.width;
  }
}

// The label scale k of a map W px wide: max(label_scale, 0.1) x
// clamp(W / 1200, 0.6, 2).
float label_scale_k(uint32_t width, float label_scale) {
  return std::max(label_scale, 0.1f) * std::clamp(static_cast<float>(width) / 1200.0f, 0.6f, 2.0f);
}

bool inside(const MapLegendText& t, float x0, float y0, float x1, float y1) {
  return t.x >= x0 && t.y >= y0 && t.x + t.width <= x1 && t.y + t.height <= y1;
}

bool has_ink(const Rgba8Image& img, const MapLegendText& t) {
  for (auto y = static_cast<uint32_t>(t.y); y < std::min<uint32_t>(img.height, uint32_t(t.y + t.height)); ++y)
    for (auto x = static_cast<uint32_t>(std::max(t.x, 0.0f));
         x < std::min<uint32_t>(img.width, uint32_t(t.x + t.width)); ++x)
      if (at(img, x, y)[0] < 200) return true;
  return false;
}

// The legend below a W x H map as drawn in `out`: title and tick labels whole
// inside the box, the box inside the image, no two labels touching, nothing
// drawn in the strip outside the box, the map's rows centred above it.
void expect_readable_legend(const Rgba8Image& out, const Rgba8Image& map, const MapLegendLayout& l,
                            const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(out.width, l.width);
  ASSERT_EQ(out.height, l.height);
  ASSERT_GE(l.width, map.width);
  EXPECT_EQ(l.map_x, (l.width - map.width) / 2);
  const auto w = static_cast<float>(l.width), h = static_cast<float>(l.height);
  EXPECT_GE(l.box_x, 0);
  EXPECT_LE(l.box_x + l.box_width, w);
  EXPECT_GE(l.box_y, static_cast<float>(map.height));
  EXPECT_LE(l.box_y + l.box_height, h);
  const float x1 = l.box_x + l.box_width, y1 = l.box_y + l.box_height;
  EXPECT_TRUE(inside(l.title, l.box_x, l.box_y, x1, y1)) << l.title.text;
  EXPECT_TRUE(has_ink(out, l.title)) << l.title.text;
  for (std::size_t i = 0; i < l.ticks.size(); ++i) {
    const MapLegendText& t = l.ticks[i];
    // Within the bar's ends, so clear of the frame, the first and last too.
    EXPECT_TRUE(inside(t, l.bar_x, l.box_y, l.bar_x + l.bar_width, y1)) << t.text;
    EXPECT_TRUE(has_ink(out, t)) << t.text;
    if (i > 0) {
      EXPECT_GE(t.x - (l.ticks[i - 1].x + l.ticks[i - 1].width), 1.0f) << t.text;
    }
  }
  // No text crosses the frame's sides: along the tick labels' rows every
  // pixel outside the bar's columns is as in a row of the box without text.
  if (!l.ticks.empty() && l.box_height >= 20) {
    const auto clear = static_cast<uint32_t>(l.bar_y - 2);  // between title and bar
    const auto top = static_cast<uint32_t>(l.ticks[0].y);
    const auto bottom = std::min(out.height, static_cast<uint32_t>(l.ticks[0].y + l.ticks[0].height));
    for (uint32_t y = top; y < bottom; ++y)
      for (uint32_t x = 0; x < out.width; ++x) {
        const auto fx = static_cast<float>(x);
        if (fx + 1 > l.bar_x && fx < l.bar_x + l.bar_width) continue;
        ASSERT_EQ(at(out, x, y), at(out, x, clear)) << "text on the frame at " << x << "," << y;
      }
  }
  for (uint32_t y = 0; y < map.height; y += std::max<uint32_t>(1, map.height / 7)) {
    EXPECT_EQ(at(out, l.map_x, y), at(map, 0, y)) << y;
    EXPECT_EQ(at(out, l.map_x + map.width - 1, y), at(map, map.width - 1, y)) << y;
    if (l.map_x > 0) {
      EXPECT_EQ(at(out, l.map_x - 1, y), (Px{255, 255, 255, 255})) << y;
    }
  }
  uint64_t stray = 0;
  for (uint32_t y = map.height; y < out.height; ++y)
    for (uint32_t x = 0; x < out.width; ++x) {
      // The frame's anti-aliased edge reaches a pixel beyond the box.
      const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
      const bool in_box = fx + 2 > l.box_x && fx < x1 + 1 && fy + 2 > l.box_y && fy < y1 + 1;
      stray += !in_box && at(out, x, y) != Px{255, 255, 255, 255};
    }
  EXPECT_EQ(stray, 0u);
}

struct LegendCase {
  uint8_t metric;
  const char* title;
  std::vector<std::string> labels;
};

const std::vector<LegendCase>& legend_cases() {
  static const std::vector<LegendCase> cases = {
      {0, "Señal (dBm) · 2.4 GHz", {}},
      {1, "SNR (dB) · 5 GHz", {}},
      {3, "APs que se escuchan · 2.4 GHz", {}},
      {4, "Overlapping radios · 6 GHz", {}},
      {5, "Cumple requisitos · 5 GHz", {"No cumple", "Cumple"}},
      {5, "Requirements met · 6 GHz", {"Fails", "Meets"}},
      {255, "2.4 GHz · Measured − predicted (Signal strength)", {}},
  };
  return cases;
}

TEST(MapLegend, ReadableOnEveryMapWidth) {
  // The report's band maps (label scale 2.4) and the image export (1.0).
  const uint32_t widths[] = {1, 36, 90, 120, 200, 300, 395, 440, 720, 900, 1400, 4096};
  for (uint32_t width : widths)
    for (float label_scale : {2.4f, 1.0f}) {
      const float k = label_scale_k(width, label_scale);
      const Rgba8Image map = solid(width, 12, {10, 20, 30, 255});
      for (const LegendCase& c : legend_cases()) {
        std::optional<std::span<const std::string>> labels;
        if (!c.labels.empty()) labels = std::span<const std::string>(c.labels);
        const MapLegendLayout l = map_legend_layout(width, 12, c.title, labels, c.metric, k);
        expect_readable_legend(draw_map_legend(map, c.title, labels, c.metric, k), map, l,
                               std::to_string(width) + " px, k " + std::to_string(k) + ", " + c.title);
        // Room for the natural box: the image keeps the map's width.
        if (static_cast<float>(width) >= 324 * k + 1) {
          EXPECT_EQ(l.width, width) << width << " " << c.title;
        }
      }
    }
}

// The dark pixels of the access points' label boxes on a map without cells.
struct InkBox {
  int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
  uint64_t count = 0;
};
InkBox label_ink(const Rgba8Image& map) {
  InkBox b;
  for (uint32_t y = 0; y < map.height; ++y)
    for (uint32_t x = 0; x < map.width; ++x) {
      const Px px = at(map, x, y);
      if (px[0] >= 120 || px[1] >= 120 || px[2] >= 120) continue;
      b.x0 = std::min(b.x0, int(x)), b.y0 = std::min(b.y0, int(y));
      b.x1 = std::max(b.x1, int(x)), b.y1 = std::max(b.y1, int(y));
      ++b.count;
    }
  return b;
}

TEST(FloorMap, SmallAndNarrowPlansKeepLabelsAndLegendReadable) {
  struct Plan {
    uint32_t w, h;
    bool holds_legend;  // wide and large enough: drawn as before
  };
  const Plan plans[] = {{90, 60, false},   {120, 900, false},  {200, 200, false},
                        {440, 300, false}, {900, 120, false},  {1, 1, false},
                        {40, 800, false},  {2400, 120, false}, {2800, 2000, true}};
  struct Use {
    const char* name;
    float label_scale;
    uint32_t max_width, min_side;
    bool legend;
    uint8_t band;
  };
  const Use uses[] = {
      {"report band map", 2.4f, 1400, kReportMapMinSidePx, true, static_cast<uint8_t>(Band::G2_4)},
      {"report placement", 2.8f, 1400, kReportMapMinSidePx, false, kEveryBand},
      {"image export", 1.0f, 4096, 0, true, static_cast<uint8_t>(Band::G2_4)},
  };
  const std::vector<float> no_data(1, std::nanf(""));
  for (const Plan& plan : plans)
    for (const Use& use : uses) {
      const std::string what = std::to_string(plan.w) + "x" + std::to_string(plan.h) + " " + use.name;
      SCOPED_TRACE(what);
      Project p = floor_of(plan.w, plan.h);
      // Its centre, in metres at 20 px per metre.
      p.aps.push_back(ap_at("AP-1", static_cast<float>(plan.w) / 40, static_cast<float>(plan.h) / 40,
                            {make_radio(Band::G2_4, 1)}));
      MapParams params = placement(use.max_width, use.label_scale);
      params.min_side_px = use.min_side;
      params.band = use.band;
      params.show_walls = false;
      if (use.legend) {
        params.metric = 0;
        params.values = no_data;
        params.grid = GridSpec{{0, 0}, 1, 1, 1000};
      }
      const Rgba8Image map = render_floor_map(p, nullptr, params);
      if (use.min_side) {
        EXPECT_GE(std::max(map.width, map.height), use.min_side);
      }
      // The label box lies within the map and covers a small part of it.
      if (map.width >= 40) {
        const InkBox ink = label_ink(map);
        ASSERT_GT(ink.count, 0u);
        EXPECT_GT(ink.x0, 0);
        EXPECT_LT(ink.x1, int(map.width) - 1);
        EXPECT_LT(ink.y1, int(map.height) - 1);
        EXPECT_LT(ink.count * 8, uint64_t{map.width} * map.height) << ink.count;
      }
      if (!use.legend) continue;
      const std::string_view title = "Señal (dBm) · 2.4 GHz";
      params.legend_title = title;
      const Rgba8Image out = render_floor_map(p, nullptr, params);
      const float k = label_scale_k(map.width, use.label_scale);
      const MapLegendLayout l = map_legend_layout(map.width, map.height, title, std::nullopt, 0, k);
      expect_readable_legend(out, map, l, what);
      if (plan.holds_legend) {
        EXPECT_EQ(out.width, map.width);
      }
    }
}

TEST(FloorMap, AccessPointLabelsNearTheEdgesStayWholeInsideTheMap) {
  // An access point at each corner and mid-edge: its label box keeps the
  // size it has in the middle of the map and lies inside the map, moved
  // sideways or above its marker.
  struct Plan {
    uint32_t w, h;
  };
  const Plan plans[] = {{2400, 120}, {90, 60}, {440, 300}, {120, 900}, {2800, 2000}};
  struct Use {
    const char* name;
    float label_scale;
    uint32_t max_width, min_side;
    uint8_t band;
  };
  const Use uses[] = {
      {"image export", 1.0f, 4096, 0, static_cast<uint8_t>(Band::G2_4)},
      {"report band map", 2.4f, 1400, kReportMapMinSidePx, static_cast<uint8_t>(Band::G2_4)},
      {"report placement", 2.8f, 1400, kReportMapMinSidePx, kEveryBand},
  };
  for (const Plan& plan : plans)
    for (const Use& use : uses) {
      const float w_m = static_cast<float>(plan.w) / 20, h_m = static_cast<float>(plan.h) / 20;
      auto label_of = [&](Vec2 at_m) {
        Project p = floor_of(plan.w, plan.h);
        p.aps.push_back(ap_at("AP-12 Sala", at_m.x, at_m.y, {make_radio(Band::G2_4, 11)}));
        MapParams params = placement(use.max_width, use.label_scale);
        params.min_side_px = use.min_side;
        params.band = use.band;
        const Rgba8Image map = render_floor_map(p, nullptr, params);
        return std::pair{label_ink(map), map};
      };
      const auto [middle, map] = label_of({w_m / 2, h_m / 2});
      const std::string what = std::to_string(plan.w) + "x" + std::to_string(plan.h) + " " + use.name;
      ASSERT_GT(middle.count, 0u) << what;
      for (const Vec2 at_m : {Vec2{0, 0}, Vec2{w_m, 0}, Vec2{0, h_m}, Vec2{w_m, h_m}, Vec2{w_m / 2, h_m},
                              Vec2{0, h_m / 2}, Vec2{w_m, h_m / 2}}) {
        SCOPED_TRACE(what + " at " + std::to_string(at_m.x) + ", " + std::to_string(at_m.y));
        const InkBox edge = label_of(at_m).first;
        ASSERT_GT(edge.count, 0u);
        EXPECT_GE(edge.x0, 0);
        EXPECT_GE(edge.y0, 0);
        EXPECT_LE(edge.x1, int(map.width) - 1);
        EXPECT_LE(edge.y1, int(map.height) - 1);
        // Whole: as wide and as high as in the middle, to the pixel its
        // placement may straddle.
        EXPECT_NEAR(edge.x1 - edge.x0, middle.x1 - middle.x0, 1);
        EXPECT_NEAR(edge.y1 - edge.y0, middle.y1 - middle.y0, 1);
      }
    }
}

// A map drawn into a PDF at 1 pt per pixel comes back from poppler at 288
// dpi pixel for pixel (sampled at each pixel's centre).
TEST(FloorMap, ThroughThePdfPixelForPixel) {
  Project p = floor_of(60, 40);
  p.aps.push_back(ap_at("X", 1.5f, 1, {make_radio(Band::G2_4, 11)}));
  p.walls.push_back(Wall{{{0.2f, 0.2f}, {2.8f, 1.7f}}, 4, std::nullopt});
  MapParams params = placement();
  params.metric = 0;
  const std::vector<float> values = {-90, -70, -50, -60, -80, -40};
  params.values = values;
  params.grid = GridSpec{{0, 0}, 3, 2, 1};
  params.opacity = 0.6f;
  const Rgba8Image map = render_floor_map(p, nullptr, params);
  pdf::PdfDocument doc = pdf::new_pdf_document("Map", "H", "F");
  pdf::fill_rect(doc, 0, 0, 20, 10, pdf::BLUE);
  pdf::draw_image(doc, pdf::add_image(doc, map), 100, 200, 60, 40);
  pdf::testing::TempDir dir;
  const auto path = pdf::testing::write_file(dir.path() / "map.pdf", pdf::write_pdf(std::move(doc)));
  pdf::testing::expect_sound_pdf(path, 1, "Map");
  const Rgba8Image page = pdf::testing::pdf_render_page(path, 1, 288, dir);
  for (uint32_t y = 0; y < 40; ++y)
    for (uint32_t x = 0; x < 60; ++x) {
      const Px want = at(map, x, y);
      const Px got = at(page, 4 * (100 + x) + 2, 4 * (200 + y) + 2);
      for (int c = 0; c < 3; ++c) ASSERT_EQ(got[c], want[c]) << x << "," << y;
    }
  EXPECT_EQ(at(page, 40, 20)[2], 235);  // BLUE's 0.922 at the top-left
}

}  // namespace
}  // namespace varnoke
