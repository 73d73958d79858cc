// The counting device behind pdf_drawing_too_complex, and the limits MuPDF
// enforces on a page's work. The device's callbacks are called from MuPDF's C
// code: they add numbers, never throw and hold nothing with a destructor, so
// an error of MuPDF's (bounding a path or a shading) may jump straight to the
// caller's fz_try.
#include "pdf_guard.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include <mupdf/pdf.h>
#include <pthread.h>
#include <time.h>

#include "plan_import_codecs.hpp"

namespace varnoke {
namespace {

// [SECTION] Image headers

uint32_t be32(std::span<const uint8_t> b, std::size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// The largest bitmap a JBIG2 stream's segments ask the decoder for: its page
// and its regions, each from the segment's own header (an image dictionary
// of a few pixels may hold a region of 40000 x 40000).
double jbig2_samples(std::span<const uint8_t> b) {
  double most = 0;
  std::size_t at = 0;
  for (int segments = 0; segments < 4096 && b.size() >= 11 && at <= b.size() - 11; ++segments) {
    const uint32_t number = be32(b, at);
    const uint8_t flags = b[at + 4];
    at += 5;
    const int type = flags & 63;
    uint64_t refs = b[at] >> 5;
    if (refs == 7) {
      refs = be32(b, at) & 0x1fffffffu;
      at += 4 + (refs + 8) / 8;
    } else {
      at += 1;
    }
    at += refs * (number <= 256 ? 1 : number <= 65536 ? 2 : 4) + ((flags & 64) ? 4 : 1);
    if (at > b.size() || b.size() - at < 4) break;
    const uint32_t len = be32(b, at);
    at += 4;
    const bool region = type == 4 || type == 6 || type == 7 || type == 20 || type == 22 || type == 23 ||
                        type == 36 || type == 38 || type == 39 || type == 40 || type == 42 || type == 43;
    if ((region || type == 48) && b.size() - at >= 8) {
      const double w = be32(b, at), h = be32(b, at + 4);
      // A striped page gives its height as unknown: its stripes come as regions.
      if (!(type == 48 && h == 0xffffffffu)) most = std::max(most, w * h);
    }
    if (len == 0xffffffffu || len > b.size() - at) break;
    at += len;
  }
  return most;
}

// The samples of a JPX image from its header (a JP2 file's image header box,
// or a bare codestream's size marker), which MuPDF decodes as it loads the
// image, before any device sees it.
double jpx_samples(std::span<const uint8_t> b) {
  for (std::size_t i = 0; b.size() >= 14 && i + 14 <= b.size(); ++i) {
    if (b[i] == 'i' && b[i + 1] == 'h' && b[i + 2] == 'd' && b[i + 3] == 'r') {
      const double h = be32(b, i + 4), w = be32(b, i + 8);
      return w * h * ((b[i + 12] << 8) | b[i + 13]);
    }
    if (b[i] == 0xFF && b[i + 1] == 0x51 && i + 40 <= b.size()) {
      const double w = static_cast<double>(be32(b, i + 6)) - be32(b, i + 14);
      const double h = static_cast<double>(be32(b, i + 10)) - be32(b, i + 18);
      return std::max(w, 0.0) * std::max(h, 0.0) * ((b[i + 38] << 8) | b[i + 39]);
    }
  }
  return 0;
}

bool is_jpx_filter(fz_context* ctx, pdf_obj* filter) {
  if (pdf_is_array(ctx, filter)) filter = pdf_array_get(ctx, filter, pdf_array_len(ctx, filter) - 1);
  return pdf_name_eq(ctx, filter, PDF_NAME(JPXDecode));
}

// JPX images of `resources` and of the forms, patterns, Type 3 fonts and
// soft masks it holds, `visits` objects at most. Runs inside fz_try.
void add_jpx_images(fz_context* ctx, pdf_obj* resources, int depth, int& visits, double& samples) {
  if (!pdf_is_dict(ctx, resources) || depth > 16) return;
  auto each = [&](pdf_obj* dict, auto&& visit) {
    const int n = pdf_dict_len(ctx, dict);
    for (int i = 0; i < n && visits > 0; ++i, --visits) visit(pdf_dict_get_val(ctx, dict, i));
  };
  each(pdf_dict_get(ctx, resources, PDF_NAME(XObject)), [&](pdf_obj* x) {
    if (pdf_name_eq(ctx, pdf_dict_get(ctx, x, PDF_NAME(Subtype)), PDF_NAME(Image))) {
      if (!is_jpx_filter(ctx, pdf_dict_get(ctx, x, PDF_NAME(Filter)))) return;
      const double declared = static_cast<double>(pdf_dict_get_int(ctx, x, PDF_NAME(Width))) *
                              pdf_dict_get_int(ctx, x, PDF_NAME(Height)) * 4;
      unsigned char head[4096];
      std::size_t got = 0;
      fz_var(got);
      pdf_obj* filter = pdf_dict_get(ctx, x, PDF_NAME(Filter));
      if (!pdf_is_array(ctx, filter) || pdf_array_len(ctx, filter) == 1) {
        fz_stream* raw = pdf_open_raw_stream(ctx, x);
        fz_try(ctx) got = fz_read(ctx, raw, head, sizeof head);
        fz_always(ctx) fz_drop_stream(ctx, raw);
        fz_catch(ctx) got = 0;
      }
      samples += std::max(declared, jpx_samples({head, got}));
    } else {
      add_jpx_images(ctx, pdf_dict_get(ctx, x, PDF_NAME(Resources)), depth + 1, visits, samples);
    }
  });
  each(pdf_dict_get(ctx, resources, PDF_NAME(Pattern)), [&](pdf_obj* p) {
    add_jpx_images(ctx, pdf_dict_get(ctx, p, PDF_NAME(Resources)), depth + 1, visits, samples);
  });
  each(pdf_dict_get(ctx, resources, PDF_NAME(Font)), [&](pdf_obj* f) {
    add_jpx_images(ctx, pdf_dict_get(ctx, f, PDF_NAME(Resources)), depth + 1, visits, samples);
  });
  each(pdf_dict_get(ctx, resources, PDF_NAME(ExtGState)), [&](pdf_obj* g) {
    pdf_obj* group = pdf_dict_get(ctx, pdf_dict_get(ctx, g, PDF_NAME(SMask)), PDF_NAME(G));
    add_jpx_images(ctx, pdf_dict_get(ctx, group, PDF_NAME(Resources)), depth + 1, visits, samples);
  });
}

// The JPX samples of a page's resources and of its annotations' appearances.
double page_jpx_samples(fz_context* ctx, fz_page* page) {
  pdf_page* p = pdf_page_from_fz_page(ctx, page);
  if (!p) return 0;
  int visits = 4096;
  double samples = 0;
  add_jpx_images(ctx, pdf_page_resources(ctx, p), 0, visits, samples);
  pdf_obj* annots = pdf_dict_get(ctx, p->obj, PDF_NAME(Annots));
  for (int i = 0, n = pdf_array_len(ctx, annots); i < n && visits > 0; ++i, --visits) {
    pdf_obj* normal =
        pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_array_get(ctx, annots, i), PDF_NAME(AP)), PDF_NAME(N));
    add_jpx_images(ctx, pdf_dict_get(ctx, normal, PDF_NAME(Resources)), 1, visits, samples);
  }
  return samples;
}

// [SECTION] Counting device

// Open groups tracked for their knockout; deeper ones count as knockout
// groups of the whole raster.
constexpr int kMaxGroupDepth = 64;
// Type 3 glyphs drawn from inside a Type 3 glyph's procedure, at most.
constexpr int kMaxType3Depth = 4;

struct CountingDevice {
  fz_device super;  // first, as MuPDF's derived devices require
  fz_rect area;
  uint64_t budget;
  uint64_t work;
  fz_cookie* cookie;
  // Device pixels of each open group that knocks out (0 for one that does
  // not): every object drawn in one makes a buffer of the group's bounds.
  double groups[kMaxGroupDepth];
  int group_depth;
  int type3_depth;
  // The run processor's own operators, which the counted ones call on, and
  // the cookie's progress at the last operator.
  pdf_processor ops;
  bool ops_saved;
  int progress_at_op;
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

// The buffer an object drawn in a knockout group makes of the group's bounds.
void add_knockout(fz_device* dev) {
  const CountingDevice* d = counting(dev);
  const int top = std::min(d->group_depth, kMaxGroupDepth) - 1;
  double area = 0;
  if (d->group_depth > kMaxGroupDepth) {
    const fz_rect r = d->area;
    area = (static_cast<double>(r.x1) - r.x0) * (static_cast<double>(r.y1) - r.y0);
  } else if (top >= 0) {
    area = d->groups[top];
  }
  if (area > 0) add(dev, area / kPdfKnockoutPixelsPerUnit);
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
  // The first points in device space, to tell a rectangle.
  fz_point first[5];
  int points = 0, moves = 0;
  bool curves = false;

  void to(float x, float y) { to_device(fz_transform_point_xy(x, y, ctm)); }
  void to_device(fz_point p) {
    if (pen > 0) {
      const double len = std::hypot(static_cast<double>(p.x) - at.x, static_cast<double>(p.y) - at.y);
      swept += (len + pen) * pen;
    }
    at = p;
  }
  void keep(fz_point p) {
    if (points < 5) first[points] = p;
    ++points;
  }
  // One closed outline of four corners joined by level and upright edges:
  // MuPDF clips to such a path by narrowing its scissor, with no mask.
  bool is_rectangle() const {
    if (curves || moves != 1) return false;
    if (points == 5 && (first[4].x != first[0].x || first[4].y != first[0].y)) return false;
    if (points != 4 && points != 5) return false;
    bool across_first = true, down_first = true;
    for (int i = 0; i < 4; ++i) {
      const fz_point a = first[i], b = first[(i + 1) % 4];
      const bool level = a.y == b.y, upright = a.x == b.x;
      across_first &= i % 2 == 0 ? level : upright;
      down_first &= i % 2 == 0 ? upright : level;
    }
    return across_first || down_first;
  }
};

PathWalk& walk_of(void* w) {
  return *static_cast<PathWalk*>(w);
}
void walk_move(fz_context*, void* w, float x, float y) {
  PathWalk& p = walk_of(w);
  ++p.segments;
  ++p.moves;
  p.at = p.start = fz_transform_point_xy(x, y, p.ctm);
  p.keep(p.at);
}
void walk_line(fz_context*, void* w, float x, float y) {
  PathWalk& p = walk_of(w);
  ++p.segments;
  p.to(x, y);
  p.keep(p.at);
}
void walk_curve(fz_context*, void* w, float x1, float y1, float x2, float y2, float x3, float y3) {
  PathWalk& p = walk_of(w);
  ++p.segments;
  p.curves = true;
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
  add_knockout(dev);
}

void add_stroke(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                fz_matrix ctm) {
  const PathWalk w = walk_path(ctx, path, ctm, stroke);
  // The pen's sweep is the honest cost of thin lines; the bound caps strokes
  // far off the raster or wider than it.
  const double bound = visible_area(ctx, dev, fz_bound_path(ctx, path, stroke, ctm));
  const double area = std::isnan(w.swept) ? bound : std::min(w.swept, bound);
  // The painter also passes over every row of the path's own box widened
  // by the pen (MuPDF's stroke bound allows for miters it rarely draws): one
  // path of short pieces scattered over the page costs as much as filling it.
  fz_rect box = fz_bound_path(ctx, path, nullptr, ctm);
  const float half = std::isfinite(w.pen) ? static_cast<float>(w.pen / 2 + 1) : 1e9f;
  box = {box.x0 - half, box.y0 - half, box.x1 + half, box.y1 + half};
  add(dev, 1.0 + static_cast<double>(w.segments) + area / kPdfFillPixelsPerUnit +
               visible_area(ctx, dev, box) / kPdfStrokeBoundPixelsPerUnit);
  add_knockout(dev);
}

// A clip that is not a rectangle is a mask of its bounds and a copy of the
// page under them, blended back when it is popped. `bounds` is in device
// space, before the current clip.
void add_clip(fz_context* ctx, fz_device* dev, const fz_path* path, fz_matrix ctm, const fz_rect* bounds) {
  double units = kPdfClipUnits + static_cast<double>(walk_path(ctx, path, ctm, nullptr).segments);
  if (bounds) units += visible_area(ctx, dev, *bounds) / kPdfClipPixelsPerUnit;
  add(dev, units);
}

void add_buffer(fz_context* ctx, fz_device* dev, fz_rect bounds, double pixels_per_unit) {
  add(dev, 1.0 + visible_area(ctx, dev, bounds) / pixels_per_unit);
}

void run_type3_glyph(fz_context* ctx, fz_device* dev, fz_font* font, int gid, fz_matrix trm);

// The device box of one glyph as far as it is visible (the raster when MuPDF
// cannot bound the glyph), and a Type 3 glyph's procedure run into this
// device when `run`.
double glyph_area(fz_context* ctx, fz_device* dev, fz_font* font, int gid, fz_matrix trm, bool run) {
  CountingDevice* d = counting(dev);
  int depth = d->type3_depth;
  double area = 0;
  fz_var(d);
  fz_var(depth);
  fz_var(area);
  fz_try(ctx) {
    area = visible_area(ctx, dev, fz_bound_glyph(ctx, font, gid, trm));
    if (run && depth < kMaxType3Depth) {
      d->type3_depth = depth + 1;
      run_type3_glyph(ctx, dev, font, gid, trm);
    }
  }
  fz_always(ctx) {
    d->type3_depth = depth;
  }
  fz_catch(ctx) {
    area = visible_area(ctx, dev, d->area);
  }
  return area;
}

// Each glyph paints its device box: a small one as a cached bitmap, a large
// one as a filled outline. A Type 3 glyph runs its procedure, cached or not;
// its work is counted by running the procedure here, for every glyph.
void add_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, bool clip) {
  const CountingDevice* d = counting(dev);
  add(dev, 1.0);
  for (const fz_text_span* span = text->head; span; span = span->next) {
    const bool type3 = fz_font_t3_procs(ctx, span->font) != nullptr;
    for (int i = 0; i < span->len && d->work <= d->budget; ++i) {
      const fz_text_item& item = span->items[i];
      add(dev, kPdfGlyphUnits);
      if (item.gid < 0) continue;
      fz_matrix trm = span->trm;
      trm.e = item.x;
      trm.f = item.y;
      const double area = glyph_area(ctx, dev, span->font, item.gid, fz_concat(trm, ctm), type3);
      add(dev, area / kPdfGlyphPixelsPerUnit);
      if (clip) add(dev, area / kPdfClipPixelsPerUnit);
    }
  }
  add_knockout(dev);
}

// The samples a JPEG's decoder makes, each progressive scan a pass over all
// of them; UINT64_MAX where the plan decoder would refuse the file.
double jpeg_samples(std::span<const uint8_t> bytes) {
  const plan_codec::JpegWork w = plan_codec::jpeg_work(bytes);
  if (w.refused) return HUGE_VAL;
  return static_cast<double>(w.samples) * static_cast<double>(std::max<uint64_t>(1, w.passes));
}

// The samples behind an image, from its own header where the codestream has
// one (a JPEG's frame may differ from the dictionary's size).
double image_samples(fz_context* ctx, fz_image* image) {
  if (!image) return 0;
  double samples =
      static_cast<double>(std::max(image->w, 0)) * std::max(image->h, 0) * std::max<int>(image->n, 1);
  fz_compressed_buffer* buffer = fz_compressed_image_buffer(ctx, image);
  if (buffer && buffer->buffer && buffer->params.type == FZ_IMAGE_JPEG) {
    unsigned char* data = nullptr;
    const std::size_t len = fz_buffer_storage(ctx, buffer->buffer, &data);
    samples = std::max(samples, jpeg_samples({data, len}));
  }
  if (buffer && buffer->buffer && buffer->params.type == FZ_IMAGE_JBIG2) {
    unsigned char* data = nullptr;
    const std::size_t len = fz_buffer_storage(ctx, buffer->buffer, &data);
    samples = std::max(samples, jbig2_samples({data, len}));
    if (buffer->params.u.jbig2.globals) {
      fz_buffer* globals = fz_jbig2_globals_data(ctx, buffer->params.u.jbig2.globals);
      if (globals) {
        const std::size_t glen = fz_buffer_storage(ctx, globals, &data);
        samples = std::max(samples, jbig2_samples({data, glen}));
      }
    }
  }
  if (image->mask) samples += image_samples(ctx, image->mask);
  return samples;
}

// An image covers the unit square mapped by its matrix, and its decoder makes
// every sample however small it is drawn.
void add_image(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm) {
  add(dev, 1.0 + visible_area(ctx, dev, fz_transform_rect(fz_unit_rect, ctm)) / kPdfImagePixelsPerUnit +
               image_samples(ctx, image) / kPdfSamplesPerUnit);
  add_knockout(dev);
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
  const PathWalk w = walk_path(ctx, path, ctm, nullptr);
  if (w.is_rectangle()) {
    add(dev, kPdfClipUnits + static_cast<double>(w.segments));
  } else {
    const fz_rect bounds = fz_bound_path(ctx, path, nullptr, ctm);
    add_clip(ctx, dev, path, ctm, &bounds);
  }
}
void clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                      fz_matrix ctm, fz_rect) {
  const fz_rect bounds = fz_bound_path(ctx, path, stroke, ctm);
  add_clip(ctx, dev, path, ctm, &bounds);
}
void fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace*,
               const float*, float, fz_color_params) {
  add_text(ctx, dev, text, ctm, false);
}
void stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix ctm,
                 fz_colorspace*, const float*, float, fz_color_params) {
  add_text(ctx, dev, text, ctm, false);
}
void clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect) {
  add_text(ctx, dev, text, ctm, true);
}
void clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*,
                      fz_matrix ctm, fz_rect) {
  add_text(ctx, dev, text, ctm, true);
}
// Invisible text paints nothing.
void ignore_text(fz_context*, fz_device* dev, const fz_text* text, fz_matrix) {
  double glyphs = 1;
  for (const fz_text_span* span = text->head; span; span = span->next) glyphs += span->len;
  add(dev, glyphs);
}
// A mesh's vertex data, inflated as far as the budget reaches.
void add_mesh_data(fz_context* ctx, fz_device* dev, fz_shade* shade) {
  if (!shade || shade->type < FZ_MESH_TYPE4 || !shade->buffer) return;
  CountingDevice* d = counting(dev);
  fz_stream* stream = fz_open_compressed_buffer(ctx, shade->buffer);
  fz_try(ctx) {
    unsigned char chunk[1 << 14];
    while (d->work <= d->budget) {
      const std::size_t n = fz_read(ctx, stream, chunk, sizeof chunk);
      if (n == 0) break;
      add(dev, static_cast<double>(n) / kPdfMeshBytesPerUnit);
    }
  }
  fz_always(ctx) {
    fz_drop_stream(ctx, stream);
  }
  fz_catch(ctx) {
    // Data that does not inflate ends the mesh, in the painter too.
  }
}

