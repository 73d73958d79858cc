// The PDF worker process: the program's side (spawn, send the job, read the
// answers, kill at the limits) and the worker's own main.
//
// [SECTION] Wire format
// [SECTION] Limits and hooks
// [SECTION] Program side
// [SECTION] Worker side
#include "pdf_worker.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <type_traits>

#include "pdf_guard.hpp"

extern char** environ;

namespace varnoke {

namespace {

// [SECTION] Wire format
// Every value crosses as its fields, listed once below for both directions:
// a new field is one line in its list.

template <class F>
void fields(F& f, PdfPagePlan& p) {
  f(p.png);
  f(p.image.width);
  f(p.image.height);
}
template <class F>
void fields(F& f, PdfPageMask& m) {
  f(m.mask.width);
  f(m.mask.height);
  f(m.mask.data);
  f(m.image_scale);
}
template <class F>
void fields(F& f, FileError& e) {
  f(e.kind);
  f(e.message);
  f(e.found_version);
  f(e.supported_version);
}

template <class T>
concept Plain = std::is_arithmetic_v<T> || std::is_enum_v<T>;
template <class T>
concept ByteRun = requires(T t) {
  t.data();
  t.size();
  requires sizeof(*t.data()) == 1;
};

struct Writer {
  std::vector<uint8_t> out;
  void raw(const void* p, std::size_t n) {
    if (n == 0) return;
    const std::size_t used = out.size();
    out.resize(used + n);
    std::memcpy(out.data() + used, p, n);
  }
  template <Plain T>
  void operator()(const T& v) {
    raw(&v, sizeof v);
  }
  template <ByteRun T>
  void operator()(const T& v) {
    (*this)(static_cast<uint64_t>(v.size()));
    raw(v.data(), v.size());
  }
  template <class T>
    requires requires(Writer& w, T& t) { fields(w, t); }
  void operator()(T& v) {
    fields(*this, v);
  }
  template <class T>
  void operator()(std::vector<T>& v)
    requires(!ByteRun<std::vector<T>>)
  {
    (*this)(static_cast<uint64_t>(v.size()));
    for (T& item : v) (*this)(item);
  }
};

struct Reader {
  std::span<const uint8_t> in;
  std::size_t at = 0;
  bool ok = true;
  bool take(void* p, std::size_t n) {
    if (!ok || in.size() - at < n) return ok = false;
    std::memcpy(p, in.data() + at, n);
    at += n;
    return true;
  }
  template <Plain T>
  void operator()(T& v) {
    take(&v, sizeof v);
  }
  template <ByteRun T>
  void operator()(T& v) {
    uint64_t n = 0;
    (*this)(n);
    if (!ok || n > in.size() - at) {
      ok = false;
      return;
    }
    v.resize(static_cast<std::size_t>(n));
    take(v.data(), v.size());
  }
  template <class T>
    requires requires(Reader& r, T& t) { fields(r, t); }
  void operator()(T& v) {
    fields(*this, v);
  }
  template <class T>
  void operator()(std::vector<T>& v)
    requires(!ByteRun<std::vector<T>>)
  {
    uint64_t n = 0;
    (*this)(n);
    // Each item takes at least a byte.
    if (!ok || n > in.size() - at) {
      ok = false;
      return;
    }
    v.resize(static_cast<std::size_t>(n));
    for (T& item : v) (*this)(item);
  }
};

// A result: 0 and the value, or 1 and the error.
template <class T>
std::vector<uint8_t> encode_result(FileResult<T>& r) {
  Writer w;
  w(static_cast<uint8_t>(r.ok() ? 0 : 1));
  if (r.ok()) {
    w(r.value());
  } else {
    w(r.error());
  }
  return std::move(w.out);
}

template <class T>
std::optional<FileResult<T>> decode_result(std::span<const uint8_t> bytes) {
  Reader r{bytes};
  uint8_t tag = 2;
  r(tag);
  if (tag == 0) {
    T value{};
    r(value);
    if (r.ok && r.at == bytes.size()) return FileResult<T>(std::move(value));
  } else if (tag == 1) {
    FileError e;
    r(e);
    if (r.ok && r.at == bytes.size() && static_cast<uint8_t>(e.kind) <= static_cast<uint8_t>(FileError::Kind::Unsupported))
      return FileResult<T>(err(std::move(e)));
  }
  return std::nullopt;
}

// A message: its tag, its length and its bytes.
enum class Tag : uint8_t { Progress = 1, Result = 2 };
constexpr std::size_t kHeaderBytes = 1 + 8;

enum class Job : uint8_t { Pages = 1, Mask = 2 };
constexpr uint32_t kJobMagic = 0x56504457;  // the job header's first word

struct JobHeader {
  uint32_t magic = kJobMagic;
  Job job = Job::Pages;
  PdfWorkerFault fault = PdfWorkerFault::None;
  uint64_t page = 0, width = 0, height = 0, max_pages = 0;
  uint64_t pdf_bytes = 0;
};

// The worker's exit status when memory ran out before an answer could be made.
constexpr int kExitOutOfMemory = 3;

FileError too_complex() {
  return FileError::invalid_file(std::string("cannot read PDF: ") + kPdfTooComplex);
}

// [SECTION] Limits and hooks

std::mutex hook_mutex;
PdfWorkerLimits worker_limits;
PdfWorkerFault worker_fault = PdfWorkerFault::None;

}  // namespace

PdfWorkerLimits pdf_worker_limits() {
  std::lock_guard lock(hook_mutex);
  return worker_limits;
}
void set_pdf_worker_limits(PdfWorkerLimits limits) {
  std::lock_guard lock(hook_mutex);
  worker_limits = limits;
}
void set_pdf_worker_fault(PdfWorkerFault fault) {
  std::lock_guard lock(hook_mutex);
  worker_fault = fault;
}

std::filesystem::path pdf_worker_path() {
  constexpr const char* kName = "varnoke-pdf-worker";
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path beside = self.parent_path() / kName;
    if (::access(beside.c_str(), X_OK) == 0) return beside;
  }
#ifdef VARNOKE_PDF_WORKER_BUILT
  return VARNOKE_PDF_WORKER_BUILT;
#else
  return self.parent_path() / kName;
#endif
}

