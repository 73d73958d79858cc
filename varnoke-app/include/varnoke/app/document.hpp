#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <varnoke/app/status.hpp>
#include <varnoke/core/project.hpp>
#include <varnoke/io/project_file.hpp>

// The open project as the application holds it: the project, one shared plan
// per floor, the undo history, its file and whether it has unsaved changes.
namespace varnoke {

using PlanHandle = std::shared_ptr<const StoredPlan>;

// One undo or redo entry: a full copy of the project, plans shared by handle.
struct Snapshot {
  Project project;
  std::vector<PlanHandle> plans;
};

// The tag and monotonic time of the last tagged edit.
struct LastEdit {
  std::string tag;
  SteadyTime time{};
};

inline constexpr std::size_t kMaxUndoSteps = 200;

struct Document {
  Project project;
  std::vector<PlanHandle> plans;     // one per floor, in floor order
  std::vector<Snapshot> undo_stack;  // oldest first
  std::vector<Snapshot> redo_stack;
  std::optional<std::filesystem::path> path;  // none until first saved
  std::optional<LastEdit> last_edit;
  bool dirty = false;
};

// The file name of the path (lossy UTF-8), else the project's name; " •"
// follows while there are unsaved changes.
std::string document_title(const Document& document);

// "Varnoke Heatmap" without a document, "<document title> — Varnoke Heatmap"
// with one.
std::string window_title(const Document* document);

}  // namespace varnoke