void fill_shade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float, fz_color_params) {
  add(dev, 1.0 + visible_area(ctx, dev, fz_bound_shade(ctx, shade, ctm)) / kPdfShadePixelsPerUnit);
  add_mesh_data(ctx, dev, shade);
}
void fill_image(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float, fz_color_params) {
  add_image(ctx, dev, image, ctm);
}
void fill_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace*,
                     const float*, float, fz_color_params) {
  add_image(ctx, dev, image, ctm);
}
void clip_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect) {
  add_image(ctx, dev, image, ctm);
  add_buffer(ctx, dev, fz_transform_rect(fz_unit_rect, ctm), kPdfClipPixelsPerUnit);
}

// MuPDF draws a soft mask for every object drawn under it: each begin_mask
// is one object's mask buffer.
void begin_mask(fz_context* ctx, fz_device* dev, fz_rect area, int, fz_colorspace*, const float*,
                fz_color_params) {
  add_buffer(ctx, dev, area, kPdfSoftMaskPixelsPerUnit);
}
void begin_group(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace*, int, int knockout, int,
                 float) {
  add_buffer(ctx, dev, area, kPdfGroupPixelsPerUnit);
  CountingDevice* d = counting(dev);
  if (d->group_depth < kMaxGroupDepth)
    d->groups[d->group_depth] = knockout ? visible_area(ctx, dev, area) : 0;
  ++d->group_depth;
}
void end_group(fz_context*, fz_device* dev) {
  CountingDevice* d = counting(dev);
  if (d->group_depth > 0) --d->group_depth;
}

