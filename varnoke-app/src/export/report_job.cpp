#include <varnoke/app/export/report_job.hpp>

#include <varnoke/io/file_names.hpp>

#include <algorithm>
#include <ostream>
#include <streambuf>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/look/text_util.hpp>
#include <varnoke/app/platform/gui.hpp>
#include <varnoke/app/platform/thread.hpp>
#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/shell/shell.hpp>
#include <varnoke/app/look/texts.hpp>
#include <varnoke/io/files.hpp>
#include <varnoke/io/plan_import.hpp>

namespace varnoke {
namespace {

// An output stream buffer over a ByteWriter that keeps the first error, so
// write_pdf can stream the file instead of building its bytes first.
class WriterBuf final : public std::streambuf {
 public:
  explicit WriterBuf(ByteWriter& w) : w_(w) {}
  std::optional<FileError> error;
  uint64_t written = 0;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (error) return 0;
    if (auto r = w_.write(s, static_cast<std::size_t>(n)); !r) {
      error = r.error();
      return 0;
    }
    written += static_cast<uint64_t>(n);
    return n;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }

 private:
  ByteWriter& w_;
};

}  // namespace

// [SECTION] The temporary file

FileResult<std::unique_ptr<ByteWriter>> ReportTempFile::create(const std::filesystem::path& temp) {
  // Created under the lock, so that abandon() either sees the name or stops
  // the creation: no file can appear after the program has cleaned up.
  std::lock_guard lock(mutex_);
  if (abandoned_) return err(FileError::io("the program is closing"));
  auto created = create_new_file_writer(temp);
  if (created) temp_ = temp;
  return created;
}

void ReportTempFile::finished() {
  std::lock_guard lock(mutex_);
  temp_.reset();
}

void ReportTempFile::abandon() {
  std::lock_guard lock(mutex_);
  abandoned_ = true;
  if (!temp_) return;
  std::error_code ignored;
  std::filesystem::remove(*temp_, ignored);
  temp_.reset();
}

std::optional<std::filesystem::path> ReportTempFile::current() const {
  std::lock_guard lock(mutex_);
  return temp_;
}

// [SECTION] The thread

FileResult<uint64_t> write_report_file(const std::filesystem::path& path, pdf::PdfDocument doc,
                                       ReportTempFile& temp, Lang lang) {
  uint64_t bytes = 0;
  const FileContent content = [&](ByteWriter& w) -> FileResult<Unit> {
    WriterBuf buf(w);
    std::ostream out(&buf);
    pdf::write_pdf(std::move(doc), out);
    out.flush();
    if (buf.error) return err(*buf.error);
    if (!out) return err(FileError::io(texts::kReportNotWritten.in(lang)));
    bytes = buf.written;
    return Unit{};
  };
  auto written =
      write_export_file(path, content, [&](const std::filesystem::path& p) { return temp.create(p); });
  temp.finished();
  if (!written) return err(std::move(written).error());
  return bytes;
}

void run_report_job(ReportJob job) {
  using Result = std::variant<uint64_t, std::string>;
  ReportOutcome outcome{job.path, uint64_t{0}};
  // Everything thrown, std::bad_alloc included, becomes a failed report: the
  // program and its unsaved project go on.
  outcome.result = run_guarded<Result>(
      [&]() -> Result {
        const PlanSource plans = [&](std::size_t floor) -> std::shared_ptr<const Rgba8Image> {
          if (floor >= job.plans.size() || !job.plans[floor] || !job.plans[floor]->raster) return nullptr;
          const RasterBytes& raster = *job.plans[floor]->raster;
          auto decoded = decode_plan_image(raster.ext, raster.bytes);
          if (!decoded) return nullptr;  // drawn without a plan, no message
          return std::make_shared<const Rgba8Image>(std::move(decoded).value());
        };
        auto written = write_report_file(job.path, build_report_document(job.options, job.project, plans),
                                         *job.temp, job.lang);
        if (!written) {
          const FileError& e = written.error();
          return e.kind == FileError::Kind::Io ? e.message : describe_file_error(e);
        }
        return *written >> 10;
      },
      [](std::string what) -> Result { return what; }, job.lang);
  job.project = Project{};
  job.plans.clear();
  job.sender.send(std::move(outcome));  // dropped when nobody waits any more
  if (job.gui) job.gui->request_repaint();
}