// [SECTION] Program side

namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// A spawned worker, killed and reaped when it goes out of scope.
struct Child {
  pid_t pid = -1;
  bool reaped = false;
  int status = 0;
  ~Child() {
    if (pid > 0 && !reaped) {
      ::kill(pid, SIGKILL);
      reap();
    }
  }
  void reap() {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    reaped = true;
  }
};

FileError reader_stopped(const Child& child) {
  if (WIFSIGNALED(child.status)) {
    const int sig = WTERMSIG(child.status);
    // Past its processor time (SIGXCPU, then SIGKILL at the hard limit).
    if (sig == SIGXCPU || sig == SIGKILL) return too_complex();
    return FileError::invalid_file("cannot read PDF: the PDF reader stopped (signal " + std::to_string(sig) +
                                   ")");
  }
  if (WIFEXITED(child.status) && WEXITSTATUS(child.status) == kExitOutOfMemory) return too_complex();
  return FileError::invalid_file("cannot read PDF: the PDF reader stopped (exit status " +
                                 std::to_string(WIFEXITED(child.status) ? WEXITSTATUS(child.status) : -1) +
                                 ")");
}

// Largest answer taken from a worker: forty pages of PNG with room to spare.
constexpr std::size_t kMaxAnswerBytes = std::size_t{1} << 30;

