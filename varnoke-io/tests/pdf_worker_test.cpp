#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <varnoke/io/file_error.hpp>
#include <varnoke/io/plan_import.hpp>
#include <varnoke/io/wall_mask.hpp>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "heavy_plans.hpp"
#include "hostile_fixtures.hpp"
#include "pdf_fixture.hpp"
#include "pdf_protocol.hpp"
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
  auto pages =
      pdf_pages_in_worker(pdf, 40, [&](uint64_t done, uint64_t total) { seen.emplace_back(done, total); });
  ASSERT_TRUE(pages.ok()) << describe_file_error(pages.error());
  ASSERT_EQ(pages->size(), 2u);
  for (uint64_t k = 0; k < 2; ++k) {
    auto png = render_pdf_page(pdf, k);
    ASSERT_TRUE(png.ok());
    EXPECT_EQ((*pages)[k].png, *png) << k;
  }
  EXPECT_EQ((*pages)[1].image, (PlanImageSize{2730, 4096}));
  // The count first, before any page is drawn, then each page.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen.front(), std::make_pair(uint64_t{0}, uint64_t{2}));
  EXPECT_EQ(seen.back(), std::make_pair(uint64_t{2}, uint64_t{2}));

  auto mask = pdf_wall_mask_in_worker(pdf, 1, 300, 450);
  auto here = render_pdf_page_mask(pdf, 1, 300, 450);
  ASSERT_TRUE(mask.ok() && here.ok());
  EXPECT_EQ(mask->mask, here->mask);
  EXPECT_EQ(mask->scan, here->scan);

  // Errors cross as their causes, worded here.
  auto missing = pdf_wall_mask_in_worker(pdf, 5, 300, 450);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(describe_file_error(missing.error()), "invalid file: the PDF has no page 6");
  EXPECT_EQ(describe_file_error(missing.error(), Lang::Es), "archivo no válido: el PDF no tiene página 6");
}