// The tiles a renderer paints: the covered area (given in the pattern's own
// space) as far as it lies on the raster, widened by one cell, over the area
// of one step; each copies one cell's device box, as far as a box of its size
// fits the raster.
int begin_tile(fz_context*, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep,
               fz_matrix ctm, int) {
  const fz_rect in_pattern =
      fz_intersect_rect(area, fz_transform_rect(counting(dev)->area, fz_invert_matrix(ctm)));
  double tiles = 1;
  if (!fz_is_empty_rect(in_pattern)) {
    // Every cell that overlaps the covered area is copied: a cell larger
    // than its step adds the steps it spans.
    const double w = static_cast<double>(in_pattern.x1) - in_pattern.x0 +
                     std::max(0.0, static_cast<double>(view.x1) - view.x0);
    const double h = static_cast<double>(in_pattern.y1) - in_pattern.y0 +
                     std::max(0.0, static_cast<double>(view.y1) - view.y0);
    const double sx = std::fabs(static_cast<double>(xstep)), sy = std::fabs(static_cast<double>(ystep));
    // A step of nothing (or not a number) repeats without end.
    if (!(sx > 0) || !(sy > 0) || !std::isfinite(w) || !std::isfinite(h)) {
      tiles = HUGE_VAL;
    } else {
      tiles = std::max(1.0, std::ceil(w / sx)) * std::max(1.0, std::ceil(h / sy));
    }
  }
  double cell = 0;
  if (tiles > 0 && !fz_is_empty_rect(in_pattern)) {
    const fz_rect box = fz_transform_rect(view, ctm);
    // Copies land on the raster where the pattern covers it.
    const fz_rect room = fz_intersect_rect(counting(dev)->area, fz_transform_rect(in_pattern, ctm));
    const double w = std::min(static_cast<double>(box.x1) - box.x0, static_cast<double>(room.x1) - room.x0);
    const double h = std::min(static_cast<double>(box.y1) - box.y0, static_cast<double>(room.y1) - room.y0);
    // A box that is not a number could be anything: the room.
    if (std::isnan(w) || std::isnan(h)) {
      cell = (static_cast<double>(room.x1) - room.x0) * (static_cast<double>(room.y1) - room.y0);
    } else if (w > 0 && h > 0) {
      cell = w * h;
    }
  }
  // Each copy paints the cell's box, like a fill; an empty cell still costs
  // its step.
  add(dev, tiles + (cell > 0 ? tiles * cell / kPdfFillPixelsPerUnit : 0.0));
  return 0;  // not cached: walk the cell's content too
}

