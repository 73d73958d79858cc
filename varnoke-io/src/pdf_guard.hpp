#pragma once

#include <mupdf/fitz.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

// A bound on the drawing work of a PDF page, checked before a renderer (the
// plan raster, the wall mask) spends it: a page of a few hundred bytes can
// ask for hours of painting (a tiling pattern of a tiny step) in a single
// operator, where MuPDF's own abort, checked between operators, cannot reach.
namespace varnoke {

// Work units: one per path segment, per glyph, per image or shading and per
// pattern tile, plus the device pixels painted or buffered (clipped to the
// raster and the current clip) at the rates below. Far above any real plan, which stays
// under a million; at the plan render size it still allows about a hundred
// full-page fills, fifty full-page images or three full-page shadings.
inline constexpr uint64_t kMaxPdfDrawingWork = 20'000'000;

// Pixels per unit, from MuPDF's painting speed: fills, strokes and tile
// copies run at about a gigapixel a second, images about half that and
// smooth shadings some fifty times slower.
inline constexpr double kPdfFillPixelsPerUnit = 64;
inline constexpr double kPdfImagePixelsPerUnit = 32;
inline constexpr double kPdfShadePixelsPerUnit = 2;
// Glyphs by their device box: a large one, too large for the glyph cache, is
// filled as an outline at about half a fill's speed.
inline constexpr double kPdfGlyphPixelsPerUnit = 32;
// Buffers of their bounds, made, drawn into and blended back: the mask and
// page copy of a clip that is not a rectangle; a transparency group (a page
// that uses transparency is one, and costs most); the soft mask MuPDF draws
// for every object under it; and the copy each object in a knockout group
// makes of the group's bounds. At these rates a page holds about a dozen
// page-size clips, or two page-size groups besides its own.
inline constexpr double kPdfClipPixelsPerUnit = 8;
inline constexpr double kPdfGroupPixelsPerUnit = 2;
inline constexpr double kPdfSoftMaskPixelsPerUnit = 4;
inline constexpr double kPdfKnockoutPixelsPerUnit = 4;

// The failure text behind "cannot read PDF: ".
inline constexpr const char* kPdfTooComplex = "the drawing is too complex";

// Walks `page` once with a counting device, as a renderer would draw it
// through `ctm` onto `area` (device space), and tells whether its work exceeds
// `budget`; the walk stops early once it does, through `cookie`'s abort (the
// page's own cookie: a refused page is not drawn). Runs MuPDF code: call it
// inside an fz_try region, where its errors arrive.
bool pdf_drawing_too_complex(fz_context* ctx, fz_page* page, fz_matrix ctm, fz_rect area, fz_cookie& cookie,
                             uint64_t budget = kMaxPdfDrawingWork);

// [SECTION] The backstop
// The work count is the rule; these limits, which MuPDF itself enforces, stop
// what it misses: a page's work (walk, drawing, wall mask) is aborted through
// its cookie after a time, and its context refuses memory past a cap. No real
// plan comes near either. Both refusals read kPdfTooComplex.
struct PdfPageLimits {
  std::chrono::milliseconds time{3000};
  std::size_t memory = std::size_t{512} << 20;
};
// The limits new pages get; a test may lower them.
PdfPageLimits pdf_page_limits();
void set_pdf_page_limits(PdfPageLimits limits);

// MuPDF's allocations for one context, refused once they would hold more than
// `cap` bytes. Lives as long as the context made on it.
struct PdfMemoryCap {
  std::size_t cap = 0;
  std::size_t held = 0;
  bool refused = false;  // some allocation was refused: the page is too complex
  fz_alloc_context alloc{};
};
// A context whose allocator is `memory`; nullptr when MuPDF cannot make one.
fz_context* new_capped_context(PdfMemoryCap& memory, std::size_t store_bytes);

// Sets `cookie.abort` once the calling thread has run for `limit` of processor
// time, watched from a thread of its own until it is destroyed. Made and
// destroyed on the drawing thread, outside any fz_try region.
class PdfPageWatchdog {
 public:
  PdfPageWatchdog(fz_cookie& cookie, std::chrono::milliseconds limit);
  ~PdfPageWatchdog();
  PdfPageWatchdog(const PdfPageWatchdog&) = delete;
  PdfPageWatchdog& operator=(const PdfPageWatchdog&) = delete;
  // Whether the time ran out; read after the page's MuPDF calls returned.
  bool fired() const;

 private:
  fz_cookie& cookie_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool fired_ = false;
  std::thread thread_;
};

}  // namespace varnoke
