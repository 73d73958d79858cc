// PDF page counting and rendering with MuPDF.
//
// MuPDF throws with setjmp/longjmp. The functions that hold an fz_try region
// declare no C++ object with a destructor, keep what the catch side reads in
// fz_var'd locals or in the caller's plain PdfCall, and never return from
// inside fz_try. Every call makes its own fz_context, so any thread may call.
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <mutex>
#include <optional>
#include <string>

#include <varnoke/core/parallel.hpp>

#include "pdf_page.hpp"
#include "pdf_guard.hpp"
#include "pdf_worker.hpp"
#include "plan_import_codecs.hpp"

namespace varnoke {

namespace {

enum class PdfStatus : uint8_t { Ok, OpenFailed, EmptySize, TooComplex, RenderFailed, NeedsPixels };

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
  fz_cookie* cookie = nullptr;      // the page's, under its watchdog
  PdfImportWork* import = nullptr;  // the import's sum of drawing work, if any
};

void keep_message(PdfCall& call, const char* text) {
  std::snprintf(call.message, sizeof call.message, "%s", text ? text : "unknown error");
}

pdf_document* open_document(fz_context* ctx, std::span<const uint8_t> bytes, PdfCall& call) {
  if (const char* why = pdf_xref_impossible(bytes)) {
    call.status = PdfStatus::OpenFailed;
    keep_message(call, why);
    return nullptr;
  }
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

// Renders page `index` (below the page count) into call.pixmap, RGB without
// alpha on white, drawn over the caller's call.pixels.
void render_page(fz_context* ctx, pdf_document* doc, int index, PdfCall& call) {
  pdf_page* page = nullptr;
  fz_device* dev = nullptr;
  fz_pixmap* pix = nullptr;
  uint64_t work = 0;
  fz_var(page);
  fz_var(dev);
  fz_var(pix);
  fz_var(work);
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
      const fz_matrix ctm = fz_concat(fz_invert_matrix(page_ctm), raster_transform(g, s, s));

      call.needed = std::size_t{3} * static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph);
      // Sizing first: a lane whose buffer grows opens the page again, and the
      // drawing-work walk then runs once, on the call that draws.
      if (call.needed > call.capacity) {
        call.status = PdfStatus::NeedsPixels;
      } else if (pdf_drawing_too_complex(ctx, &page->super, ctm, fz_make_rect(0, 0, pw, ph), *call.cookie,
                                         kMaxPdfDrawingWork, &work) ||
                 (call.import && !call.import->take(work))) {
        call.status = PdfStatus::TooComplex;
      } else {
        pix = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), pw, ph, nullptr, 0, 3 * pw, call.pixels);
        fz_clear_pixmap_with_value(ctx, pix, 255);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        call.cookie->progress = 0;
        pdf_run_page(ctx, page, dev, ctm, call.cookie);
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
  PageContext c;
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
                                                 PagePixels& pixels, PdfImportWork* import) {
  PageContext c;
  if (!c.ctx) return err(FileError::invalid_file("cannot read PDF: cannot create the PDF reader"));
  PdfCall call;
  pdf_document* doc = open_document(c.ctx, pdf, call);
  if (!doc && c.memory.refused)
    return err(FileError::invalid_file(std::string("cannot read PDF: ") + kPdfTooComplex));
  if (!doc) return err(cannot_read(call));
  if (page >= static_cast<uint64_t>(call.page_count)) {
    pdf_drop_document(c.ctx, doc);
    return err(FileError::invalid_file("the PDF has no page " + std::to_string(page + 1)));
  }
  call.pixels = pixels.data.get();
  call.capacity = pixels.size;
  call.import = import;
  fz_cookie cookie{};
  call.cookie = &cookie;
  bool out_of_time = false;
  {
    PdfPageWatchdog watchdog(cookie, pdf_page_limits().time, import ? &import->passed : nullptr);
    render_page(c.ctx, doc, static_cast<int>(page), call);
    out_of_time = watchdog.fired();
  }
  // Past either limit the page is refused, whatever MuPDF made of the abort
  // or the refused memory (a partial page, a failure, a skipped object).
  if (out_of_time || c.memory.refused) {
    if (call.pixmap) fz_drop_pixmap(c.ctx, call.pixmap);
    pdf_drop_document(c.ctx, doc);
    return err(FileError::invalid_file(std::string("cannot read PDF: ") + kPdfTooComplex));
  }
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
    return plan_codec::render_pdf_page(pdf, page, pixels, import);
  }
  pdf_drop_document(c.ctx, doc);

  switch (call.status) {
    case PdfStatus::EmptySize: return err(FileError::invalid_file("the PDF page has an empty size"));
    case PdfStatus::TooComplex:
      return err(FileError::invalid_file(std::string("cannot read PDF: ") + kPdfTooComplex));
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

namespace varnoke {

namespace {

// PDF pages rendered at once; each holds up to 48 MiB of pixels while it is
// drawn.
constexpr uint64_t kPdfPageLanes = 4;

}  // namespace

FileResult<uint64_t> render_pdf_pages(std::span<const uint8_t> pdf, uint64_t max_pages,
                                      const PdfPageDone& page_done, uint64_t* failed_page,
                                      const std::function<void(uint64_t total)>& counted) {
  if (failed_page) *failed_page = UINT64_MAX;
  auto count = pdf_page_count(pdf);
  if (!count) return err(std::move(count).error());

  // Each page is rendered on its own from the PDF bytes, and only its PNG is
  // kept until it is handed on. A few lanes run at once, whatever the pool
  // size, so the peak stays at a few decoded pages however many the file
  // has. The pages share one budget of drawing work.
  const uint64_t n = std::min<uint64_t>(*count, max_pages);
  if (counted) counted(n);
  const std::size_t lanes = static_cast<std::size_t>(std::min<uint64_t>(n, kPdfPageLanes));
  std::vector<std::optional<FileError>> failures(n);
  std::atomic<uint64_t> first_failure{n};
  std::mutex done_mutex;
  PdfImportWork work;
  parallel_for(lanes, 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t lane = begin; lane < end; ++lane) {
      // One pixel buffer per lane for all its pages: a fresh 35 MB pixmap
      // per page spent more time faulting its memory in than drawing.
      plan_codec::PagePixels pixels;
      for (uint64_t k = lane; k < n && k < first_failure.load(); k += lanes) {
        try {
          auto png = plan_codec::render_pdf_page(pdf, k, pixels, &work);
          if (png) {
            std::lock_guard lock(done_mutex);
            page_done(k, n, std::move(png).value());
          } else {
            failures[k] = std::move(png).error();
          }
        } catch (const std::bad_alloc&) {
          failures[k] = FileError::io("not enough memory to import the PDF");
        }
        if (failures[k]) {
          uint64_t seen = first_failure.load();
          while (k < seen && !first_failure.compare_exchange_weak(seen, k)) {
          }
        }
      }
    }
  });
  // Every page below the first failure was rendered, so the failure reported
  // is the lowest failing page's, as in a page-by-page loop.
  const uint64_t first = first_failure.load();
  if (first < n) {
    if (failed_page) *failed_page = first;
    return err(std::move(*failures[first]));
  }
  return n;
}

}  // namespace varnoke