// [SECTION] Operators wherever they run
// MuPDF counts the tokens it reads in the cookie, but from 0 again for each
// stream it starts (every form run, pattern cell, soft mask, appearance), and
// reads a Type 3 glyph's procedure with no cookie at all: a count of the
// cookie's progress sees a form drawn a hundred times once. The count runs
// the page on run processors whose operators are wrapped: each operator
// charges the tokens read since the last one, wherever it runs and each time
// it runs.

// The count running on this thread, for the wrapped operators.
thread_local CountingDevice* counting_now = nullptr;

void charge_operator(fz_context* ctx, int operands) {
  CountingDevice* d = counting_now;
  if (!d) return;
  // The tokens counted since the last operator, or since the count started
  // over for a new stream; an operator's dispatch costs about as much again.
  // A stream read without the cookie (a glyph's procedure) and the operators
  // MuPDF calls itself (an annotation's placement) leave it as it was: the
  // operator costs its own tokens.
  const int progress = d->cookie->progress;
  double tokens = 2.0 + operands;
  if (progress > d->progress_at_op) {
    tokens = progress - d->progress_at_op + 1.0;
  } else if (progress < d->progress_at_op) {
    tokens = progress + 1.0;
  }
  d->progress_at_op = progress;
  add(&d->super, tokens / kPdfTokensPerUnit);
  // Where no cookie is watched (a glyph's procedure) only an error stops it.
  if (d->work > d->budget) fz_throw(ctx, FZ_ERROR_ABORT, "%s", kPdfTooComplex);
}

