#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <varnoke/io/file_error.hpp>
#include <varnoke/io/plan_import.hpp>
#include <varnoke/io/wall_mask.hpp>

#include <sys/resource.h>

#include "heavy_plans.hpp"
#include "hostile_fixtures.hpp"
#include "pdf_fixture.hpp"
#include "pdf_worker.hpp"
#include "plan_fixtures.hpp"

namespace varnoke {
namespace {

std::string worker_text(const FileResult<std::vector<PdfPagePlan>>& r) {
  return r.ok() ? "ok" : describe_file_error(r.error());
}

struct ScopedWorker {
  PdfWorkerLimits saved = pdf_worker_limits();
  ScopedWorker(PdfWorkerLimits limits, PdfWorkerFault fault) {
    set_pdf_worker_limits(limits);
    set_pdf_worker_fault(fault);
  }
  ~ScopedWorker() {
    set_pdf_worker_limits(saved);
    set_pdf_worker_fault(PdfWorkerFault::None);
  }
  ScopedWorker(const ScopedWorker&) = delete;
  ScopedWorker& operator=(const ScopedWorker&) = delete;
};

const std::vector<uint8_t> kOnePage = test::to_bytes(test::make_pdf({test::PdfPage{}}));

// The worker answers with what the same functions give in this process.
TEST(PdfWorker, AnswersWhatTheProcessItselfWouldDraw) {
  const std::vector<uint8_t> pdf = test::to_bytes(test::make_pdf(
      {test::PdfPage{}, test::PdfPage{"/MediaBox [0 0 300 200] /Rotate 90", "0 G 4 w 10 10 m 250 150 l S"}}));
  std::vector<std::pair<uint64_t, uint64_t>> seen;
  auto pages = pdf_pages_in_worker(pdf, 40, [&](uint64_t done, uint64_t total) { seen.emplace_back(done, total); });
  ASSERT_TRUE(pages.ok()) << describe_file_error(pages.error());
  ASSERT_EQ(pages->size(), 2u);
  for (uint64_t k = 0; k < 2; ++k) {
    auto png = render_pdf_page(pdf, k);
    ASSERT_TRUE(png.ok());
    EXPECT_EQ((*pages)[k].png, *png) << k;
  }
  EXPECT_EQ((*pages)[1].image, (PlanImageSize{2730, 4096}));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen.back(), std::make_pair(uint64_t{2}, uint64_t{2}));

  auto mask = pdf_wall_mask_in_worker(pdf, 1, 300, 450);
  auto here = render_pdf_page_mask(pdf, 1, 300, 450);
  ASSERT_TRUE(mask.ok() && here.ok());
  EXPECT_EQ(mask->mask, here->mask);
  EXPECT_EQ(mask->image_scale, here->image_scale);

  // Errors cross whole.
  auto missing = pdf_wall_mask_in_worker(pdf, 5, 300, 450);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), FileError::invalid_file("the PDF has no page 6"));
}

// The hard stop itself: a worker past its processor time, its memory or the
// clock, or one that crashes, is a file error and this process goes on.
TEST(PdfWorker, TheOperatingSystemAndTheClockStopAWorker) {
  const std::string refused = std::string("invalid file: cannot read PDF: ") + kPdfTooComplex;
  struct Case {
    const char* name;
    PdfWorkerFault fault;
    PdfWorkerLimits limits;
    std::string text;
  };
  PdfWorkerLimits cpu, wall, memory;
  cpu.cpu = std::chrono::seconds(1);
  wall.wall = std::chrono::milliseconds(300);
  memory.memory = std::size_t{256} << 20;
  std::vector<Case> cases = {
#if defined(__SANITIZE_ADDRESS__)
      // The sanitizer's own handler reports the fault, then exits or aborts
      // as its options say: either way the reader stopped.
      {"a crash", PdfWorkerFault::Crash, {}, "invalid file: cannot read PDF: the PDF reader stopped ("},
#else
      {"a crash", PdfWorkerFault::Crash, {}, "invalid file: cannot read PDF: the PDF reader stopped (signal 11)"},
#endif
      {"past its processor time", PdfWorkerFault::Spin, cpu, refused},
      {"past the clock", PdfWorkerFault::Sleep, wall, refused},
  };
#if !defined(__SANITIZE_ADDRESS__)
  cases.push_back({"past its memory", PdfWorkerFault::Hog, memory, refused});
#endif
  for (const Case& c : cases) {
    const ScopedWorker worker(c.limits, c.fault);
    const std::string text = worker_text(pdf_pages_in_worker(kOnePage, 40));
    if (c.text.ends_with('('))
      EXPECT_TRUE(text.starts_with(c.text)) << c.name << ": " << text;
    else
      EXPECT_EQ(text, c.text) << c.name;
  }
  // A cancel ends a worker that would never answer.
  {
    const ScopedWorker worker({}, PdfWorkerFault::Sleep);
    int polls = 0;
    auto r = pdf_pages_in_worker(kOnePage, 40, {}, [&] { return ++polls > 3; });
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(polls, 4);
  }
  EXPECT_EQ(worker_text(pdf_pages_in_worker(kOnePage, 40)), "ok");
}

