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

// Untrusted PDFs are read in a worker process of our own (varnoke-pdf-worker)
// whose memory and processor time the operating system limits and which is
// killed at a wall-clock limit: no limit inside this process can stop an
// operator, an open or a decoder's allocation in progress. The worker runs the
// same in-process functions and sends their results back whole; a worker that
// dies is a file error, never this program's end.
namespace varnoke {

// One job's budget (an import: all its pages and lanes). No page the work
// count admits comes near these, even on a machine several times slower: the
// slowest real plan here (a CAD export of an A0 building, a million segments)
// takes under 4 s of one core and under 200 MB; four lanes of such pages stay
// under half the memory.
struct PdfWorkerLimits {
  std::chrono::seconds cpu{120};             // the worker's processor time, all threads
  std::chrono::milliseconds wall{120'000};   // clock time until it is killed
  std::size_t memory = std::size_t{1} << 30;  // address space
};
PdfWorkerLimits pdf_worker_limits();
// For tests: limits of later jobs.
void set_pdf_worker_limits(PdfWorkerLimits limits);

// For tests of the hard stop: what the worker does instead of its job.
enum class PdfWorkerFault : uint8_t { None, Crash, Spin, Sleep, Hog };
void set_pdf_worker_fault(PdfWorkerFault fault);

// The worker's executable: beside this program's own (an installed program),
// else where the build tree made it.
std::filesystem::path pdf_worker_path();

// A PDF page as the import keeps it: the PNG of the rendered page and its size.
struct PdfPagePlan {
  std::vector<uint8_t> png;
  PlanImageSize image;
};

// A page's wall mask and the scale of its largest image drawn (mask pixels per
// image pixel, 0 without one covering a quarter of the mask).
struct PdfPageMask {
  InkMask mask;
  double image_scale = 0;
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

// The same, in this process: what the worker runs.
FileResult<std::vector<PdfPagePlan>> render_pdf_pages(std::span<const uint8_t> pdf, uint64_t max_pages,
                                                      const PdfProgress& progress = {});
FileResult<PdfPageMask> render_pdf_page_mask(std::span<const uint8_t> pdf, uint64_t page, uint64_t width,
                                             uint64_t height);

// The worker's main: reads one job from fd 0, answers on fd 1.
int run_pdf_worker(int argc, char** argv);

}  // namespace varnoke