template <auto Slot, typename F>
struct CountedOp;
template <auto Slot, typename... A>
struct CountedOp<Slot, void (*)(fz_context*, pdf_processor*, A...)> {
  static void run(fz_context* ctx, pdf_processor* proc, A... a) {
    charge_operator(ctx, static_cast<int>(sizeof...(A)));
    if (const auto original = counting_now->ops.*Slot) original(ctx, proc, a...);
  }
};

template <auto Slot>
void wrap(pdf_processor* proc) {
  using F = std::remove_reference_t<decltype(proc->*Slot)>;
  proc->*Slot = &CountedOp<Slot, F>::run;
}

// Every operator slot of MuPDF's processor.
// clang-format off
#define VARNOKE_PDF_OPS(X) \
  X(op_w) X(op_j) X(op_J) X(op_M) X(op_d) X(op_ri) X(op_i) X(op_gs_begin) X(op_gs_BM) X(op_gs_ca) X(op_gs_CA) \
  X(op_gs_SMask) X(op_gs_end) X(op_q) X(op_Q) X(op_cm) X(op_m) X(op_l) X(op_c) X(op_v) X(op_y) X(op_h) \
  X(op_re) X(op_S) X(op_s) X(op_F) X(op_f) X(op_fstar) X(op_B) X(op_Bstar) X(op_b) X(op_bstar) X(op_n) \
  X(op_W) X(op_Wstar) X(op_BT) X(op_ET) X(op_Tc) X(op_Tw) X(op_Tz) X(op_TL) X(op_Tf) X(op_Tr) X(op_Ts) \
  X(op_Td) X(op_TD) X(op_Tm) X(op_Tstar) X(op_TJ) X(op_Tj) X(op_squote) X(op_dquote) X(op_d0) X(op_d1) \
  X(op_CS) X(op_cs) X(op_SC_pattern) X(op_sc_pattern) X(op_SC_shade) X(op_sc_shade) X(op_SC_color) \
  X(op_sc_color) X(op_G) X(op_g) X(op_RG) X(op_rg) X(op_K) X(op_k) X(op_BI) X(op_sh) X(op_Do_image) \
  X(op_Do_form) X(op_MP) X(op_DP) X(op_BMC) X(op_BDC) X(op_EMC) X(op_BX) X(op_EX) X(op_gs_OP) X(op_gs_op) \
  X(op_gs_OPM) X(op_gs_UseBlackPtComp)
