#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <varnoke/app/platform/channel.hpp>
#include <varnoke/core/text.hpp>
#include <varnoke/io/plan_import.hpp>
#include <varnoke/io/project_file.hpp>

// Reading a file the user picked (a plan to import or to put in place of the
// current floor's, a project to open) off the window's thread, as the wall
// detection does: the window keeps drawing, shows the pages done and can
// cancel. The document changes only when the answer arrives whole, on the
// window's thread.
namespace varnoke {

struct AppState;
class Gui;

enum class FileJobKind : uint8_t { NewProjectFromPlan, AddFloors, OpenProject, ReplacePlan };

// Shared by the job's thread (writes) and the frame (reads).
struct FileJobProgress {
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> total{0};
  std::atomic<bool> cancelled{false};
};

// Plans (new project, new floors), a project, or the one plan of a
// replacement (a PDF's first page).
using FileJobAnswer =
    std::variant<FileResult<std::vector<ImportedPlan>>, FileResult<ProjectFile>, FileResult<ImportedPlan>>;

// A running job; a present AppState::file_job means one runs.
struct FileJob {
  FileJobKind kind = FileJobKind::OpenProject;
  std::filesystem::path path;
  bool above = false;            // AddFloors: the new floors go above the current one
  uint64_t document_serial = 0;  // the document it was started on
  uint64_t floor = 0;            // the current floor when it started (ReplacePlan's)
  std::shared_ptr<FileJobProgress> progress;
  std::optional<Receiver<FileJobAnswer>> answer;
};

// Starts the job, or (with one already running) does nothing. When no thread
// can start, the file is read here, on the window's thread.
void start_file_job(AppState& state, Gui& gui, FileJobKind kind, const std::filesystem::path& path,
                    bool above = false);
// Takes the job's answer when it came and applies it (one receive a frame).
void take_file_job_answer(AppState& state, Gui& gui);
// Ends the job at once: its PDF worker is killed, the document stays as it was.
void cancel_file_job(AppState& state);

// "3 / 12" once the job knows its pages, else empty.
std::string file_job_pages_text(const FileJobProgress& progress);
// What the job's window says it is doing, from its first frame: "Pages:
// 0 / 6" once the pages are counted, "Reading…" until then.
std::string file_job_progress_text(const FileJobProgress& progress);

namespace texts {
inline constexpr TextPair kImportingPlan{"Importando el plano…", "Importing the floor plan…"};
inline constexpr TextPair kOpeningProject{"Abriendo el proyecto…", "Opening the project…"};
inline constexpr TextPair kPagesDone{"Páginas: {}", "Pages: {}"};
inline constexpr TextPair kReadingFile{"Leyendo…", "Reading…"};
inline constexpr TextPair kPlanImportCancelled{"Importación cancelada.", "Import cancelled."};
inline constexpr TextPair kOpenCancelled{"Apertura cancelada.", "Opening cancelled."};
inline constexpr TextPair kJobFileRead{"Lectura del archivo", "File reading"};
}  // namespace texts

}  // namespace varnoke
