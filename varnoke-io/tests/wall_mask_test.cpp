#include <varnoke/io/wall_mask.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "pdf_fixture.hpp"
#include "plan_fixtures.hpp"
#include "scan_variants.hpp"
#include "wall_plan_fixture.hpp"

namespace varnoke {
namespace {

using K = PathElement::Kind;

std::vector<PathElement> rect_path(double x0, double y0, double x1, double y1) {
  return {{K::MoveTo, {{x0, y0}}},
          {K::LineTo, {{x1, y0}}},
          {K::LineTo, {{x1, y1}}},
          {K::LineTo, {{x0, y1}}},
          {K::Close, {}}};
}
std::vector<PathElement> line_path(double x0, double y0, double x1, double y1) {
  return {{K::MoveTo, {{x0, y0}}}, {K::LineTo, {{x1, y1}}}};
}
MaskPaint grey(uint8_t v, uint8_t a = 255) {
  return {true, v, v, v, a};
}
DrawOp fill_op(FillRule rule = FillRule::NonZero) {
  return {DrawMode::Fill, rule, {}};
}
DrawOp stroke_op(float width, std::vector<float> dash = {}) {
  return {DrawMode::Stroke, FillRule::NonZero, {width, dash}};
}

uint64_t ink(const InkMask& m) {
  uint64_t n = 0;
  for (uint8_t b : m.data) n += b;
  return n;
}
bool at(const InkMask& m, uint64_t x, uint64_t y) {
  return m.data[y * m.width + x] != 0;
}

// The drawing functions transcribed plainly: every sample of every segment,
// every edge tested on every row.
void plain_stroke(InkMask& m, MaskPoint p0, MaskPoint p1, double h) {
  const double L = std::hypot(p1.x - p0.x, p1.y - p0.y);
  const double n = std::max(std::ceil(L / 0.7), 1.0);
  for (double j = 0; j <= n; ++j) {
    const double x = p0.x + ((p1.x - p0.x) * j) / n, y = p0.y + ((p1.y - p0.y) * j) / n;
    if (h < 0.75) {
      if (std::floor(x) >= 0 && std::floor(y) >= 0 && std::floor(x) < m.width && std::floor(y) < m.height)
        m.data[static_cast<uint64_t>(y) * m.width + static_cast<uint64_t>(x)] = 1;
      continue;
    }
    const double c0 = std::max(std::floor(x - h), 0.0), c1 = std::min(std::ceil(x + h), m.width - 1.0);
    const double r0 = std::max(std::floor(y - h), 0.0), r1 = std::min(std::ceil(y + h), m.height - 1.0);
    for (double r = r0; r <= r1; ++r)
      for (double c = c0; c <= c1; ++c)
        m.data[static_cast<uint64_t>(r) * m.width + static_cast<uint64_t>(c)] = 1;
  }
}

void plain_fill(InkMask& m, const std::vector<std::vector<MaskPoint>>& polys, FillRule rule) {
  struct E {
    MaskPoint a, b;
  };
  std::vector<E> edges;
  double lo = 1e300, hi = -1e300;
  for (const auto& p : polys) {
    for (std::size_t i = 0; i + 1 < p.size(); ++i) edges.push_back({p[i], p[i + 1]});
    if (!p.empty() && (p.back().x != p.front().x || p.back().y != p.front().y))
      edges.push_back({p.back(), p.front()});
    for (const auto& q : p) lo = std::min(lo, q.y), hi = std::max(hi, q.y);
  }
  if (edges.empty()) return;
  for (double r = std::max(std::floor(lo), 0.0); r < std::min(std::ceil(hi), static_cast<double>(m.height));
       ++r) {
    const double yc = r + 0.5;
    std::vector<std::pair<double, int>> xs;
    for (const auto& e : edges)
      if ((e.a.y <= yc && yc < e.b.y) || (e.b.y <= yc && yc < e.a.y))
        xs.push_back({e.a.x + (e.b.x - e.a.x) * (yc - e.a.y) / (e.b.y - e.a.y), e.b.y > e.a.y ? 1 : -1});
    std::sort(xs.begin(), xs.end(), [](auto& a, auto& b) { return a.first < b.first; });
    int c = 0;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
      bool in;
      if (rule == FillRule::NonZero) {
        c += xs[i].second;
        in = c != 0;
      } else {
        in = ++c % 2 == 1;
      }
      const double a = std::clamp(xs[i].first, 0.0, 1.0 * m.width),
                   b = std::clamp(xs[i + 1].first, 0.0, 1.0 * m.width);
      if (!in || !(b > a)) continue;
      for (int64_t x = static_cast<int64_t>(std::round(a)); x < std::min<int64_t>(std::round(b), m.width);
           ++x)
        m.data[static_cast<uint64_t>(r) * m.width + x] = 1;
    }
  }
}

TEST(WallMaskDevice, PaintAndShapes) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::vector<PathElement>, std::pair<MaskPaint, DrawOp>>> ops;
    uint64_t ink;
  };
  const Case cases[] = {
      {"black rectangle", {{rect_path(10, 10, 20, 20), {grey(0), fill_op()}}}, 100},
      {"grey 200 ignored", {{rect_path(10, 10, 20, 20), {grey(200), fill_op()}}}, 0},
      {"grey 100 inks", {{rect_path(10, 10, 20, 20), {grey(100), fill_op()}}}, 100},
      {"alpha 0.1 ignored", {{rect_path(10, 10, 20, 20), {grey(0, 26), fill_op()}}}, 0},
      {"alpha 0.2 inks", {{rect_path(10, 10, 20, 20), {grey(0, 51), fill_op()}}}, 100},
      {"pattern paint ignored", {{rect_path(10, 10, 20, 20), {MaskPaint{false}, fill_op()}}}, 0},
      {"white after black erases",
       {{rect_path(10, 10, 20, 20), {grey(0), fill_op()}}, {rect_path(0, 0, 30, 30), {grey(255), fill_op()}}},
       0},
      {"white before black does nothing",
       {{rect_path(0, 0, 30, 30), {grey(255), fill_op()}}, {rect_path(10, 10, 20, 20), {grey(0), fill_op()}}},
       100},
      {"dashed stroke", {{line_path(5.5, 5.5, 40.5, 5.5), {grey(0), stroke_op(0, {3, 2})}}}, 0},
      {"all-zero dash draws", {{line_path(5.5, 5.5, 40.5, 5.5), {grey(0), stroke_op(0, {0})}}}, 36},
      {"width 0: one pixel wide", {{line_path(5.5, 5.5, 40.5, 5.5), {grey(0), stroke_op(0)}}}, 36},
      {"half width 1 at (10.5, 10.5): rows and columns 9 to 12",
       {{line_path(10.5, 10.5, 10.5, 10.5), {grey(0), stroke_op(2)}}},
       16},
      {"zero-length thin segment", {{line_path(3.2, 4.7, 3.2, 4.7), {grey(0), stroke_op(0.5f)}}}, 1},
      {"even-odd nested squares",
       {{[] {
           auto p = rect_path(0, 0, 40, 40);
           auto q = rect_path(10, 10, 30, 30);
           p.insert(p.end(), q.begin(), q.end());
           return p;
         }(),
         {grey(0), fill_op(FillRule::EvenOdd)}}},
       1600 - 400},
      {"non-zero nested squares",
       {{[] {
           auto p = rect_path(0, 0, 40, 40);
           auto q = rect_path(10, 10, 30, 30);
           p.insert(p.end(), q.begin(), q.end());
           return p;
         }(),
         {grey(0), fill_op(FillRule::NonZero)}}},
       1600},
      {"NaN point: not drawn",
       {{{{K::MoveTo, {{1, 1}}}, {K::LineTo, {{std::nan(""), 5}}}, {K::LineTo, {{30, 30}}}},
         {grey(0), stroke_op(4)}}},
       0},
      {"infinite transform: NaN points, not drawn", {}, 0},
      {"line-to without a move-to",
       {{{{K::LineTo, {{1, 1}}}, {K::LineTo, {{30, 30}}}}, {grey(0), stroke_op(4)}}},
       0},
  };
  for (const auto& c : cases) {
    WallMaskDevice dev = WallMaskDevice::blank(64, 48);
    for (const auto& [path, po] : c.ops) fill_path_into_mask(dev, path, Affine{}, po.first, po.second);
    EXPECT_EQ(ink(dev.mask), c.ink) << c.name;
  }
  {
    WallMaskDevice dev = WallMaskDevice::blank(64, 48);
    const double inf = std::numeric_limits<double>::infinity();
    fill_path_into_mask(dev, rect_path(0, 0, 1, 1), Affine{inf, 0, 0, inf, 0, 0}, grey(0), fill_op());
    fill_path_into_mask(dev, line_path(0, 0, 1, 1), Affine{inf, 0, 0, inf, 0, 0}, grey(0), stroke_op(4));
    EXPECT_EQ(ink(dev.mask), 0u);
  }
  WallMaskDevice dev = WallMaskDevice::blank(64, 48);
  fill_path_into_mask(dev, line_path(10.5, 10.5, 10.5, 10.5), Affine{}, grey(0), stroke_op(2));
  EXPECT_TRUE(at(dev.mask, 9, 9) && at(dev.mask, 12, 12) && !at(dev.mask, 13, 12) && !at(dev.mask, 8, 9));
}