// clang-format on

// A run processor drawing into the counting device, its operators counted.
// Every run processor has the same operators, kept from the first.
pdf_processor* counted_processor(fz_context* ctx, fz_device* dev, fz_matrix ctm, fz_default_colorspaces* cs,
                                 fz_cookie* cookie) {
  CountingDevice* d = counting(dev);
  pdf_processor* proc = pdf_new_run_processor(ctx, dev, ctm, "View", nullptr, cs, cookie);
  if (!d->ops_saved) {
    d->ops = *proc;
    d->ops_saved = true;
  }
#define VARNOKE_WRAP(op) wrap<&pdf_processor::op>(proc);
  VARNOKE_PDF_OPS(VARNOKE_WRAP)
#undef VARNOKE_WRAP
  return proc;
}

// `contents` with `resources` (a page's content, or an annotation when
// `annot`), on a counted processor.
void run_counted(fz_context* ctx, fz_device* dev, fz_matrix ctm, fz_default_colorspaces* cs,
                 fz_cookie* cookie, pdf_document* doc, pdf_obj* resources, pdf_obj* contents,
                 pdf_annot* annot) {
  pdf_processor* proc = counted_processor(ctx, dev, ctm, cs, cookie);
  fz_try(ctx) {
    if (annot) {
      pdf_process_annot(ctx, proc, annot, cookie);
    } else {
      pdf_process_contents(ctx, proc, doc, resources, contents, cookie);
    }
    pdf_close_processor(ctx, proc);
  }
  fz_always(ctx) {
    pdf_drop_processor(ctx, proc);
  }
  fz_catch(ctx) {
    fz_rethrow(ctx);
  }
}

