// PDF page counting and rendering with MuPDF.
//
// MuPDF throws with setjmp/longjmp. The functions that hold an fz_try region
// declare no C++ object with a destructor, keep what the catch side reads in
// fz_var'd locals or in the caller's plain PdfCall, and never return from
// inside fz_try. Every call makes its own fz_context, so any thread may call.
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "plan_import_codecs.hpp"

namespace varnoke {

namespace {

void ignore_message(void*, const char*) {}

// A context lives for one page, so its cache only serves resources repeated
// within that page; a small one keeps parallel page renders lean.
constexpr std::size_t kStoreBytes = 64u << 20;

struct Context {
  fz_context* ctx = fz_new_context(nullptr, nullptr, kStoreBytes);
  Context() {
    if (ctx) {
      // Damaged files make MuPDF talk a lot on stderr; its failures reach the
      // user through fz_caught_message instead.
      fz_set_warning_callback(ctx, ignore_message, nullptr);
      fz_set_error_callback(ctx, ignore_message, nullptr);
    }
  }
  ~Context() {
    if (ctx) fz_drop_context(ctx);
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
};

enum class PdfStatus : uint8_t { Ok, OpenFailed, EmptySize, RenderFailed, NeedsPixels };

// What the MuPDF regions hand back; plain data so a longjmp cannot skip a
// destructor.
struct PdfCall {
  PdfStatus status = PdfStatus::Ok;
  char message[512] = {};
  int page_count = 0;
  fz_pixmap* pixmap = nullptr;
  // The caller's pixel buffer the page is drawn into; a page that needs more
  // than `capacity` bytes sets NeedsPixels and `needed` instead.
  unsigned char* pixels = nullptr;
  std::size_t capacity = 0;
  std::size_t needed = 0;
};

void keep_message(PdfCall& call, const char* text) {
  std::snprintf(call.message, sizeof call.message, "%s", text ? text : "unknown error");
}

pdf_document* open_document(fz_context* ctx, std::span<const uint8_t> bytes, PdfCall& call) {
  fz_stream* stream = nullptr;
  pdf_document* doc = nullptr;
  fz_var(stream);
  fz_var(doc);
  fz_try(ctx) {
    stream = fz_open_memory(ctx, bytes.data(), bytes.size());
    doc = pdf_open_document_with_stream(ctx, stream);
    // An empty user password has already been tried while opening.
    if (pdf_needs_password(ctx, doc)) fz_throw(ctx, FZ_ERROR_GENERIC, "the document is password-protected");
    call.page_count = pdf_count_pages(ctx, doc);
  }
  fz_always(ctx) {
    fz_drop_stream(ctx, stream);
  }
  fz_catch(ctx) {
    pdf_drop_document(ctx, doc);
    call.status = PdfStatus::OpenFailed;
    keep_message(call, fz_caught_message(ctx));
    return nullptr;
  }
  if (call.page_count < 0) call.page_count = 0;
  return doc;
}

// Page size and placement, in points of PDF user space.
struct PageGeometry {
  float box_x0 = 0, box_y0 = 0;  // lower-left corner of the visible box
  float box_w = 0, box_h = 0;    // its size before rotation
  int rotate = 0;                // 0, 90, 180 or 270
  float w = 0, h = 0;            // size as shown (rotation applied)
};

struct Box {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool present = false;
};

// Must run inside an fz_try region.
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
  b = {std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3]), true};
  return b;
}

// Must run inside an fz_try region.
int read_rotation(fz_context* ctx, pdf_obj* page) {
  pdf_obj* o = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate));
  if (!pdf_is_number(ctx, o)) return 0;
  const double v = pdf_is_int(ctx, o) ? pdf_to_int(ctx, o) : pdf_to_real(ctx, o);
  if (!std::isfinite(v) || v != std::trunc(v) || std::fabs(v) > 1e9) return 0;
  long r = static_cast<long>(v) % 360;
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
    g.box_w = std::max(width, 1.0f);
    g.box_h = std::max(height, 1.0f);
  }
  const bool quarter = rotate == 90 || rotate == 270;
  g.w = quarter ? g.box_h : g.box_w;
  g.h = quarter ? g.box_w : g.box_h;
  return g;
}

// Maps PDF user space onto the raster: the visible box fills it, turned
// clockwise by the page's rotation, y downwards.
fz_matrix raster_transform(const PageGeometry& g, float s) {
  const float l = g.box_x0, b = g.box_y0, r = g.box_x0 + g.box_w, t = g.box_y0 + g.box_h;
  switch (g.rotate) {
    case 90: return fz_make_matrix(0, s, s, 0, -b * s, -l * s);
    case 180: return fz_make_matrix(-s, 0, 0, s, r * s, -b * s);
    case 270: return fz_make_matrix(0, -s, -s, 0, t * s, r * s);
    default: return fz_make_matrix(s, 0, 0, -s, -l * s, t * s);
  }
}