TEST(WallMaskDevice, StrokesAndFillsMatchPlainLoops) {
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> coord(-150, 250), hw(0, 12);
  for (int k = 0; k < 300; ++k) {
    const MaskPoint a{coord(rng), coord(rng)}, b{coord(rng), coord(rng)};
    const double h = k % 3 == 0 ? hw(rng) * 0.06 : hw(rng);
    WallMaskDevice dev = WallMaskDevice::blank(97, 71);
    Polylines pl;
    push_path_element(pl, {K::MoveTo, {a}});
    push_path_element(pl, {K::LineTo, {b}});
    stroke_polylines_into_mask(pl, 1.0, 1, dev, {static_cast<float>(2 * h), {}});
    InkMask plain{MaskBytes(97 * 71, 0), 97, 71};
    plain_stroke(plain, a, b, static_cast<double>(static_cast<float>(2 * h)) * 0.5);
    ASSERT_EQ(dev.mask, plain) << k << " h " << h;
  }
  std::uniform_real_distribution<double> pc(-40, 140);
  for (int k = 0; k < 200; ++k) {
    std::vector<std::vector<MaskPoint>> polys(1 + rng() % 3);
    Polylines pl;
    for (auto& p : polys) {
      const int n = 1 + static_cast<int>(rng() % 30);
      for (int i = 0; i < n; ++i) p.push_back({std::round(pc(rng) * 2) / 2, std::round(pc(rng) * 2) / 2});
      push_path_element(pl, {K::MoveTo, {p[0]}});
      for (int i = 1; i < n; ++i) push_path_element(pl, {K::LineTo, {p[i]}});
    }
    const FillRule rule = k % 2 ? FillRule::EvenOdd : FillRule::NonZero;
    WallMaskDevice dev = WallMaskDevice::blank(101, 77);
    fill_polygon_into_mask(dev, pl, rule, 1);
    InkMask plain{MaskBytes(101 * 77, 0), 101, 77};
    plain_fill(plain, polys, rule);
    ASSERT_EQ(dev.mask, plain) << k;
  }
}

TEST(WallMaskDevice, FarAndHugeGeometryStaysCheap) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  {
    // A line to 1e9 along row 5.
    WallMaskDevice dev = WallMaskDevice::blank(3000, 2000);
    fill_path_into_mask(dev, line_path(0.25, 5.5, 1e9, 5.5), Affine{}, grey(0), stroke_op(0));
    EXPECT_EQ(ink(dev.mask), 3000u);
  }
  {
    // Width 1e6 covers the mask.
    WallMaskDevice dev = WallMaskDevice::blank(3000, 2000);
    fill_path_into_mask(dev, line_path(100, 100, 200, 300), Affine{}, grey(0), stroke_op(1e6f));
    EXPECT_EQ(ink(dev.mask), 3000u * 2000u);
  }
  {
    // A cubic with 1e30 control points: drawn near its start only.
    WallMaskDevice dev = WallMaskDevice::blank(3000, 2000);
    const std::vector<PathElement> p = {{K::MoveTo, {{10, 10}}},
                                        {K::CubicTo, {{1e30, 1e30}, {-1e30, 1e30}, {20, 10}}}};
    fill_path_into_mask(dev, p, Affine{}, grey(0), stroke_op(3));
    fill_path_into_mask(dev, p, Affine{}, grey(0), fill_op());
    EXPECT_GT(ink(dev.mask), 0u);
  }
  {
    // A 200,000-point zig-zag across the page, filled and stroked: it spends
    // the page budget and stops.
    std::vector<PathElement> z{{K::MoveTo, {{0, 0}}}};
    for (int i = 1; i < 200000; ++i) z.push_back({K::LineTo, {{i * 0.015, i % 2 ? 2000.0 : 0.0}}});
    WallMaskDevice dev = WallMaskDevice::blank(3000, 2000);
    fill_path_into_mask(dev, z, Affine{}, grey(0), fill_op());
    fill_path_into_mask(dev, z, Affine{}, grey(0), stroke_op(2));
    EXPECT_TRUE(dev.exhausted());
  }
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 20.0);  // a hang, not a speed check
}

// Segments of 2^52 to 2^53 samples that end in the mask: the search for the
// samples covering each row runs near 2^53, where halving a sum of doubles
// can land back on its upper end. Each draws the brush's square swept along
// the visible part, as a short segment would.
TEST(WallMaskDevice, StrokesOfTwoToThe52SamplesEnd) {
  struct Case {
    const char* name;
    MaskPoint from, to;
    uint64_t x0, y0, x1, y1;  // the inked rectangle, ends included
  };
  // Half width 2 around (50, 50): rows and columns 48 to 52 at the end.
  const std::vector<Case> cases = {
      {"from far left", {-5e15, 50}, {50, 50}, 0, 48, 52, 52},
      {"from far right", {5e15, 50}, {50, 50}, 48, 48, 99, 52},
      {"from far above", {50, -5e15}, {50, 50}, 48, 0, 52, 52},
      {"from far below", {50, 5e15}, {50, 50}, 48, 48, 52, 99},
      {"to far left", {50, 50}, {-5e15, 50}, 0, 48, 52, 52},
  };
  for (const Case& c : cases) {
    WallMaskDevice dev = WallMaskDevice::blank(100, 100);
    fill_path_into_mask(dev, line_path(c.from.x, c.from.y, c.to.x, c.to.y), Affine{}, grey(0), stroke_op(4));
    uint64_t outside = 0;
    for (uint64_t y = 0; y < 100; ++y)
      for (uint64_t x = 0; x < 100; ++x) {
        const bool inside = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
        outside += at(dev.mask, x, y) != inside;
      }
    EXPECT_EQ(outside, 0u) << c.name;
  }
  // Sloped ones end too, and ink the mask.
  for (const MaskPoint far : {MaskPoint{-5e15, -50}, MaskPoint{-3.2e15, -3.2e15}, MaskPoint{4e15, -6e15}}) {
    WallMaskDevice dev = WallMaskDevice::blank(100, 100);
    fill_path_into_mask(dev, line_path(far.x, far.y, 50, 50), Affine{}, grey(0), stroke_op(4));
    EXPECT_GT(ink(dev.mask), 100u) << far.x << ", " << far.y;
  }
}

// The page's abort, set by the reader's watchdog from another thread, stops
// the device inside one drawing, whose loops may outlast the operator.
TEST(WallMaskDevice, StopsOnceThePageIsAborted) {
  for (const int aborted : {0, 1}) {
    int abort = aborted;
    WallMaskDevice dev = WallMaskDevice::blank(300, 200);
    dev.abort = &abort;
    fill_path_into_mask(dev, rect_path(10, 10, 290, 190), Affine{}, grey(0), fill_op());
    fill_path_into_mask(dev, line_path(5, 5, 295, 5), Affine{}, grey(0), stroke_op(4));
    EXPECT_EQ(dev.exhausted(), aborted == 1);
    EXPECT_EQ(ink(dev.mask) > 0, aborted == 0);
  }
}

