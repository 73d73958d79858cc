#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <varnoke/app/platform/channel.hpp>
#include <varnoke/app/platform/repaint.hpp>
#include <varnoke/core/channel.hpp>
#include <varnoke/core/project.hpp>
#include <varnoke/core/result.hpp>
#include <varnoke/core/text.hpp>
#include <varnoke/io/byte_streams.hpp>
#include <varnoke/io/file_error.hpp>
#include <varnoke/io/project_file.hpp>
#include <varnoke/report/report.hpp>

// The PDF report's job: the "report" thread that builds the report from a copy
// of the project and writes it through a temporary file beside the chosen one,
// and the rules of the report window that need no window.
namespace varnoke {

struct AppState;
class Gui;

namespace texts {
inline constexpr TextPair kReportWindowTitle{"Reporte PDF", "PDF report"};
inline constexpr TextPair kReportLanguage{"Idioma", "Language"};
inline constexpr TextPair kReportAuthor{"Autor", "Author"};
inline constexpr TextPair kReportBands{"Bandas", "Bands"};
inline constexpr TextPair kReportNoBands{"ningún AP tiene una radio activa", "no AP has an enabled radio"};
inline constexpr TextPair kReportSurvey{"Mediciones", "Survey"};
inline constexpr TextPair kReportCompare{"Comparar con la medición activa", "Compare with the active survey"};
inline constexpr TextPair kReportContents{
    "Incluye portada con el sembrado de APs, resumen, todos los mapas por banda (señal, SNR, SINR, APs, "
    "solapamiento y cobertura), zonas con mala cobertura, recomendaciones e inventario de APs.",
    "Includes a cover with the AP placement, a summary, every map per band (signal, SNR, SINR, APs, overlap "
    "and coverage), areas with poor coverage, recommendations and the AP inventory."};
inline constexpr TextPair kReportGenerating{"Generando…", "Generating…"};
inline constexpr TextPair kReportSave{"Guardar PDF…", "Save PDF…"};
inline constexpr TextPair kReportSaveTitle{"Guardar reporte", "Save report"};
inline constexpr TextPair kReportPickBand{"Selecciona al menos una banda.", "Select at least one band."};
inline constexpr TextPair kReportCouldNotStart{"No se pudo iniciar el reporte: {}",
                                               "Could not start the report: {}"};
inline constexpr TextPair kReportCouldNotSave{"No se pudo guardar el reporte: {}",
                                              "Could not save the report: {}"};
inline constexpr TextPair kReportSaved{"Reporte guardado: {} ({} KB).", "Report saved: {} ({} KB)."};
}  // namespace texts

// The one message of the "report" thread: the path as chosen, and the size
// written in KiB (rounded down) or the error text.
struct ReportOutcome {
  std::filesystem::path path;
  std::variant<uint64_t, std::string> result;
};

// The temporary file of a running report, shared by the thread that creates
// it and the shell, which removes it when the program quits mid-report: no
// half report stays behind and the chosen file is left as it was. Thread-safe.
class ReportTempFile {
 public:
  // Creates `temp` exclusively and remembers its name; refuses once abandoned.
  FileResult<std::unique_ptr<ByteWriter>> create(const std::filesystem::path& temp);
  // The write is over (renamed or removed): nothing left to clean up.
  void finished();
  // From now on no temporary file is created; the current one is removed.
  void abandon();
  std::optional<std::filesystem::path> current() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> temp_;
  bool abandoned_ = false;
};

// What the "report" thread owns.
struct ReportJob {
  ReportOptions options;
  Sender<ReportOutcome> sender;
  std::vector<std::shared_ptr<const StoredPlan>> plans;  // one per floor, shared
  Project project;
  std::filesystem::path path;
  std::shared_ptr<RepaintHandle> gui;
  std::shared_ptr<ReportTempFile> temp;
  Lang lang = Lang::Es;  // the interface language at the start, for the program's own failure texts
};

// The running report as the shell keeps it (AppState::report_job).
struct RunningReport {
  Receiver<ReportOutcome> receiver;
  std::shared_ptr<ReportTempFile> temp;
};

// Body of the thread "report": decodes each floor's plan when the builder asks
// for it, builds the report and writes it; answers once (also for anything
// thrown, running out of memory included), then asks for a repaint.
void run_report_job(ReportJob job);

// The report bytes written through a unique temporary file beside `path`
// (created by `temp`) and renamed over it; the size on success.
FileResult<uint64_t> write_report_file(const std::filesystem::path& path, pdf::PdfDocument doc,
                                       ReportTempFile& temp, Lang lang);

// A chosen name without an extension in its last component (no '.' after
// its first character) gets ".pdf"; any other is kept.
std::filesystem::path with_report_extension(std::filesystem::path path);
// "{}-report.pdf" with the project name made a file stem.
std::string suggested_report_name(const std::string& project_name);
// The band list follows the bands in use: bands gone are removed, new ones
// appended ticked, the rest keep their ticks; ordered by band.
void refresh_report_bands(std::vector<std::pair<Band, bool>>& choices, const std::vector<Band>& in_use);
// Whether the current floor of the open project has a survey.
bool report_has_survey(const AppState& state);
// The options of the window's choices: comparison only with a survey on the
// current floor, the ticked bands in order, map width 1400, no date.
ReportOptions report_options_for(const AppState& state);

using ThreadStarter = std::function<Result<Unit, std::string>(std::string, std::function<void()>)>;
// The save dialog, the checks and the thread, as "Save PDF…" asks; every
// outcome but a cancelled dialog is a status notice or a running report.
void start_report(AppState& state, Gui& gui);
void start_report(AppState& state, Gui& gui, const ThreadStarter& start_thread);
// One non-blocking receive of the report's answer, posted as a status notice;
// a thread that ended without answering is a failed report.
void poll_report_outcome(AppState& state);
// On the way out of the program: the running report's temporary file goes.
void abandon_running_report(AppState& state);

}  // namespace varnoke
