#pragma once

#include <mupdf/fitz.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <atomic>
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

// A stroke's bound on the raster, which the painter's scan conversion walks
// whatever the pen covers of it.
inline constexpr double kPdfStrokeBoundPixelsPerUnit = 128;
// Images by the samples their decoder makes (width x height x components,
// before any subsampling for the raster), at about a gigasample a second.
inline constexpr double kPdfSamplesPerUnit = 32;
// A mesh shading by the bytes of its vertex data, each vertex a few triangles.
inline constexpr double kPdfMeshBytesPerUnit = 2;
// Every clip, and so every form run (each clips to its box): the
// interpreter's setup of a form, whatever it holds.
inline constexpr double kPdfClipUnits = 32;
// Every glyph's placement, even one that paints nothing visible.
inline constexpr double kPdfGlyphUnits = 8;
// Every token the interpreter reads, in every stream it runs (the page's
// content, forms, pattern cells, soft masks, appearances, Type 3 glyph
// procedures) each time it runs it, and each operator's dispatch as one more;
// even where nothing is painted.
inline constexpr double kPdfTokensPerUnit = 1;
// A Type 3 glyph's procedure, which MuPDF reads with no token count, by its
// bytes each time the count runs it: tokens that no operator follows cost
// too, a unit for each token they could hold.
inline constexpr double kPdfGlyphProcedureBytesPerUnit = 2;
// Tokens one stream of a page's interpreter (the count's walk, the drawing,
// the wall mask) may read before the page is stopped, as many as the count
// allows a page. MuPDF starts the cookie's progress at 0 for each stream.
inline constexpr int kMaxPdfTokens = static_cast<int>(kMaxPdfDrawingWork);

// The drawing work of all the pages of one import, together: forty pages
// each just under the page limit would take a minute. Each page is counted
// before it is drawn, and the page whose count passes the sum stops the pages
// still drawing (through their watchdogs). About eight sheets of a large CAD
// export (6 M each), or under three pages of fills at the page limit.
inline constexpr uint64_t kMaxPdfImportWork = kMaxPdfDrawingWork * 14 / 5;
struct PdfImportWork {
  std::atomic<uint64_t> used{0};
  std::atomic<bool> passed{false};  // the sum was passed: the import is refused
  // Adds a page's work; false once the sum is past kMaxPdfImportWork.
  bool take(uint64_t units) {
    const bool within = used.fetch_add(units) + units <= kMaxPdfImportWork;
    if (!within) passed.store(true);
    return within;
  }
};

// The failure text behind "cannot read PDF: ".
inline constexpr const char* kPdfTooComplex = "the drawing is too complex";

// Walks `page` once with a counting device, as a renderer would draw it
// through `ctm` onto `area` (device space), and tells whether its work exceeds
// `budget`; the walk stops early once it does, through `cookie`'s abort (the
// page's own cookie: a refused page is not drawn). Runs MuPDF code: call it
// inside an fz_try region, where its errors arrive.
// `work`, when given, gets the work counted (past `budget` when refused).
// Images that the reader decodes as it loads them (JPX) are charged from
// their codestream's header before the walk.
bool pdf_drawing_too_complex(fz_context* ctx, fz_page* page, fz_matrix ctm, fz_rect area, fz_cookie& cookie,
                             uint64_t budget = kMaxPdfDrawingWork, uint64_t* work = nullptr);

// Whether the cross-reference sections MuPDF will read (from startxref,
// through each /Prev and /XRefStm, whatever they call themselves) ask for
// entries no file of its size can hold (ranges past /Size, overlapping
// ranges, entries with no width, a /Size or a subsection far beyond the
// file), or cannot be read; or whether a repair would size its table by an
// object number far beyond the objects the file holds. MuPDF would spend its
// open on them. Looked for in the bytes, before MuPDF reads any. The reason,
// or null.
const char* pdf_xref_impossible(std::span<const uint8_t> pdf);

// [SECTION] The backstop
// The work count is the rule; these limits, which MuPDF itself enforces, stop
// what it misses where MuPDF still looks: a page's work (walk, drawing, wall
// mask) is aborted through its cookie after a time, and its context refuses
// memory past a cap. No real plan comes near either. Both refusals read
// kPdfTooComplex. The hard stop for what MuPDF does not watch (its open, one
// operator, the decoders' own memory) is the worker process's.
struct PdfPageLimits {
  std::chrono::milliseconds time{60'000};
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
// time, or once `stop` (an import's sum passed by another page) is set,
// watched from a thread of its own until it is destroyed. Made and destroyed
// on the drawing thread, outside any fz_try region.
class PdfPageWatchdog {
 public:
  PdfPageWatchdog(fz_cookie& cookie, std::chrono::milliseconds limit,
                  const std::atomic<bool>* stop = nullptr);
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