TEST(WallMaskDevice, CurvesFlattenWithinTolerance) {
  // A circle of four cubics, stroked 1 px wide: every inked pixel centre lies
  // near the circle.
  const double k = 0.5522847498 * 40, cx = 60, cy = 50, r = 40;
  const std::vector<PathElement> circle = {{K::MoveTo, {{cx + r, cy}}},
                                           {K::CubicTo, {{cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r}}},
                                           {K::CubicTo, {{cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy}}},
                                           {K::CubicTo, {{cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r}}},
                                           {K::QuadTo, {{cx + r, cy - r}, {cx + r, cy}}},
                                           {K::Close, {}}};
  WallMaskDevice dev = WallMaskDevice::blank(120, 100);
  fill_path_into_mask(dev, circle, Affine{}, grey(0), stroke_op(0));
  EXPECT_GT(ink(dev.mask), 200u);
  for (uint64_t y = 0; y < 100; ++y)
    for (uint64_t x = 0; x < 60; ++x)
      if (at(dev.mask, x, y)) {
        EXPECT_NEAR(std::hypot(x + 0.5 - cx, y + 0.5 - cy), r, 1.0) << x << "," << y;
      }
}

// A stroke as wide as the sky on a curve reaching 1e30: every sample paints
// the whole mask, so the curve is not subdivided where that cannot show.
TEST(WallMaskDevice, HugeStrokesCostWhatTheirVisiblePartCosts) {
  const std::vector<PathElement> curve = {{K::MoveTo, {{500, 500}}},
                                          {K::CubicTo, {{1e30, 1e30}, {-1e30, 1e30}, {500, 600}}}};
  for (const float width : {1e30f, 1e6f, 3.0f}) {
    SCOPED_TRACE(width);
    WallMaskDevice dev = WallMaskDevice::blank(1000, 1000);
    const uint64_t budget = dev.work_left;
    fill_path_into_mask(dev, curve, Affine{}, grey(0), stroke_op(width));
    EXPECT_FALSE(dev.exhausted());
    EXPECT_GT(ink(dev.mask), 0u);
    if (width > 1e5f) {
      EXPECT_EQ(ink(dev.mask), 1000u * 1000u);
    }
    // A few passes over the mask at most, not the page's whole budget.
    EXPECT_LT(budget - dev.work_left, 8u * 1000u * 1000u);
  }
}

// Control points on the chord's line but beyond its ends: the curve runs out
// to x = 47.6 and back, which its chord alone (x = 10 to 11) does not show.
TEST(WallMaskDevice, CurvesReachPastTheirChordsEnds) {
  const std::vector<PathElement> p = {{K::MoveTo, {{10, 10.5}}},
                                      {K::CubicTo, {{60, 10.5}, {60, 10.5}, {11, 10.5}}}};
  WallMaskDevice dev = WallMaskDevice::blank(100, 20);
  fill_path_into_mask(dev, p, Affine{}, grey(0), stroke_op(0));
  uint64_t right = 0;
  for (uint64_t x = 0; x < 100; ++x)
    if (at(dev.mask, x, 10)) right = x;
  EXPECT_EQ(right, 47u);
  EXPECT_EQ(ink(dev.mask), 38u);  // x = 10 to 47 along row 10
}

// PDF pages of 100 x 100 pt drawn into 100 x 100 masks, y downwards.
FileResult<InkMask> draw_page(const std::string& content,
                              const std::string& attrs = "/MediaBox [0 0 100 100]",
                              const std::vector<std::string>& extra = {}, uint64_t w = 100,
                              uint64_t h = 100) {
  const auto pdf = test::to_bytes(test::make_pdf({{attrs, "1 0 0 -1 0 100 cm " + content}}, "", "", extra));
  return render_pdf_wall_mask(pdf, 0, w, h);
}

TEST(RenderPdfWallMask, PagesAndOperators) {
  const std::string annot_ap = "0 0 0 RG 4 w 10 50 m 90 50 l S";
  auto annot = [&](int flags) {
    return std::vector<std::string>{"<< /Type /Annot /Subtype /Square /Rect [0 0 100 100] /F " +
                                        std::to_string(flags) + " /AP << /N 6 0 R >> >>",
                                    "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Length " +
                                        std::to_string(annot_ap.size()) + " >>\nstream\n" + annot_ap +
                                        "\nendstream"};
  };
  const std::string shading =
      " /Resources << /Shading << /Sh1 << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0]"
      " /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0] /N 1 >> >> >>"
      " /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  struct Case {
    const char* name;
    std::string content, attrs;
    std::vector<std::string> extra;
    uint64_t ink;
  };
  const std::vector<Case> cases = {
      {"black fill", "0 g 10 10 10 10 re f", "/MediaBox [0 0 100 100]", {}, 100},
      {"CMYK black fill", "0 0 0 1 k 10 10 10 10 re f", "/MediaBox [0 0 100 100]", {}, 100},
      {"grey stroke ignored", "0.8 G 5 w 10 10 m 90 10 l S", "/MediaBox [0 0 100 100]", {}, 0},
      {"text, shading and image",
       "BT /F1 40 Tf 10 60 Td (Wall) Tj ET /Sh1 sh BI /W 2 /H 2 /CS /G /BPC 8 ID \0\0\0\0 EI",
       "/MediaBox [0 0 100 100]" + shading,
       {},
       0},
      {"annotation appearance", "", "/MediaBox [0 0 100 100] /Annots [5 0 R]", annot(0), 425},
      {"hidden annotation", "", "/MediaBox [0 0 100 100] /Annots [5 0 R]", annot(2), 0},
      // Scaled per axis: a 200 x 100 pt page into a 100 x 100 mask.
      {"per-axis scale", "0 g 0 0 20 10 re f", "/MediaBox [0 0 200 100]", {}, 100},
      // Rotate 90 swaps the sides: 100 x 200 pt shown, a full-page fill inks all.
      {"rotated page", "0 g -500 -500 2000 2000 re f", "/MediaBox [0 0 200 100] /Rotate 90", {}, 10000},
  };
  for (const auto& c : cases) {
    auto m = draw_page(c.content, c.attrs, c.extra);
    ASSERT_TRUE(m.ok()) << c.name << ": " << describe_file_error(m.error());
    EXPECT_EQ(m->width, 100u);
    EXPECT_EQ(ink(*m), c.ink) << c.name;
  }
  // A cm that overflows the transform: the reader may drop it or hand over
  // infinite factors; either way nothing beyond a few pixels, and no fault.
  auto overflow = draw_page("1e38 0 0 1e38 0 0 cm 1e38 0 0 1e38 0 0 cm 0 g 0 0 1 1 re f 4 w 0 0 m 1 1 l S");
  ASSERT_TRUE(overflow.ok());
  EXPECT_LE(ink(*overflow), 50u);
  // A zero-width crop box reads as A4 portrait: a 595 x 842 fill covers it.
  auto a4 = draw_page("0 g 0 -742 595.2756 842 re f", "/MediaBox [0 0 100 100] /CropBox [10 0 10 100]");
  ASSERT_TRUE(a4.ok());
  EXPECT_EQ(ink(*a4), 10000u);
}

TEST(RenderPdfWallMask, PatternsAndSoftMasksDrawNothing) {
  // Walls first, then a hatch pattern over them and a soft mask whose
  // definition paints the page white.
  const std::string cell = "0 0 0 RG 1 w 0 0 m 8 8 l S";
  const std::string white = "1 1 1 rg 0 0 100 100 re f";
  const std::vector<std::string> extra = {
      "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] /XStep 8 /YStep 8"
      " /Resources << >> /Length " +
          std::to_string(cell.size()) + " >>\nstream\n" + cell + "\nendstream",
      "<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 7 0 R >> >>",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency /CS /DeviceRGB >> "
      "/Length " +
          std::to_string(white.size()) + " >>\nstream\n" + white + "\nendstream"};
  const std::string attrs =
      "/MediaBox [0 0 100 100] /Resources << /Pattern << /P1 5 0 R >> /ExtGState << /GS1 6 0 R >> >>";
  auto walls = draw_page("0 g 10 10 80 5 re f", attrs, extra);
  ASSERT_TRUE(walls.ok());
  auto m =
      draw_page("0 g 10 10 80 5 re f /Pattern cs /P1 scn 0 30 100 60 re f q /GS1 gs 0 g 40 95 2 2 re f Q",
                attrs, extra);
  ASSERT_TRUE(m.ok()) << describe_file_error(m.error());
  // The walls stay, the hatching adds nothing; the masked mark is content.
  EXPECT_EQ(ink(*walls), 400u);
  EXPECT_EQ(ink(*m), 404u);
}

