#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varnoke/app/shell/status.hpp>
#include <varnoke/core/project.hpp>
#include <varnoke/io/project_file.hpp>

// The open project as the application holds it: the project, one shared plan
// per floor, the undo history, its file and whether it has unsaved changes.
// GUI thread only.
namespace varnoke {

// One floor's stored plan behind a shared read-only handle. `serial` is
// unique to the entry for the run of the program (never reused, unlike an
// address), so the plan texture can tell a new entry from the old one.
// Converts to std::shared_ptr<const StoredPlan> for code that only reads.
struct PlanEntry : StoredPlan {
  uint64_t serial = 0;
};
using PlanHandle = std::shared_ptr<const PlanEntry>;

// A new entry holding `plan`, with the next serial.
PlanHandle make_plan_entry(StoredPlan plan);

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

// Undo and redo together never hold more snapshots than this.
inline constexpr std::size_t kMaxUndoSteps = 200;
// Tagged edits with the same tag closer together than this share a snapshot.
inline constexpr std::chrono::nanoseconds kEditMergeWindow = std::chrono::milliseconds(1500);

struct Document {
  Project project;
  std::vector<PlanHandle> plans;     // one per floor, in floor order
  std::vector<Snapshot> undo_stack;  // oldest first
  std::vector<Snapshot> redo_stack;  // the step undone last at the end
  std::optional<std::filesystem::path> path;  // none until first saved
  std::optional<LastEdit> last_edit;
  bool dirty = false;
};

// A clean document without history; the first floor's plan holds `raster`
// (none: an empty entry), every other floor an empty entry.
Document new_document(Project project, std::optional<RasterBytes> raster,
                      std::optional<std::filesystem::path> path);

// Makes `plans` one entry per floor: surplus entries are dropped from the
// end, missing ones appended empty (each a handle of its own).
void sync_plan_slots(Document& document);

// Replaces the current floor's plan entry by a new one; snapshots holding the
// old entry keep it unchanged.
void set_floor_plan_image(Document& document, StoredPlan plan);

// The current floor's plan entry (never null once slots are in sync).
const PlanHandle& current_plan(const Document& document);

// Floor insertion and removal that keep `plans` in step with the floors.
// Neither records an undo step: the caller does that first.
void insert_floor_with_plan(Document& document, std::size_t index, Floor floor, StoredPlan plan);
// False, changing nothing, for the last remaining floor or an index past the end.
bool remove_floor_with_plan(Document& document, std::size_t index);

// The order every editor follows: record the step, then change `project`,
// so the snapshot holds the state before the edit.
//
// push_undo: appends a snapshot (dropping the oldest past 200), empties the
// redo stack and marks the document dirty. Leaves last_edit alone.
void push_undo(Document& document);
// The plain edit: clears last_edit, then push_undo.
void push_plain_undo(Document& document);
// Records a step unless the previous tagged edit had the same tag less than
// 1.5 s before (a stored time later than `now` counts as no time); either way
// last_edit becomes (tag, now). True when a step was recorded.
bool push_undo_tagged(Document& document, std::string_view tag);
bool push_undo_tagged_at(Document& document, std::string_view tag, SteadyTime now);

// Marks unsaved changes that record no undo step (a floor switch).
inline void mark_dirty(Document& document) {
  document.dirty = true;
}

// Installs the snapshot's project and plans and returns what it replaced.
// Stacks, dirty and last_edit are left alone.
Snapshot restore_snapshot(Document& document, Snapshot snapshot);

// One step back or forward: false, changing nothing, when the stack is empty.
// A step clears last_edit and marks the document dirty.
bool undo_document(Document& document);
bool redo_document(Document& document);

// The file name of the path (lossy UTF-8), else the project's name; " •"
// follows while there are unsaved changes.
std::string document_title(const Document& document);

// "Varnoke Heatmap" without a document, "<document title> — Varnoke Heatmap"
// with one.
std::string window_title(const Document* document);

}  // namespace varnoke
