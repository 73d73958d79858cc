#pragma once

// Where a PDF page lands on a raster or mask: its visible box and rotation,
// and the transform from user space onto a top-left-origin grid. Shared by
// the page renderer and the wall-mask drawing.
#include <cstddef>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include "pdf_guard.hpp"

namespace varnoke {

// A MuPDF context for one page's work. It lives for one page, so its cache
// only serves resources repeated within that page; a small one keeps
// parallel pages lean. Damaged files make MuPDF talk a lot on stderr; its
// failures reach the user through fz_caught_message instead. Its memory is
// capped at the page limit.
struct PageContext {
  static constexpr std::size_t kStoreBytes = 64u << 20;
  PdfMemoryCap memory{pdf_page_limits().memory};
  fz_context* ctx = new_capped_context(memory, kStoreBytes);
  PageContext() {
    if (ctx) {
      fz_set_warning_callback(ctx, ignore, nullptr);
      fz_set_error_callback(ctx, ignore, nullptr);
    }
  }
  ~PageContext() {
    if (ctx) fz_drop_context(ctx);
  }
  PageContext(const PageContext&) = delete;
  PageContext& operator=(const PageContext&) = delete;

 private:
  static void ignore(void*, const char*) {}
};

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
Box read_box(fz_context* ctx, pdf_obj* page, pdf_obj* key);

// Must run inside an fz_try region.
int read_rotation(fz_context* ctx, pdf_obj* page);

// The visible box (crop box within the media box; A4 when nothing sensible
// is visible) and the size it shows at.
PageGeometry page_geometry(Box media, Box crop, int rotate);

// Maps PDF user space onto the raster: the visible box fills it, turned
// clockwise by the page's rotation, y downwards, scaled by sx across and sy
// down the raster. Products are taken in doubles and rounded once.
fz_matrix raster_transform(const PageGeometry& g, double sx, double sy);

}  // namespace varnoke