TEST(RenderPdfWallMask, Errors) {
  const auto ok = test::to_bytes(test::make_pdf({{"/MediaBox [0 0 100 100]", "0 g 0 0 10 10 re f"}}));
  struct Case {
    const char* name;
    std::vector<uint8_t> pdf;
    uint64_t page, w, h;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"not a PDF", test::to_bytes("hello"), 0, 10, 10, "invalid file: cannot read PDF: "},
      {"page past the end", ok, 1, 10, 10, "invalid file: the PDF has no page 2"},
      {"empty mask", ok, 0, 0, 10, "invalid file: the PDF page has an empty size"},
  };
  for (const auto& c : cases) {
    auto r = render_pdf_wall_mask(c.pdf, c.page, c.w, c.h);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(describe_file_error(r.error()).rfind(c.text, 0), 0u)
        << c.name << ": " << describe_file_error(r.error());
  }
  // 200,000 full-page fills spend the page budget.
  std::string fills;
  for (int i = 0; i < 200000; ++i) fills += "0 0 100 100 re f\n";
  auto r = draw_page("0 g " + fills, "/MediaBox [0 0 100 100]", {}, 3000, 3000);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(describe_file_error(r.error()), "invalid file: cannot read PDF: the drawing is too complex");
}

// One rule for both: a page the plan import draws is drawn into its mask
// too, however much of the device's own work it asks for.
TEST(RenderPdfWallMask, DrawsEveryPageTheImportDraws) {
  std::string strokes = "0 G 4 w ";
  for (int i = 0; i < 60000; ++i) {
    const int x = 10 + (i * 7) % 2980, y = 10 + (i / 426) * 13 % 1880;
    strokes += std::to_string(x) + " " + std::to_string(y) + " m " + std::to_string(x) + " " +
               std::to_string(y + 100) + " l S\n";
  }
  std::string fills = "0 g ";
  for (int i = 0; i < 70; ++i) fills += "0 0 3000 3000 re f\n";
  struct Case {
    const char* name;
    std::string attrs, content;
    uint64_t w, h;
  };
  const std::vector<Case> cases = {
      {"60,000 short thick strokes", "/MediaBox [0 0 3000 2000]", strokes, 3000, 2000},
      {"70 full-page fills", "/MediaBox [0 0 3000 3000]", fills, 3000, 3000},
  };
  for (const Case& c : cases) {
    const auto pdf = test::to_bytes(test::make_pdf({{c.attrs, c.content}}));
    auto page = render_pdf_page(pdf, 0);
    ASSERT_TRUE(page.ok()) << c.name << ": " << describe_file_error(page.error());
    auto mask = render_pdf_wall_mask(pdf, 0, c.w, c.h);
    ASSERT_TRUE(mask.ok()) << c.name << ": " << describe_file_error(mask.error());
    EXPECT_GT(ink(*mask), c.w * c.h / 500) << c.name;
  }
}

