// varnoke-pdf-worker: reads one PDF job from its standard input under the
// limits given on its command line, confines itself and answers on its
// standard output. The only program that links MuPDF.
//
// [SECTION] Answers
// [SECTION] Confinement
// [SECTION] Test hooks
// [SECTION] Main
#include <malloc.h>
#include <seccomp.h>
#include <signal.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <varnoke/core/parallel.hpp>
#include <varnoke/io/wall_mask.hpp>

#include "pdf_guard.hpp"
#include "pdf_protocol.hpp"
#include "pdf_worker.hpp"

extern char** environ;

namespace varnoke {
namespace {

using pdf_wire::Reason;

// [SECTION] Answers

std::mutex out_mutex;

bool write_all(const void* p, std::size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  while (n > 0) {
    const ssize_t w = ::write(1, b, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    b += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// One message: its head, a small fixed part and a run of bytes.
bool send_message(pdf_wire::Tag tag, const uint8_t* fixed, std::size_t fixed_bytes,
                  const uint8_t* run = nullptr, std::size_t run_bytes = 0) {
  std::lock_guard lock(out_mutex);
  uint8_t head[pdf_wire::kHeadBytes];
  pdf_wire::put_head(head, tag, fixed_bytes + run_bytes);
  return write_all(head, sizeof head) && write_all(fixed, fixed_bytes) &&
         (run_bytes == 0 || write_all(run, run_bytes));
}

bool send_failed(Reason reason, uint64_t page = 0) {
  uint8_t body[9];
  body[0] = static_cast<uint8_t>(reason);
  pdf_wire::put_u64(body + 1, page);
  return send_message(pdf_wire::Tag::Failed, body, sizeof body);
}

bool after(std::string_view text, std::string_view prefix, std::string_view& rest) {
  if (!text.starts_with(prefix)) return false;
  rest = text.substr(prefix.size());
  return true;
}

// The cause behind one of the reader's own errors. `page_failed` tells a
// page that did not load from a document that did not open.
Reason reason_of(const FileError& e, bool page_failed) {
  if (e.kind == FileError::Kind::Io) return Reason::OutOfMemory;
  const std::string_view m = e.message;
  if (m.starts_with("the PDF has no page ")) return Reason::NoPage;
  if (m == "the PDF page has an empty size") return Reason::EmptySize;
  if (m.starts_with("cannot encode rendered PDF page")) return Reason::EncodeFailed;
  std::string_view why;
  if (!after(m, "cannot read PDF: ", why)) return Reason::Damaged;
  if (why == kPdfTooComplex) return Reason::TooComplex;
  if (why == "the document is password-protected") return Reason::Password;
  for (const pdf_wire::XrefText& x : pdf_wire::kXrefTexts) {
    if (why == x.en) return x.reason;
  }
  return page_failed ? Reason::PageUnreadable : Reason::Damaged;
}

bool answer_pages(std::span<const uint8_t> pdf, uint64_t max_pages) {
  uint64_t done = 0;
  bool sent = true;
  auto page_done = [&](uint64_t k, uint64_t total, std::vector<uint8_t>&& png) {
    uint8_t index[8];
    pdf_wire::put_u64(index, k);
    sent = sent && send_message(pdf_wire::Tag::Page, index, sizeof index, png.data(), png.size());
    uint8_t progress[16];
    pdf_wire::put_u64(progress, ++done);
    pdf_wire::put_u64(progress + 8, total);
    sent = sent && send_message(pdf_wire::Tag::Progress, progress, sizeof progress);
  };
  // The count goes out before the first page, which may take a while to draw.
  auto counted = [&](uint64_t total) {
    uint8_t progress[16];
    pdf_wire::put_u64(progress, 0);
    pdf_wire::put_u64(progress + 8, total);
    sent = sent && send_message(pdf_wire::Tag::Progress, progress, sizeof progress);
  };
  uint64_t failed_page = UINT64_MAX;
  auto pages = render_pdf_pages(pdf, max_pages, page_done, &failed_page, counted);
  if (!pages) return send_failed(reason_of(pages.error(), failed_page != UINT64_MAX), failed_page);
  uint8_t count[8];
  pdf_wire::put_u64(count, *pages);
  return sent && send_message(pdf_wire::Tag::Done, count, sizeof count);
}

bool answer_mask(std::span<const uint8_t> pdf, uint64_t page, uint64_t width, uint64_t height) {
  auto mask = render_pdf_page_mask(pdf, page, width, height);
  if (!mask) {
    const Reason reason = reason_of(mask.error(), false);
    return send_failed(reason, page);
  }
  const PageScan& scan = mask->scan;
  if (scan.width > 0) {
    uint8_t head[48];
    pdf_wire::put_u64(head, scan.width);
    pdf_wire::put_u64(head + 8, scan.height);
    pdf_wire::put_f64(head + 16, scan.x0);
    pdf_wire::put_f64(head + 24, scan.y0);
    pdf_wire::put_f64(head + 32, scan.x1);
    pdf_wire::put_f64(head + 40, scan.y1);
    if (!send_message(pdf_wire::Tag::Scan, head, sizeof head, scan.grey.data(), scan.grey.size()))
      return false;
  }
  uint8_t fixed[16];
  pdf_wire::put_u64(fixed, mask->mask.width);
  pdf_wire::put_u64(fixed + 8, mask->mask.height);
  return send_message(pdf_wire::Tag::Mask, fixed, sizeof fixed, mask->mask.data.data(),
                      mask->mask.data.size());
}

// [SECTION] Confinement
// Once the job is in, the worker needs its socket, memory, futexes and the
// threads of its lanes, the clock and its exit; anything else ends it.

bool confine() {
  scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_KILL_PROCESS);
  if (!ctx) return false;
  bool ok = true;
  auto allow = [&](int nr, std::initializer_list<scmp_arg_cmp> args = {}) {
    ok = ok && seccomp_rule_add_array(ctx, SCMP_ACT_ALLOW, nr, static_cast<unsigned>(args.size()),
                                      args.size() ? args.begin() : nullptr) == 0;
  };
  auto refuse = [&](int nr, int error) {
    ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ERRNO(error), nr, 0) == 0;
  };
  // The socket (the job is read already) and the standard error stream.
  allow(SCMP_SYS(read), {SCMP_A0(SCMP_CMP_EQ, 0)});
  allow(SCMP_SYS(write), {SCMP_A0(SCMP_CMP_EQ, 1)});
  allow(SCMP_SYS(write), {SCMP_A0(SCMP_CMP_EQ, 2)});
  allow(SCMP_SYS(close));
  // Memory, never executable.
  allow(SCMP_SYS(mmap), {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)});
  allow(SCMP_SYS(mprotect), {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)});
  for (int nr : {SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise), SCMP_SYS(brk)}) allow(nr);
  // Threads: clone only for a thread of this process; clone3's flags sit
  // behind a pointer, so it is refused and the C library falls back to clone.
  allow(SCMP_SYS(clone), {SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)});
  refuse(SCMP_SYS(clone3), ENOSYS);
  for (int nr : {SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(sched_yield),
                 SCMP_SYS(sched_getaffinity), SCMP_SYS(gettid), SCMP_SYS(getpid), SCMP_SYS(sigaltstack),
                 SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigreturn), SCMP_SYS(sysinfo)})
    allow(nr);
  // Signals to itself only (abort, a thread's end).
  allow(SCMP_SYS(tgkill), {SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(::getpid()))});
  // The clock and sleeping (the page watchdog reads the thread's processor clock).
  for (int nr : {SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(clock_nanosleep),
                 SCMP_SYS(nanosleep), SCMP_SYS(gettimeofday)})
    allow(nr);
  allow(SCMP_SYS(exit));
  allow(SCMP_SYS(exit_group));
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' runtime: it tells readable memory by writing it to a
  // pipe of its own, a report asks for the process's maps (refused, it goes
  // on without them), and it reads its limits and names its threads.
  refuse(SCMP_SYS(open), EACCES);
  refuse(SCMP_SYS(openat), EACCES);
  refuse(SCMP_SYS(readlink), EACCES);
  for (int nr : {SCMP_SYS(pipe2), SCMP_SYS(pipe), SCMP_SYS(read), SCMP_SYS(write), SCMP_SYS(prctl),
                 SCMP_SYS(getrlimit), SCMP_SYS(prlimit64), SCMP_SYS(mincore), SCMP_SYS(getppid)})
    allow(nr);
