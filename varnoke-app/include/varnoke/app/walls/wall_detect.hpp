#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <varnoke/app/platform/channel.hpp>
#include <varnoke/app/platform/repaint.hpp>
#include <varnoke/app/platform/thread.hpp>
#include <varnoke/core/project.hpp>
#include <varnoke/core/walldetect.hpp>
#include <varnoke/io/project_file.hpp>

// Wall detection from the current floor's plan: the "wall-mask" and
// "wall-detect" jobs, their answers in the frame, and turning the proposals
// into walls. Everything but the job bodies runs on the GUI thread.
//
// [SECTION] Messages and jobs
// [SECTION] State
// [SECTION] Steps
// [SECTION] Proposals
namespace varnoke {

struct AppState;

// [SECTION] Messages and jobs

// Why a job gave no result. Formatted on the GUI thread, in the interface
// language of that moment.
struct WallJobError {
  bool out_of_memory = false;
  std::string text;               // the cause otherwise, when not `own`
  const TextPair* own = nullptr;  // a cause the program words itself
  bool operator==(const WallJobError&) const = default;
};

// The one message of a "wall-mask" job.
using WallMaskOutcome = std::variant<WallMask, WallJobError>;

// The one message of a "wall-detect" job: the pieces in plan-image pixels,
// or why there are none, and on success the job's detection cache handed
// back for the next job.
struct DetectionResult {
  std::vector<DetectedSegment> segments;
  std::optional<WallJobError> error;
  std::shared_ptr<WallDetectCache> cache;
};

// What the "wall-mask" thread owns. The plan is the document's own
// read-only entry, shared, never copied.
struct WallMaskJob {
  Sender<WallMaskOutcome> sender;
  std::shared_ptr<const StoredPlan> plan;
  std::shared_ptr<RepaintHandle> gui;
};

// What a "wall-detect" thread owns: the mask shared with the state, and the
// detection cache of that mask (none at first), which passes from job to
// job through the state and is used by one of them at a time.
struct WallDetectJob {
  Sender<DetectionResult> sender;
  std::shared_ptr<const WallMask> mask;
  std::shared_ptr<RepaintHandle> gui;
  float sensitivity = 0.5f;
  std::shared_ptr<WallDetectCache> cache;
};

// Runs `work`; a failed allocation becomes the out-of-memory error and any
// other exception its text, so no job ends without an answer.
template <typename T, typename Work>
std::variant<T, WallJobError> guard_wall_job(Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return WallJobError{true, {}};
  } catch (const std::exception& e) {
    return WallJobError{false, e.what()};
  } catch (...) {
    return WallJobError{false, {}, &texts::kUnknownError};
  }
}

// Body of "wall-mask": decodes the plan and builds its mask (a decode
// failure answers the FileError's text), sends the one outcome and asks for
// a repaint. Stops early once nobody listens.
void run_wall_mask_job(WallMaskJob job);
// Body of "wall-detect": detection at the job's sensitivity through the
// job's cache (a new one when it has none for its mask), pieces scaled to
// plan pixels, one answer, a repaint. Stops early once nobody listens.
void run_wall_detect_job(WallDetectJob job);

// [SECTION] State

// The slider value a detection runs at: clamped to 0..1, a non-finite value
// read as 0.5 (NaN never equals itself, so it would restart forever).
float effective_sensitivity(float sensitivity);

// Wall detection in AppState. Reset to these values by set_document and by a
// floor or plan change; dropping the receivers detaches running jobs.
struct WallDetectState {
  std::optional<Receiver<WallMaskOutcome>> mask_job;
  float detect_sensitivity = 0.5f;  // of the running detect_job
  std::optional<Receiver<DetectionResult>> detect_job;
  std::vector<DetectedSegment> proposals;  // plan-image pixels
  std::optional<std::string> mask_error;
  std::optional<float> proposals_sensitivity;
  std::shared_ptr<const WallMask> mask;
  // What detection keeps of `mask` between jobs; the running job holds it.
  std::shared_ptr<WallDetectCache> detect_cache;
  float sensitivity = 0.5f;
  uint32_t thick_material = 5;
  uint32_t thin_material = 1;
  bool window_open = false;
  bool replace_existing = false;
  // The floor and plan entry detection started on: proposals are added to
  // that floor only.
  uint64_t floor = 0;
  uint64_t plan_serial = 0;
  // A "wall-detect" start failed and was reported; the next success clears it.
  bool detect_start_failed = false;
};

// [SECTION] Steps

// Opens the Detect walls window for the current floor and starts "wall-mask"
// through state.spawn_thread. No document: nothing. A floor without a plan
// image: the error notice, nothing else changes.
void start_wall_detection(AppState& state, std::shared_ptr<RepaintHandle> gui);

// Frame step 6.5-6.6: one receive of the mask slot, then of the detection
// slot. A failed or lost detection empties the proposals, records the job's
// sensitivity (so it is not retried at that value) and posts an error notice.
void take_wall_detection_answers(AppState& state);
// Frame step 7: with the window open, no detection running, a mask and
// proposals missing or made at another sensitivity, starts "wall-detect".
// A failed start is retried next frame and reported once per run of failures.
void start_due_wall_detection(AppState& state, std::shared_ptr<RepaintHandle> gui);
// Both, in that order.
void poll_wall_detection(AppState& state, std::shared_ptr<RepaintHandle> gui);

// [SECTION] Proposals

enum class ProposalKind : uint8_t { Thick, Thin };

// 1.35 times the upper median thickness (IEEE total order); the largest
// finite float for no pieces, so none is thick.
float thick_wall_threshold(std::span<const DetectedSegment> proposals);
// Thick when at least the threshold; a NaN thickness is thin.
ProposalKind proposal_kind(const DetectedSegment& proposal, float threshold);
// How many pieces are thick under their own threshold.
std::size_t count_thick(std::span<const DetectedSegment> proposals);

// Material ids that name no material become the first material's id, so the
// pickers show what adding gives. An empty library changes nothing.
void repair_detect_materials(WallDetectState& detect, const MaterialLibrary& materials);

// Why "Add {} walls" is disabled, if it is.
enum class AddBlock : uint8_t { None, NoProposals, Busy, Stale, NoMaterials };
AddBlock add_proposals_block(const WallDetectState& detect, const MaterialLibrary& materials);

// Adds every proposal as a wall of the current floor in one undo step
// (replacing the floor's walls when asked, which clears a wall selection),
// closes the window and posts the count. Refused, with the window closed and
// the proposals dropped but no undo step, when the current floor or its plan
// is not the one detection ran on; refused without change while adding is
// blocked. Returns the number of walls added.
std::size_t apply_wall_proposals(AppState& state);

}  // namespace varnoke
