// The PDF worker process, the program's side: start it confined, send the
// job, read and check its answer, and end it whatever it does.
//
// [SECTION] Texts
// [SECTION] Limits and hooks
// [SECTION] The answer's reader
// [SECTION] Start and watch
// [SECTION] Jobs
#include "pdf_worker.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "pdf_protocol.hpp"
#include "plan_import_codecs.hpp"

namespace varnoke {

namespace {

using pdf_wire::Reason;

// [SECTION] Texts
// Every end of a PDF read is worded here, once per cause, in both languages;
// the worker only names the cause.

struct Wording {
  const char* en;
  const char* es;
};

constexpr Wording kTooComplex{"cannot read PDF: the drawing is too complex",
                              "no se puede leer el PDF: el dibujo es demasiado complejo"};
constexpr Wording kTimeLimit{"cannot read PDF: reading it took longer than the time limit",
                             "no se puede leer el PDF: leerlo tardó más que el tiempo límite"};
constexpr Wording kMemoryLimit{"cannot read PDF: reading it needs more memory than the limit",
                               "no se puede leer el PDF: leerlo necesita más memoria que el límite"};
constexpr Wording kSignal{"cannot read PDF: the PDF reader stopped (signal {})",
                          "no se puede leer el PDF: el lector de PDF se detuvo (señal {})"};
constexpr Wording kForbidden{
    "cannot read PDF: the PDF reader stopped (it tried something it may not do)",
    "no se puede leer el PDF: el lector de PDF se detuvo (intentó algo que no le está "
    "permitido)"};
constexpr Wording kExitStatus{"cannot read PDF: the PDF reader stopped (exit status {})",
                              "no se puede leer el PDF: el lector de PDF se detuvo (estado de salida {})"};
constexpr Wording kUnusable{
    "cannot read PDF: the PDF reader gave an answer that cannot be used",
    "no se puede leer el PDF: el lector de PDF dio una respuesta que no se puede usar"};
constexpr Wording kOtherVersion{
    "cannot read PDF: the PDF reader belongs to another version of Varnoke Heatmap; install it again",
    "no se puede leer el PDF: el lector de PDF es de otra versión de Varnoke Heatmap; vuelva a instalarlo"};
constexpr Wording kMissing{
    "cannot read PDF: the PDF reader (varnoke-pdf-worker) is neither beside the program nor in "
    "../libexec/varnoke/; install Varnoke Heatmap again",
    "no se puede leer el PDF: el lector de PDF (varnoke-pdf-worker) no está junto al programa ni en "
    "../libexec/varnoke/; vuelva a instalar Varnoke Heatmap"};
constexpr Wording kCannotStart{"cannot read PDF: the PDF reader cannot be started: {}",
                               "no se puede leer el PDF: no se puede iniciar el lector de PDF: {}"};
constexpr Wording kCancelled{"cannot read PDF: cancelled", "no se puede leer el PDF: cancelado"};
constexpr Wording kDamaged{"cannot read PDF: the file is damaged or is not a PDF",
                           "no se puede leer el PDF: el archivo está dañado o no es un PDF"};
constexpr Wording kPassword{"cannot read PDF: the document is password-protected",
                            "no se puede leer el PDF: el documento está protegido con contraseña"};
constexpr Wording kNoPage{"the PDF has no page {}", "el PDF no tiene página {}"};
constexpr Wording kEmptySize{"the PDF page has an empty size", "la página del PDF tiene un tamaño vacío"};
constexpr Wording kPageUnreadable{"cannot read PDF: page {} cannot be read",
                                  "no se puede leer el PDF: no se puede leer la página {}"};
constexpr Wording kEncodeFailed{"cannot encode rendered PDF page",
                                "no se puede codificar la página del PDF dibujada"};
// The cross-reference check's refusals, in the order of pdf_wire::kXrefTexts.
constexpr const char* kXrefEs[] = {
    "la tabla de referencias cruzadas declara más entradas de las que caben en el archivo",
    "el flujo de referencias cruzadas tiene anchos de entrada imposibles",
    "las entradas del flujo de referencias cruzadas no tienen ancho",
    "los rangos del flujo de referencias cruzadas están mal formados",
    "el flujo de referencias cruzadas lista entradas más allá de su /Size",
    "el flujo de referencias cruzadas lista las mismas entradas más de una vez",
    "no se puede leer la sección de referencias cruzadas",
    "la tabla de referencias cruzadas lista más entradas de las que caben en el archivo",
    "los objetos del archivo están numerados muy por encima de los que contiene",
};
static_assert(std::size(kXrefEs) == std::size(pdf_wire::kXrefTexts));

std::string filled(const char* text, const std::string& arg) {
  std::string out = text;
  const std::size_t at = out.find("{}");
  if (at != std::string::npos) out.replace(at, 2, arg);
  return out;
}

FileError worded(const Wording& w, const std::string& arg = {}) {
  FileError e = FileError::invalid_file(filled(w.en, arg));
  // The Spanish text is the whole of what is shown, its kind included.
  e.message_es = "archivo no válido: " + filled(w.es, arg);
  return e;
}

// The error a worker's named cause stands for, or nothing for a cause that
// cannot be this job's answer (`page` is the asked page of a mask job).
std::optional<FileError> failure_of(uint8_t reason, uint64_t at, pdf_wire::Job job, uint64_t asked_page,
                                    uint64_t max_pages) {
  if (reason == 0 || reason > pdf_wire::kLastReason) return std::nullopt;
  switch (static_cast<Reason>(reason)) {
    case Reason::TooComplex: return worded(kTooComplex);
    case Reason::OutOfMemory: return worded(kMemoryLimit);
    case Reason::Damaged: return worded(kDamaged);
    case Reason::Password: return worded(kPassword);
    case Reason::NoPage:
      // Only a mask job asks for one page by its number.
      if (job != pdf_wire::Job::Mask || at != asked_page) return std::nullopt;
      return worded(kNoPage, std::to_string(asked_page + 1));
    case Reason::EmptySize: return worded(kEmptySize);
    case Reason::PageUnreadable: {
      const uint64_t bound = job == pdf_wire::Job::Mask ? asked_page + 1 : max_pages;
      if (at >= bound) return std::nullopt;
      return worded(kPageUnreadable, std::to_string(at + 1));
    }
    case Reason::EncodeFailed: return worded(kEncodeFailed);
    default: break;
  }
  for (std::size_t i = 0; i < std::size(pdf_wire::kXrefTexts); ++i) {
    if (pdf_wire::kXrefTexts[i].reason != static_cast<Reason>(reason)) continue;
    FileError e = FileError::invalid_file(std::string("cannot read PDF: ") + pdf_wire::kXrefTexts[i].en);
    e.message_es = std::string("archivo no válido: no se puede leer el PDF: ") + kXrefEs[i];
    return e;
  }
  return std::nullopt;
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
  if (ec) return {};
  for (const std::filesystem::path& dir :
       {self.parent_path(), self.parent_path() / ".." / "libexec" / "varnoke"}) {
    const std::filesystem::path candidate = (dir / kName).lexically_normal();
    if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

// [SECTION] The answer's reader

namespace {

// The most a real page's PNG can take: the 8-bit RGB rows of the largest page
// stored without compression, with the filter bytes and every chunk's and
// block's framing, and room to spare.
constexpr uint64_t kMaxPagePngBytes = [] {
  const uint64_t raw = uint64_t{kPdfRenderSide} * (1 + 3 * uint64_t{kPdfRenderSide});
  return raw + raw / 64 + (uint64_t{1} << 16);
}();

// Reads one job's answer as it arrives, into buffers sized from each checked
// head, and checks every message against what was asked before it is used.
class AnswerReader {
 public:
  enum class State : uint8_t { Reading, Complete, Unusable, OtherVersion };

  AnswerReader(const pdf_wire::JobFields& job, const PdfProgress& progress)
      : job_(job), progress_(progress) {}

  State state() const { return state_; }
  // Where the next bytes go; empty once the answer is complete or refused.
  std::span<uint8_t> want() {
    if (state_ != State::Reading) return {};
    switch (part_) {
      case Part::Head: return {head_ + have_, pdf_wire::kHeadBytes - have_};
      case Part::Prefix: return {prefix_ + have_, prefix_bytes_ - have_};
      case Part::Bulk: return bulk_.subspan(have_);
    }
    return {};
  }
  // `n` bytes have landed where want() said.
  void advance(std::size_t n) {
    have_ += n;
    if (!want().empty()) return;
    switch (part_) {
      case Part::Head: take_head(); break;
      case Part::Prefix: take_prefix(); break;
      case Part::Bulk: take_bulk(); break;
    }
  }

  // What a complete answer says.
  std::optional<FileError> failure;
  std::vector<PdfPagePlan> pages;
  PdfPageMask mask;

 private:
  enum class Part : uint8_t { Head, Prefix, Bulk };

  void refuse() { state_ = State::Unusable; }
  void next_message() {
    part_ = Part::Head;
    have_ = 0;
  }
  void expect_prefix(std::size_t bytes) {
    part_ = Part::Prefix;
    prefix_bytes_ = bytes;
    have_ = 0;
  }

  void take_head() {
    tag_ = static_cast<pdf_wire::Tag>(head_[0]);
    if (pdf_wire::get_u32(head_ + 1) != pdf_wire::kVersion) {
      // A message of ours from another build; anything else is noise.
      const bool ours = head_[0] >= static_cast<uint8_t>(pdf_wire::Tag::Progress) &&
                        head_[0] <= static_cast<uint8_t>(pdf_wire::Tag::Scan);
      state_ = ours ? State::OtherVersion : State::Unusable;
      return;
    }
    body_ = pdf_wire::get_u64(head_ + 5);
    const bool pages_job = job_.job == pdf_wire::Job::Pages;
    switch (tag_) {
      case pdf_wire::Tag::Progress:
        if (!pages_job || body_ != 16) return refuse();
        return expect_prefix(16);
      case pdf_wire::Tag::Page:
        if (!pages_job || body_ <= 8 || body_ - 8 > kMaxPagePngBytes) return refuse();
        return expect_prefix(8);
      case pdf_wire::Tag::Mask: {
        // Exactly the mask asked for, its size checked before anything is
        // made for it.
        uint64_t area = 0;
        if (pages_job || __builtin_mul_overflow(job_.width, job_.height, &area) || area > UINT64_MAX - 16 ||
            body_ != 16 + area)
          return refuse();
        return expect_prefix(16);
      }
      case pdf_wire::Tag::Scan:
        // One scan, before the mask, no larger than a page is rendered.
        if (pages_job || scan_seen_ || body_ < 48 || body_ - 48 > uint64_t{kPdfRenderSide} * kPdfRenderSide)
          return refuse();
        scan_seen_ = true;
        return expect_prefix(48);
      case pdf_wire::Tag::Done:
        if (!pages_job || body_ != 8) return refuse();
        return expect_prefix(8);
      case pdf_wire::Tag::Failed:
        if (body_ != 9) return refuse();
        return expect_prefix(9);
    }
    refuse();
  }

  void take_prefix() {
    const uint8_t* p = prefix_;
    switch (tag_) {
      case pdf_wire::Tag::Progress: {
        const uint64_t done = pdf_wire::get_u64(p), total = pdf_wire::get_u64(p + 8);
        if (total > job_.max_pages || done > total) return refuse();
        if (progress_) progress_(done, total);
        return next_message();
      }
      case pdf_wire::Tag::Page: {
        page_ = pdf_wire::get_u64(p);
        if (page_ >= job_.max_pages) return refuse();
        for (const auto& [k, plan] : indexed_) {
          if (k == page_) return refuse();
        }
        try {
          png_.assign(static_cast<std::size_t>(body_ - 8), 0);
        } catch (const std::bad_alloc&) {
          return refuse();
        }
        bulk_ = png_;
        part_ = Part::Bulk;
        have_ = 0;
        return;
      }
      case pdf_wire::Tag::Scan: {
        PageScan& scan = mask.scan;
        scan.width = pdf_wire::get_u64(p);
        scan.height = pdf_wire::get_u64(p + 8);
        scan.x0 = pdf_wire::get_f64(p + 16);
        scan.y0 = pdf_wire::get_f64(p + 24);
        scan.x1 = pdf_wire::get_f64(p + 32);
        scan.y1 = pdf_wire::get_f64(p + 40);
        // Its pixels as the body holds them, its rectangle within reach of
        // the mask asked for (an image may hang off the page, not far).
        const double mw = static_cast<double>(job_.width), mh = static_cast<double>(job_.height);
        auto within = [](double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; };
        if (scan.width == 0 || scan.height == 0 || scan.width > kPdfRenderSide ||
            scan.height > kPdfRenderSide || scan.width * scan.height != body_ - 48 ||
            !within(scan.x0, -4 * mw, 4 * mw) || !within(scan.x1, -4 * mw, 4 * mw) ||
            !within(scan.y0, -4 * mh, 4 * mh) || !within(scan.y1, -4 * mh, 4 * mh) ||
            !(scan.x1 - scan.x0 > 0.25) || !(scan.y1 - scan.y0 > 0.25))
          return refuse();
        try {
          scan.grey.resize(static_cast<std::size_t>(body_ - 48));
        } catch (const std::bad_alloc&) {
          return refuse();
        }
        bulk_ = scan.grey;
        part_ = Part::Bulk;
        have_ = 0;
        return;
      }
      case pdf_wire::Tag::Mask: {
        if (pdf_wire::get_u64(p) != job_.width || pdf_wire::get_u64(p + 8) != job_.height) return refuse();
        mask.mask.width = job_.width;
        mask.mask.height = job_.height;
        try {
          mask.mask.data.resize(static_cast<std::size_t>(job_.width * job_.height));
        } catch (const std::bad_alloc&) {
          return refuse();
        }
        bulk_ = mask.mask.data;
        part_ = Part::Bulk;
        have_ = 0;
        if (bulk_.empty()) take_bulk();
        return;
      }
      case pdf_wire::Tag::Done: {
        const uint64_t count = pdf_wire::get_u64(p);
        // Every page from the first, none twice, none past the count.
        if (count > job_.max_pages || count != indexed_.size()) return refuse();
        pages.resize(static_cast<std::size_t>(count));
        for (auto& [k, plan] : indexed_) {
          if (k >= count) return refuse();
          pages[static_cast<std::size_t>(k)] = std::move(plan);
        }
        indexed_.clear();
        state_ = State::Complete;
        return;
      }
      case pdf_wire::Tag::Failed:
        failure = failure_of(p[0], pdf_wire::get_u64(p + 1), job_.job, job_.page, job_.max_pages);
        if (!failure) return refuse();
        state_ = State::Complete;
        return;
    }
    refuse();
  }

  void take_bulk() {
    if (tag_ == pdf_wire::Tag::Scan) return next_message();
    if (tag_ == pdf_wire::Tag::Mask) {
      for (uint8_t b : mask.mask.data) {
        if (b > 1) return refuse();
      }
      state_ = State::Complete;
      return;
    }
    // A page: its size is what this side measures, decoding every pixel under
    // the plan decoder's rules, and no larger than a page is rendered.
    auto image = plan_codec::decode("png", png_, plan_codec::Mode::Measure);
    if (!image || image->width == 0 || image->height == 0 || image->width > kPdfRenderSide ||
        image->height > kPdfRenderSide)
      return refuse();
    indexed_.emplace_back(page_, PdfPagePlan{std::move(png_), PlanImageSize{image->width, image->height}});
    png_ = {};
    next_message();
  }

  pdf_wire::JobFields job_;
  PdfProgress progress_;
  State state_ = State::Reading;
  Part part_ = Part::Head;
  std::size_t have_ = 0;
  uint8_t head_[pdf_wire::kHeadBytes] = {};
  uint8_t prefix_[48] = {};
  std::size_t prefix_bytes_ = 0;
  pdf_wire::Tag tag_ = pdf_wire::Tag::Progress;
  uint64_t body_ = 0;
  uint64_t page_ = 0;
  bool scan_seen_ = false;
  std::vector<uint8_t> png_;
  std::span<uint8_t> bulk_;
  std::vector<std::pair<uint64_t, PdfPagePlan>> indexed_;
};

// [SECTION] Start and watch

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// A started worker, its whole process group killed and the worker reaped
// when it goes out of scope.
struct Child {
  pid_t pid = -1;
  Fd pidfd;
  bool reaped = false;
  int status = 0;
  rusage usage{};
  ~Child() { end(); }
  // Kills the group (a child the worker left behind goes with it) and reaps
  // the worker, waiting at most a few seconds for the kernel to let it go.
  void end() {
    if (pid <= 0 || reaped) return;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    for (int i = 0; i < 100 && !reaped; ++i) {
      const pid_t got = ::wait4(pid, &status, WNOHANG, &usage);
      if (got == pid || (got < 0 && errno != EINTR)) {
        reaped = true;
        break;
      }
      if (pidfd.fd >= 0) {
        pollfd p{pidfd.fd, POLLIN, 0};
        ::poll(&p, 1, 50);
      } else {
        ::usleep(20'000);
      }
    }
  }
};

// Why a worker that sent no complete answer ended.
FileError reader_stopped(const Child& child, const PdfWorkerLimits& limits) {
  if (!child.reaped) return worded(kSignal, "9");
  if (WIFSIGNALED(child.status)) {
    const int sig = WTERMSIG(child.status);
    const double used =
        static_cast<double>(child.usage.ru_utime.tv_sec + child.usage.ru_stime.tv_sec) +
        1e-6 * static_cast<double>(child.usage.ru_utime.tv_usec + child.usage.ru_stime.tv_usec);
    // Past its processor time: SIGXCPU, or SIGKILL at the hard limit.
    if (sig == SIGXCPU || (sig == SIGKILL && used + 0.5 >= static_cast<double>(limits.cpu.count())))
      return worded(kTimeLimit);
    if (sig == SIGSYS) return worded(kForbidden);
    return worded(kSignal, std::to_string(sig));
  }
  const int code = WIFEXITED(child.status) ? WEXITSTATUS(child.status) : -1;
  // A worker that says it ended well without an answer broke the protocol.
  if (code == 0) return worded(kUnusable);
  if (code == pdf_wire::kExitOutOfMemory) return worded(kMemoryLimit);
  if (code == pdf_wire::kExitBadJob) return worded(kOtherVersion);
  if (code == pdf_wire::kExitCannotStart) return worded(kCannotStart, std::strerror(ENOEXEC));
  return worded(kExitStatus, std::to_string(code));
}

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Starts the worker confined: in a process group of its own, with no new
// privileges, killed when the starting thread ends, its socket on 0 and 1,
// stderr to /dev/null, no other descriptor and an empty environment.
// Everything between fork and exec is a plain system call.
std::optional<FileError> start_worker(const std::string& path, const PdfWorkerLimits& limits, int socket,
                                      Child& child) {
  const std::string cpu = std::to_string(limits.cpu.count());
  const std::string memory = std::to_string(limits.memory);
  char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(cpu.c_str()),
                  const_cast<char*>(memory.c_str()), nullptr};
  char* envp[] = {nullptr};
  const Fd null_out(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (null_out.fd < 0) return worded(kCannotStart, std::strerror(errno));
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return worded(kCannotStart, std::strerror(errno));
  if (pid == 0) {
    ::setpgid(0, 0);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(pdf_wire::kExitCannotStart);
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) ::_exit(pdf_wire::kExitCannotStart);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::dup2(socket, 0) < 0 || ::dup2(socket, 1) < 0 || ::dup2(null_out.fd, 2) < 0)
      ::_exit(pdf_wire::kExitCannotStart);
    if (::close_range(3, ~0U, 0) != 0) {
      for (int fd = 3; fd < 65536; ++fd) ::close(fd);
    }
    ::execve(path.c_str(), argv, envp);
    ::_exit(pdf_wire::kExitCannotStart);
  }
  child.pid = pid;
  // Also from this side, so the group exists before anything is sent to it.
  ::setpgid(pid, pid);
  child.pidfd.fd = open_pidfd(pid);
  return std::nullopt;
}

// Sends the job, reads the answer into `reader` and ends the worker. The
// error stands for a worker that ended without a usable answer.
std::optional<FileError> run_job(const pdf_wire::JobFields& job, std::span<const uint8_t> pdf,
                                 AnswerReader& reader, const CancelCheck& cancel) {
  const PdfWorkerLimits limits = pdf_worker_limits();
  const std::filesystem::path found = pdf_worker_path();
  if (found.empty()) return worded(kMissing);
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    return worded(kCannotStart, std::strerror(errno));
  Fd ours(pair[0]), theirs(pair[1]);
  Child child;
  if (auto failed = start_worker(found.string(), limits, theirs.fd, child)) return failed;
  theirs.reset();
  ::fcntl(ours.fd, F_SETFL, ::fcntl(ours.fd, F_GETFL) | O_NONBLOCK);

  uint8_t request[pdf_wire::kJobBytes];
  pdf_wire::put_job(request, job);
  std::size_t sent = 0;
  const std::size_t total = sizeof request + pdf.size();
  auto next_out = [&](std::size_t& n) -> const uint8_t* {
    if (sent < sizeof request) {
      n = sizeof request - sent;
      return request + sent;
    }
    n = total - sent;
    return pdf.data() + (sent - sizeof request);
  };
  // Takes what the socket holds; false once nothing more will come from it.
  auto take = [&]() {
    for (int round = 0; round < 64; ++round) {
      const std::span<uint8_t> into = reader.want();
      if (into.empty()) return false;
      const ssize_t r = ::recv(ours.fd, into.data(), into.size(), 0);
      if (r > 0) {
        reader.advance(static_cast<std::size_t>(r));
        continue;
      }
      if (r < 0 && (errno == EAGAIN || errno == EINTR)) return true;
      return false;
    }
    return true;
  };

  const auto deadline = std::chrono::steady_clock::now() + limits.wall;
  bool ended = false;
  while (reader.state() == AnswerReader::State::Reading && !ended) {
    if (cancel && cancel()) return worded(kCancelled);
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return worded(kTimeLimit);  // the group is killed on return
    pollfd p[2] = {{ours.fd, static_cast<short>(POLLIN | (sent < total ? POLLOUT : 0)), 0},
                   {child.pidfd.fd, POLLIN, 0}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    const int ready =
        ::poll(p, child.pidfd.fd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 50)) + 1);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0 && child.pidfd.fd >= 0) continue;
    if (sent < total && (p[0].revents & POLLOUT)) {
      std::size_t n = 0;
      const uint8_t* from = next_out(n);
      const ssize_t w = ::send(ours.fd, from, std::min<std::size_t>(n, 1 << 20), MSG_NOSIGNAL);
      if (w > 0) sent += static_cast<std::size_t>(w);
      // A worker gone before it read the job is answered by its status.
    }
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) ended = !take();
    // The worker itself ended, whoever else holds the socket: what it sent is
    // in the socket already.
    bool gone = child.pidfd.fd >= 0 && (p[1].revents & POLLIN);
    if (child.pidfd.fd < 0) {
      siginfo_t info{};
      gone = ::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
             info.si_pid == child.pid;
    }
    if (gone && !ended) {
      take();
      ended = true;
    }
  }
  child.end();
  switch (reader.state()) {
    case AnswerReader::State::Complete: return std::nullopt;
    case AnswerReader::State::Unusable: return worded(kUnusable);
    case AnswerReader::State::OtherVersion: return worded(kOtherVersion);
    case AnswerReader::State::Reading: break;
  }
  return reader_stopped(child, limits);
}

pdf_wire::JobFields job_for(pdf_wire::Job kind, std::span<const uint8_t> pdf) {
  pdf_wire::JobFields j;
  j.job = kind;
  j.pdf_bytes = pdf.size();
  std::lock_guard lock(hook_mutex);
  j.fault = static_cast<uint8_t>(worker_fault);
  return j;
}

// [SECTION] Jobs

FileResult<std::vector<PdfPagePlan>> pages_of(AnswerReader& reader, std::optional<FileError> stopped) {
  if (stopped) return err(std::move(*stopped));
  if (reader.failure) return err(std::move(*reader.failure));
  return std::move(reader.pages);
}

FileResult<PdfPageMask> mask_of(AnswerReader& reader, std::optional<FileError> stopped) {
  if (stopped) return err(std::move(*stopped));
  if (reader.failure) return err(std::move(*reader.failure));
  return std::move(reader.mask);
}

// Feeds `answer` through the reader as a socket would, in pieces.
std::optional<FileError> feed(AnswerReader& reader, std::span<const uint8_t> answer) {
  std::size_t at = 0;
  while (reader.state() == AnswerReader::State::Reading && at < answer.size()) {
    const std::span<uint8_t> into = reader.want();
    const std::size_t n = std::min(into.size(), answer.size() - at);
    std::memcpy(into.data(), answer.data() + at, n);
    at += n;
    reader.advance(n);
  }
  switch (reader.state()) {
    case AnswerReader::State::Complete: return std::nullopt;
    case AnswerReader::State::OtherVersion: return worded(kOtherVersion);
    default: return worded(kUnusable);
  }
}

pdf_wire::JobFields mask_job(std::span<const uint8_t> pdf, uint64_t page, uint64_t width, uint64_t height) {
  pdf_wire::JobFields j = job_for(pdf_wire::Job::Mask, pdf);
  j.page = page;
  j.width = width;
  j.height = height;
  return j;
}

}  // namespace