Rgba8Image solid_image(uint32_t w, uint32_t h, uint8_t v, uint8_t a = 255) {
  Rgba8Image img{w, h, std::vector<uint8_t>(static_cast<std::size_t>(w) * h * 4, v)};
  for (std::size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = a;
  return img;
}

TEST(BuildWallMask, SizesFromThePlan) {
  // The scale is the reduction's on both axes: partial blocks at the edges
  // do not make it drift (3001 / 1501 would put the far end 0.7 px short).
  struct Case {
    uint32_t w, h;
    uint64_t mw, mh;
    float scale;
  };
  for (const auto& c : {Case{3000, 2000, 3000, 2000, 1}, Case{3001, 100, 1501, 50, 2},
                        Case{8192, 6000, 2731, 2000, 3}, Case{1, 8192, 1, 2731, 3}, Case{1, 1, 1, 1, 1}}) {
    const WallMask m = build_wall_mask(solid_image(c.w, c.h, 255), std::nullopt, 0);
    EXPECT_EQ(m.mask.width, c.mw) << c.w;
    EXPECT_EQ(m.mask.height, c.mh) << c.w;
    EXPECT_EQ(m.scale, c.scale) << c.w;
    EXPECT_EQ(m.scale_y, c.scale) << c.w;
    EXPECT_EQ(m.offset_x, 0.0f);
    EXPECT_EQ(m.offset_y, 0.0f);
    EXPECT_TRUE(m.from_raster);
  }
}

TEST(BuildWallMask, OtsuThresholds) {
  // Each case: pixel values (grey, alpha) and how many become ink.
  struct Case {
    const char* name;
    std::vector<std::pair<uint8_t, uint8_t>> pixels;
    uint64_t ink;
  };
  auto many = [](uint8_t v, int n, uint8_t a = 255) {
    return std::vector<std::pair<uint8_t, uint8_t>>(n, {v, a});
  };
  auto join = [](std::vector<std::pair<uint8_t, uint8_t>> a,
                 const std::vector<std::pair<uint8_t, uint8_t>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<Case> cases = {
      {"uniform dark: threshold 128", many(100, 64), 64},
      {"uniform light", many(200, 64), 0},
      {"black on white: threshold 0 -> 60", join(many(0, 16), many(255, 48)), 16},
      // 30 / 31 split: Otsu picks 30, clamped to 60, so 59 is ink too.
      {"low threshold clamps to 60", join(join(many(30, 10), many(59, 10)), many(255, 44)), 20},
      // Equal to the threshold: background.
      {"value at the threshold", join(join(many(0, 10), many(60, 10)), many(255, 44)), 10},
      // Otsu picks 230 (229 would be ink below it); clamped to 200 nothing is.
      {"high threshold clamps to 200", join(join(many(229, 1), many(230, 31)), many(255, 32)), 0},
      {"transparent reads as white", many(0, 64, 0), 0},
  };
  for (const auto& c : cases) {
    Rgba8Image img{static_cast<uint32_t>(c.pixels.size()), 1, {}};
    for (auto [v, a] : c.pixels) img.pixels.insert(img.pixels.end(), {v, v, v, a});
    const WallMask m = build_wall_mask(img, std::nullopt, 0);
    uint64_t n = 0;
    for (uint8_t b : m.mask.data) n += b;
    EXPECT_EQ(n, c.ink) << c.name;
  }
}

TEST(BuildWallMask, PdfOrRaster) {
  // A 500 x 500 plan: the PDF inks 500 px (exactly 1/500) or 501.
  const Rgba8Image img = solid_image(500, 500, 255);
  auto pdf_with = [](const std::string& c) {
    return SharedBytes(test::to_bytes(test::make_pdf({{"/MediaBox [0 0 500 500]", "0 g " + c}})));
  };
  const WallMask exact = build_wall_mask(img, pdf_with("0 0 500 1 re f"), 0);
  EXPECT_TRUE(exact.from_raster);
  const WallMask more = build_wall_mask(img, pdf_with("0 0 500 1 re f 0 10 1 1 re f"), 0);
  EXPECT_FALSE(more.from_raster);
  EXPECT_EQ(more.params, estimate_detect_params(more.mask));
  EXPECT_TRUE(build_wall_mask(img, SharedBytes(test::to_bytes("junk")), 0).from_raster);
  EXPECT_TRUE(build_wall_mask(img, pdf_with("0 0 500 100 re f"), 3).from_raster);

  // A page too complex to draw gives the raster, quickly.
  std::string fills;
  for (int i = 0; i < 200000; ++i) fills += "0 0 500 500 re f\n";
  const WallMask heavy = build_wall_mask(img, pdf_with(fills), 0);
  EXPECT_TRUE(heavy.from_raster);
}

TEST(BuildWallMask, GeneratedPlanPdfAndRasterAgree) {
  const test::GeneratedPlan plan = test::generate_office_plan(600, 400);
  const Rgba8Image img{plan.width, plan.height, plan.rgba};
  const SharedBytes pdf(test::to_bytes(
      test::make_pdf({{plan.pdf_page_attrs, plan.pdf_content}}, "", "", plan.pdf_extra_objects)));
  const WallMask from_pdf = build_wall_mask(img, pdf, 0);
  const WallMask from_raster = build_wall_mask(img, std::nullopt, 0);
  ASSERT_FALSE(from_pdf.from_raster);
  // The drawings differ only in antialiasing-free rounding, dashes and the
  // scribbled text: most pixels agree, none in the hatch pattern's area.
  uint64_t same = 0;
  for (std::size_t i = 0; i < from_pdf.mask.data.size(); ++i)
    same += from_pdf.mask.data[i] == from_raster.mask.data[i];
  EXPECT_GT(same, from_pdf.mask.data.size() * 9 / 10);
  const auto& area = plan.hatch_areas.back();
  for (uint64_t y = static_cast<uint64_t>(area.y0) + 1; y < area.y1; ++y)
    for (uint64_t x = static_cast<uint64_t>(area.x0) + 1; x < area.x1; ++x)
      EXPECT_FALSE(at(from_pdf.mask, x, y));
  // The soft mask's white did not erase the walls.
  EXPECT_GT(std::count(from_pdf.mask.data.begin(), from_pdf.mask.data.end(), 1), 5000);
  int polls = 0;
  build_wall_mask(img, pdf, 0, [&] { return ++polls > 0; });
  EXPECT_EQ(polls, 1);
}

// [SECTION] The same drawing at other resolutions

using test::proposals;
using test::share_near;

// What "the same walls" means for a plan at another resolution: about as many
// pieces (within a fifth, at least 4), nine tenths of either side's length
// along the other's walls, none on text and none more than 2 degrees off the
// axes (the plan has only horizontal and vertical walls).
void expect_same_walls(const std::vector<DetectedSegment>& published,
                       const std::vector<DetectedSegment>& found, const test::GeneratedPlan& plan,
                       bool axis_only = true) {
  const auto n = static_cast<double>(published.size());
  EXPECT_LE(std::fabs(static_cast<double>(found.size()) - n), std::max(4.0, n / 5))
      << found.size() << " vs " << n;
  EXPECT_GE(share_near(found, published), 0.9);
  EXPECT_GE(share_near(published, found), 0.9);
  for (const auto& s : found) {
    for (const auto& a : plan.text_areas)
      EXPECT_FALSE(a.contains((s.x1 + s.x2) / 2, (s.y1 + s.y2) / 2))
          << "on text: " << s.x1 << "," << s.y1 << " " << s.x2 << "," << s.y2;
    const float off_axis = std::min(std::fabs(s.x2 - s.x1), std::fabs(s.y2 - s.y1)) /
                           std::max(std::hypot(s.x2 - s.x1, s.y2 - s.y1), 1e-6f);
    if (axis_only) {
      EXPECT_LT(off_axis, 0.035f) << "diagonal: " << s.x1 << "," << s.y1 << " " << s.x2 << "," << s.y2;
    }
  }
}

Rgba8Image image_of(const test::GeneratedPlan& p) {
  return {p.width, p.height, p.rgba};
}

TEST(BuildWallMask, OnePlanAtAnyScaleGivesTheSameWalls) {
  const test::GeneratedPlan published = test::generate_axis_plan(4);
  const auto reference = proposals(image_of(published), std::nullopt, 1);
  ASSERT_GE(reference.size(), 10u);
  struct Case {
    uint32_t scale;
    bool jpeg;
  };
  for (const Case c : {Case{1, true}, Case{2, false}, Case{2, true}, Case{4, false}}) {
    SCOPED_TRACE(std::to_string(c.scale) + (c.jpeg ? "x JPEG" : "x PNG"));
    const test::GeneratedPlan plan = test::generate_axis_plan(4, c.scale);
    Rgba8Image img = image_of(plan);
    if (c.jpeg) {
      test::Bytes rgb;
      for (std::size_t i = 0; i < img.pixels.size(); i += 4)
        rgb.insert(rgb.end(), {img.pixels[i], img.pixels[i], img.pixels[i]});
      auto decoded = decode_plan_image("jpg", test::make_jpeg(img.width, img.height, rgb));
      ASSERT_TRUE(decoded.ok());
      img = std::move(decoded).value();
    }
    expect_same_walls(reference, proposals(img, std::nullopt, static_cast<float>(c.scale)), published);
  }
}

// The plan enlarged by `k` with bilinear interpolation, as a scan of its
// print at a higher resolution gives: soft edges, lines k times as wide.
Rgba8Image enlarged(const test::GeneratedPlan& p, double k) {
  const auto w = static_cast<uint32_t>(p.width * k), h = static_cast<uint32_t>(p.height * k);
  Rgba8Image out{w, h, std::vector<uint8_t>(static_cast<std::size_t>(w) * h * 4, 255)};
  auto grey = [&](int64_t x, int64_t y) {
    x = std::clamp<int64_t>(x, 0, p.width - 1);
    y = std::clamp<int64_t>(y, 0, p.height - 1);
    return static_cast<double>(p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4]);
  };
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const double sx = (x + 0.5) / k - 0.5, sy = (y + 0.5) / k - 0.5;
      const auto x0 = static_cast<int64_t>(std::floor(sx)), y0 = static_cast<int64_t>(std::floor(sy));
      const double fx = sx - x0, fy = sy - y0;
      const double v = (grey(x0, y0) * (1 - fx) + grey(x0 + 1, y0) * fx) * (1 - fy) +
                       (grey(x0, y0 + 1) * (1 - fx) + grey(x0 + 1, y0 + 1) * fx) * fy;
      uint8_t* px = &out.pixels[(static_cast<std::size_t>(y) * w + x) * 4];
      px[0] = px[1] = px[2] = static_cast<uint8_t>(std::lround(v));
    }
  return out;
}

// The plan enlarged `k` (whole) times by repeating each pixel.
Rgba8Image replicated(const test::GeneratedPlan& p, uint32_t k) {
  Rgba8Image out{p.width * k, p.height * k,
                 std::vector<uint8_t>(std::size_t{p.width} * k * p.height * k * 4)};
  for (uint32_t y = 0; y < out.height; ++y)
    for (uint32_t x = 0; x < out.width; ++x)
      std::copy_n(&p.rgba[(std::size_t{y / k} * p.width + x / k) * 4], 4,
                  &out.pixels[(std::size_t{y} * out.width + x) * 4]);
  return out;
}