// The hard stop itself: a worker past its processor time, its memory or the
// clock, one that crashes, one that tries what its confinement forbids, one
// that leaves a child holding the socket or never exits after its answer:
// each is told by its cause, none holds the call, and this process goes on.
TEST(PdfWorker, TheOperatingSystemAndTheClockStopAWorker) {
  const std::string stopped = "invalid file: cannot read PDF: the PDF reader stopped (";
  const std::string forbidden =
      "invalid file: cannot read PDF: the PDF reader stopped (it tried something it may not do)";
  struct Case {
    const char* name;
    PdfWorkerFault fault;
    PdfWorkerLimits limits;
    std::string text;
    // Seconds the call may take: far below the clock limit (120 s) that a
    // wait on a worker which never ends would run into, and far above what a
    // loaded machine under the sanitizers takes to start and end one.
    double within = 10;
  };
  PdfWorkerLimits cpu, wall, memory;
  cpu.cpu = std::chrono::seconds(1);
  wall.wall = std::chrono::milliseconds(300);
  memory.memory = std::size_t{256} << 20;
  std::vector<Case> cases = {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's own handler reports the fault, then exits or aborts
    // as its options say (or is stopped by the filter): the reader stopped.
    {"a crash", PdfWorkerFault::Crash, {}, stopped},
#else
    {"a crash", PdfWorkerFault::Crash, {}, stopped + "signal 11)"},
#endif
    {"past its processor time", PdfWorkerFault::Spin, cpu,
     "invalid file: cannot read PDF: reading it took longer than the time limit"},
    {"past the clock", PdfWorkerFault::Sleep, wall,
     "invalid file: cannot read PDF: reading it took longer than the time limit"},
    {"an answer, then sleep", PdfWorkerFault::AnswerThenSleep, {}, "ok"},
    {"a child left holding the socket",
     PdfWorkerFault::ForkHolder,
     {},
     "invalid file: cannot read PDF: the PDF reader gave an answer that cannot be used"},
    {"a socket opened after the job", PdfWorkerFault::OpenSocket, {}, forbidden},
    {"a fork after the job", PdfWorkerFault::Fork, {}, forbidden},
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime opens files of its own: there the filter
    // refuses the open without ending the worker (checked below).
    {"a file opened after the job", PdfWorkerFault::OpenFile, {}, forbidden},
#endif
  };
#if !defined(__SANITIZE_ADDRESS__)
  cases.push_back({"past its memory", PdfWorkerFault::Hog, memory,
                   "invalid file: cannot read PDF: reading it needs more memory than the limit"});
#endif
  for (const Case& c : cases) {
    const ScopedWorker worker(c.limits, c.fault);
    const auto start = std::chrono::steady_clock::now();
    const std::string text = worker_text(pdf_pages_in_worker(kOnePage, 40));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (c.text.ends_with('('))
      EXPECT_TRUE(text.starts_with(c.text)) << c.name << ": " << text;
    else
      EXPECT_EQ(text, c.text) << c.name;
    EXPECT_LT(seconds, c.within) << c.name;
  }
#if defined(__SANITIZE_ADDRESS__)
  {
    const ScopedWorker worker({}, PdfWorkerFault::OpenFile);
    EXPECT_EQ(worker_text(pdf_pages_in_worker(kOnePage, 40)), stopped + "exit status 1)");
  }
#endif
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

// The worker gets no descriptor of this process but its socket and standard
// streams, and no environment, even when this process holds descriptors
// without close-on-exec and variables of its own.
TEST(PdfWorker, StartsWithNothingOfTheProgram) {
  FILE* kept = std::fopen("/proc/self/exe", "rb");
  ASSERT_NE(kept, nullptr);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ::setenv("VARNOKE_SECRET", "1", 1);
  const ScopedWorker worker({}, PdfWorkerFault::Inspect);
  EXPECT_EQ(worker_text(pdf_pages_in_worker(kOnePage, 40)),
            "invalid file: cannot read PDF: the PDF reader stopped (exit status " +
                std::to_string(kInspectedExit) + ")");
  ::unsetenv("VARNOKE_SECRET");
  ::close(sock);
  std::fclose(kept);
}

// What a taken-over worker may send, through the program's own reader: each
// is refused as an answer that cannot be used, before anything is made for
// more than what was asked.
TEST(PdfWorker, EveryAnswerIsCheckedAgainstWhatWasAsked) {
  auto u64 = [](std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i));
  };
  auto message = [&](uint8_t tag, const std::string& body, uint64_t declared = UINT64_MAX,
                     uint32_t version = pdf_wire::kVersion) {
    std::string out(1, static_cast<char>(tag));
    for (int i = 0; i < 4; ++i) out += static_cast<char>(version >> (8 * i));
    u64(out, declared == UINT64_MAX ? body.size() : declared);
    return out + body;
  };
  auto mask = [&](uint64_t w, uint64_t h, const std::string& data, uint64_t declared = UINT64_MAX) {
    std::string body;
    u64(body, w);
    u64(body, h);
    return message(3, body + data, declared);
  };
  // A page's scan: its size, its rectangle on the mask, its grey.
  auto scan = [&](uint64_t w, uint64_t h, std::array<double, 4> at, const std::string& grey,
                  uint64_t declared = UINT64_MAX) {
    std::string body;
    u64(body, w);
    u64(body, h);
    for (double v : at) u64(body, std::bit_cast<uint64_t>(v));
    return message(6, body + grey, declared);
  };
  auto page = [&](uint64_t k, const std::string& png) {
    std::string body;
    u64(body, k);
    return message(2, body + png);
  };
  auto done = [&](uint64_t n) {
    std::string body;
    u64(body, n);
    return message(4, body);
  };
  const PdfPagePlan real = pdf_pages_in_worker(kOnePage, 1).value().front();
  const std::string png(real.png.begin(), real.png.end());
  // A header that says wider rows than its data holds, its checksum made good.
  std::string lying_png = png;
  lying_png[19] = static_cast<char>(static_cast<uint8_t>(lying_png[19]) + 7);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(lying_png.data() + 12), 17);
  for (int i = 0; i < 4; ++i) lying_png[29 + i] = static_cast<char>(crc >> (8 * (3 - i)));

  const std::string unusable =
      "invalid file: cannot read PDF: the PDF reader gave an answer that cannot be used";
  struct Case {
    const char* name;
    std::string answer;
    bool pages;  // a pages job of at most 2 pages; else a 4 x 3 mask of page 0
    std::string text;
  };
  const std::string ones(12, '\1');
  const std::string grey(6, '\x80');
  const std::array<double, 4> whole{0, 0, 4, 3};
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"a mask as asked", mask(4, 3, ones), false, "ok"},
      {"a scan, then the mask", scan(3, 2, whole, grey) + mask(4, 3, ones), false, "ok"},
      {"two scans", scan(3, 2, whole, grey) + scan(3, 2, whole, grey) + mask(4, 3, ones), false, unusable},
      {"a scan in a pages job", scan(3, 2, whole, grey) + page(0, png) + done(1), true, unusable},
      {"a scan whose grey is shorter than its size", scan(3, 2, whole, grey.substr(1)) + mask(4, 3, ones),
       false, unusable},
      {"a scan whose size overflows", scan(uint64_t{1} << 32, uint64_t{1} << 32, whole, grey, 54), false,
       unusable},
      {"a scan larger than a page is rendered",
       scan(kPdfRenderSide + 1, 1, whole, "", 48 + kPdfRenderSide + 1), false, unusable},
      {"a scan of no pixels", scan(0, 2, whole, ""), false, unusable},
      {"a scan whose rectangle is not finite", scan(3, 2, {0, 0, inf, 3}, grey) + mask(4, 3, ones), false,
       unusable},
      {"a scan whose rectangle is not a number", scan(3, 2, {nan, 0, 4, 3}, grey) + mask(4, 3, ones), false,
       unusable},
      {"a scan whose rectangle is turned inside out", scan(3, 2, {4, 0, 0, 3}, grey) + mask(4, 3, ones),
       false, unusable},
      {"a scan far off the page", scan(3, 2, {100, 0, 104, 3}, grey) + mask(4, 3, ones), false, unusable},
      {"two pages as asked", page(1, png) + page(0, png) + done(2), true, "ok"},
      {"a mask whose data is shorter than its size", mask(4, 3, std::string(11, '\1')), false, unusable},
      {"a mask whose size overflows", mask(uint64_t{1} << 32, uint64_t{1} << 32, "", 16), false, unusable},
      {"a mask of a size not asked for", mask(16384, 16384, ""), false, unusable},
      {"mask values other than 0 and 1", mask(4, 3, std::string(11, '\1') + '\2'), false, unusable},
      {"more pages than asked", page(0, png) + page(1, png) + page(2, png) + done(3), true, unusable},
      {"a page twice", page(0, png) + page(0, png) + done(2), true, unusable},
      {"a count past the pages sent", page(0, png) + done(2), true, unusable},
      {"a declared length past the bound", message(2, "", uint64_t{1} << 40), true, unusable},
      {"a declared length past the bound, then silence", message(3, "", uint64_t{1} << 30), false, unusable},
      {"a long error text", message(5, std::string(50 << 20, 'x')), true, unusable},
      {"a cause that is not one", message(5, std::string("\x63") + std::string(8, '\0')), true, unusable},
      {"a PNG that is not one", page(0, std::string(1000, 'x')) + done(1), true, unusable},
      {"a PNG whose size lies", page(0, lying_png) + done(1), true, unusable},
      {"half a message", page(0, png).substr(0, 40), true, unusable},
      {"nothing", "", true, unusable},
      {"noise", std::string("\xf3\x17\x90\x02\x44\x18\x00\x7b\x91\x0c\x55\xe1\x03\x28", 14), true, unusable},
      {"an answer of another version", message(4, std::string(8, '\0'), UINT64_MAX, 1), true,
       "invalid file: cannot read PDF: the PDF reader belongs to another version of Varnoke Heatmap; install "
       "it "
       "again"},
  };
  for (const Case& c : cases) {
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(c.answer.data()), c.answer.size());
    const auto start = std::chrono::steady_clock::now();
    std::string text;
    if (c.pages) {
      auto r = read_pdf_pages_answer(bytes, 2);
      text = r.ok() ? "ok" : describe_file_error(r.error());
      if (r.ok()) {
        for (const PdfPagePlan& p : *r) EXPECT_EQ(p.image, real.image) << c.name;
      }
    } else {
      auto r = read_pdf_mask_answer(bytes, 0, 4, 3);
      text = r.ok() ? "ok" : describe_file_error(r.error());
      if (r.ok() && r->scan.width > 0) {
        EXPECT_EQ(r->scan.grey, std::vector<uint8_t>(grey.begin(), grey.end())) << c.name;
        EXPECT_EQ(r->scan.x1, 4) << c.name;
      }
    }
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0) << c.name;
  }
  // Every cause is worded in both languages.
  const std::string too_complex = message(5, std::string("\x01") + std::string(8, '\0'));
  auto r = read_pdf_pages_answer(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(too_complex.data()), too_complex.size()), 2);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(describe_file_error(r.error(), Lang::Es),
            "archivo no válido: no se puede leer el PDF: el dibujo es demasiado complejo");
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
      {"A0 colour scan 10000 x 7000, Flate",
       [] { return test::scan_pdf(10000, 7000, 3, false, 3370, 2384); }},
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
    auto mask =
        pdf_wall_mask_in_worker(test::to_bytes(pdf), 0, (size.width + f - 1) / f, (size.height + f - 1) / f);
    const double mask_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - mask_start).count();
    ASSERT_TRUE(mask.ok()) << c.name << ": " << describe_file_error(mask.error());
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("%-44s %9zu bytes  import %.2f s  mask %.2f s  largest worker so far %ld MB\n", c.name,
                pdf.size(), import_s, mask_s, usage.ru_maxrss / 1024);
  }
}
#endif

