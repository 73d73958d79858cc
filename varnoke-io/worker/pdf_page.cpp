/*
 * Turns a page's box and rotation entries into a matrix from user space to raster. The two readers
 * look entries up through the page tree and answer malformed ones with an absent box or 0.
 * page_geometry settles both boxes and the rotation into one placement, from which
 * raster_transform builds the matrix; neither of these needs a context.
 */
#include "pdf_page.hpp"

#include <algorithm>
#include <cmath>

namespace varnoke {

Box read_box(fz_context* ctx, pdf_obj* page, pdf_obj* key) {
  Box b;
  pdf_obj* arr = pdf_dict_get_inheritable(ctx, page, key);
  if (!pdf_is_array(ctx, arr) || pdf_array_len(ctx, arr) < 4) return b;
  float v[4];
  for (int i = 0; i < 4; ++i) {
    pdf_obj* o = pdf_array_get(ctx, arr, i);
    if (!pdf_is_number(ctx, o)) return b;
    v[i] = pdf_to_real(ctx, o);
    if (!std::isfinite(v[i])) return b;
  }
  // The array may name either pair of opposite corners: [612 792 0 0] becomes 0, 0, 612, 792.
  b = {std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3]), true};
  return b;
}

int read_rotation(fz_context* ctx, pdf_obj* page) {
  pdf_obj* o = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate));
  if (!pdf_is_number(ctx, o)) return 0;
  const double v = pdf_is_int(ctx, o) ? pdf_to_int(ctx, o) : pdf_to_real(ctx, o);
  // The bound comes before the cast so that the value fits a long of 32 bits too.
  if (!std::isfinite(v) || v != std::trunc(v) || std::fabs(v) > 1e9) return 0;
  long r = static_cast<long>(v) % 360;
  // The remainder keeps the sign of its dividend: -90 becomes 270, while 450 is already 90.
  if (r < 0) r += 360;
  return r % 90 == 0 ? static_cast<int>(r) : 0;
}

PageGeometry page_geometry(Box media, Box crop, int rotate) {
  constexpr float kA4W = 595.2756f, kA4H = 841.8898f;
  constexpr float kDegenerate = 1.0f / 4096.0f;
  if (!media.present) media = {0.0f, 0.0f, 595.275590551181f, 841.8897637795275f, true};
  if (!crop.present) crop = media;
  const float x0 = std::max(media.x0, crop.x0), x1 = std::min(media.x1, crop.x1);
  const float y0 = std::max(media.y0, crop.y0), y1 = std::min(media.y1, crop.y1);
  // Boxes that don't overlap give 0 here and so take the A4 branch below.
  const float width = x1 > x0 ? x1 - x0 : 0.0f;
  const float height = y1 > y0 ? y1 - y0 : 0.0f;

  PageGeometry g;
  g.rotate = rotate;
  if (std::fabs(width) <= kDegenerate || std::fabs(height) <= kDegenerate) {
    // Nothing sensible is visible: show an A4 sheet from the media box's corner.
    g.box_x0 = media.x0;
    g.box_y0 = media.y0;
    g.box_w = kA4W;
    g.box_h = kA4H;
  } else {
    g.box_x0 = x0;
    g.box_y0 = y0;
    // A thin but visible side is widened to one point: 0.5 becomes 1.
    g.box_w = std::max(width, 1.0f);
    g.box_h = std::max(height, 1.0f);
  }
  const bool quarter = rotate == 90 || rotate == 270;
  g.w = quarter ? g.box_h : g.box_w;
  g.h = quarter ? g.box_w : g.box_h;
  return g;
}

fz_matrix raster_transform(const PageGeometry& g, double sx, double sy) {
  const double l = g.box_x0, b = g.box_y0, r = static_cast<double>(g.box_x0 + g.box_w),
               t = static_cast<double>(g.box_y0 + g.box_h);
  auto m = [](double a, double b, double c, double d, double e, double f) {
    return fz_make_matrix(static_cast<float>(a), static_cast<float>(b), static_cast<float>(c),
                          static_cast<float>(d), static_cast<float>(e), static_cast<float>(f));
  };
  // Each case sends the corner shown at top left to (0, 0): for 90 that is the lower-left (l, b),
  // since x' = sx * (y - b) and y' = sy * (x - l).
  switch (g.rotate) {
    case 90: return m(0, sy, sx, 0, -b * sx, -l * sy);
    case 180: return m(-sx, 0, 0, sy, r * sx, -b * sy);
    case 270: return m(0, -sy, -sx, 0, t * sx, r * sy);
    default: return m(sx, 0, 0, -sy, -l * sx, t * sy);
  }
}

}  // namespace varnoke