// [SECTION] Window rules

std::filesystem::path with_report_extension(std::filesystem::path path) {
  return with_default_extension(path, "pdf");
}

std::string suggested_report_name(const std::string& project_name) {
  return sanitize_file_stem(project_name) + "-report.pdf";
}

void refresh_report_bands(std::vector<std::pair<Band, bool>>& choices, const std::vector<Band>& in_use) {
  std::erase_if(choices, [&](const auto& c) {
    return std::find(in_use.begin(), in_use.end(), c.first) == in_use.end();
  });
  for (Band b : in_use)
    if (std::none_of(choices.begin(), choices.end(), [&](const auto& c) { return c.first == b; }))
      choices.emplace_back(b, true);
  std::stable_sort(choices.begin(), choices.end(),
                   [](const auto& a, const auto& b) { return band_index(a.first) < band_index(b.first); });
}

bool report_has_survey(const AppState& state) {
  return state.document && !state.document->project.surveys.empty();
}

ReportOptions report_options_for(const AppState& state) {
  ReportOptions options;
  options.compare_with_survey = state.report_compare && report_has_survey(state);
  options.survey_index = state.active_survey;
  for (const auto& [band, ticked] : state.report_bands)
    if (ticked) options.bands.push_back(band);
  options.author = state.report_author;
  options.map_width_px = 1400;
  options.english = state.report_english;
  return options;
}

// [SECTION] Start, answer and exit

void start_report(AppState& state, Gui& gui) {
  start_report(state, gui, spawn_named_thread);
}

void start_report(AppState& state, Gui& gui, const ThreadStarter& start_thread) {
  if (!state.document) return;
  if (wait_for_typing(state, [start_thread](AppState& s, Gui& g) { start_report(s, g, start_thread); }))
    return;
  const Document& doc = *state.document;
  // The band choice is checked first: a refusal after the dialog was
  // answered wastes the user's pick of a file.
  ReportOptions options = report_options_for(state);
  if (options.bands.empty() && !state.report_bands.empty()) {
    set_status(state, tr(texts::kReportPickBand), true);
    return;
  }
  const auto chosen = dialog_path(state, gui.file_dialogs().save_file(tr(texts::kReportSaveTitle),
                                                                      suggested_report_name(doc.project.name),
                                                                      {FileFilter{"PDF", {"pdf"}}}));
  if (!chosen) return;

  auto [sender, receiver] = make_channel<ReportOutcome>();
  ReportJob job;
  job.options = std::move(options);
  job.sender = std::move(sender);
  job.plans.assign(doc.plans.begin(), doc.plans.end());
  job.project = clone_project(doc.project);
  job.path = with_report_extension(*chosen);
  job.gui = gui.repaint_handle();
  job.temp = std::make_shared<ReportTempFile>();
  job.lang = ui_lang();
  auto temp = job.temp;
  auto shared_job = std::make_shared<ReportJob>(std::move(job));
  auto started = start_thread("report", [shared_job] { run_report_job(std::move(*shared_job)); });
  if (!started) {
    set_status(state, format_text(tr(texts::kReportCouldNotStart), {started.error()}), true);
    return;
  }
  state.report_job = RunningReport{std::move(receiver), std::move(temp)};
}

void poll_report_outcome(AppState& state) {
  if (!state.report_job) return;
  TryRecv<ReportOutcome> got = state.report_job->receiver.try_recv();
  if (got.status == RecvStatus::Empty) return;
  state.report_job.reset();
  if (got.status == RecvStatus::Disconnected) {
    report_lost_job(state, texts::kJobReport);
    return;
  }
  const ReportOutcome& o = *got.value;
  if (const auto* kib = std::get_if<uint64_t>(&o.result))
    set_status(state, format_text(tr(texts::kReportSaved), {path_text(o.path), std::to_string(*kib)}), false);
  else
    set_status(state, format_text(tr(texts::kReportCouldNotSave), {std::get<std::string>(o.result)}), true);
}

void abandon_running_report(AppState& state) {
  if (state.report_job && state.report_job->temp) state.report_job->temp->abandon();
}

}  // namespace varnoke