// A page that draws one 40 x 30 image: its grey (or, as a 1-bit mask, its
// bits) as the page shows it comes back with the rectangle it covers.
TEST(PdfPageScan, IsTheImageAsThePageShowsIt) {
  constexpr int kW = 40, kH = 30;
  std::vector<uint8_t> grey(kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) grey[y * kW + x] = static_cast<uint8_t>((x * 7 + y * 13) % 256);
  // The 1-bit mask paints where a bit is 0: a diagonal band.
  std::vector<uint8_t> bits((kW + 7) / 8 * kH, 0xff);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (std::abs(x - y) < 4) bits[y * ((kW + 7) / 8) + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
  auto image = [&](bool stencil) {
    const std::vector<uint8_t>& data = stencil ? bits : grey;
    const std::string kind =
        stencil ? "/ImageMask true /BitsPerComponent 1" : "/ColorSpace /DeviceGray /BitsPerComponent 8";
    return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(kW) + " /Height " +
           std::to_string(kH) + " " + kind + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
           std::string(data.begin(), data.end()) + "\nendstream";
  };
  // The grey the page shows at its column x, row y of the scan.
  using At = std::function<int(int x, int y)>;
  const At as_drawn = [&](int x, int y) { return grey[y * kW + x]; };
  const At flipped = [&](int x, int y) { return grey[(kH - 1 - y) * kW + x]; };
  const At turned = [&](int x, int y) { return grey[(kH - 1 - x) * kW + y]; };  // a quarter clockwise
  const At painted = [&](int x, int y) { return std::abs(x - y) < 4 ? 0 : 255; };
  struct Case {
    const char* name;
    std::string attrs, content;
    bool stencil;
    uint64_t mask_w, mask_h;  // the mask asked for: twice the page
    uint64_t scan_w, scan_h;  // 0: no scan
    std::array<double, 4> at;
    At expected;
  };
  const std::string media = "/MediaBox [0 0 60 50] /Resources << /XObject << /Im0 5 0 R >> >>";
  // clang-format off
  const std::vector<Case> cases = {
      {"filling the page", "/MediaBox [0 0 40 30] /Resources << /XObject << /Im0 5 0 R >> >>",
       "q 40 0 0 30 0 0 cm /Im0 Do Q", false, 80, 60, kW, kH, {0, 0, 80, 60}, as_drawn},
      {"with a margin", media, "q 40 0 0 30 10 10 cm /Im0 Do Q", false, 120, 100, kW, kH,
       {20, 20, 100, 80}, as_drawn},
      {"flipped", media, "q 40 0 0 -30 10 40 cm /Im0 Do Q", false, 120, 100, kW, kH,
       {20, 20, 100, 80}, flipped},
      {"on a page turned a quarter", media + " /Rotate 90", "q 40 0 0 30 10 10 cm /Im0 Do Q", false, 100, 120,
       kH, kW, {20, 20, 80, 100}, turned},
      {"a 1-bit mask painted black", media, "q 0 g 40 0 0 30 10 10 cm /Im0 Do Q", true, 120, 100, kW, kH,
       {20, 20, 100, 80}, painted},
      {"drawn turned off the page's axes", media, "q 34.64 20 -15 25.98 20 5 cm /Im0 Do Q", false, 120, 100,
       0, 0, {}, {}},
      {"covering less than a quarter of the page", media, "q 20 0 0 15 10 10 cm /Im0 Do Q", false, 120, 100,
       0, 0, {}, {}},
  };
  // clang-format on

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pdf = test::to_bytes(test::make_pdf({{c.attrs, c.content}}, "", "", {image(c.stencil)}));
    auto page = pdf_wall_mask_in_worker(pdf, 0, c.mask_w, c.mask_h);
    ASSERT_TRUE(page.ok()) << describe_file_error(page.error());
    const PageScan& scan = page->scan;
    ASSERT_EQ(scan.width, c.scan_w);
    ASSERT_EQ(scan.height, c.scan_h);
    if (c.scan_w == 0) continue;
    EXPECT_NEAR(scan.x0, c.at[0], 1e-3);
    EXPECT_NEAR(scan.y0, c.at[1], 1e-3);
    EXPECT_NEAR(scan.x1, c.at[2], 1e-3);
    EXPECT_NEAR(scan.y1, c.at[3], 1e-3);
    int wrong = 0;
    for (uint64_t y = 0; y < scan.height; ++y)
      for (uint64_t x = 0; x < scan.width; ++x)
        wrong += scan.grey[y * scan.width + x] != c.expected(static_cast<int>(x), static_cast<int>(y));
    EXPECT_EQ(wrong, 0);
  }
}

