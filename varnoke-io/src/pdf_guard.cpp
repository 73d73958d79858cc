// The counting device behind pdf_drawing_too_complex. Its callbacks are
// called from MuPDF's C code: they only add numbers and never throw.
#include "pdf_guard.hpp"

#include <algorithm>
#include <cmath>

namespace varnoke {
namespace {

struct CountingDevice {
  fz_device super;  // first, as MuPDF's derived devices require
  fz_rect area;
  uint64_t budget;
  uint64_t work;
  fz_cookie* cookie;
};

CountingDevice* counting(fz_device* dev) {
  return reinterpret_cast<CountingDevice*>(dev);
}

void add(fz_device* dev, double units) {
  CountingDevice* d = counting(dev);
  if (d->work > d->budget) return;
  const double room = static_cast<double>(d->budget - d->work) + 1.0;
  if (!(units < room)) {
    d->work = d->budget + 1;
  } else {
    d->work += static_cast<uint64_t>(units);
  }
  // The interpreter checks the cookie between operators: once over, the rest
  // of the page is not worth walking.
  if (d->work > d->budget) d->cookie->abort = 1;
}

void count_segment(fz_context*, void* n, float, float) {
  ++*static_cast<uint64_t*>(n);
}
void count_curve(fz_context*, void* n, float, float, float, float, float, float) {
  ++*static_cast<uint64_t*>(n);
}
void count_close(fz_context*, void* n) {
  ++*static_cast<uint64_t*>(n);
}

void add_path(fz_context* ctx, fz_device* dev, const fz_path* path) {
  fz_path_walker walker{};
  walker.moveto = count_segment;
  walker.lineto = count_segment;
  walker.curveto = count_curve;
  walker.closepath = count_close;
  uint64_t segments = 0;
  fz_walk_path(ctx, path, &walker, &segments);
  add(dev, 1.0 + static_cast<double>(segments));
}

void add_text(fz_device* dev, const fz_text* text) {
  double glyphs = 1;
  for (const fz_text_span* span = text->head; span; span = span->next) glyphs += span->len;
  add(dev, glyphs);
}

void fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix, fz_colorspace*,
               const float*, float, fz_color_params) {
  add_path(ctx, dev, path);
}
void stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state*, fz_matrix,
                 fz_colorspace*, const float*, float, fz_color_params) {
  add_path(ctx, dev, path);
}
void clip_path(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix, fz_rect) {
  add_path(ctx, dev, path);
}
void clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state*, fz_matrix,
                      fz_rect) {
  add_path(ctx, dev, path);
}
void fill_text(fz_context*, fz_device* dev, const fz_text* text, fz_matrix, fz_colorspace*, const float*,
               float, fz_color_params) {
  add_text(dev, text);
}
void stroke_text(fz_context*, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix,
                 fz_colorspace*, const float*, float, fz_color_params) {
  add_text(dev, text);
}
void clip_text(fz_context*, fz_device* dev, const fz_text* text, fz_matrix, fz_rect) {
  add_text(dev, text);
}
void clip_stroke_text(fz_context*, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix,
                      fz_rect) {
  add_text(dev, text);
}
void ignore_text(fz_context*, fz_device* dev, const fz_text* text, fz_matrix) {
  add_text(dev, text);
}
void fill_shade(fz_context*, fz_device* dev, fz_shade*, fz_matrix, float, fz_color_params) {
  add(dev, 1);
}
void fill_image(fz_context*, fz_device* dev, fz_image*, fz_matrix, float, fz_color_params) {
  add(dev, 1);
}
void fill_image_mask(fz_context*, fz_device* dev, fz_image*, fz_matrix, fz_colorspace*, const float*, float,
                     fz_color_params) {
  add(dev, 1);
}
void clip_image_mask(fz_context*, fz_device* dev, fz_image*, fz_matrix, fz_rect) {
  add(dev, 1);
}

// The tiles a renderer paints: the covered area (given in the pattern's own
// space), as far as it lies on the raster, over the area of one step.
int begin_tile(fz_context*, fz_device* dev, fz_rect area, fz_rect, float xstep, float ystep, fz_matrix ctm,
               int) {
  const fz_rect in_pattern =
      fz_intersect_rect(area, fz_transform_rect(counting(dev)->area, fz_invert_matrix(ctm)));
  double tiles = 1;
  if (!fz_is_empty_rect(in_pattern)) {
    const double w = static_cast<double>(in_pattern.x1) - in_pattern.x0;
    const double h = static_cast<double>(in_pattern.y1) - in_pattern.y0;
    const double sx = std::fabs(static_cast<double>(xstep)), sy = std::fabs(static_cast<double>(ystep));
    // A step of nothing (or not a number) repeats without end.
    if (!(sx > 0) || !(sy > 0) || !std::isfinite(w) || !std::isfinite(h)) {
      tiles = HUGE_VAL;
    } else {
      tiles = std::max(1.0, std::ceil(w / sx)) * std::max(1.0, std::ceil(h / sy));
    }
  }
  add(dev, tiles);
  return 0;  // not cached: walk the cell's content too
}

}  // namespace

bool pdf_drawing_too_complex(fz_context* ctx, fz_page* page, fz_matrix ctm, fz_rect area, uint64_t budget) {
  fz_cookie cookie{};
  CountingDevice* dev = fz_new_derived_device(ctx, CountingDevice);
  dev->area = area;
  dev->budget = budget;
  dev->work = 0;
  dev->cookie = &cookie;
  dev->super.fill_path = fill_path;
  dev->super.stroke_path = stroke_path;
  dev->super.clip_path = clip_path;
  dev->super.clip_stroke_path = clip_stroke_path;
  dev->super.fill_text = fill_text;
  dev->super.stroke_text = stroke_text;
  dev->super.clip_text = clip_text;
  dev->super.clip_stroke_text = clip_stroke_text;
  dev->super.ignore_text = ignore_text;
  dev->super.fill_shade = fill_shade;
  dev->super.fill_image = fill_image;
  dev->super.fill_image_mask = fill_image_mask;
  dev->super.clip_image_mask = clip_image_mask;
  dev->super.begin_tile = begin_tile;

  bool over = false;
  fz_var(over);
  fz_try(ctx) {
    fz_run_page(ctx, page, &dev->super, ctm, &cookie);
    fz_close_device(ctx, &dev->super);
  }
  fz_always(ctx) {
    over = dev->work > dev->budget;
    fz_drop_device(ctx, &dev->super);
  }
  fz_catch(ctx) {
    // An abort on our own request is the answer, not a failure.
    if (!over) fz_rethrow(ctx);
  }
  return over;
}

}  // namespace varnoke
