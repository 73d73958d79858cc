// Plans as users get them, from generators of their own: published smooth
// plans enlarged, reduced, rotated, blurred, on grey paper, with rooms
// filled grey; plans drawn with walls alone, thin or placed anywhere. Each
// gives the walls of its published (or drawn) plan within the tolerance
// the detection is held to: 0.67 to 1.5 times the pieces, 0.85 of the
// proposed length within 3 px of a published wall and 0.85 of the
// published length found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <varnoke/io/wall_mask.hpp>

#include "scan_variants.hpp"
#include "wall_mask_raster.hpp"

namespace varnoke {
namespace {

// Walls alone, `n` of them `t` px thick, at random places and lengths.
test::GeneratedPlan scattered_walls(uint32_t w, uint32_t h, int n, double t, uint64_t seed) {
  test::plan_detail::Lcg rng{seed};
  test::GeneratedPlan p;
  p.width = w;
  p.height = h;
  test::plan_detail::Canvas c{w, h, std::vector<uint8_t>(std::size_t{w} * h, 255)};
  for (int i = 0; i < n; ++i) {
    const bool vertical = rng.next() < 0.5;
    const double a = std::round(20 + rng.next() * ((vertical ? w : h) - 40 - t));
    const double b0 = std::round(20 + rng.next() * ((vertical ? h : w) - 40) * 0.5);
    const double b1 = std::round(b0 + 60 + rng.next() * ((vertical ? h : w) - 40 - b0 - 60));
    const auto centre = static_cast<float>(a + t / 2);
    if (vertical) {
      c.box(a, b0, a + t - 1, b1);
      p.walls.push_back(
          {centre, static_cast<float>(b0), centre, static_cast<float>(b1 + 1), static_cast<float>(t), true});
    } else {
      c.box(b0, a, b1, a + t - 1);
      p.walls.push_back(
          {static_cast<float>(b0), centre, static_cast<float>(b1 + 1), centre, static_cast<float>(t), true});
    }
  }
  p.rgba.assign(std::size_t{w} * h * 4, 255);
  for (std::size_t i = 0; i < c.gray.size(); ++i)
    p.rgba[4 * i] = p.rgba[4 * i + 1] = p.rgba[4 * i + 2] = c.gray[i];
  return p;
}

std::vector<DetectedSegment> walls_of(const Rgba8Image& img, float k) {
  return test::proposals(img, std::nullopt, k);
}

struct Figures {
  std::size_t found = 0, published = 0;
  double precision = 0, recall = 0;
  bool ok() const {
    const double r = published ? static_cast<double>(found) / published : 0;
    return r >= 0.67 && r <= 1.5 && precision >= 0.85 && recall >= 0.85;
  }
};

Figures figures(const std::vector<DetectedSegment>& published, const std::vector<DetectedSegment>& found) {
  return {found.size(), published.size(), test::share_near(found, published),
          test::share_near(published, found)};
}

std::vector<DetectedSegment> drawn_walls(const test::GeneratedPlan& p) {
  std::vector<DetectedSegment> out;
  for (const auto& w : p.walls) out.push_back({w.x1, w.y1, w.x2, w.y2, w.width});
  return out;
}

// Pieces found on an image rotated by `deg` about its centre (cx, cy, in
// the pieces' units), carried back.
std::vector<DetectedSegment> unrotated(std::vector<DetectedSegment> v, double cx, double cy, double deg) {
  const double a = -deg * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
  auto back = [&](float& x, float& y) {
    const double u = x - cx, w = y - cy;
    x = static_cast<float>(c * u - s * w + cx);
    y = static_cast<float>(s * u + c * w + cy);
  };
  for (auto& p : v) back(p.x1, p.y1), back(p.x2, p.y2);
  return v;
}

// The published image as the user has it: resized `k` times by `f`,
// rotated `deg`, blurred, on grey paper, saved as JPEG (quality `jpeg`, 0
// for none), in that order.
Rgba8Image scanned(const Rgba8Image& pub, double k, test::Resize f, double deg, double blur, bool paper,
                   int jpeg) {
  Rgba8Image img = k == 1 ? pub : test::resized_by(pub, k, f);
  if (deg != 0) img = test::rotated_by(img, deg);
  if (blur > 0) img = test::blurred_by(img, blur);
  if (paper) img = test::on_paper(img, 205, 35, 6, 9);
  if (jpeg) img = test::saved_as_jpeg(img, jpeg);
  return img;
}

Rgba8Image published_smooth(const test::GeneratedPlan& drawn_large, uint32_t s, int quality) {
  return test::saved_as_jpeg(test::plan_image(test::antialiased(drawn_large, s)), quality);
}

// Pieces found, in the published plan's pixels, on a drawn plan published
// as JPEG (`quality`), then resized `k` times by `f` and saved as JPEG
// again (`jpeg`, 0 for none).
std::vector<DetectedSegment> found_on_drawn(const test::GeneratedPlan& drawn, int quality, double k,
                                            test::Resize f, int jpeg) {
  const Rgba8Image pub = test::saved_as_jpeg(test::plan_image(drawn), quality);
  const Rgba8Image img = scanned(pub, k, f, 0, 0, false, jpeg);
  return walls_of(img, static_cast<float>(img.width) / static_cast<float>(pub.width));
}

// The published plans the families start from.
Rgba8Image axis_600() {
  return published_smooth(test::generate_axis_plan(4, 4), 4, 85);
}
Rgba8Image flat_750() {
  return published_smooth(test::generate_flat_plan(3, 3), 2, 80);
}
Rgba8Image flat_600_4px() {
  return published_smooth(test::generate_flat_plan(4, 6), 5, 90);
}
Rgba8Image office_700() {
  return test::saved_as_jpeg(test::plan_image(test::generate_office_plan(700, 466)), 80);
}
Rgba8Image axis_750() {
  return published_smooth(test::generate_axis_plan(4, 5), 4, 90);
}
Rgba8Image flat_500() {
  return published_smooth(test::generate_flat_plan(3, 4), 4, 85);
}
Rgba8Image office_900() {
  return test::plan_image(test::generate_office_plan(900, 600));
}

struct Family {
  const char* name;
  std::function<Rgba8Image()> published;
  bool drawn;  // compare with the drawn walls, not with the published plan's
  std::function<test::GeneratedPlan()> plan;
};

struct FamilyCase {
  int family;
  const char* name;
  double k;
  test::Resize filter;
  double rotation, blur;
  bool paper;
  int jpeg;
  bool scanner_page = false;  // the scan as a JPEG on a PDF page
};

void expect_family_holds(const std::vector<Family>& families, const std::vector<FamilyCase>& cases) {
  std::vector<Rgba8Image> published(families.size());
  std::vector<std::vector<DetectedSegment>> reference(families.size());
  for (const FamilyCase& c : cases) {
    const std::size_t i = static_cast<std::size_t>(c.family);
    if (published[i].width == 0) {
      if (families[i].drawn) {
        const test::GeneratedPlan p = families[i].plan();
        published[i] = test::plan_image(p);
        reference[i] = drawn_walls(p);
      } else {
        published[i] = families[i].published();
        reference[i] = walls_of(published[i], 1);
      }
    }
    SCOPED_TRACE(std::string(families[i].name) + ", " + c.name);
    const Rgba8Image img = scanned(published[i], c.k, c.filter, c.rotation, c.blur, c.paper, c.jpeg);
    const float k = static_cast<float>(img.width) / static_cast<float>(published[i].width);
    std::vector<DetectedSegment> found;
    if (c.scanner_page) {
      const test::ScannerPage page = test::scanner_page(img, 0, 92);
      found =
          test::proposals(page.rendered, page.pdf,
                          static_cast<float>(page.rendered.width) / static_cast<float>(published[i].width));
    } else {
      found = walls_of(img, k);
    }
    if (c.rotation != 0) found = unrotated(found, img.width / 2.0 / k, img.height / 2.0 / k, c.rotation);
    const Figures f = figures(reference[i], found);
    EXPECT_TRUE(f.ok()) << f.found << " pieces for " << f.published << ", precision " << f.precision
                        << ", recall " << f.recall;
  }
}

using R = test::Resize;

TEST(WallFamilies, ScansOfPublishedPlansGiveThePublishedWalls) {
  // The axis plan and the flat were tuned on; the flat with 4 px lines and
  // the office were made after. The axis plan's Lanczos JPEG and rotated
  // copies gave text and furniture as walls before; the blurred and grey
  // rows guard against false grids. On grey paper the flat at 500 px lost
  // its partitions, their edge rows broken by the noise (17 pieces, recall
  // 0.70).
  const std::vector<Family> families = {
      {"axis 600 q85", axis_600, false, {}},
      {"flat 750 q80", flat_750, false, {}},
      {"flat 600 4px q90", flat_600_4px, false, {}},
      {"office 700 q80", office_700, false, {}},
      {"axis, rooms filled grey",
       [] {
         return test::rooms_filled(axis_600(),
                                   {{47, 47, 250, 300}, {250, 47, 400, 300}, {300, 300, 553, 453}}, 175);
       },
       false,
       {}},
      {"flat 500 q85", flat_500, false, {}},
  };
  std::vector<FamilyCase> cases = {
    {0, "blurred 0.7 px", 1, R::Triangle, 0, 0.7, false, 0},
    {5, "on grey noisy paper, JPEG 85", 1, R::Triangle, 0, 0, true, 85},
#if !defined(__SANITIZE_ADDRESS__)
    // Under the sanitizers one cheap row shows a false grid refused; the
    // enlargements take minutes there.
    {0, "on grey noisy paper", 1, R::Triangle, 0, 0, true, 0},
    {0, "Lanczos 5x, JPEG 92", 5, R::Lanczos3, 0, 0, false, 92},
    {0, "Catmull-Rom 3x, rotated 0.5 deg", 3, R::CatmullRom, 0.5, 0, false, 0},
    {1, "blurred 0.7 px", 1, R::Triangle, 0, 0.7, false, 0},
    {2, "blurred 0.9 px", 1, R::Triangle, 0, 0.9, false, 0},
    {3, "on grey noisy paper, JPEG 80", 1, R::Triangle, 0, 0, true, 80},
    {4, "Mitchell 2.8x, JPEG 90", 2.8, R::Mitchell, 0, 0, false, 90},
#endif
  };
  expect_family_holds(families, cases);
}

TEST(WallFamilies, ScansTurnedOffTheirPlanGiveThePublishedWalls) {
  // Scans turned 0.3 to 1.5 degrees: read square, the enlargements among
  // them gave text, furniture and staircase edges as walls (up to 625
  // pieces for 30) or lost their walls to a reduction by the wrong factor.
  // The first three plans were tuned on; the others were made before.
  const std::vector<Family> families = {
      {"axis 600 q85", axis_600, false, {}},     {"flat 750 q80", flat_750, false, {}},
      {"office 700 q80", office_700, false, {}}, {"flat 600 4px q90", flat_600_4px, false, {}},
      {"axis 750 q90", axis_750, false, {}},     {"flat 500 q85", flat_500, false, {}},
      {"office 900", office_900, false, {}},
  };
  std::vector<FamilyCase> cases = {
    {1, "turned 0.8 deg, blurred 0.7 px", 1, R::Triangle, 0.8, 0.7, false, 0},
#if !defined(__SANITIZE_ADDRESS__)
    {0, "Mitchell 2.3x, turned 0.7 deg", 2.3, R::Mitchell, 0.7, 0, false, 0},
    {0, "Mitchell 4x, turned 0.4 deg, blurred 1 px, grey paper", 4, R::Mitchell, 0.4, 1, true, 0},
    {2, "turned 0.5 deg", 1, R::Triangle, 0.5, 0, false, 0},
    // Its 1 px lines read a little shorter turned back: they were taken for
    // no class, and the 3 px partitions for line work (9 pieces for 79).
    {2, "turned 0.8 deg, blurred 0.7 px", 1, R::Triangle, 0.8, 0.7, false, 0},
    {2, "Lanczos 2x, turned 1.2 deg, JPEG 90", 2, R::Lanczos3, 1.2, 0, false, 90},
    {3, "turned 1.5 deg, JPEG 80", 1, R::Triangle, 1.5, 0, false, 80},
    {3, "Catmull-Rom 1.6x, turned 0.45 deg, blurred 1.2 px, grey paper, JPEG 85", 1.6, R::CatmullRom, 0.45,
     1.2, true, 85},
    {4, "turned 1.5 deg, JPEG 80", 1, R::Triangle, 1.5, 0, false, 80},
    {4, "triangle 1.8x, turned 0.6 deg", 1.8, R::Triangle, 0.6, 0, false, 0},
    {5, "Lanczos 3.5x, turned 1.3 deg, JPEG 92", 3.5, R::Lanczos3, 1.3, 0, false, 92},
    {6, "triangle 1.8x, turned 0.6 deg", 1.8, R::Triangle, 0.6, 0, false, 0},
    {6, "B-spline 2.6x, turned 0.9 deg, blurred 0.8 px, grey paper", 2.6, R::BSpline, 0.9, 0.8, true, 0},
    {6, "Lanczos 3.5x, turned 1.3 deg, JPEG 92", 3.5, R::Lanczos3, 1.3, 0, false, 92},
    // On a scanner's page, read as the scan it holds.
    {0, "Mitchell 2.3x, turned 0.7 deg, on a page", 2.3, R::Mitchell, 0.7, 0, false, 0, true},
    {1, "turned 0.6 deg, grey paper, JPEG 85, on a page", 1, R::Triangle, 0.6, 0, true, 85, true},
    {2, "turned 1 deg, on a page", 1, R::Triangle, 1, 0, false, 0, true},
    // A 300 dpi scan of a print, its page rendered a little finer than the
    // scan (3000 px against 4096): read at the render's pixels it gave 89
    // pieces for 56, where the scan alone gives its 56.
    {6, "Lanczos 3.3x, turned 0.3 deg, grey paper, JPEG 90, on a page", 3.3, R::Lanczos3, 0.3, 0, true, 90,
     true},
#endif
  };
  expect_family_holds(families, cases);
}

TEST(WallFamilies, PlansDrawnWithWallsAloneGiveTheirWalls) {
  // Walls 2 and 3 px thick (the thin lines are the walls where nothing is
  // thicker: none was found before), walls 5 px thick at random places
  // (they share one spacing and read a false grid: none or a few found),
  // and walls of two thicknesses, with room names between them or not.
  const std::vector<Family> families = {
      {"walls 2 px", {}, true, [] { return test::generate_walls_only_plan(900, 600, 2, 2, 0, false); }},
      {"walls 3 px", {}, true, [] { return test::generate_walls_only_plan(900, 600, 3, 3, 0, false); }},
      {"walls 2 px, layout 2",
       {},
       true,
       [] { return test::generate_walls_only_plan(1300, 800, 2, 2, 2, false); }},
      {"18 walls 5 px", {}, true, [] { return scattered_walls(900, 700, 18, 5, 4); }},
      {"18 walls 5 px, other places", {}, true, [] { return scattered_walls(900, 700, 18, 5, 5); }},
      {"walls 12 and 6 px, room names",
       {},
       true,
       [] { return test::generate_walls_only_plan(900, 600, 12, 6, 0, true); }},
      {"walls 8 and 4 px, layout 2",
       {},
       true,
       [] { return test::generate_walls_only_plan(900, 700, 8, 4, 2, false); }},
      {"walls 10 and 5 px, layout 1, room names",
       {},
       true,
       [] { return test::generate_walls_only_plan(1000, 700, 10, 5, 1, true); }},
      {"walls 9 and 3 px, room names",
       {},
       true,
       [] { return test::generate_walls_only_plan(1000, 700, 9, 3, 0, true); }},
      {"walls 6 and 3 px, layout 1, room names",
       {},
       true,
       [] { return test::generate_walls_only_plan(800, 600, 6, 3, 1, true); }},
      {"walls 10 and 4 px, layout 2, room names",
       {},
       true,
       [] { return test::generate_walls_only_plan(900, 700, 10, 4, 2, true); }},
      {"walls 4 and 2 px, smooth",
       {},
       true,
       [] { return test::antialiased(test::generate_walls_only_plan(2000, 1500, 12, 6, 0, false), 3); }},
  };
  std::vector<FamilyCase> cases = {
    {0, "as drawn", 1, R::Triangle, 0, 0, false, 0},
    {1, "as drawn", 1, R::Triangle, 0, 0, false, 0},
    {3, "as drawn", 1, R::Triangle, 0, 0, false, 0},
    // 3 px inner walls beside thicker outer ones were read as line work and
    // lost (4 pieces for 7).
    {8, "as drawn", 1, R::Triangle, 0, 0, false, 0},
    // The smooth inner walls read 2 px wide, as line work (4 pieces for 7).
    {11, "JPEG 85", 1, R::Triangle, 0, 0, false, 85},
#if !defined(__SANITIZE_ADDRESS__)
    {11, "reduced to 0.8, JPEG 85", 0.8, R::Triangle, 0, 0, false, 85},
    {0, "Lanczos 3x", 3, R::Lanczos3, 0, 0, false, 0},
    {2, "reduced to 0.75", 0.75, R::Triangle, 0, 0, false, 0},
    {4, "as drawn", 1, R::Triangle, 0, 0, false, 0},
    // The names' few 3 px strokes were read as line work, and the 4.5 px
    // inner walls with them (5 pieces for 10).
    {5, "reduced to 0.75", 0.75, R::Triangle, 0, 0, false, 0},
    // Turned back, the long walls' bends kept a grid of 1.7 px by their
    // length alone: read back at half the plan's size, the inner walls were
    // lost (4 pieces for 10).
    {5, "Catmull-Rom 0.8x, turned 0.5 deg", 0.8, R::CatmullRom, 0.5, 0, false, 0},
    // Blurred or enlarged, the soft edges had the thinnest walls taken for
    // enlarged line work and reduced away (4 pieces for 7).
    {5, "turned 0.35 deg, blurred 0.9 px", 1, R::Triangle, 0.35, 0.9, false, 0},
    {6, "blurred 0.8 px", 1, R::Triangle, 0, 0.8, false, 0},
    {6, "Catmull-Rom 2.5x, blurred 1 px, grey paper", 2.5, R::CatmullRom, 0, 1, true, 0},
    // Enlarged, the names' strokes were wider than the least wall of 2.5 px
    // and each was a wall (18 pieces for 9).
    {7, "Catmull-Rom 2x, JPEG 95", 2, R::CatmullRom, 0, 0, false, 95},
    {7, "Lanczos 2.4x, turned 0.7 deg, JPEG 90", 2.4, R::Lanczos3, 0.7, 0, false, 90},
    {8, "turned 0.4 deg, JPEG 85", 1, R::Triangle, 0.4, 0, false, 85},
    // Enlarged, the names' stems grew longer than the least length, which
    // stayed that of the plan as drawn (16 pieces for 9, 11 for 7).
    {9, "Catmull-Rom 2x", 2, R::CatmullRom, 0, 0, false, 0},
    {10, "Mitchell 2.4x, turned 0.6 deg", 2.4, R::Mitchell, 0.6, 0, false, 0},
#endif
  };
  expect_family_holds(families, cases);
}

// Rooms of a plan filled `grey`, and furniture, where given, a lighter
// `furniture_grey` over them; the areas are drawn `k` times larger.
struct Fills {
  std::vector<test::PlanArea> rooms;
  uint8_t grey;
  std::vector<test::PlanArea> furniture = {};
  uint8_t furniture_grey = 0;
};

Rgba8Image filled(const Rgba8Image& img, const Fills& f, double k) {
  std::vector<std::pair<test::PlanArea, uint8_t>> areas;
  auto scaled = [&](test::PlanArea a) {
    return test::PlanArea{static_cast<float>(a.x0 * k), static_cast<float>(a.y0 * k),
                          static_cast<float>(a.x1 * k), static_cast<float>(a.y1 * k)};
  };
  for (const auto& a : f.rooms) areas.push_back({scaled(a), f.grey});
  for (const auto& a : f.furniture) areas.push_back({scaled(a), f.furniture_grey});
  return test::areas_filled(img, areas);
}

struct FilledPlan {
  const char* name;
  std::function<Rgba8Image()> published;
  double k;  // published pixels per pixel of the areas' plan
};

struct FillCase {
  int plan;
  const char* name;
  Fills fills;
  bool paper;
  int jpeg;
  double enlarge = 1;
};

void expect_filled_plans_hold(const std::vector<FilledPlan>& plans, const std::vector<FillCase>& cases) {
  std::vector<Rgba8Image> published(plans.size());
  std::vector<std::vector<DetectedSegment>> reference(plans.size());
  for (const FillCase& c : cases) {
    const auto i = static_cast<std::size_t>(c.plan);
    if (published[i].width == 0) {
      published[i] = plans[i].published();
      reference[i] = walls_of(published[i], 1);
    }
    SCOPED_TRACE(std::string(plans[i].name) + ", " + c.name);
    const Rgba8Image img = scanned(filled(published[i], c.fills, plans[i].k), c.enlarge,
                                   test::Resize::Mitchell, 0, 0, c.paper, c.jpeg);
    const float k = static_cast<float>(img.width) / static_cast<float>(published[i].width);
    const Figures f = figures(reference[i], walls_of(img, k));
    EXPECT_TRUE(f.ok()) << f.found << " pieces for " << f.published << ", precision " << f.precision
                        << ", recall " << f.recall;
  }
}

// Rooms of the axis plan (600 x 500), the flat (500 x 400) and the office
// (3000 x 2000 design units).
const std::vector<test::PlanArea> kAxisRooms = {
    {47, 47, 250, 300}, {250, 47, 400, 300}, {400, 47, 553, 300}, {47, 300, 300, 453}, {300, 300, 553, 453}};
const std::vector<test::PlanArea> kAxisFurniture = {
    {80, 80, 160, 190}, {300, 120, 360, 170}, {360, 350, 520, 400}};
const std::vector<test::PlanArea> kFlatRooms = {
    {35, 35, 200, 200}, {35, 200, 200, 365}, {200, 35, 330, 365}, {330, 35, 465, 240}, {330, 240, 465, 365}};
const std::vector<test::PlanArea> kFlatFurniture = {
    {60, 60, 170, 100}, {230, 60, 310, 160}, {350, 45, 460, 70}};
const std::vector<test::PlanArea> kOfficeRooms = {
    {110, 110, 500, 700},   {500, 110, 900, 700},    {900, 110, 1300, 700},
    {1300, 110, 1690, 700}, {110, 800, 400, 1290},   {400, 800, 800, 1290},
    {800, 800, 1200, 1290}, {1200, 800, 1690, 1290}, {110, 700, 1690, 800}};

std::vector<test::PlanArea> but_last(std::vector<test::PlanArea> v, std::size_t n = 1) {
  v.resize(v.size() - n);
  return v;
}

TEST(WallFamilies, PlansWithRoomsFilledDarkGiveTheirUnfilledWalls) {
  // Fills of 110 to 165 over most of the plan, which Otsu's threshold took
  // for ink with the walls: the walls were lost in the rooms. The axis plan
  // and the flat at 750 were tuned on; the other plans, greys and areas
  // were made after.
  const std::vector<FilledPlan> plans = {
      {"axis 600 q85", axis_600, 1},
      {"flat 750 q80", flat_750, 1.5},
      {"flat 600 4px q90", flat_600_4px, 1.2},
      {"office 700 q80", office_700, 700.0 / 3000},
      {"office 900", office_900, 900.0 / 3000},
      {"axis 750 q90", axis_750, 1.25},
      {"flat 500 q85", flat_500, 1},
      {"axis 600 3px", [] { return published_smooth(test::generate_axis_plan(3, 3), 3, 85); }, 1},
  };
  std::vector<FillCase> cases = {
    {0, "four rooms 120", {but_last(kAxisRooms), 120}, false, 0},
#if !defined(__SANITIZE_ADDRESS__)
    {0, "all rooms 140", {kAxisRooms, 140}, false, 0},
    {0, "all rooms 160, furniture 220", {kAxisRooms, 160, kAxisFurniture, 220}, false, 0},
    {0, "all rooms 150, grey paper", {kAxisRooms, 150}, true, 0},
    {0, "all rooms 140, JPEG 75", {kAxisRooms, 140}, false, 75},
    {1, "all rooms 130", {kFlatRooms, 130}, false, 0},
    {1, "four rooms 165, grey paper, JPEG 85", {but_last(kFlatRooms), 165}, true, 85},
    {2, "four rooms 115", {but_last(kFlatRooms), 115}, false, 0},
    {2, "all rooms 165, furniture 230, grey paper", {kFlatRooms, 165, kFlatFurniture, 230}, true, 0},
    {3, "all rooms 125", {kOfficeRooms, 125}, false, 0},
    {4, "most rooms 155, JPEG 80", {but_last(kOfficeRooms, 2), 155}, false, 80},
    {5, "all rooms 110, furniture 200", {kAxisRooms, 110, kAxisFurniture, 200}, false, 0},
    {5, "all rooms 150, Mitchell 2.5x", {kAxisRooms, 150}, false, 0, 2.5},
    {6, "all rooms 120, furniture 210, JPEG 70", {kFlatRooms, 120, kFlatFurniture, 210}, false, 70},
    // Soft lines on the paper beside the fills: Otsu's split between ink
    // and fills alone lost their paler half.
    {6, "all rooms 145, grey paper, JPEG 85", {kFlatRooms, 145}, true, 85},
    {7, "three rooms 135", {but_last(kAxisRooms, 2), 135}, false, 0},
#endif
  };
  expect_filled_plans_hold(plans, cases);
}

TEST(FilterFit, StretchesOfBlackAndWhiteTellNothing) {
  // A crisp bar: every pixel of a stretch across it is black or white, so
  // any sum of kernels fits it exactly. No fit, no phase, no grid.
  wallmask::GreyImage img{240, 240, std::vector<uint8_t>(240 * 240, 255)};
  for (uint64_t y = 0; y < 240; ++y)
    for (uint64_t x = 100; x < 112; ++x) img.pixels[y * 240 + x] = 0;
  const wallmask::Stretch across{0, 120, 80, 128, 0};
  for (auto f : {wallmask::Resampler::Lanczos3, wallmask::Resampler::BSpline, wallmask::Resampler::Triangle})
    for (double k : {2.0, 3.0, 4.5}) {
      EXPECT_EQ(wallmask::stretch_misfit(img, f, across, k, 0.3), wallmask::kNoEvidence);
      const std::vector<wallmask::Stretch> all(16, across);
      EXPECT_EQ(wallmask::grid_misfit(img, f, all, k, {0, 0}), 1e300);
      EXPECT_FALSE(wallmask::keeps_its_phase(img, f, all, k, {0, 0}, 0));
    }
  EXPECT_EQ(
      wallmask::filter_grid(img, wallmask::Resampler::Lanczos3, wallmask::strong_stretches(img, 32)).scale,
      0);
}

TEST(MidwayMisfit, SamplesPredictAnEnlargementBetweenThemOnlyAtItsOwnGrid) {
  // A published plan enlarged with the source pixels' centres at phase 0:
  // read at its own period the samples predict what lies between them, read
  // at twice it they miss the source pixels in between.
  const Rgba8Image pub = flat_500();
  struct Case {
    const char* name;
    double k;
    test::Resize filter;
    double read_at;
    bool predicts;
  };
  const std::vector<Case> cases = {
      {"Catmull-Rom 3, at 3", 3, test::Resize::CatmullRom, 3, true},
      {"Mitchell 3, at 3", 3, test::Resize::Mitchell, 3, true},
      {"Catmull-Rom 1.5, at 1.5", 1.5, test::Resize::CatmullRom, 1.5, true},
      {"Catmull-Rom 1.5, at 3", 1.5, test::Resize::CatmullRom, 3, false},
      {"Mitchell 1.5, at 3", 1.5, test::Resize::Mitchell, 3, false},
      {"triangle 2, at 4", 2, test::Resize::Triangle, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const wallmask::GreyImage grey = wallmask::lumas(test::resized_by(pub, c.k, c.filter));
    const uint32_t t = wallmask::ink_threshold(wallmask::grey_histogram(grey));
    const double misfit = wallmask::midway_misfit(grey, c.read_at, {0, 0},
                                                  wallmask::ink_contrast(wallmask::grey_histogram(grey), t));
    if (c.predicts) {
      EXPECT_LT(misfit, 0.035);
      // Read at the period the image was made at, the grid is found there.
      EXPECT_NEAR(wallmask::find_grid(grey, t).scale, c.k, c.k / 500);
    } else {
      EXPECT_GT(misfit, 0.1);
    }
  }
  // A page with no edge gives nothing to judge by.
  const wallmask::GreyImage blank{300, 200, std::vector<uint8_t>(300 * 200, 250)};
  EXPECT_EQ(wallmask::midway_misfit(blank, 3, {0, 0}, 100), std::numeric_limits<double>::infinity());
}

TEST(InkThreshold, PartsGreyFillsFromTheInkAlone) {
  // Histograms of 100000 pixels: each mode a grey, its share and a spread
  // (even over grey - spread .. grey + spread).
  struct Mode {
    int grey;
    double share;
    int spread;
  };
  struct Case {
    const char* name;
    std::vector<Mode> modes;
    bool fills;
  };
  const std::vector<Case> cases = {
      {"ink, rooms filled 140, paper", {{5, 0.1, 4}, {140, 0.5, 6}, {252, 0.4, 3}}, true},
      {"ink, rooms filled 110, grey paper", {{40, 0.1, 8}, {110, 0.35, 8}, {205, 0.55, 8}}, true},
      {"walls drawn grey, a tenth of the plan", {{5, 0.1, 4}, {140, 0.1, 6}, {252, 0.8, 3}}, false},
      {"anti-aliased edges", {{5, 0.1, 4}, {128, 0.3, 122}, {252, 0.6, 3}}, false},
      {"noisy grey paper", {{35, 0.1, 6}, {205, 0.9, 12}}, false},
      {"unevenly lit paper", {{20, 0.1, 6}, {205, 0.9, 35}}, false},
      {"fills Otsu leaves out already", {{5, 0.1, 4}, {225, 0.5, 4}, {252, 0.4, 3}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wallmask::GreyHistogram hist{};
    for (const Mode& m : c.modes)
      for (int v = m.grey - m.spread; v <= m.grey + m.spread; ++v)
        hist[v] += static_cast<uint64_t>(100000 * m.share / (2 * m.spread + 1));
    const auto fills = wallmask::grey_fills(hist);
    const uint32_t t = wallmask::ink_threshold(hist);
    ASSERT_EQ(fills.has_value(), c.fills);
    if (!c.fills) {
      EXPECT_EQ(t, std::clamp<uint32_t>(wallmask::otsu_threshold(hist), 60, 200));
      continue;
    }
    // The ink below the threshold, the fills above it and below the paper.
    const Mode &ink = c.modes[0], &fill = c.modes[1], &paper = c.modes[2];
    EXPECT_GT(t, static_cast<uint32_t>(ink.grey + ink.spread));
    EXPECT_LE(t, static_cast<uint32_t>(fill.grey - fill.spread));
    EXPECT_GE(fills->foot, fills->lo);
    EXPECT_LE(fills->foot, static_cast<uint32_t>(fill.grey - fill.spread));
    EXPECT_GT(fills->hi, static_cast<uint32_t>(fill.grey + fill.spread));
    EXPECT_LE(fills->hi, static_cast<uint32_t>(paper.grey - paper.spread));
    // Nothing lies between the ink and the fills: no soft edges.
    EXPECT_EQ(wallmask::soft_edge_area(hist, t, 1), 0);
  }
}

TEST(WallFamilies, SoftScansOfPlansWithThinLinesGiveThePublishedWalls) {
  // Thinnest lines of 1.5 px, read 2 or 3 px wide in an enlarged scan: no
  // reduction was made below 4 px, so furniture enlarged to wall widths
  // became walls (43 pieces for 13, and 43 for 23). A blurred copy at the
  // published size has soft edges too and keeps its walls unreduced.
  const std::vector<Family> families = {
      {"flat 400 3px q85", [] { return published_smooth(test::generate_flat_plan(3.75f, 4), 5, 85); }, false, {}},
      {"flat 500 5px q85", [] { return published_smooth(test::generate_flat_plan(5, 4), 4, 85); }, false, {}},
  };
  std::vector<FamilyCase> cases = {
    {0, "blurred 1 px", 1, R::Triangle, 0, 1, false, 0},
#if !defined(__SANITIZE_ADDRESS__)
    {0, "Mitchell 2x, turned 0.5 deg, blurred 0.8 px, grey paper, JPEG 92", 2, R::Mitchell, 0.5, 0.8, true, 92},
    {1, "Mitchell 1.4x, turned 0.6 deg, blurred 0.6 px, grey paper, JPEG 88", 1.4, R::Mitchell, 0.6, 0.6, true,
     88},
#endif
  };
  expect_family_holds(families, cases);
}

TEST(WallFamilies, SoftScansOfEnlargedPlansGiveThePublishedWalls) {
  // Enlarged, blurred as a scanner blurs and put on grey noisy paper: the
  // threshold's noise leaves the thick walls' edges ragged, which read as
  // hairlines (nothing was reduced: hundreds of pieces), and the blur's soft
  // edges read a larger enlargement than the lines' (walls lost).
  const std::vector<Family> families = {
      {"axis 600 q85", axis_600, false, {}},
      {"flat 750 q80", flat_750, false, {}},
  };
  std::vector<FamilyCase> cases = {
    {0, "Mitchell 2x, blurred 1 px, grey paper", 2, R::Mitchell, 0, 1, true, 0},
#if !defined(__SANITIZE_ADDRESS__)
    {0, "Catmull-Rom 3x, blurred 1 px, grey paper", 3, R::CatmullRom, 0, 1, true, 0},
    {0, "Triangle 5x, blurred 1 px, grey paper", 5, R::Triangle, 0, 1, true, 0},
    {0, "Mitchell 4x, blurred 1.5 px, grey paper", 4, R::Mitchell, 0, 1.5, true, 0},
    {1, "Triangle 3x, blurred 1 px, grey paper", 3, R::Triangle, 0, 1, true, 0},
    {1, "Mitchell 4x, grey paper", 4, R::Mitchell, 0, 0, true, 0},
    {1, "Mitchell 4x, blurred 1.5 px, grey paper", 4, R::Mitchell, 0, 1.5, true, 0},
#endif
  };
  expect_family_holds(families, cases);
}

TEST(WallFamilies, PlansOfHeavyLineWorkKeepTheirRingTablesOutOfTheWalls) {
  // Line work about 3 px wide and tables drawn as rings as wide as the
  // partitions: the rings' arcs, cut into pieces as long as the least wall,
  // were proposed as walls (215 and 234 pieces for 10 walls, a third of
  // the proposed wall pixels on a drawn wall). The plan at 3.5 px was made
  // after the change; its published size held before and guards it.
  struct Case {
    const char* name;
    uint32_t scale;  // the drawing's pixels per published pixel
    float line;      // line width at the drawing's size
    int quality;
    double k;
    R filter;
  };
  const std::vector<Case> cases = {
    {"axis 750 q90", 4, 4, 90, 1, R::Triangle},
#if !defined(__SANITIZE_ADDRESS__)
    {"axis 750 q90, Mitchell 2x", 4, 4, 90, 2, R::Mitchell},
    {"axis 600 3.5 px q88", 5, 3.5f, 88, 1, R::Triangle},
    {"axis 600 3.5 px q88, Catmull-Rom 1.45x", 5, 3.5f, 88, 1.45, R::CatmullRom},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::GeneratedPlan drawn = test::antialiased(test::generate_axis_plan(c.line, 5), c.scale);
    const std::vector<DetectedSegment> found = found_on_drawn(drawn, c.quality, c.k, c.filter, 0);
    const std::vector<DetectedSegment> walls = drawn_walls(drawn);
    EXPECT_GE(test::share_near(found, walls), 0.6) << found.size() << " pieces";
    EXPECT_GE(test::share_near(walls, found), 0.9) << found.size() << " pieces";
  }
}

TEST(WallFamilies, ThinWallsBesideLettersThinnerStillStayWalls) {
  // Walls and line work read 3 and 4 px wide, with only letters and a
  // hatching's slivers thinner: the thinnest strokes, short, were taken for
  // the line work, and nothing under 5.5 px was a wall. A flat drawn with
  // 3.3 px lines kept its outer walls alone (recall 0.68); the office
  // reduced to 0.75 kept none of its partitions (recall 0.23, precision
  // 0.22). The flat with 2.2 px lines enlarged twice was made after the
  // change: it kept a sixth fewer walls (recall 0.83).
  struct Case {
    const char* name;
    std::function<test::GeneratedPlan()> plan;  // the drawn walls at the published size
    int quality;
    double k;
    R filter;
    int jpeg;
    double precision;  // of the drawn walls, at least
  };
  const std::vector<Case> cases = {
    {"flat 667, 3.3 px lines", [] { return test::antialiased(test::generate_flat_plan(2.5f, 4), 3); }, 85, 1,
     R::Triangle, 0, 0.7},
    {"office 1200 q90, Catmull-Rom 0.75x, JPEG 90", [] { return test::generate_office_plan(1200, 800); }, 90,
     0.75, R::CatmullRom, 90, 0.75},
#if !defined(__SANITIZE_ADDRESS__)
    {"flat 833, 3.7 px lines, Mitchell 2x, JPEG 90",
     [] { return test::antialiased(test::generate_flat_plan(2.2f, 5), 3); }, 90, 2, R::Mitchell, 90, 0.6},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::GeneratedPlan drawn = c.plan();
    const std::vector<DetectedSegment> found = found_on_drawn(drawn, c.quality, c.k, c.filter, c.jpeg);
    const std::vector<DetectedSegment> walls = drawn_walls(drawn);
    EXPECT_GE(test::share_near(walls, found), 0.9) << found.size() << " pieces";
    EXPECT_GE(test::share_near(found, walls), c.precision) << found.size() << " pieces";
  }
}

}  // namespace
}  // namespace varnoke