TEST(BuildWallMask, EnlargedScansGiveThePublishedWalls) {
  // The office plan at an estate agent's size (hairlines 1 px, partitions 3),
  // enlarged 1.5 to 4 times (3.4 is a scan of its print at about 250 dpi),
  // smoothly or by repeating pixels; and the axis plan enlarged 2.5, 3.4 and
  // 5 times.
  const test::GeneratedPlan office = test::generate_office_plan(750, 500);
  const test::GeneratedPlan axis = test::generate_axis_plan(4);
  const auto published = proposals(image_of(office), std::nullopt, 1);
  const auto axis_published = proposals(image_of(axis), std::nullopt, 1);
  ASSERT_GE(published.size(), 30u);
  struct Case {
    const test::GeneratedPlan* plan;
    const std::vector<DetectedSegment>* walls;
    double k;
    bool smooth;
  };
  for (const Case c : {Case{&office, &published, 1.5, true}, Case{&office, &published, 2.0, true},
                       Case{&office, &published, 3.0, true}, Case{&office, &published, 3.4, true},
                       Case{&office, &published, 4.0, true}, Case{&office, &published, 2.0, false},
                       Case{&office, &published, 3.0, false}, Case{&axis, &axis_published, 2.5, true},
                       Case{&axis, &axis_published, 3.4, true}, Case{&axis, &axis_published, 5.0, false}}) {
    SCOPED_TRACE((c.plan == &axis ? "axis plan " : "office plan ") + std::to_string(c.k) +
                 (c.smooth ? " smooth" : " repeated"));
    const Rgba8Image scan =
        c.smooth ? enlarged(*c.plan, c.k) : replicated(*c.plan, static_cast<uint32_t>(c.k));
    // Read at the pixels it was made from, the mask is the published one
    // but for a few pixels of grey.
    const WallMask at_source = build_wall_mask(scan, std::nullopt, 0);
    const WallMask original = build_wall_mask(image_of(*c.plan), std::nullopt, 0);
    ASSERT_EQ(at_source.mask.width, original.mask.width);
    ASSERT_EQ(at_source.mask.height, original.mask.height);
    uint64_t differ = 0;
    for (std::size_t i = 0; i < original.mask.data.size(); ++i)
      differ += at_source.mask.data[i] != original.mask.data[i];
    EXPECT_LT(differ, original.mask.data.size() / 200);
    expect_same_walls(*c.walls, proposals(scan, std::nullopt, static_cast<float>(scan.width) / c.plan->width),
                      *c.plan, c.plan == &axis);
  }
}

TEST(DrawnPixelScale, ReadsTheGridAnEnlargementKeeps) {
  // Enlargements, smooth or by repeated pixels, and one saved as a JPEG.
  const test::GeneratedPlan office = test::generate_office_plan(750, 500);
  const test::GeneratedPlan axis = test::generate_axis_plan(4);
  auto jpeg_of = [](const Rgba8Image& img) {
    test::Bytes rgb;
    for (std::size_t i = 0; i < img.pixels.size(); i += 4)
      rgb.insert(rgb.end(), {img.pixels[i], img.pixels[i], img.pixels[i]});
    return decode_plan_image("jpg", test::make_jpeg(img.width, img.height, rgb)).value();
  };
  struct Case {
    const char* name;
    Rgba8Image image;
    double k;  // 0: no grid
  };
  std::vector<Case> cases;
  cases.push_back({"office 1.5 smooth", enlarged(office, 1.5), 1.5});
  cases.push_back({"office 2.5 smooth", enlarged(office, 2.5), 2.5});
  cases.push_back({"office 3.4 smooth, JPEG", jpeg_of(enlarged(office, 3.4)), 3.4});
  cases.push_back({"office 3 repeated", replicated(office, 3), 3});
  cases.push_back({"axis 2.73 smooth", enlarged(axis, 2.73), 2.73});
  cases.push_back({"axis 5 repeated", replicated(axis, 5), 5});
  // Plans drawn at their own size, also at 3000 px and drawn twice as large:
  // their edges lie anywhere.
  cases.push_back({"office 750", image_of(office), 0});
  cases.push_back({"office 3000", image_of(test::generate_office_plan(3000, 2000)), 0});
  cases.push_back({"office 750, JPEG", jpeg_of(image_of(office)), 0});
  cases.push_back({"axis", image_of(axis), 0});
  cases.push_back({"axis drawn twice as large", image_of(test::generate_axis_plan(4, 2)), 0});
  cases.push_back({"a few walls", image_of(test::generate_corner_block_plan()), 0});
  cases.push_back({"blank", Rgba8Image{400, 300, std::vector<uint8_t>(400 * 300 * 4, 255)}, 0});
  cases.push_back({"tiny", Rgba8Image{3, 2, std::vector<uint8_t>(3 * 2 * 4, 0)}, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double k = drawn_pixel_scale(c.image, 128);
    if (c.k == 0)
      EXPECT_EQ(k, 0);
    else
      EXPECT_NEAR(k, c.k, c.k / 2000);
  }
}

TEST(BuildWallMask, ImageOnlyPdfPageGivesWhatItsImageGives) {
  // The plan as a JPEG on a one-page PDF, one point per image pixel, with or
  // without a margin, as scanners deliver plans; the import renders the page
  // far larger.
  struct Case {
    const char* name;
    test::GeneratedPlan plan;
    int margin;  // points
    bool axis_only;
  };
  std::vector<Case> cases;
  cases.push_back({"axis plan", test::generate_axis_plan(4), 0, true});
  cases.push_back({"office plan with a margin", test::generate_office_plan(750, 500), 36, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::ScannerPage page = test::scanner_page(image_of(c.plan), c.margin);
    const Rgba8Image& rendered = page.rendered;
    const float k = static_cast<float>(rendered.width) / static_cast<float>(c.plan.width + 2 * c.margin);
    ASSERT_GT(k, 4.0f);
    std::vector<DetectedSegment> found = proposals(rendered, page.pdf, k);
    for (auto& s : found)
      for (float* v : {&s.x1, &s.y1, &s.x2, &s.y2}) *v -= static_cast<float>(c.margin);
    expect_same_walls(proposals(image_of(c.plan), std::nullopt, 1), found, c.plan, c.axis_only);
  }
}

// [SECTION] Plans drawn with walls alone, scanner pages and scan placement

TEST(BuildWallMask, PlansDrawnWithWallsAloneGiveTheirWalls) {
  // Clean black-on-white images whose only ink is walls: each gives the
  // walls its vector page gives. The first three are an outline and three
  // inner walls; the rest are other layouts, thick walls beside thin ones,
  // and walls with a few labels (the L-shaped plan is a guard: its walls
  // were already wider than a hundredth of it).
  struct Case {
    uint32_t w, h;
    float outer, inner;
    int layout;
    bool labels;
  };
  for (const Case c :
       {Case{800, 500, 4, 4, 0, false}, Case{1600, 1000, 6, 6, 0, false}, Case{3000, 2000, 24, 24, 0, false},
        Case{1000, 700, 12, 12, 1, false}, Case{1600, 1000, 14, 6, 0, false}, Case{900, 600, 16, 5, 1, false},
        Case{1400, 900, 9, 9, 2, true}}) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + ", walls " + std::to_string(c.outer) +
                 " and " + std::to_string(c.inner) + ", layout " + std::to_string(c.layout) +
                 (c.labels ? ", labels" : ""));
    const test::GeneratedPlan plan =
        test::generate_walls_only_plan(c.w, c.h, c.outer, c.inner, c.layout, c.labels);
    const SharedBytes pdf(test::to_bytes(test::make_pdf({{plan.pdf_page_attrs, plan.pdf_content}})));
    ASSERT_EQ(build_wall_mask(image_of(plan), pdf, 0).from_raster, false);
    // Labels as wide as these read as short walls at any resolution; the
    // walls are what must stay, and no more pieces on the labels.
    auto off_text = [&](std::vector<DetectedSegment> v, std::size_t& on_text) {
      on_text = 0;
      std::erase_if(v, [&](const DetectedSegment& s) {
        for (const auto& a : plan.text_areas)
          if (a.contains((s.x1 + s.x2) / 2, (s.y1 + s.y2) / 2)) return ++on_text > 0;
        return false;
      });
      return v;
    };
    std::size_t vector_on_text = 0, raster_on_text = 0;
    const auto vector = off_text(proposals(image_of(plan), pdf, 1), vector_on_text);
    const auto raster = off_text(proposals(image_of(plan), std::nullopt, 1), raster_on_text);
    ASSERT_GE(vector.size(), 7u);
    expect_same_walls(vector, raster, plan);
    EXPECT_LE(raster_on_text, vector_on_text);
  }
}

// The plan's grey, one byte a pixel.
test::Bytes grey_of(const test::GeneratedPlan& p) {
  test::Bytes g(static_cast<std::size_t>(p.width) * p.height);
  for (std::size_t i = 0; i < g.size(); ++i) g[i] = p.rgba[4 * i];
  return g;
}

std::string image_object(uint32_t w, uint32_t h, const std::string& kind, const test::Bytes& data) {
  std::string o = "<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
                  std::to_string(h) + " " + kind + " /Length " + std::to_string(data.size()) +
                  " >>\nstream\n";
  o.append(data.begin(), data.end());
  return o + "\nendstream";
}