void run_type3_glyph(fz_context* ctx, fz_device* dev, fz_font* font, int gid, fz_matrix trm) {
  fz_buffer** procs = fz_font_t3_procs(ctx, font);
  if (!procs || gid < 0 || gid >= 256 || !procs[gid] || !font->t3doc) return;
  add(dev, static_cast<double>(fz_buffer_storage(ctx, procs[gid], nullptr)) / kPdfGlyphProcedureBytesPerUnit);
  if (counting(dev)->work > counting(dev)->budget) return;
  pdf_processor* proc = counted_processor(ctx, dev, fz_concat(font->t3matrix, trm), nullptr, nullptr);
  fz_try(ctx) {
    pdf_process_glyph(ctx, proc, static_cast<pdf_document*>(font->t3doc),
                      static_cast<pdf_obj*>(font->t3resources), procs[gid]);
    pdf_close_processor(ctx, proc);
  }
  fz_always(ctx) {
    pdf_drop_processor(ctx, proc);
  }
  fz_catch(ctx) {
    fz_rethrow(ctx);
  }
}

// The page as MuPDF's own run draws it (its content in the page's group when
// it uses transparency, then its annotations and widgets), on counted
// processors.
void run_page_counted(fz_context* ctx, pdf_page* page, fz_device* dev, fz_matrix ctm, fz_cookie* cookie) {
  pdf_document* doc = page->doc;
  fz_rect mediabox;
  fz_matrix page_ctm;
  pdf_page_transform(ctx, page, &mediabox, &page_ctm);
  ctm = fz_concat(page_ctm, ctm);
  mediabox = fz_transform_rect(mediabox, ctm);
  fz_default_colorspaces* cs = nullptr;
  fz_colorspace* group_cs = nullptr;
  fz_var(cs);
  fz_var(group_cs);
  fz_try(ctx) {
    cs = pdf_load_default_colorspaces(ctx, doc, page);
    if (cs) fz_set_default_colorspaces(ctx, dev, cs);
    if (page->transparency) {
      pdf_obj* group_space = pdf_dict_get(ctx, pdf_page_group(ctx, page), PDF_NAME(CS));
      if (group_space) group_cs = pdf_load_colorspace(ctx, group_space);
      fz_begin_group(ctx, dev, mediabox, group_cs, 1, 0, 0, 1);
    }
    run_counted(ctx, dev, ctm, cs, cookie, doc, pdf_page_resources(ctx, page), pdf_page_contents(ctx, page),
                nullptr);
    if (page->transparency) fz_end_group(ctx, dev);
    for (pdf_annot* a = pdf_first_annot(ctx, page); a && !cookie->abort; a = pdf_next_annot(ctx, a))
      run_counted(ctx, dev, ctm, cs, cookie, doc, nullptr, nullptr, a);
    for (pdf_annot* w = pdf_first_widget(ctx, page); w && !cookie->abort; w = pdf_next_widget(ctx, w))
      run_counted(ctx, dev, ctm, cs, cookie, doc, nullptr, nullptr, w);
  }
  fz_always(ctx) {
    fz_drop_colorspace(ctx, group_cs);
    fz_drop_default_colorspaces(ctx, cs);
  }
  fz_catch(ctx) {
    fz_rethrow(ctx);
  }
}

}  // namespace

bool pdf_drawing_too_complex(fz_context* ctx, fz_page* page, fz_matrix ctm, fz_rect area, fz_cookie& cookie,
                             uint64_t budget, uint64_t* work) {
  CountingDevice* dev = fz_new_derived_device(ctx, CountingDevice);
  dev->area = area;
  dev->budget = budget;
  dev->work = 0;
  dev->cookie = &cookie;
  dev->group_depth = 0;
  dev->type3_depth = 0;
  // The interpreter's tokens are counted from 0 for each stream it reads.
  cookie.progress = 0;
  dev->ops_saved = false;
  dev->progress_at_op = 0;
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
  dev->super.begin_mask = begin_mask;
  dev->super.begin_group = begin_group;
  dev->super.end_group = end_group;

  bool over = false;
  CountingDevice* const outer = counting_now;
  counting_now = dev;
  fz_var(over);
  fz_try(ctx) {
    add(&dev->super, page_jpx_samples(ctx, page) / kPdfSamplesPerUnit);
    if (dev->work <= dev->budget) {
      if (pdf_page* p = pdf_page_from_fz_page(ctx, page)) {
        run_page_counted(ctx, p, &dev->super, ctm, &cookie);
        // The tokens read after the last operator.
        if (cookie.progress > dev->progress_at_op) add(&dev->super, cookie.progress - dev->progress_at_op);
      } else {
        fz_run_page(ctx, page, &dev->super, ctm, &cookie);
      }
    }
    fz_close_device(ctx, &dev->super);
  }
  fz_always(ctx) {
    counting_now = outer;
    over = dev->work > dev->budget;
    if (work) *work = dev->work;
    fz_drop_device(ctx, &dev->super);
  }
  fz_catch(ctx) {
    // An abort on our own request is the answer, not a failure.
    if (!over) fz_rethrow(ctx);
  }
  return over;
}

