// The PDF half of the wall mask: the page drawn through the program's own
// MuPDF device. Runs only in the PDF worker.
//
// MuPDF throws with setjmp/longjmp. The functions holding an fz_try region
// declare no C++ object with a destructor and keep what the catch side reads
// in fz_var'd locals or in the caller's plain structs. The device callbacks
// catch every C++ exception themselves (a failure aborts the page through
// its cookie) and hold no C++ local with a destructor across a MuPDF call;
// the device points only to state owned by the caller, outside any fz_try.
//
// [SECTION] MuPDF device
// [SECTION] Images of a scanned page
// [SECTION] Page run
// [SECTION] Masks
#include <varnoke/io/wall_mask.hpp>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "pdf_guard.hpp"
#include "pdf_page.hpp"
#include "pdf_worker.hpp"

namespace varnoke {

namespace {

// [SECTION] MuPDF device

struct DeviceState {
  WallMaskDevice device;
  std::vector<PathElement> path;  // the drawing in hand, reused
  int hidden = 0;                 // depth inside soft-mask definitions and pattern cells
  bool too_complex = false;
  bool out_of_memory = false;
  fz_cookie cookie{};
  // The scale (mask pixels per image pixel) of the finest image that covers
  // a quarter of the page and carries ink, 0 without one; and, where asked
  // for, its pixels as the page shows them.
  double image_scale = 0;
  bool want_scan = false;
  PageScan scan;