// Renders page `index` (below the page count) into call.pixmap, RGB without
// alpha on white, drawn over the caller's call.pixels.
void render_page(fz_context* ctx, pdf_document* doc, int index, PdfCall& call) {
  pdf_page* page = nullptr;
  fz_device* dev = nullptr;
  fz_pixmap* pix = nullptr;
  fz_var(page);
  fz_var(dev);
  fz_var(pix);
  fz_try(ctx) {
    page = pdf_load_page(ctx, doc, index);
    const int rotate = read_rotation(ctx, page->obj);
    const PageGeometry g = page_geometry(read_box(ctx, page->obj, PDF_NAME(MediaBox)),
                                         read_box(ctx, page->obj, PDF_NAME(CropBox)), rotate);
    if (!(g.w > 0.0f && g.h > 0.0f)) {
      call.status = PdfStatus::EmptySize;
    } else {
      const float s = static_cast<float>(kPdfRenderSide) / std::max(g.w, g.h);
      // A side that truncates to 0 px (a sliver of a page) still gets one.
      const int pw = std::max(1, static_cast<int>(g.w * s));
      const int ph = std::max(1, static_cast<int>(g.h * s));

      // MuPDF applies its own page transform first; undo it so that only ours
      // decides where the page lands.
      fz_rect mediabox;
      fz_matrix page_ctm;
      pdf_page_transform(ctx, page, &mediabox, &page_ctm);
      const fz_matrix ctm = fz_concat(fz_invert_matrix(page_ctm), raster_transform(g, s));

      call.needed = std::size_t{3} * static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph);
      if (call.needed > call.capacity) {
        call.status = PdfStatus::NeedsPixels;
      } else {
        pix = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), pw, ph, nullptr, 0, 3 * pw, call.pixels);
        fz_clear_pixmap_with_value(ctx, pix, 255);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        pdf_run_page(ctx, page, dev, ctm, nullptr);
        fz_close_device(ctx, dev);
      }
    }
  }
  fz_always(ctx) {
    fz_drop_device(ctx, dev);
    if (page) fz_drop_page(ctx, &page->super);
  }
  fz_catch(ctx) {
    fz_drop_pixmap(ctx, pix);
    call.status = PdfStatus::RenderFailed;
    keep_message(call, fz_caught_message(ctx));
    return;
  }
  call.pixmap = pix;
}

FileError cannot_read(const PdfCall& call) {
  return FileError::invalid_file(std::string("cannot read PDF: ") + call.message);
}

}  // namespace

FileResult<uint64_t> pdf_page_count(std::span<const uint8_t> pdf) {
  Context c;
  if (!c.ctx) return err(FileError::invalid_file("cannot read PDF: cannot create the PDF reader"));
  PdfCall call;
  pdf_document* doc = open_document(c.ctx, pdf, call);
  if (!doc) return err(cannot_read(call));
  pdf_drop_document(c.ctx, doc);
  return static_cast<uint64_t>(call.page_count);
}

FileResult<std::vector<uint8_t>> render_pdf_page(std::span<const uint8_t> pdf, uint64_t page) {
  plan_codec::PagePixels pixels;
  return plan_codec::render_pdf_page(pdf, page, pixels);
}

namespace plan_codec {

FileResult<std::vector<uint8_t>> render_pdf_page(std::span<const uint8_t> pdf, uint64_t page,
                                                 PagePixels& pixels) {
  Context c;
  if (!c.ctx) return err(FileError::invalid_file("cannot read PDF: cannot create the PDF reader"));
  PdfCall call;
  pdf_document* doc = open_document(c.ctx, pdf, call);
  if (!doc) return err(cannot_read(call));
  if (page >= static_cast<uint64_t>(call.page_count)) {
    pdf_drop_document(c.ctx, doc);
    return err(FileError::invalid_file("the PDF has no page " + std::to_string(page + 1)));
  }
  call.pixels = pixels.data.get();
  call.capacity = pixels.size;
  render_page(c.ctx, doc, static_cast<int>(page), call);
  if (call.status == PdfStatus::NeedsPixels) {
    // Grown outside MuPDF's regions (an allocation may throw), then drawn
    // again; a buffer that already fits the largest page never comes here.
    pdf_drop_document(c.ctx, doc);
    pixels = {};
    try {
      pixels.data = std::make_unique_for_overwrite<uint8_t[]>(call.needed);
    } catch (const std::bad_alloc&) {
      return err(FileError::io("not enough memory to import the PDF"));
    }
    pixels.size = call.needed;
    return plan_codec::render_pdf_page(pdf, page, pixels);
  }
  pdf_drop_document(c.ctx, doc);

  switch (call.status) {
    case PdfStatus::EmptySize: return err(FileError::invalid_file("the PDF page has an empty size"));
    case PdfStatus::RenderFailed:
    case PdfStatus::OpenFailed:
    case PdfStatus::NeedsPixels: return err(cannot_read(call));
    case PdfStatus::Ok: break;
  }
  fz_pixmap* pix = call.pixmap;
  auto png = plan_codec::encode_png_rgb(fz_pixmap_samples(c.ctx, pix),
                                        static_cast<uint32_t>(fz_pixmap_width(c.ctx, pix)),
                                        static_cast<uint32_t>(fz_pixmap_height(c.ctx, pix)),
                                        static_cast<std::size_t>(fz_pixmap_stride(c.ctx, pix)));
  fz_drop_pixmap(c.ctx, pix);
  if (!png) return err(FileError::invalid_file("cannot encode rendered PDF page: " + png.error()));
  return std::move(png).value();
}

}  // namespace plan_codec

}  // namespace varnoke