// A one-page PDF of the plan's size plus `mx`, `my` points of margin on
// each side, drawing the listed images (object numbers from 5) in order,
// each over the plan's area; the import renders it far larger.
struct ScanPage {
  test::Bytes pdf;
  Rgba8Image rendered;
  float k = 0;  // rendered pixels per point
};

ScanPage scan_page(const test::GeneratedPlan& plan, double mx, double my,
                   const std::vector<std::string>& images, const std::string& before_each = "") {
  std::string xobjects, content;
  char buf[200];
  for (std::size_t i = 0; i < images.size(); ++i) {
    xobjects += "/Im" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R ";
    std::snprintf(buf, sizeof buf, "q %u 0 0 %u %.3f %.3f cm %s /Im%zu Do Q\n", plan.width, plan.height, mx,
                  my, before_each.c_str(), i);
    content += buf;
  }
  std::snprintf(buf, sizeof buf, "/MediaBox [0 0 %.3f %.3f]", plan.width + 2 * mx, plan.height + 2 * my);
  ScanPage out;
  out.pdf = test::to_bytes(test::make_pdf(
      {{std::string(buf) + " /Resources << /XObject << " + xobjects + ">> >>", content}}, "", "", images));
  auto page = render_pdf_page(out.pdf, 0);
  EXPECT_TRUE(page.ok()) << describe_file_error(page.error());
  if (!page.ok()) return out;
  auto decoded = decode_plan_image("png", *page);
  EXPECT_TRUE(decoded.ok());
  if (!decoded.ok()) return out;
  out.rendered = std::move(decoded).value();
  out.k = static_cast<float>(out.rendered.width) / static_cast<float>(plan.width + 2 * mx);
  return out;
}

// The page's proposals in plan pixels (points less the margin).
std::vector<DetectedSegment> page_proposals(const ScanPage& page, double mx, double my) {
  std::vector<DetectedSegment> found = proposals(page.rendered, SharedBytes(page.pdf), page.k);
  for (auto& s : found) {
    s.x1 -= static_cast<float>(mx), s.x2 -= static_cast<float>(mx);
    s.y1 -= static_cast<float>(my), s.y2 -= static_cast<float>(my);
  }
  return found;
}

TEST(BuildWallMask, MixedRasterScannerPagesGiveTheirLineWork) {
  // Scanner pages: a background at a quarter of the resolution (light, as
  // the paper's tone) drawn first, then the line work at full resolution as
  // a 1-bit image mask or a grey image; or a 1 x 1 paper-coloured image
  // under the scan. Each gives the walls of its line work.
  struct Case {
    const char* name;
    test::GeneratedPlan plan;
    bool axis_only;
  };
  std::vector<Case> plans;
  plans.push_back({"axis plan, 3 px lines", test::generate_axis_plan(3), true});
#if !defined(__SANITIZE_ADDRESS__)
  // Under the sanitizers one plan shows every kind of page; nine take minutes.
  plans.push_back({"axis plan", test::generate_axis_plan(4), true});
  plans.push_back({"office plan", test::generate_office_plan(750, 500), false});
#endif
  for (const Case& c : plans) {
    const test::GeneratedPlan& p = c.plan;
    const test::Bytes grey = grey_of(p);
    // The background: the plan's grey averaged over 4 x 4 blocks, made light.
    const uint32_t bw = (p.width + 3) / 4, bh = (p.height + 3) / 4;
    test::Bytes back(static_cast<std::size_t>(bw) * bh);
    for (uint32_t y = 0; y < bh; ++y)
      for (uint32_t x = 0; x < bw; ++x) {
        uint32_t sum = 0, n = 0;
        for (uint32_t v = 4 * y; v < std::min(p.height, 4 * y + 4); ++v)
          for (uint32_t u = 4 * x; u < std::min(p.width, 4 * x + 4); ++u) sum += grey[v * p.width + u], ++n;
        back[y * bw + x] = static_cast<uint8_t>(200 + (sum / n) * 55 / 255);
      }
    // The line work as a 1-bit mask: a 0 bit paints.
    const uint32_t row_bytes = (p.width + 7) / 8;
    test::Bytes bits(static_cast<std::size_t>(row_bytes) * p.height, 0xff);
    for (uint32_t y = 0; y < p.height; ++y)
      for (uint32_t x = 0; x < p.width; ++x)
        if (grey[y * p.width + x] < 128)
          bits[y * row_bytes + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
    const std::string background = image_object(bw, bh, "/ColorSpace /DeviceGray /BitsPerComponent 8", back);
    const std::string mask = image_object(p.width, p.height, "/ImageMask true /BitsPerComponent 1", bits);
    const std::string line_work =
        image_object(p.width, p.height, "/ColorSpace /DeviceGray /BitsPerComponent 8", grey);
    const std::string paper =
        image_object(1, 1, "/ColorSpace /DeviceGray /BitsPerComponent 8", test::Bytes{250});
    const auto published = proposals(image_of(p), std::nullopt, 1);
    struct Page {
      const char* name;
      std::vector<std::string> images;
    };
    for (const Page& page : {Page{"background, then a 1-bit mask", {background, mask}},
                             Page{"background, then the grey line work", {background, line_work}},
                             Page{"1 x 1 paper, then the scan", {paper, line_work}}}) {
      SCOPED_TRACE(std::string(c.name) + ": " + page.name);
      const ScanPage scan = scan_page(p, 0, 0, page.images, "0 g");
      ASSERT_GT(scan.k, 3.0f);
      const WallMask m = build_wall_mask(scan.rendered, SharedBytes(scan.pdf), 0);
      EXPECT_NEAR(static_cast<double>(m.mask.width), p.width, 2);
      expect_same_walls(published, page_proposals(scan, 0, 0), p, c.axis_only);
    }
  }
}

// Median offset, across their axis, of the found axis pieces from the
// published pieces along the same line.
std::array<double, 2> axis_offsets(const std::vector<DetectedSegment>& published,
                                   const std::vector<DetectedSegment>& found) {
  std::array<std::vector<double>, 2> d;
  for (const auto& f : found) {
    const bool horizontal = std::fabs(f.y2 - f.y1) < 0.5f;
    const bool vertical = std::fabs(f.x2 - f.x1) < 0.5f;
    if (horizontal == vertical) continue;
    double best = 1e9;
    for (const auto& p : published) {
      if (horizontal != (std::fabs(p.y2 - p.y1) < 0.5f) || vertical != (std::fabs(p.x2 - p.x1) < 0.5f))
        continue;
      const double along_f0 = horizontal ? f.x1 : f.y1, along_f1 = horizontal ? f.x2 : f.y2;
      const double along_p0 = horizontal ? p.x1 : p.y1, along_p1 = horizontal ? p.x2 : p.y2;
      if (std::min(along_f1, along_p1) - std::max(along_f0, along_p0) <= 0) continue;
      const double off = horizontal ? f.y1 - p.y1 : f.x1 - p.x1;
      if (std::fabs(off) < std::fabs(best) && std::fabs(off) <= p.thickness) best = off;
    }
    if (best < 1e8) d[horizontal ? 1 : 0].push_back(best);
  }
  std::array<double, 2> out{1e9, 1e9};
  for (int a = 0; a < 2; ++a) {
    if (d[a].empty()) continue;
    std::sort(d[a].begin(), d[a].end());
    out[a] = d[a][d[a].size() / 2];
  }
  return out;
}

TEST(BuildWallMask, ScansPlacedWithFractionalMarginsLandOnTheirWalls) {
  // A scan placed on its page with a fraction of a point of margin: its
  // walls land where the published plan has them on both axes, not half a
  // published pixel off.
  struct Case {
    const char* name;
    test::GeneratedPlan plan;
    double mx, my;
  };
  std::vector<Case> cases;
  cases.push_back({"axis plan, 0.5 pt", test::generate_axis_plan(4), 0.5, 0.5});
  cases.push_back({"axis plan 3 px, 0.25 and 0.75 pt", test::generate_axis_plan(3), 0.25, 0.75});
  cases.push_back({"office plan, 1.5 and 0.4 pt", test::generate_office_plan(750, 500), 1.5, 0.4});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScanPage scan =
        scan_page(c.plan, c.mx, c.my,
                  {image_object(c.plan.width, c.plan.height, "/ColorSpace /DeviceGray /BitsPerComponent 8",
                                grey_of(c.plan))});
    ASSERT_GT(scan.k, 3.0f);
    const auto published = proposals(image_of(c.plan), std::nullopt, 1);
    const auto found = page_proposals(scan, c.mx, c.my);
    expect_same_walls(published, found, c.plan, false);
    const auto off = axis_offsets(published, found);
    EXPECT_LE(std::fabs(off[0]), 0.2) << "across vertical pieces";
    EXPECT_LE(std::fabs(off[1]), 0.2) << "across horizontal pieces";
  }
}