FileResult<std::vector<PdfPagePlan>> pdf_pages_in_worker(std::span<const uint8_t> pdf, uint64_t max_pages,
                                                         const PdfProgress& progress,
                                                         const CancelCheck& cancel) {
  pdf_wire::JobFields j = job_for(pdf_wire::Job::Pages, pdf);
  j.max_pages = max_pages;
  AnswerReader reader(j, progress);
  auto stopped = run_job(j, pdf, reader, cancel);
  return pages_of(reader, std::move(stopped));
}

FileResult<PdfPageMask> pdf_wall_mask_in_worker(std::span<const uint8_t> pdf, uint64_t page, uint64_t width,
                                                uint64_t height, const CancelCheck& cancel) {
  const pdf_wire::JobFields j = mask_job(pdf, page, width, height);
  AnswerReader reader(j, {});
  auto stopped = run_job(j, pdf, reader, cancel);
  return mask_of(reader, std::move(stopped));
}

FileResult<std::vector<PdfPagePlan>> read_pdf_pages_answer(std::span<const uint8_t> answer,
                                                           uint64_t max_pages) {
  pdf_wire::JobFields j;
  j.max_pages = max_pages;
  AnswerReader reader(j, {});
  auto stopped = feed(reader, answer);
  return pages_of(reader, std::move(stopped));
}

FileResult<PdfPageMask> read_pdf_mask_answer(std::span<const uint8_t> answer, uint64_t page, uint64_t width,
                                             uint64_t height) {
  const pdf_wire::JobFields j = mask_job({}, page, width, height);
  AnswerReader reader(j, {});
  auto stopped = feed(reader, answer);
  return mask_of(reader, std::move(stopped));
}

}  // namespace varnoke