// Runs one job and returns the result message's bytes, or the error that
// stands for the worker's end.
Result<std::vector<uint8_t>, FileError> run_job(const JobHeader& header, std::span<const uint8_t> pdf,
                                                const PdfProgress& progress, const CancelCheck& cancel) {
  const PdfWorkerLimits limits = pdf_worker_limits();
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    return err(FileError::invalid_file(std::string("cannot read PDF: cannot start the PDF reader: ") +
                                       std::strerror(errno)));
  Fd ours{pair[0]}, theirs{pair[1]};

  const std::string path = pdf_worker_path().string();
  const std::string cpu = std::to_string(limits.cpu.count());
  const std::string memory = std::to_string(limits.memory);
  char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(cpu.c_str()),
                  const_cast<char*>(memory.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, theirs.fd, 0);
  posix_spawn_file_actions_adddup2(&actions, theirs.fd, 1);
  // MuPDF talks on stderr about damaged files.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGXCPU, SIGTERM, SIGINT, SIGSEGV, SIGBUS, SIGABRT}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  Child child;
  const int spawned = ::posix_spawn(&child.pid, path.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) {
    child.pid = -1;
    return err(FileError::invalid_file("cannot read PDF: cannot start the PDF reader " + path + ": " +
                                       std::strerror(spawned)));
  }
  ::close(theirs.fd);
  theirs.fd = -1;
  ::fcntl(ours.fd, F_SETFL, ::fcntl(ours.fd, F_GETFL) | O_NONBLOCK);

  std::vector<uint8_t> request(sizeof header);
  std::memcpy(request.data(), &header, sizeof header);
  std::size_t sent = 0;
  const std::size_t total = request.size() + pdf.size();
  auto next_out = [&](std::size_t& n) -> const uint8_t* {
    if (sent < request.size()) {
      n = request.size() - sent;
      return request.data() + sent;
    }
    n = total - sent;
    return pdf.data() + (sent - request.size());
  };

  std::vector<uint8_t> in;
  const auto deadline = std::chrono::steady_clock::now() + limits.wall;
  for (;;) {
    if (cancel && cancel()) return err(FileError::invalid_file("cannot read PDF: cancelled"));
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return err(too_complex());  // the child is killed on return
    pollfd p{ours.fd, static_cast<short>(POLLIN | (sent < total ? POLLOUT : 0)), 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)) + 1);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (sent < total && (p.revents & POLLOUT)) {
      std::size_t n = 0;
      const uint8_t* from = next_out(n);
      const ssize_t w = ::send(ours.fd, from, std::min<std::size_t>(n, 1 << 20), MSG_NOSIGNAL);
      if (w > 0) sent += static_cast<std::size_t>(w);
      // A worker gone before it read the job is answered by its status below.
    }
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      uint8_t chunk[1 << 16];
      const ssize_t r = ::recv(ours.fd, chunk, sizeof chunk, 0);
      if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) break;
      if (r > 0) {
        if (in.size() + static_cast<std::size_t>(r) > kMaxAnswerBytes) break;
        in.insert(in.end(), chunk, chunk + r);
      }
      // Whole messages as far as they came.
      std::size_t at = 0;
      while (in.size() - at >= kHeaderBytes) {
        uint64_t len = 0;
        std::memcpy(&len, in.data() + at + 1, 8);
        if (len > kMaxAnswerBytes) break;
        if (in.size() - at - kHeaderBytes < len) break;
        const Tag tag = static_cast<Tag>(in[at]);
        const uint8_t* body = in.data() + at + kHeaderBytes;
        if (tag == Tag::Result) {
          std::vector<uint8_t> result(body, body + len);
          child.reap();
          return result;
        }
        if (tag == Tag::Progress && len == 16 && progress) {
          uint64_t done = 0, of = 0;
          std::memcpy(&done, body, 8);
          std::memcpy(&of, body + 8, 8);
          progress(done, of);
        }
        at += kHeaderBytes + static_cast<std::size_t>(len);
      }
      in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  // The worker ended (or broke the protocol) without an answer.
  ::kill(child.pid, SIGKILL);
  child.reap();
  return err(reader_stopped(child));
}

template <class T>
FileResult<T> job_result(const JobHeader& header, std::span<const uint8_t> pdf, const PdfProgress& progress,
                         const CancelCheck& cancel) {
  auto bytes = run_job(header, pdf, progress, cancel);
  if (!bytes) return err(std::move(bytes).error());
  std::optional<FileResult<T>> result = decode_result<T>(*bytes);
  if (!result) return err(FileError::invalid_file("cannot read PDF: the PDF reader answered nonsense"));
  return std::move(*result);
}

JobHeader header_for(Job job, std::span<const uint8_t> pdf) {
  JobHeader h;
  h.job = job;
  h.pdf_bytes = pdf.size();
  std::lock_guard lock(hook_mutex);
  h.fault = worker_fault;
  return h;
}

}  // namespace