#endif
  ok = ok && seccomp_load(ctx) == 0;
  seccomp_release(ctx);
  return ok;
}

// [SECTION] Test hooks

// The worker's exit when a call the confinement forbids went through.
constexpr int kExitEscaped = 6;

[[noreturn]] void sleep_forever() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// Before confinement: what the worker was given.
[[noreturn]] void inspect() {
  int status = kInspectedExit;
  for (int fd = 3; fd < 4096; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) {
      status |= 1;
      break;
    }
  }
  if (environ && environ[0]) status |= 2;
  std::_Exit(status);
}

[[noreturn]] void act_out(PdfWorkerFault fault) {
  switch (fault) {
    case PdfWorkerFault::Crash: ::raise(SIGSEGV); break;
    case PdfWorkerFault::Spin: {
      volatile uint64_t x = 0;
      for (;;) x = x + 1;
    }
    case PdfWorkerFault::Sleep: sleep_forever();
    case PdfWorkerFault::Hog: {
      // Memory touched page by page until the address-space limit stops it.
      for (;;) {
        auto* p = static_cast<volatile uint8_t*>(std::malloc(std::size_t{64} << 20));
        if (!p) std::_Exit(pdf_wire::kExitOutOfMemory);
        for (std::size_t i = 0; i < (std::size_t{64} << 20); i += 4096) p[i] = 1;
      }
    }
    case PdfWorkerFault::OpenFile:
      if (::open("/etc/passwd", O_RDONLY) >= 0) std::_Exit(kExitEscaped);
      break;
    case PdfWorkerFault::OpenSocket:
      if (::socket(AF_INET, SOCK_STREAM, 0) >= 0) std::_Exit(kExitEscaped);
      break;
    case PdfWorkerFault::Fork:
      if (::fork() >= 0) std::_Exit(kExitEscaped);
      break;
    default: break;
  }
  std::_Exit(1);
}