// Two scans side by side, each half of the plan: the finer one alone does
// not hold the page's ink, so the page is read whole.
TEST(PdfPageScan, APageWhoseScanIsPartOfThePlanIsReadWhole) {
  auto scan_with_wall = [](int w, int h, int x0) {
    std::string px(static_cast<std::size_t>(w * h), '\xff');
    for (int y = h / 10; y < h - h / 10; ++y)
      for (int x = x0; x < x0 + w / 25; ++x) px[static_cast<std::size_t>(y * w + x)] = '\0';
    return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
           " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length " + std::to_string(px.size()) +
           " >>\nstream\n" + px + "\nendstream";
  };
  const std::string attrs = "/MediaBox [0 0 400 400] /Resources << /XObject << /Im0 5 0 R /Im1 6 0 R >> >>";
  const auto pdf = test::to_bytes(
      test::make_pdf({{attrs, "q 200 0 0 400 0 0 cm /Im0 Do Q q 200 0 0 400 200 0 cm /Im1 Do Q"}}, "", "",
                     {scan_with_wall(500, 1000, 240), scan_with_wall(400, 800, 160)}));
  const Rgba8Image page = decode_plan_image("png", render_pdf_page(pdf, 0).value()).value();
  const WallMask m = build_wall_mask(page, SharedBytes(pdf), 0);
  const auto walls = to_plan_pixels(m, detect_walls(m.mask, m.params));
  // One wall in each half of the page.
  int left = 0, right = 0;
  for (const auto& s : walls) ((s.x1 + s.x2) / 2 < page.width / 2.0f ? left : right) += 1;
  EXPECT_GE(left, 1);
  EXPECT_GE(right, 1);
}

}  // namespace
}  // namespace varnoke