FileResult<std::vector<PdfPagePlan>> pdf_pages_in_worker(std::span<const uint8_t> pdf, uint64_t max_pages,
                                                         const PdfProgress& progress, const CancelCheck& cancel) {
  JobHeader h = header_for(Job::Pages, pdf);
  h.max_pages = max_pages;
  return job_result<std::vector<PdfPagePlan>>(h, pdf, progress, cancel);
}

FileResult<PdfPageMask> pdf_wall_mask_in_worker(std::span<const uint8_t> pdf, uint64_t page, uint64_t width,
                                                uint64_t height, const CancelCheck& cancel) {
  JobHeader h = header_for(Job::Mask, pdf);
  h.page = page;
  h.width = width;
  h.height = height;
  return job_result<PdfPageMask>(h, pdf, {}, cancel);
}

// [SECTION] Worker side

namespace {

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

bool send_message(Tag tag, std::span<const uint8_t> body) {
  std::lock_guard lock(out_mutex);
  uint8_t head[kHeaderBytes];
  head[0] = static_cast<uint8_t>(tag);
  const uint64_t len = body.size();
  std::memcpy(head + 1, &len, 8);
  return write_all(head, sizeof head) && write_all(body.data(), body.size());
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

[[noreturn]] void act_out(PdfWorkerFault fault) {
  switch (fault) {
    case PdfWorkerFault::Crash: ::raise(SIGSEGV); break;
    case PdfWorkerFault::Spin: {
      volatile uint64_t x = 0;
      for (;;) x = x + 1;
    }
    case PdfWorkerFault::Sleep:
      for (;;) ::pause();
    case PdfWorkerFault::Hog: {
      // Memory touched page by page until the address-space limit stops it.
      for (;;) {
        auto* p = static_cast<volatile uint8_t*>(std::malloc(std::size_t{64} << 20));
        if (!p) std::_Exit(kExitOutOfMemory);
        for (std::size_t i = 0; i < (std::size_t{64} << 20); i += 4096) p[i] = 1;
      }
    }
    case PdfWorkerFault::None: break;
  }
  std::_Exit(1);
}

}  // namespace

int run_pdf_worker(int argc, char** argv) {
  if (argc < 3) return 2;
  // Limits first, before a byte of the PDF is read. The soft processor limit
  // sends SIGXCPU, the hard one a second later SIGKILL.
  const rlim_t cpu = std::strtoull(argv[1], nullptr, 10);
  if (cpu > 0) limit(RLIMIT_CPU, cpu, cpu + 1);
#if !defined(__SANITIZE_ADDRESS__)
  // The sanitizers reserve terabytes of address space up front.
  const rlim_t memory = std::strtoull(argv[2], nullptr, 10);
  if (memory > 0) limit(RLIMIT_AS, memory, memory);
#endif
  // The worker goes with the thread that started it (a program that quits
  // mid-import leaves nothing running).
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // Each malloc arena reserves 64 MiB of address space; a few serve the lanes.
  ::mallopt(M_ARENA_MAX, 2);

  JobHeader h;
  if (!read_all(&h, sizeof h) || h.magic != kJobMagic) return 2;
  if (h.fault != PdfWorkerFault::None) act_out(h.fault);
  std::vector<uint8_t> pdf;
  try {
    pdf.resize(static_cast<std::size_t>(h.pdf_bytes));
  } catch (const std::bad_alloc&) {
    return kExitOutOfMemory;
  }
  if (!read_all(pdf.data(), pdf.size())) return 2;

  try {
    std::vector<uint8_t> answer;
    if (h.job == Job::Pages) {
      const PdfProgress progress = [](uint64_t done, uint64_t total) {
        uint64_t body[2] = {done, total};
        send_message(Tag::Progress, {reinterpret_cast<const uint8_t*>(body), sizeof body});
      };
      auto pages = render_pdf_pages(pdf, h.max_pages, progress);
      answer = encode_result(pages);
    } else if (h.job == Job::Mask) {
      auto mask = render_pdf_page_mask(pdf, h.page, h.width, h.height);
      answer = encode_result(mask);
    } else {
      return 2;
    }
    return send_message(Tag::Result, answer) ? 0 : 1;
  } catch (const std::bad_alloc&) {
    return kExitOutOfMemory;
  }
}

}  // namespace varnoke
