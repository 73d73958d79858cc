// Plans as users get them, from generators of their own: published smooth
// plans enlarged, reduced, rotated, blurred, on grey paper, with rooms
// filled grey; plans drawn with walls alone, thin or placed anywhere. Each
// gives the walls of its published (or drawn) plan within the tolerance
// the detection is held to: 0.67 to 1.5 times the pieces, 0.85 of the
// proposed length within 3 px of a published wall and 0.85 of the
// published length found.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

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
    std::vector<DetectedSegment> found = walls_of(img, k);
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
  // rows guard against false grids.
  const std::vector<Family> families = {
      {"axis 600 q85", [] { return published_smooth(test::generate_axis_plan(4, 4), 4, 85); }, false, {}},
      {"flat 750 q80", [] { return published_smooth(test::generate_flat_plan(3, 3), 2, 80); }, false, {}},
      {"flat 600 4px q90", [] { return published_smooth(test::generate_flat_plan(4, 6), 5, 90); }, false, {}},
      {"office 700 q80",
       [] { return test::saved_as_jpeg(test::plan_image(test::generate_office_plan(700, 466)), 80); },
       false,
       {}},
      {"axis, rooms filled grey",
       [] {
         return test::rooms_filled(published_smooth(test::generate_axis_plan(4, 4), 4, 85),
                                   {{47, 47, 250, 300}, {250, 47, 400, 300}, {300, 300, 553, 453}}, 175);
       },
       false,
       {}},
  };
  std::vector<FamilyCase> cases = {
    {0, "blurred 0.7 px", 1, R::Triangle, 0, 0.7, false, 0},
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

TEST(WallFamilies, PlansDrawnWithWallsAloneGiveTheirWalls) {
  // Walls 2 and 3 px thick (the thin lines are the walls where nothing is
  // thicker: none was found before), and walls 5 px thick at random places
  // (they share one spacing and read a false grid: none or a few found).
  const std::vector<Family> families = {
      {"walls 2 px", {}, true, [] { return test::generate_walls_only_plan(900, 600, 2, 2, 0, false); }},
      {"walls 3 px", {}, true, [] { return test::generate_walls_only_plan(900, 600, 3, 3, 0, false); }},
      {"walls 2 px, layout 2",
       {},
       true,
       [] { return test::generate_walls_only_plan(1300, 800, 2, 2, 2, false); }},
      {"18 walls 5 px", {}, true, [] { return scattered_walls(900, 700, 18, 5, 4); }},
      {"18 walls 5 px, other places", {}, true, [] { return scattered_walls(900, 700, 18, 5, 5); }},
  };
  std::vector<FamilyCase> cases = {
    {0, "as drawn", 1, R::Triangle, 0, 0, false, 0},
    {1, "as drawn", 1, R::Triangle, 0, 0, false, 0},
    {3, "as drawn", 1, R::Triangle, 0, 0, false, 0},
#if !defined(__SANITIZE_ADDRESS__)
    {0, "Lanczos 3x", 3, R::Lanczos3, 0, 0, false, 0},
    {2, "reduced to 0.75", 0.75, R::Triangle, 0, 0, false, 0},
    {4, "as drawn", 1, R::Triangle, 0, 0, false, 0},
#endif
  };
  expect_family_holds(families, cases);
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

}  // namespace
}  // namespace varnoke