bool read_all(void* p, std::size_t n) {
  auto* b = static_cast<uint8_t*>(p);
  while (n > 0) {
    const ssize_t r = ::read(0, b, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    b += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

void limit(int resource, rlim_t value, rlim_t hard) {
  rlimit l{value, hard};
  ::setrlimit(resource, &l);
}

// [SECTION] Main

int run(int argc, char** argv) {
  if (argc < 3) return pdf_wire::kExitBadJob;
  // Limits first, before a byte of the PDF is read. The soft processor limit
  // sends SIGXCPU, the hard one a second later SIGKILL.
  const rlim_t cpu = std::strtoull(argv[1], nullptr, 10);
  if (cpu > 0) limit(RLIMIT_CPU, cpu, cpu + 1);
#if !defined(__SANITIZE_ADDRESS__)
  // The sanitizers reserve terabytes of address space up front.
  const rlim_t memory = std::strtoull(argv[2], nullptr, 10);
  if (memory > 0) limit(RLIMIT_AS, memory, memory);
#endif
  // Each malloc arena reserves 64 MiB of address space; a few serve the lanes.
  ::mallopt(M_ARENA_MAX, 2);

  uint8_t head[pdf_wire::kJobBytes];
  pdf_wire::JobFields job;
  if (!read_all(head, sizeof head) || !pdf_wire::get_job(head, job)) return pdf_wire::kExitBadJob;
  const auto fault = static_cast<PdfWorkerFault>(job.fault);
  if (fault == PdfWorkerFault::Inspect) inspect();
  if (fault == PdfWorkerFault::ForkHolder) {
    // A child that keeps the socket, and a worker that ends without a word.
    if (::fork() == 0) sleep_forever();
    std::_Exit(0);
  }
  std::vector<uint8_t> pdf;
  try {
    pdf.resize(static_cast<std::size_t>(job.pdf_bytes));
  } catch (const std::bad_alloc&) {
    return pdf_wire::kExitOutOfMemory;
  }
  if (!read_all(pdf.data(), pdf.size())) return pdf_wire::kExitBadJob;

  // The lanes' threads and the pool's start-up, before the filter.
  parallel_for(4, 1, [](std::size_t, std::size_t) {});
  if (!confine()) return pdf_wire::kExitCannotStart;
  if (fault != PdfWorkerFault::None && fault != PdfWorkerFault::AnswerThenSleep) act_out(fault);

  try {
    const bool sent = job.job == pdf_wire::Job::Pages ? answer_pages(pdf, job.max_pages)
                                                      : answer_mask(pdf, job.page, job.width, job.height);
    if (fault == PdfWorkerFault::AnswerThenSleep) sleep_forever();
    // The program kills the worker once the answer is in; nothing is left to
    // tidy.
    std::_Exit(sent ? 0 : 1);
  } catch (const std::bad_alloc&) {
    return pdf_wire::kExitOutOfMemory;
  }
}

}  // namespace
}  // namespace varnoke

int main(int argc, char** argv) {
  return varnoke::run(argc, argv);
}
