#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include <varnoke/core/walldetect.hpp>
#include <varnoke/io/file_error.hpp>
#include <varnoke/io/plan_import.hpp>

// Untrusted PDFs are read in a worker process of our own (varnoke-pdf-worker),
// the only code that links MuPDF. The operating system limits its memory and
// processor time, it runs confined (no descriptor but its socket, no
// environment, no new privileges, a seccomp filter once its job is read) and
// it is killed, with its whole process group, at a clock limit and once its
// answer is in. Its answers are as hostile as the PDF: every one is checked
// here against what was asked, and a worker's end is worded here, in both
// languages; never this program's end.
namespace varnoke {

// One job's budget (an import: all its pages and lanes). No page the work
// count admits comes near these, even on a machine several times slower: the
// slowest real plan here (a CAD export of an A0 building, a million segments)
// takes under 4 s of one core and under 200 MB; four lanes of such pages stay
// under half the memory.
struct PdfWorkerLimits {
  std::chrono::seconds cpu{120};              // the worker's processor time, all threads
  std::chrono::milliseconds wall{120'000};    // clock time until it is killed
  std::size_t memory = std::size_t{1} << 30;  // address space
};
PdfWorkerLimits pdf_worker_limits();
// For tests: limits of later jobs.
void set_pdf_worker_limits(PdfWorkerLimits limits);

// For tests of the hard stop: what the worker does instead of its job.
// Crash, Spin, Sleep and Hog act as soon as the job is read; AnswerThenSleep
// answers and then never exits; ForkHolder leaves a child holding the socket
// and exits without an answer; OpenFile, OpenSocket and Fork try what the
// confinement forbids; Inspect exits with kInspectedExit plus 1 when a
// descriptor besides its socket and standard streams is open and plus 2
// when its environment is not empty.
enum class PdfWorkerFault : uint8_t {
  None,
  Crash,
  Spin,
  Sleep,
  Hog,
  AnswerThenSleep,
  ForkHolder,
  OpenFile,
  OpenSocket,
  Fork,
  Inspect,
};
inline constexpr int kInspectedExit = 64;
void set_pdf_worker_fault(PdfWorkerFault fault);

// The worker's executable, as installed programs find their helpers: beside
// this program's own executable, else in ../libexec/varnoke/ from it (the
// build tree puts it there too). Empty when neither holds one.
std::filesystem::path pdf_worker_path();

// A PDF page as the import keeps it: the PNG of the rendered page and its size.
struct PdfPagePlan {
  std::vector<uint8_t> png;
  PlanImageSize image;
};

// A page's scanned plan: the grey of its finest image that covers a quarter
// of the page and carries ink, turned and flipped as the page shows it, and
// the rectangle it covers in mask pixels (x0 < x1, y0 < y1). Width 0: none,
// or one the page does not show upright in pixels of its own (drawn turned
// off the page's axes, or larger than a page is rendered).
struct PageScan {
  uint64_t width = 0, height = 0;
  std::vector<uint8_t> grey;  // row by row
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const PageScan&) const = default;
};

// A page's wall mask and its scan, if it is one.
struct PdfPageMask {
  InkMask mask;
  PageScan scan;
};

// Pages done so far (after each) out of those the import renders.
using PdfProgress = std::function<void(uint64_t done, uint64_t total)>;

// The PDF's pages 0 .. min(count, max_pages) - 1 rendered in the worker. A
// `cancel` that answers true ends the worker at once; the result is then an
// error nobody should show.
FileResult<std::vector<PdfPagePlan>> pdf_pages_in_worker(std::span<const uint8_t> pdf, uint64_t max_pages,
                                                         const PdfProgress& progress = {},
                                                         const CancelCheck& cancel = {});
// The page's wall mask of width x height drawn in the worker.
FileResult<PdfPageMask> pdf_wall_mask_in_worker(std::span<const uint8_t> pdf, uint64_t page, uint64_t width,
                                                uint64_t height, const CancelCheck& cancel = {});

// The program's reader of a worker's answer, fed `answer` as the socket
// would bring it from a worker that then exits with status 0: for tests of
// what a hostile worker may send.
FileResult<std::vector<PdfPagePlan>> read_pdf_pages_answer(std::span<const uint8_t> answer,
                                                           uint64_t max_pages);
FileResult<PdfPageMask> read_pdf_mask_answer(std::span<const uint8_t> answer, uint64_t page, uint64_t width,
                                             uint64_t height);

// The same, in this process: what the worker runs. Defined in the worker's
// own library (varnoke-pdf-reader), which only it and its tests link.
// The PDF's pages 0 .. min(count, max_pages) - 1, each handed to `page_done`
// (from any lane, one at a time, with the number of pages rendered) as soon
// as it is drawn. The number of pages, or the lowest failing page's error
// with its index in `failed_page` (UINT64_MAX when the document itself
// failed). `counted` hears the number of pages to draw once it is known,
// before any is drawn.
using PdfPageDone = std::function<void(uint64_t page, uint64_t total, std::vector<uint8_t>&& png)>;
FileResult<uint64_t> render_pdf_pages(std::span<const uint8_t> pdf, uint64_t max_pages,
                                      const PdfPageDone& page_done, uint64_t* failed_page = nullptr,
                                      const std::function<void(uint64_t total)>& counted = {});
FileResult<PdfPageMask> render_pdf_page_mask(std::span<const uint8_t> pdf, uint64_t page, uint64_t width,
                                             uint64_t height);

}  // namespace varnoke