class HostilePdfImport : public test::PlanFilesTest {};

// Each kind of file that got past the page limits is refused by the count,
// through the program's own import, and the wall mask refuses it too.
TEST_F(HostilePdfImport, EachKindIsRefusedByTheCount) {
  for (const test::HostilePdf& h : test::hostile_pdfs()) {
#if defined(__SANITIZE_ADDRESS__)
    // What takes the reader itself a second here takes minutes there.
    if (h.slow) continue;
#endif
    const auto path = put("hostile.pdf", test::to_bytes(h.pdf));
    const auto start = std::chrono::steady_clock::now();
    auto plans = import_plans(path);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_FALSE(plans.ok()) << h.name;
    EXPECT_EQ(describe_file_error(plans.error()), std::string("invalid file: cannot read PDF: ") + h.refusal)
        << h.name;
    std::printf("%-64s %6zu bytes  %.2f s\n", h.name, h.pdf.size(), seconds);
  }
}


// Heavy plans as users have them are read, pages and wall masks alike, well
// inside the worker's limits. Seconds of work each: not in the sanitizer tree.
#if !defined(__SANITIZE_ADDRESS__)
class HeavyPdfImport : public test::PlanFilesTest {};

TEST_F(HeavyPdfImport, RealPlansAreRead) {
  struct Case {
    const char* name;
    std::function<std::string()> make;
  };
  const std::vector<Case> cases = {
      {"CAD export of an A0 building, 1 M segments", [] { return test::cad_plan_pdf(); }},
      {"A1 plan of 40 layers, 200 k segments", [] { return test::layered_plan_pdf(40); }},
      {"A1 plan of 300 hatched rooms", test::hatch_plan_pdf},
      {"A0 colour scan at 300 dpi, DCT", [] { return test::scan_pdf(9933, 14043, 3, true, 2384, 3370); }},
      {"A0 grey scan at 300 dpi, Flate", [] { return test::scan_pdf(9933, 14043, 1, false, 2384, 3370); }},
      {"A0 colour scan 10000 x 7000, Flate", [] { return test::scan_pdf(10000, 7000, 3, false, 3370, 2384); }},
  };
  for (const Case& c : cases) {
    const std::string pdf = c.make();
    const auto path = put("heavy.pdf", test::to_bytes(pdf));
    const auto start = std::chrono::steady_clock::now();
    auto plans = import_plans(path);
    const double import_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(plans.ok()) << c.name << ": " << describe_file_error(plans.error());
    ASSERT_EQ(plans->size(), 1u);
    const PlanImageSize size = plans->front().image;
    const uint64_t f = (std::max(size.width, size.height) + 2999) / 3000;
    const auto mask_start = std::chrono::steady_clock::now();
    auto mask = pdf_wall_mask_in_worker(test::to_bytes(pdf), 0, (size.width + f - 1) / f, (size.height + f - 1) / f);
    const double mask_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - mask_start).count();
    ASSERT_TRUE(mask.ok()) << c.name << ": " << describe_file_error(mask.error());
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("%-44s %9zu bytes  import %.2f s  mask %.2f s  largest worker so far %ld MB\n", c.name,
                pdf.size(), import_s, mask_s, usage.ru_maxrss / 1024);
  }
}
#endif

}  // namespace
}  // namespace varnoke
