// The counting device behind pdf_drawing_too_complex. Its callbacks are
// called from MuPDF's C code: they add numbers, never throw and hold nothing
// with a destructor, so an error of MuPDF's (bounding a path or a shading)
// may jump straight to the caller's fz_try.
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

// Device pixels of `r` that lie on the raster and inside the current clip.
double visible_area(fz_context* ctx, fz_device* dev, fz_rect r) {
  const fz_rect on_raster = counting(dev)->area;
  // A bound that is not a number paints who knows where: the whole raster.
  if (std::isnan(r.x0) || std::isnan(r.y0) || std::isnan(r.x1) || std::isnan(r.y1)) r = on_raster;
  r = fz_intersect_rect(fz_intersect_rect(r, on_raster), fz_device_current_scissor(ctx, dev));
  if (!(r.x1 > r.x0 && r.y1 > r.y0)) return 0;
  return (static_cast<double>(r.x1) - r.x0) * (static_cast<double>(r.y1) - r.y0);
}

// A path's segments and, for a stroke, the pixels its pen sweeps: each
// segment (a curve by its control polygon) as long as it is plus one pen
// width, one pen width wide, all in device space.
struct PathWalk {
  fz_matrix ctm;
  double pen = 0;  // device pixels; 0 when only segments are counted
  uint64_t segments = 0;
  double swept = 0;
  fz_point at{0, 0}, start{0, 0};

  void to(float x, float y) { to_device(fz_transform_point_xy(x, y, ctm)); }
  void to_device(fz_point p) {
    if (pen > 0) {
      const double len = std::hypot(static_cast<double>(p.x) - at.x, static_cast<double>(p.y) - at.y);
      swept += (len + pen) * pen;
    }
    at = p;
  }
};

PathWalk& walk_of(void* w) {
  return *static_cast<PathWalk*>(w);
}
void walk_move(fz_context*, void* w, float x, float y) {
  PathWalk& p = walk_of(w);
  ++p.segments;
  p.at = p.start = fz_transform_point_xy(x, y, p.ctm);
}
void walk_line(fz_context*, void* w, float x, float y) {
  ++walk_of(w).segments;
  walk_of(w).to(x, y);
}
void walk_curve(fz_context*, void* w, float x1, float y1, float x2, float y2, float x3, float y3) {
  PathWalk& p = walk_of(w);
  ++p.segments;
  p.to(x1, y1);
  p.to(x2, y2);
  p.to(x3, y3);
}
void walk_close(fz_context*, void* w) {
  PathWalk& p = walk_of(w);
  ++p.segments;
  p.to_device(p.start);
}

// Walks the path for its segments and, with a stroke state, its swept area.
PathWalk walk_path(fz_context* ctx, const fz_path* path, fz_matrix ctm, const fz_stroke_state* stroke) {
  fz_path_walker walker{};
  walker.moveto = walk_move;
  walker.lineto = walk_line;
  walker.curveto = walk_curve;
  walker.closepath = walk_close;
  PathWalk w;
  w.ctm = ctm;
  if (stroke) {
    const double width = static_cast<double>(stroke->linewidth) * fz_matrix_expansion(ctm);
    // A hairline still paints a pixel; a width that is not a number, the page.
    w.pen = std::isnan(width) ? HUGE_VAL : std::max(1.0, width);
  }
  fz_walk_path(ctx, path, &walker, &w);
  return w;
}

void add_fill(fz_context* ctx, fz_device* dev, const fz_path* path, fz_matrix ctm) {
  const PathWalk w = walk_path(ctx, path, ctm, nullptr);
  const double area = visible_area(ctx, dev, fz_bound_path(ctx, path, nullptr, ctm));
  add(dev, 1.0 + static_cast<double>(w.segments) + area / kPdfFillPixelsPerUnit);
}

void add_stroke(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                fz_matrix ctm) {
  const PathWalk w = walk_path(ctx, path, ctm, stroke);
  // The pen's sweep is the honest cost of thin lines; the bound caps strokes
  // far off the raster or wider than it.
  const double bound = visible_area(ctx, dev, fz_bound_path(ctx, path, stroke, ctm));
  const double area = std::isnan(w.swept) ? bound : std::min(w.swept, bound);
  add(dev, 1.0 + static_cast<double>(w.segments) + area / kPdfFillPixelsPerUnit);
}

void add_clip(fz_context* ctx, fz_device* dev, const fz_path* path, fz_matrix ctm) {
  add(dev, 1.0 + static_cast<double>(walk_path(ctx, path, ctm, nullptr).segments));
}

void add_text(fz_device* dev, const fz_text* text) {
  double glyphs = 1;
  for (const fz_text_span* span = text->head; span; span = span->next) glyphs += span->len;
  add(dev, glyphs);
}

// An image covers the unit square mapped by its matrix.
void add_image(fz_context* ctx, fz_device* dev, fz_matrix ctm) {
  add(dev, 1.0 + visible_area(ctx, dev, fz_transform_rect(fz_unit_rect, ctm)) / kPdfImagePixelsPerUnit);
}

void fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm, fz_colorspace*,
               const float*, float, fz_color_params) {
  add_fill(ctx, dev, path, ctm);
}
void stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                 fz_matrix ctm, fz_colorspace*, const float*, float, fz_color_params) {
  add_stroke(ctx, dev, path, stroke, ctm);
}
void clip_path(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm, fz_rect) {
  add_clip(ctx, dev, path, ctm);
}
void clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state*,
                      fz_matrix ctm, fz_rect) {
  add_clip(ctx, dev, path, ctm);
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
void fill_shade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float, fz_color_params) {
  add(dev, 1.0 + visible_area(ctx, dev, fz_bound_shade(ctx, shade, ctm)) / kPdfShadePixelsPerUnit);
}
void fill_image(fz_context* ctx, fz_device* dev, fz_image*, fz_matrix ctm, float, fz_color_params) {
  add_image(ctx, dev, ctm);
}
void fill_image_mask(fz_context* ctx, fz_device* dev, fz_image*, fz_matrix ctm, fz_colorspace*, const float*,
                     float, fz_color_params) {
  add_image(ctx, dev, ctm);
}
void clip_image_mask(fz_context* ctx, fz_device* dev, fz_image*, fz_matrix ctm, fz_rect) {
  add_image(ctx, dev, ctm);
}

// The tiles a renderer paints: the covered area (given in the pattern's own
// space), as far as it lies on the raster, over the area of one step.
int begin_tile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect, float xstep, float ystep,
               fz_matrix ctm, int) {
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
  // Each tile is copied onto the raster: the covered area, like a fill.
  add(dev, tiles + visible_area(ctx, dev, fz_transform_rect(in_pattern, ctm)) / kPdfFillPixelsPerUnit);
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