// [SECTION] The backstop

namespace {

std::atomic<int64_t> page_time_ms{PdfPageLimits{}.time.count()};
std::atomic<std::size_t> page_memory{PdfPageLimits{}.memory};

// Each block carries its size in front, in a slot that keeps malloc's alignment.
constexpr std::size_t kSizeSlot = alignof(std::max_align_t);

PdfMemoryCap& cap_of(void* user) {
  return *static_cast<PdfMemoryCap*>(user);
}
unsigned char* block_of(void* p) {
  return static_cast<unsigned char*>(p) - kSizeSlot;
}
std::size_t size_of(void* p) {
  std::size_t n;
  std::memcpy(&n, block_of(p), sizeof n);
  return n;
}

void* capped_malloc(void* user, std::size_t size) {
  PdfMemoryCap& m = cap_of(user);
  if (size > m.cap - m.held) {
    m.refused = true;
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(std::malloc(size + kSizeSlot));
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  m.held += size;
  return block + kSizeSlot;
}

void capped_free(void* user, void* p) {
  if (!p) return;
  cap_of(user).held -= size_of(p);
  std::free(block_of(p));
}

void* capped_realloc(void* user, void* p, std::size_t size) {
  if (!p) return capped_malloc(user, size);
  if (size == 0) {
    capped_free(user, p);
    return nullptr;
  }
  PdfMemoryCap& m = cap_of(user);
  const std::size_t was = size_of(p);
  if (size > was && size - was > m.cap - m.held) {
    m.refused = true;
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(std::realloc(block_of(p), size + kSizeSlot));
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  m.held = m.held - was + size;
  return block + kSizeSlot;
}

}  // namespace

PdfPageLimits pdf_page_limits() {
  return {std::chrono::milliseconds(page_time_ms.load()), page_memory.load()};
}

void set_pdf_page_limits(PdfPageLimits limits) {
  page_time_ms.store(limits.time.count());
  page_memory.store(limits.memory);
}

fz_context* new_capped_context(PdfMemoryCap& memory, std::size_t store_bytes) {
  memory.alloc = {&memory, capped_malloc, capped_realloc, capped_free};
  return fz_new_context(&memory.alloc, nullptr, store_bytes);
}

namespace {

std::chrono::nanoseconds cpu_time(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

}  // namespace

PdfPageWatchdog::PdfPageWatchdog(fz_cookie& cookie, std::chrono::milliseconds limit,
                                 const std::atomic<bool>* stop)
    : cookie_(cookie) {
  // The drawing thread's own processor time: a busy machine or parallel
  // pages slow a page down without making it any more complex.
  clockid_t clock{};
  if (pthread_getcpuclockid(pthread_self(), &clock) != 0) clock = CLOCK_MONOTONIC;
  const std::chrono::nanoseconds start = cpu_time(clock);
  thread_ = std::thread([this, limit, clock, start, stop] {
    std::unique_lock lock(mutex_);
    for (;;) {
      const std::chrono::nanoseconds left = limit - (cpu_time(clock) - start);
      if (left <= std::chrono::nanoseconds::zero()) break;
      const auto nap = std::clamp<std::chrono::nanoseconds>(left, std::chrono::milliseconds(1),
                                                            std::chrono::milliseconds(20));
      if (wake_.wait_for(lock, nap, [this] { return done_; })) return;
      // One stream of more tokens than a page may hold is stopped here, in
      // the drawing too; so are the pages of an import past its sum.
      if (std::atomic_ref<int>(cookie_.progress).load(std::memory_order_relaxed) > kMaxPdfTokens) break;
      if (stop && stop->load(std::memory_order_relaxed)) break;
    }
    fired_ = true;
    // MuPDF reads the abort between operators, from the drawing thread.
    std::atomic_ref<int>(cookie_.abort).store(1, std::memory_order_relaxed);
  });
}

PdfPageWatchdog::~PdfPageWatchdog() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool PdfPageWatchdog::fired() const {
  std::lock_guard lock(mutex_);
  return fired_;
}

}  // namespace varnoke