  bool stopped() const { return too_complex || out_of_memory; }
};

struct MaskFzDevice {
  fz_device super;
  DeviceState* state;
};

DeviceState* state_of(fz_device* d) {
  return reinterpret_cast<MaskFzDevice*>(d)->state;
}

void add_element(void* arg, PathElement e) {
  auto* st = static_cast<DeviceState*>(arg);
  try {
    st->path.push_back(e);
  } catch (...) {
    st->out_of_memory = true;
  }
}

void walk_moveto(fz_context*, void* arg, float x, float y) {
  add_element(arg, {PathElement::Kind::MoveTo, {{x, y}}});
}
void walk_lineto(fz_context*, void* arg, float x, float y) {
  add_element(arg, {PathElement::Kind::LineTo, {{x, y}}});
}
void walk_quadto(fz_context*, void* arg, float x1, float y1, float x2, float y2) {
  add_element(arg, {PathElement::Kind::QuadTo, {{x1, y1}, {x2, y2}}});
}
void walk_curveto(fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3, float y3) {
  add_element(arg, {PathElement::Kind::CubicTo, {{x1, y1}, {x2, y2}, {x3, y3}}});
}
void walk_closepath(fz_context*, void* arg) {
  add_element(arg, {PathElement::Kind::Close, {}});
}

const fz_path_walker kWalker = {walk_moveto, walk_lineto, walk_curveto, walk_closepath,
                                walk_quadto, nullptr,     nullptr,      nullptr};

// Reads the path into st->path; false when MuPDF failed.
bool read_path(fz_context* ctx, const fz_path* path, DeviceState* st) {
  st->path.clear();
  bool ok = true;
  fz_var(ok);
  fz_try(ctx) {
    fz_walk_path(ctx, path, &kWalker, st);
  }
  fz_catch(ctx) {
    ok = false;
  }
  return ok && !st->out_of_memory;
}

// Solid paint of a fill or stroke; colours MuPDF cannot convert count as
// opaque black.
MaskPaint read_paint(fz_context* ctx, fz_colorspace* cs, const float* color, float alpha,
                     fz_color_params params) {
  MaskPaint black;
  black.a = 255;
  if (!cs || !color) return black;
  float rgb[3] = {0, 0, 0};
  int n = 0;
  bool ok = true;
  fz_var(ok);
  fz_var(n);
  fz_try(ctx) {
    const enum fz_colorspace_type type = fz_colorspace_type(ctx, cs);
    if (type == FZ_COLORSPACE_GRAY) {
      rgb[0] = color[0];
      n = 1;
    } else if (type == FZ_COLORSPACE_RGB) {
      const int k = std::min(fz_colorspace_n(ctx, cs), 3);
      for (int i = 0; i < k; ++i) rgb[i] = color[i];
      n = 3;
    } else {
      fz_convert_color(ctx, cs, color, fz_device_rgb(ctx), rgb, nullptr, params);
      n = 3;
    }
  }
  fz_catch(ctx) {
    ok = false;
  }
  if (!ok) return black;
  return solid_paint(std::span<const float>(rgb, static_cast<std::size_t>(n)), alpha);
}

void draw(DeviceState* st, fz_matrix m, const MaskPaint& paint, DrawMode mode, FillRule rule,
          const fz_stroke_state* ss) noexcept {
  try {
    DrawOp op;
    op.mode = mode;
    op.rule = rule;
    if (ss) {
      op.stroke.line_width = ss->linewidth;
      op.stroke.dash.assign(ss->dash_list, ss->dash_list + std::max(ss->dash_len, 0));
    }
    fill_path_into_mask(st->device, st->path, Affine{m.a, m.b, m.c, m.d, m.e, m.f}, paint, op);
  } catch (...) {
    st->out_of_memory = true;
  }
  if (st->device.exhausted()) st->too_complex = true;
  if (st->stopped()) st->cookie.abort = 1;
}

void dev_fill_path(fz_context* ctx, fz_device* d, const fz_path* path, int even_odd, fz_matrix ctm,
                   fz_colorspace* cs, const float* color, float alpha, fz_color_params params) {
  DeviceState* st = state_of(d);
  if (st->hidden > 0 || st->stopped()) return;
  const MaskPaint paint = read_paint(ctx, cs, color, alpha, params);
  if (!read_path(ctx, path, st)) return;
  draw(st, ctm, paint, DrawMode::Fill, even_odd ? FillRule::EvenOdd : FillRule::NonZero, nullptr);
}

void dev_stroke_path(fz_context* ctx, fz_device* d, const fz_path* path, const fz_stroke_state* ss,
                     fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                     fz_color_params params) {
  DeviceState* st = state_of(d);
  if (st->hidden > 0 || st->stopped() || !ss) return;
  const MaskPaint paint = read_paint(ctx, cs, color, alpha, params);
  if (!read_path(ctx, path, st)) return;
  draw(st, ctm, paint, DrawMode::Stroke, FillRule::NonZero, ss);
}

// A soft mask's definition and a pattern cell reach the device as plain
// fills: hatching would become ink and a mask's white would erase walls.
// Nothing inside either is drawn; a cell answers "cached" so its content is
// not even run.
void dev_begin_mask(fz_context*, fz_device* d, fz_rect, int, fz_colorspace*, const float*, fz_color_params) {
  ++state_of(d)->hidden;
}
void dev_end_mask(fz_context*, fz_device* d) {
  DeviceState* st = state_of(d);
  if (st->hidden > 0) --st->hidden;
}
int dev_begin_tile(fz_context*, fz_device* d, fz_rect, fz_rect, float, float, fz_matrix, int) {
  ++state_of(d)->hidden;
  return 1;
}
void dev_end_tile(fz_context*, fz_device* d) {
  DeviceState* st = state_of(d);
  if (st->hidden > 0) --st->hidden;
}

// [SECTION] Images of a scanned page
// Images never become ink, but they tell the resolution a page holding a
// scanned plan was scanned at. Scanner pages are often mixed: a background
// at a fraction of the resolution, or a one-pixel paper colour, under the
// line work at full resolution (an image or a 1-bit image mask). The scan's
// scale is that of the finest image covering the page that carries ink.

// Whether the image holds anything but one colour: a paper-coloured layer
// carries no ink. Read from a copy of at most about 2^16 pixels; a line's
// grey survives there even where the line does not.
bool image_varies(fz_context* ctx, fz_image* image) {
  if (static_cast<int64_t>(image->w) * image->h < 4) return false;
  bool varies = false;
  fz_pixmap* pix = nullptr;
  fz_var(varies);
  fz_var(pix);
  fz_try(ctx) {
    int w = image->w, h = image->h;
    while (static_cast<int64_t>(w) * h > (1 << 16)) {
      w = std::max(w / 2, 1);
      h = std::max(h / 2, 1);
    }
    fz_matrix size = fz_scale(static_cast<float>(w), static_cast<float>(h));
    pix = fz_get_pixmap_from_image(ctx, image, nullptr, &size, nullptr, nullptr);
    const int n = fz_pixmap_components(ctx, pix), stride = fz_pixmap_stride(ctx, pix);
    const int pw = fz_pixmap_width(ctx, pix), ph = fz_pixmap_height(ctx, pix),
              step = fz_pixmap_colorants(ctx, pix);
    const unsigned char* samples = fz_pixmap_samples(ctx, pix);
    int lo = 255, hi = 0;
    for (int y = 0; y < ph && !varies; ++y) {
      const unsigned char* row = samples + static_cast<std::ptrdiff_t>(y) * stride;
      for (int x = 0; x < pw; ++x)
        for (int c = 0; c < step; ++c) {
          const int v = row[x * n + c];
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
      varies = hi - lo >= 32;
    }
  }
  fz_always(ctx) {
    fz_drop_pixmap(ctx, pix);
  }
  fz_catch(ctx) {
    // An image that does not decode draws nothing in the raster either.
    varies = false;
  }
  return varies;
}

// The image's grey (over white) as the page shows it: `ctm` takes its unit
// square to the mask upright, or turned a quarter, with either axis
// flipped. A 1-bit mask is `paint` where it paints. False where the page
// turns it off its axes, or it does not decode.
bool read_scan(fz_context* ctx, fz_image* image, fz_matrix ctm, const MaskPaint* paint, PageScan& out) {
  const double a = ctm.a, b = ctm.b, c = ctm.c, d = ctm.d,
               size = std::fabs(a) + std::fabs(b) + std::fabs(c) + std::fabs(d);
  const bool upright = std::fabs(b) <= 1e-6 * size && std::fabs(c) <= 1e-6 * size;
  const bool quarter = std::fabs(a) <= 1e-6 * size && std::fabs(d) <= 1e-6 * size;
  const int iw = image->w, ih = image->h;
  if (!(upright || quarter) || iw > static_cast<int>(kPdfRenderSide) || ih > static_cast<int>(kPdfRenderSide))
    return false;
  // The image's column u, row v land at the page's column and row of the scan.
  const bool flip_u = upright ? a < 0 : b < 0, flip_v = upright ? d < 0 : c < 0;
  const uint64_t ow = static_cast<uint64_t>(upright ? iw : ih), oh = static_cast<uint64_t>(upright ? ih : iw);
  try {
    out.grey.assign(static_cast<std::size_t>(ow * oh), 255);
  } catch (const std::bad_alloc&) {
    return false;
  }
  bool ok = true;
  fz_pixmap* pix = nullptr;
  fz_pixmap* grey = nullptr;
  fz_var(ok);
  fz_var(pix);
  fz_var(grey);
  fz_try(ctx) {
    pix = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
    if (fz_pixmap_width(ctx, pix) != image->w || fz_pixmap_height(ctx, pix) != image->h)
      fz_throw(ctx, FZ_ERROR_GENERIC, "size");
    const bool stencil = paint != nullptr;
    if (!stencil)
      grey = fz_convert_pixmap(ctx, pix, fz_device_gray(ctx), nullptr, nullptr, fz_default_color_params, 1);
    fz_pixmap* from = stencil ? pix : grey;
    const int n = fz_pixmap_components(ctx, from), stride = fz_pixmap_stride(ctx, from);
    const bool alpha = fz_pixmap_alpha(ctx, from) != 0;
    const unsigned char* samples = fz_pixmap_samples(ctx, from);
    const int ink = stencil ? static_cast<int>(0.299f * paint->r + 0.587f * paint->g + 0.114f * paint->b) : 0;
    for (int v = 0; v < image->h; ++v) {
      const unsigned char* row = samples + static_cast<std::ptrdiff_t>(v) * stride;
      for (int u = 0; u < image->w; ++u) {
        const unsigned char* px = row + static_cast<std::ptrdiff_t>(u) * n;
        int value;
        if (stencil) {
          value = 255 - (255 - ink) * px[n - 1] / 255;  // the mask's coverage
        } else {
          // Premultiplied grey over white.
          value = alpha ? px[0] + (255 - px[n - 1]) : px[0];
        }
        const uint64_t x = static_cast<uint64_t>(flip_u ? image->w - 1 - u : u);
        const uint64_t y = static_cast<uint64_t>(flip_v ? image->h - 1 - v : v);
        const uint64_t at = upright ? y * ow + x : x * ow + y;
        out.grey[static_cast<std::size_t>(at)] = static_cast<uint8_t>(std::clamp(value, 0, 255));
      }
    }
  }
  fz_always(ctx) {
    fz_drop_pixmap(ctx, grey);
    fz_drop_pixmap(ctx, pix);
  }
  fz_catch(ctx) {
    ok = false;
  }
  if (!ok) return false;
  out.width = ow;
  out.height = oh;
  const double xs[4] = {ctm.e, ctm.e + a, ctm.e + c, ctm.e + a + c};
  const double ys[4] = {ctm.f, ctm.f + b, ctm.f + d, ctm.f + b + d};
  out.x0 = *std::min_element(xs, xs + 4);
  out.x1 = *std::max_element(xs, xs + 4);
  out.y0 = *std::min_element(ys, ys + 4);
  out.y1 = *std::max_element(ys, ys + 4);
  return true;
}

// Takes the image drawn with `ctm` as the page's scan when it covers a
// quarter of the page and is finer than any taken so far; `ink` tells
// whether it carries ink, asked only then. `paint` is a 1-bit mask's.
template <class Ink>
void note_scan_image(fz_context* ctx, DeviceState* st, fz_image* image, fz_matrix ctm, const MaskPaint* paint,
                     Ink&& ink) {
  if (st->hidden > 0 || st->stopped() || !image || image->w <= 0 || image->h <= 0) return;
  const double area = std::fabs(static_cast<double>(ctm.a) * ctm.d - static_cast<double>(ctm.b) * ctm.c);
  const double page =
      static_cast<double>(st->device.mask.width) * static_cast<double>(st->device.mask.height);
  if (!std::isfinite(area) || !(4.0 * area >= page) || page == 0) return;
  const double scale = std::sqrt(area / (static_cast<double>(image->w) * static_cast<double>(image->h)));
  if (st->image_scale > 0 && !(scale < st->image_scale)) return;
  if (!ink()) return;
  st->image_scale = scale;
  // A finer image that cannot be read as pixels leaves no scan: a coarser
  // one would stand for it.
  if (st->want_scan && !read_scan(ctx, image, ctm, paint, st->scan)) st->scan = PageScan{};
}

void dev_fill_image(fz_context* ctx, fz_device* d, fz_image* image, fz_matrix ctm, float alpha,
                    fz_color_params) {
  if (!(alpha > 0.15f)) return;
  note_scan_image(ctx, state_of(d), image, ctm, nullptr, [&] { return image_varies(ctx, image); });
}

// A 1-bit mask inks where its paint is dark, as a path would.
void dev_fill_image_mask(fz_context* ctx, fz_device* d, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                         const float* color, float alpha, fz_color_params params) {
  // Read only for a mask that may be the scan: its ink is asked before its pixels.
  MaskPaint paint;
  note_scan_image(ctx, state_of(d), image, ctm, &paint, [&] {
    paint = read_paint(ctx, cs, color, alpha, params);
    return paint.a >= 40 && 0.299f * paint.r + 0.587f * paint.g + 0.114f * paint.b < 160.0f;
  });
}

fz_device* new_mask_device(fz_context* ctx, DeviceState* st) {
  MaskFzDevice* dev = fz_new_derived_device(ctx, MaskFzDevice);
  dev->state = st;
  dev->super.fill_path = dev_fill_path;
  dev->super.stroke_path = dev_stroke_path;
  dev->super.begin_mask = dev_begin_mask;
  dev->super.end_mask = dev_end_mask;
  dev->super.begin_tile = dev_begin_tile;
  dev->super.end_tile = dev_end_tile;
  dev->super.fill_image = dev_fill_image;
  dev->super.fill_image_mask = dev_fill_image_mask;
  return &dev->super;
}

// [SECTION] Page run

enum class RunStatus : uint8_t { Ok, OpenFailed, NoPage, EmptySize, LoadFailed };

struct RunCall {
  RunStatus status = RunStatus::Ok;
  char message[512] = {};
  int page_count = 0;
};

void keep_message(RunCall& call, const char* text) {
  std::snprintf(call.message, sizeof call.message, "%s", text ? text : "unknown error");
}

void run_wall_page(fz_context* ctx, std::span<const uint8_t> bytes, uint64_t index, uint64_t width,
                   uint64_t height, DeviceState* st, RunCall& call) {
  if (const char* why = pdf_xref_impossible(bytes)) {
    call.status = RunStatus::OpenFailed;
    keep_message(call, why);
    return;
  }
  fz_stream* stream = nullptr;
  pdf_document* doc = nullptr;
  pdf_page* page = nullptr;
  fz_device* dev = nullptr;
  fz_var(stream);
  fz_var(doc);
  fz_var(page);
  fz_var(dev);
  fz_try(ctx) {
    stream = fz_open_memory(ctx, bytes.data(), bytes.size());
    doc = pdf_open_document_with_stream(ctx, stream);
    if (pdf_needs_password(ctx, doc)) fz_throw(ctx, FZ_ERROR_GENERIC, "the document is password-protected");
    call.page_count = std::max(pdf_count_pages(ctx, doc), 0);
  }
  fz_always(ctx) {
    fz_drop_stream(ctx, stream);
  }
  fz_catch(ctx) {
    pdf_drop_document(ctx, doc);
    call.status = RunStatus::OpenFailed;
    keep_message(call, fz_caught_message(ctx));
    return;
  }
  if (index >= static_cast<uint64_t>(call.page_count)) {
    pdf_drop_document(ctx, doc);
    call.status = RunStatus::NoPage;
    return;
  }
  fz_try(ctx) {
    page = pdf_load_page(ctx, doc, static_cast<int>(index));
    const PageGeometry g =
        page_geometry(read_box(ctx, page->obj, PDF_NAME(MediaBox)),
                      read_box(ctx, page->obj, PDF_NAME(CropBox)), read_rotation(ctx, page->obj));
    if (width == 0 || height == 0 || !(g.w > 0.0f && g.h > 0.0f)) {
      call.status = RunStatus::EmptySize;
    } else {
      // MuPDF applies its own page transform first; undo it so that only ours
      // decides where the page lands.
      fz_rect mediabox;
      fz_matrix page_ctm;
      pdf_page_transform(ctx, page, &mediabox, &page_ctm);
      const fz_matrix ctm =
          fz_concat(fz_invert_matrix(page_ctm),
                    raster_transform(g, static_cast<double>(width) / g.w, static_cast<double>(height) / g.h));
      // The import's bound on drawing work comes first: our own budget only
      // counts what reaches the mask, not patterns painted and thrown away.
      if (pdf_drawing_too_complex(ctx, &page->super, ctm,
                                  fz_make_rect(0, 0, static_cast<float>(width), static_cast<float>(height)),
                                  st->cookie)) {
        st->too_complex = true;
      } else {
        dev = new_mask_device(ctx, st);
        st->cookie.progress = 0;
        pdf_run_page(ctx, page, dev, ctm, &st->cookie);
        fz_close_device(ctx, dev);
      }
    }
  }
  fz_always(ctx) {
    fz_drop_device(ctx, dev);
    if (page) fz_drop_page(ctx, &page->super);
  }
  fz_catch(ctx) {
    // Content the reader cannot interpret is left out; only a page that
    // does not load fails. An abort of ours is read from the state.
    if (!dev) {
      call.status = RunStatus::LoadFailed;
      keep_message(call, fz_caught_message(ctx));
    }
  }
  pdf_drop_document(ctx, doc);
}

}  // namespace

// [SECTION] Masks

namespace {

// render_pdf_wall_mask, with the page's scan where asked.
FileResult<InkMask> render_mask(std::span<const uint8_t> pdf, uint64_t page, uint64_t width, uint64_t height,
                                PageScan* scan) {
  PageContext c;
  if (!c.ctx) return err(FileError::invalid_file("cannot read PDF: cannot create the PDF reader"));
  DeviceState st;
  st.want_scan = scan != nullptr;
  if (width > 0 && height > 0) {
    st.device = WallMaskDevice::blank(width, height);
    // One rule decides what is too complex: the drawing guard, run on the
    // page first. The device's own budget only stops what the guard cannot
    // foresee, so it holds all the painting the guard lets through, twice.
    const uint64_t guarded =
        static_cast<uint64_t>(static_cast<double>(kMaxPdfDrawingWork) * kPdfFillPixelsPerUnit * 2.0);
    st.device.work_left = std::max(st.device.work_left, guarded);
  }
  // The device stops with the page: its own loops may outlast an operator.
  st.device.abort = &st.cookie.abort;
  RunCall call;
  bool out_of_time = false;
  {
    PdfPageWatchdog watchdog(st.cookie, pdf_page_limits().time);
    run_wall_page(c.ctx, pdf, page, width, height, &st, call);
    out_of_time = watchdog.fired();
  }
  // The import's limits, whatever MuPDF made of the abort or the refusal.
  if (out_of_time || c.memory.refused)
    return err(FileError::invalid_file(std::string("cannot read PDF: ") + kPdfTooComplex));
  switch (call.status) {
    case RunStatus::OpenFailed:
    case RunStatus::LoadFailed:
      return err(FileError::invalid_file(std::string("cannot read PDF: ") + call.message));
    case RunStatus::NoPage:
      return err(FileError::invalid_file("the PDF has no page " + std::to_string(page + 1)));
    case RunStatus::EmptySize: return err(FileError::invalid_file("the PDF page has an empty size"));
    case RunStatus::Ok: break;
  }
  if (st.out_of_memory) throw std::bad_alloc();
  if (st.too_complex) return err(FileError::invalid_file(std::string("cannot read PDF: ") + kPdfTooComplex));
  if (scan) *scan = std::move(st.scan);
  return std::move(st.device.mask);
}

}  // namespace

FileResult<InkMask> render_pdf_wall_mask(std::span<const uint8_t> pdf, uint64_t page, uint64_t width,
                                         uint64_t height) {
  return render_mask(pdf, page, width, height, nullptr);
}

FileResult<PdfPageMask> render_pdf_page_mask(std::span<const uint8_t> pdf, uint64_t page, uint64_t width,
                                             uint64_t height) {
  PdfPageMask out;
  auto mask = render_mask(pdf, page, width, height, &out.scan);
  if (!mask) return err(std::move(mask).error());
  out.mask = std::move(mask).value();
  return out;
}

}  // namespace varnoke