// [SECTION] Plans published smooth, then enlarged

using Filter = test::Resize;

TEST(BuildWallMask, SmoothPlansEnlargedGiveThePublishedWalls) {
  // Plans published smooth (drawn antialiased, saved as JPEG), then
  // enlarged by an image program's filters: each gives what its published
  // size gives. The axis plan at 600 px is the first set; the others (a
  // flat at 400 and 750 px, the axis plan with 3 px lines at 400 px, other
  // qualities, filters and factors) the second; the flat at 600 px drawn
  // with 4 px lines was made after the tuning.
  struct Published {
    const char* name;
    std::function<test::GeneratedPlan()> plan;
    int quality;
    bool axis_only;
  };
  struct Enlargement {
    int plan;
    Filter filter;
    double k;
  };
  const std::vector<Published> plans = {
      {"axis plan 600 px, q85", [] { return test::antialiased(test::generate_axis_plan(4, 4), 4); }, 85,
       true},
      {"flat 400 px, q75", [] { return test::antialiased(test::generate_flat_plan(3, 4), 5); }, 75, false},
      {"axis plan 3 px lines 400 px, q90",
       [] { return test::antialiased(test::generate_axis_plan(3, 4), 6); }, 90, true},
      {"flat 750 px, q80", [] { return test::antialiased(test::generate_flat_plan(3, 3), 2); }, 80, false},
      {"flat 600 px, q90", [] { return test::antialiased(test::generate_flat_plan(4, 6), 5); }, 90, false},
  };
  // Each plan is published (and read at its size) when a row first needs it.
  std::vector<test::GeneratedPlan> drawn(plans.size());
  std::vector<Rgba8Image> published(plans.size());
  std::vector<std::vector<DetectedSegment>> walls(plans.size());
  const char* names[] = {"triangle", "Catmull-Rom", "Mitchell", "Lanczos", "B-spline"};
  for (const Enlargement e : {
         // Under the sanitizers two rows read from the bends' grid and one
         // from the least-squares sum of a filter's kernels; every plan and
         // filter is Release's.
         Enlargement{0, Filter::Triangle, 2}, Enlargement{3, Filter::Mitchell, 2.2},
             // Lanczos and B-spline enlargements are read from the sum of their
             // kernels.
             Enlargement{0, Filter::Lanczos3, 3},
#if !defined(__SANITIZE_ADDRESS__)
             Enlargement{0, Filter::CatmullRom, 3.4}, Enlargement{1, Filter::CatmullRom, 4},
             Enlargement{2, Filter::Triangle, 3.6}, Enlargement{2, Filter::Lanczos3, 3.7},
             Enlargement{3, Filter::BSpline, 3.7}, Enlargement{0, Filter::BSpline, 2.5},
             Enlargement{3, Filter::Lanczos3, 2.5}, Enlargement{2, Filter::BSpline, 3},
             // Found by its bends, then read from the sum of its kernels.
             Enlargement{4, Filter::Triangle, 3.4},
             // Enlargements by 1.5 bend sharpest at every other source pixel
             // and those by 3 keep their edges at halves of it too: read at
             // the period whose samples predict the image between them.
             Enlargement{1, Filter::CatmullRom, 1.5}, Enlargement{3, Filter::Mitchell, 1.5},
             Enlargement{0, Filter::Triangle, 1.5}, Enlargement{1, Filter::CatmullRom, 3},
             Enlargement{3, Filter::CatmullRom, 3},
#endif
       }) {
    SCOPED_TRACE(std::string(plans[e.plan].name) + ", " + names[static_cast<int>(e.filter)] + " " +
                 std::to_string(e.k));
    const auto i = static_cast<std::size_t>(e.plan);
    if (published[i].width == 0) {
      drawn[i] = plans[i].plan();
      published[i] = test::saved_as_jpeg(image_of(drawn[i]), plans[i].quality);
      walls[i] = proposals(published[i], std::nullopt, 1);
      // Published smooth is not enlarged: read at its own size.
      EXPECT_EQ(drawn_pixel_scale(published[i], 128), 0);
    }
    const Rgba8Image& pub = published[e.plan];
    const Rgba8Image big = test::resized_by(pub, e.k, e.filter);
    // Read back at the published pixels, from the grid its bends keep or
    // the one its filter's kernels sum to.
    EXPECT_EQ(build_wall_mask(big, std::nullopt, 0).mask.width, pub.width);
    EXPECT_NEAR(drawn_pixel_scale(big, 128), static_cast<double>(big.width) / pub.width, 0.002 * e.k);
    expect_same_walls(walls[e.plan], proposals(big, std::nullopt, static_cast<float>(big.width) / pub.width),
                      drawn[i], plans[i].axis_only);
  }
}

// Release only: the page's render and two read-backs take 16 s under the
// sanitizers.
#if !defined(__SANITIZE_ADDRESS__)
TEST(BuildWallMask, AnEnlargedPlanOnAScannerPageGivesWhatItsImageGives) {
  // A smooth published plan enlarged 2.8 times, saved as a JPEG and put on a
  // page one point per pixel: the page's scale reads the JPEG back at its
  // pixels, and the JPEG's own grid reads it back at the published ones, as
  // the JPEG alone is read.
  const test::GeneratedPlan plan = test::antialiased(test::generate_axis_plan(4, 4), 4);
  const Rgba8Image published = test::saved_as_jpeg(image_of(plan), 85);
  const Rgba8Image big = test::saved_as_jpeg(test::resized_by(published, 2.8, Filter::CatmullRom), 92);
  const test::ScannerPage page = test::scanner_page(big, 0, 92);
  const Rgba8Image& rendered = page.rendered;
  const WallMask m = build_wall_mask(rendered, page.pdf, 0);
  EXPECT_NEAR(static_cast<double>(m.mask.width), published.width, 2);
  const auto walls = proposals(published, std::nullopt, 1);
  const float k = static_cast<float>(rendered.width) / static_cast<float>(published.width);
  expect_same_walls(walls, proposals(rendered, page.pdf, k), plan);
  expect_same_walls(walls, proposals(big, std::nullopt, static_cast<float>(big.width) / published.width),
                    plan);
}
#endif

TEST(DrawnPixelScale, SmoothImagesThatAreNoEnlargementReadNoGrid) {
  // Soft edges alone make no grid: a plan drawn large and blurred as a
  // scanner's optics blur it, and a smooth published plan, fit the kernels
  // of no filter at one phase.
  struct Case {
    const char* name;
    Rgba8Image image;
  };
  std::vector<Case> cases;
  cases.push_back({"axis plan drawn 3x, blurred 1.5 px",
                   test::blurred_by(image_of(test::generate_axis_plan(4, 3)), 1.5)});
  cases.push_back({"office drawn at 1500 px, blurred 1 px",
                   test::blurred_by(image_of(test::generate_office_plan(1500, 1000)), 1)});
  cases.push_back({"axis plan 600 px, antialiased, JPEG",
                   test::saved_as_jpeg(image_of(test::antialiased(test::generate_axis_plan(4, 4), 4)), 85)});
  for (const Case& c : cases) EXPECT_EQ(drawn_pixel_scale(c.image, 128), 0) << c.name;
}

}  // namespace
}  // namespace varnoke
