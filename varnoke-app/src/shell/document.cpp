#include <varnoke/app/shell/document.hpp>

#include <atomic>
#include <utility>

#include <varnoke/app/look/text_util.hpp>
#include <varnoke/app/look/texts.hpp>

namespace varnoke {
namespace {

Snapshot snapshot_of(const Document& document) {
  return Snapshot{clone_project(document.project), document.plans};
}

bool step(Document& document, std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
  if (from.empty()) return false;
  Snapshot snapshot = std::move(from.back());
  from.pop_back();
  to.push_back(restore_snapshot(document, std::move(snapshot)));
  document.last_edit.reset();
  document.dirty = true;
  return true;
}

}  // namespace

PlanHandle make_plan_entry(StoredPlan plan) {
  // Serials start at 1 so that 0 never names an entry.
  static std::atomic<uint64_t> next_serial{1};
  auto entry = std::make_shared<PlanEntry>();
  static_cast<StoredPlan&>(*entry) = std::move(plan);
  entry->serial = next_serial.fetch_add(1, std::memory_order_relaxed);
  return entry;
}

Document new_document(Project project, std::optional<RasterBytes> raster,
                      std::optional<std::filesystem::path> path) {
  Document document;
  document.project = std::move(project);
  StoredPlan first;
  first.raster = std::move(raster);
  document.plans.push_back(make_plan_entry(std::move(first)));
  document.path = std::move(path);
  sync_plan_slots(document);
  return document;
}

void sync_plan_slots(Document& document) {
  const std::size_t floors = document.project.floor_count();
  if (document.plans.size() > floors) document.plans.resize(floors);
  while (document.plans.size() < floors) document.plans.push_back(make_plan_entry(StoredPlan{}));
  // A null handle would break every reader; give it an empty entry instead.
  for (PlanHandle& plan : document.plans)
    if (!plan) plan = make_plan_entry(StoredPlan{});
}

void set_floor_plan_image(Document& document, StoredPlan plan) {
  sync_plan_slots(document);
  document.plans[document.project.active_floor] = make_plan_entry(std::move(plan));
}

const PlanHandle& current_plan(const Document& document) {
  return document.plans.at(document.project.active_floor);
}

void insert_floor_with_plan(Document& document, std::size_t index, Floor floor, StoredPlan plan) {
  sync_plan_slots(document);
  const std::size_t at = std::min(index, document.project.floor_count());
  insert_floor(document.project, at, std::move(floor));
  document.plans.insert(document.plans.begin() + static_cast<std::ptrdiff_t>(at),
                        make_plan_entry(std::move(plan)));
}

bool remove_floor_with_plan(Document& document, std::size_t index) {
  sync_plan_slots(document);
  if (!remove_floor(document.project, index)) return false;
  document.plans.erase(document.plans.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

void push_undo(Document& document) {
  if (document.undo_stack.size() >= kMaxUndoSteps)
    document.undo_stack.erase(document.undo_stack.begin(),
                              document.undo_stack.begin() +
                                  static_cast<std::ptrdiff_t>(document.undo_stack.size() - kMaxUndoSteps + 1));
  document.undo_stack.push_back(snapshot_of(document));
  document.redo_stack.clear();
  document.dirty = true;
}

void push_plain_undo(Document& document) {
  document.last_edit.reset();
  push_undo(document);
}

bool push_undo_tagged_at(Document& document, std::string_view tag, SteadyTime now) {
  bool merges = false;
  if (document.last_edit && document.last_edit->tag == tag) {
    const auto elapsed = now > document.last_edit->time ? now - document.last_edit->time : SteadyTime::duration{};
    merges = elapsed < kEditMergeWindow;
  }
  if (!merges) push_undo(document);
  // A merged edit right after a save records no step, yet the file is stale.
  document.dirty = true;
  document.last_edit = LastEdit{std::string(tag), now};
  return !merges;
}

bool push_undo_tagged(Document& document, std::string_view tag) {
  return push_undo_tagged_at(document, tag, std::chrono::steady_clock::now());
}

Snapshot restore_snapshot(Document& document, Snapshot snapshot) {
  Snapshot replaced{std::move(document.project), std::move(document.plans)};
  document.project = std::move(snapshot.project);
  document.plans = std::move(snapshot.plans);
  // Snapshots taken before a floor was added or removed elsewhere still
  // hold one plan per floor; this only guards against a broken one.
  sync_plan_slots(document);
  return replaced;
}

bool undo_document(Document& document) {
  return step(document, document.undo_stack, document.redo_stack);
}

bool redo_document(Document& document) {
  return step(document, document.redo_stack, document.undo_stack);
}

std::string document_title(const Document& document) {
  std::string title;
  const std::string file_name = document.path ? document.path->filename().string() : std::string();
  if (!file_name.empty() && file_name != "..")
    title = lossy_utf8(file_name);
  else
    title = document.project.name;
  if (document.dirty) title += texts::kDirtyMarker;
  return title;
}

std::string window_title(const Document* document) {
  if (document == nullptr) return texts::kProgramName;
  return document_title(*document) + texts::kTitleSeparator + texts::kProgramName;
}

}  // namespace varnoke
