/*
 * Finds walls in a floor plan image in two background steps, then turns the proposals into project
 * walls. start_wall_detection sends off the mask job; poll_wall_detection, called frame after
 * frame, takes finished answers and starts a detection once a mask is there and the wanted
 * sensitivity differs from that of the last answer. Jobs get their input by value or shared
 * pointer and answer through a channel, so the state is changed by the polling side alone. The
 * detection cache travels with the job and comes back with its answer. apply_wall_proposals ends
 * the round.
 */
#include <varnoke/app/walls/wall_detect.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/look/texts.hpp>
#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/walls/wall_texts.hpp>
#include <varnoke/core/numeric.hpp>
#include <varnoke/io/file_error.hpp>
#include <varnoke/io/plan_import.hpp>
#include <varnoke/io/wall_mask.hpp>

namespace varnoke {
namespace {

// Runs when an answer is taken, not inside the job, so a text of the program's own is translated
// there. Running out of memory wins over both other causes.
std::string error_text(const WallJobError& error) {
  if (error.out_of_memory) return tr(texts::kNotEnoughMemory);
  return error.own ? tr(*error.own) : error.text;
}

// Cancelling reaches only the mask building; a decode that has begun runs to its end even when
// nobody waits for the answer.
WallMaskOutcome build_outcome(const StoredPlan& plan, const CancelCheck& cancel) {
  if (!plan.raster) return WallJobError{false, {}, &texts::kNoPlanImage};
  FileResult<Rgba8Image> decoded = decode_plan_image(plan.raster->ext, plan.raster->bytes);
  if (!decoded) return WallJobError{false, describe_file_error(decoded.error())};
  return build_wall_mask(*decoded, plan.pdf, plan.page, cancel);
}

}  // namespace

// [SECTION] Job bodies

void run_wall_mask_job(WallMaskJob job) {
  const Sender<WallMaskOutcome>& sender = job.sender;
  // Refers to the sender inside the job, so job.sender must stay in place until the guarded work
  // has returned. A newer start drops the receiver, and that is how this job learns to stop.
  const CancelCheck cancel = [&sender] { return sender.receiver_gone(); };
  WallMaskOutcome outcome = guard_wall_job<WallMask>([&]() -> WallMaskOutcome {
    if (!job.plan) return WallJobError{false, {}, &texts::kNoPlanImage};
    return build_outcome(*job.plan, cancel);
  });
  job.plan.reset();
  (void)job.sender.send(std::move(outcome));
  // Let go of the channel before the repaint, so the frame it brings never
  // sees a half-closed job.
  job.sender = Sender<WallMaskOutcome>();
  if (job.gui) job.gui->request_repaint();
}

void run_wall_detect_job(WallDetectJob job) {
  const Sender<DetectionResult>& sender = job.sender;
  const CancelCheck cancel = [&sender] { return sender.receiver_gone(); };
  auto found = guard_wall_job<std::vector<DetectedSegment>>([&]() -> std::vector<DetectedSegment> {
    if (!job.mask) return {};
    const WallMask& mask = *job.mask;
    // A cache fits only the very mask it was made from, so addresses are compared. The new pointer
    // aims at the inner mask but shares ownership of the whole WallMask, which keeps it alive as
    // long as the cache and its address from being used again.
    if (!job.cache || &job.cache->mask() != &mask.mask)
      job.cache = std::make_shared<WallDetectCache>(std::shared_ptr<const InkMask>(job.mask, &mask.mask));
    return to_plan_pixels(mask, job.cache->detect(scale_detect_params(mask.params, job.sensitivity), cancel));
  });
  job.mask.reset();
  DetectionResult result;
  if (auto* segments = std::get_if<std::vector<DetectedSegment>>(&found)) {
    result.segments = std::move(*segments);
    // A stopped detection's cache is whole too, but nobody is left to use it.
    if (!sender.receiver_gone()) result.cache = std::move(job.cache);
  } else {
    // After a failure (memory, most likely) the next job starts afresh.
    result.error = std::get<WallJobError>(std::move(found));
  }
  job.cache.reset();
  (void)job.sender.send(std::move(result));
  job.sender = Sender<DetectionResult>();
  if (job.gui) job.gui->request_repaint();
}

// [SECTION] State

float effective_sensitivity(float sensitivity) {
  // Never returns a NaN: callers compare the result for equality, and a NaN would differ from
  // itself and start a detection after every answer. 1.7 becomes 1, an infinity 0.5.
  return std::isfinite(sensitivity) ? clamp_f(sensitivity, 0.0f, 1.0f) : 0.5f;
}

// [SECTION] Steps

void start_wall_detection(AppState& state, std::shared_ptr<RepaintHandle> gui) {
  if (!state.document) return;
  const Document& doc = *state.document;
  const PlanHandle& plan = current_plan(doc);
  if (!plan || !plan->raster) {
    set_status(state, tr(texts::kNoFloorPlan), true);
    return;
  }
  WallDetectState& d = state.wall_detect;
  // Only the two material choices outlive a restart; mask, proposals and cache begin empty. Floor
  // and plan serial are noted so that apply_wall_proposals can tell whether the plan is still the
  // same.
  WallDetectState fresh;
  fresh.thick_material = d.thick_material;
  fresh.thin_material = d.thin_material;
  fresh.window_open = true;
  fresh.replace_existing = !doc.project.walls.empty();
  fresh.floor = doc.project.active_floor;
  fresh.plan_serial = plan->serial;
  d = std::move(fresh);  // detaches the jobs of an earlier start

  auto channel = make_channel<WallMaskOutcome>();
  WallMaskJob job{std::move(channel.sender), plan, std::move(gui)};
  // The lambda must be mutable, because the job is moved out of its capture when the thread runs
  // it.
  auto spawned = state.spawn_thread("wall-mask",
                                    [job = std::move(job)]() mutable { run_wall_mask_job(std::move(job)); });
  if (spawned)
    d.mask_job = std::move(channel.receiver);
  else
    d.mask_error = spawned.error();
}

void take_wall_detection_answers(AppState& state) {
  WallDetectState& d = state.wall_detect;
  std::optional<WallMaskOutcome> outcome;
  switch (poll_slot(d.mask_job, outcome)) {
    case SlotPoll::Answer:
      if (auto* mask = std::get_if<WallMask>(&*outcome)) {
        d.mask = std::make_shared<const WallMask>(std::move(*mask));
        // The old cache belongs to the mask just replaced.
        d.detect_cache.reset();
      } else
        d.mask_error = error_text(std::get<WallJobError>(*outcome));
      break;
    case SlotPoll::Lost: d.mask_error = format_text(tr(texts::kJobLost), {tr(texts::kJobWallMask)}); break;
    case SlotPoll::Waiting:
    case SlotPoll::Idle: break;
  }

  std::optional<DetectionResult> result;
  std::optional<std::string> failure;
  switch (poll_slot(d.detect_job, result)) {
    case SlotPoll::Answer:
      if (result->error) {
        failure = error_text(*result->error);
      } else {
        d.proposals = std::move(result->segments);
        // The cache is kept only if it was made from the mask held now; otherwise the next job
        // builds its own.
        if (result->cache && d.mask && &result->cache->mask() == &d.mask->mask)
          d.detect_cache = std::move(result->cache);
      }
      break;
    case SlotPoll::Lost: failure = tr(texts::kDetectionLostCause); break;
    case SlotPoll::Waiting:
    // With no news the function ends here, so what follows runs only for an answer or a lost job.
    case SlotPoll::Idle: return;
  }
  // Recorded on failure too, so the same sensitivity is not retried in every
  // frame; moving the slider tries again.
  d.proposals_sensitivity = d.detect_sensitivity;
  if (failure) {
    // The sensitivity now counts as answered, so proposals left from an earlier one would pass for
    // current and could be added.
    d.proposals.clear();
    set_status(state, format_text(tr(texts::kDetectionFailed), {*failure}), true);
  }
}

// Runs one detection at a time. If the slider goes from 0.4 to 0.6 while the job for 0.4 works,
// nothing starts; once its answer records 0.4, the next check sees 0.6 and starts again.
void start_due_wall_detection(AppState& state, std::shared_ptr<RepaintHandle> gui) {
  WallDetectState& d = state.wall_detect;
  if (!d.window_open || d.detect_job || !d.mask) return;
  const float sensitivity = effective_sensitivity(d.sensitivity);
  if (d.proposals_sensitivity && *d.proposals_sensitivity == sensitivity) return;
  auto channel = make_channel<DetectionResult>();
  // The cache goes with the job; a job that cannot start hands it back.
  WallDetectJob job{std::move(channel.sender), d.mask, std::move(gui), sensitivity, d.detect_cache};
  auto spawned = state.spawn_thread(
      "wall-detect", [job = std::move(job)]() mutable { run_wall_detect_job(std::move(job)); });
  if (!spawned) {
    // A failed start is tried again at the next poll, so the message is set only for the first of
    // a run of failures.
    if (!d.detect_start_failed)
      set_status(state, format_text(tr(texts::kDetectionStartFailed), {spawned.error()}), true);
    d.detect_start_failed = true;
    return;
  }
  d.detect_start_failed = false;
  d.detect_cache.reset();  // the job holds it now
  // Kept apart from proposals_sensitivity, which may only change when the answer arrives.
  d.detect_sensitivity = sensitivity;
  d.detect_job = std::move(channel.receiver);
}

// Answers come first: a mask that has just arrived, or a slot just freed, can then lead to a new
// detection in the same call.
void poll_wall_detection(AppState& state, std::shared_ptr<RepaintHandle> gui) {
  take_wall_detection_answers(state);
  start_due_wall_detection(state, std::move(gui));
}

// [SECTION] Proposals

float thick_wall_threshold(std::span<const DetectedSegment> proposals) {
  // The threshold is 1.35 times the median thickness, the upper middle one for an even count.
  // Thicknesses 10, 10, 12 and 30 give 12 * 1.35 = 16.2, so only the last is thick. The copy is
  // there because nth_element reorders what it works on.
  if (proposals.empty()) return FLT_MAX;
  std::vector<float> thickness;
  thickness.reserve(proposals.size());
  for (const DetectedSegment& s : proposals) thickness.push_back(s.thickness);
  const auto middle = thickness.begin() + static_cast<std::ptrdiff_t>(thickness.size() / 2);
  std::nth_element(thickness.begin(), middle, thickness.end(), total_less);
  return 1.35f * *middle;
}

// A thickness equal to the threshold is thick; a NaN fails the comparison and is thin.
ProposalKind proposal_kind(const DetectedSegment& proposal, float threshold) {
  return proposal.thickness >= threshold ? ProposalKind::Thick : ProposalKind::Thin;
}

std::size_t count_thick(std::span<const DetectedSegment> proposals) {
  const float threshold = thick_wall_threshold(proposals);
  return static_cast<std::size_t>(std::count_if(
      proposals.begin(), proposals.end(),
      [&](const DetectedSegment& s) { return proposal_kind(s, threshold) == ProposalKind::Thick; }));
}

// Replaces ids that no longer name a material by the first in the library. With an empty library
// the ids stay, and add_proposals_block reports NoMaterials if nothing earlier blocks.
void repair_detect_materials(WallDetectState& detect, const MaterialLibrary& materials) {
  if (materials.materials.empty()) return;
  auto known = [&](uint32_t id) {
    return std::any_of(materials.materials.begin(), materials.materials.end(),
                       [id](const Material& m) { return m.id == id; });
  };
  if (!known(detect.thick_material)) detect.thick_material = materials.materials.front().id;
  if (!known(detect.thin_material)) detect.thin_material = materials.materials.front().id;
}

AddBlock add_proposals_block(const WallDetectState& detect, const MaterialLibrary& materials) {
  if (detect.proposals.empty()) return AddBlock::NoProposals;
  if (detect.mask_job || detect.detect_job) return AddBlock::Busy;
  // The slider value is compared after clamping, so moving from 1.0 to 1.2 does not make the
  // proposals stale.
  if (!detect.proposals_sensitivity ||
      *detect.proposals_sensitivity != effective_sensitivity(detect.sensitivity))
    return AddBlock::Stale;
  if (materials.materials.empty()) return AddBlock::NoMaterials;
  return AddBlock::None;
}

std::size_t apply_wall_proposals(AppState& state) {
  if (!state.document) return 0;
  Document& doc = *state.document;
  Project& project = doc.project;
  WallDetectState& d = state.wall_detect;
  // Must come before the walls are built, which copy these ids.
  repair_detect_materials(d, project.materials);
  if (add_proposals_block(d, project.materials) != AddBlock::None) return 0;
  if (project.active_floor != d.floor || current_plan(doc)->serial != d.plan_serial) {
    // The proposals were found on another plan: adding them here would put
    // walls where that plan has none.
    d.window_open = false;
    d.proposals.clear();
    return 0;
  }

  const float threshold = thick_wall_threshold(d.proposals);
  const bool calibrated = project.plan.calibration && calibration_usable(*project.plan.calibration);
  const float ppm = pixels_per_metre(project.plan);
  std::vector<Wall> added;
  added.reserve(d.proposals.size());
  for (const DetectedSegment& s : d.proposals) {
    Wall wall;
    wall.material = proposal_kind(s, threshold) == ProposalKind::Thick ? d.thick_material : d.thin_material;
    // At 50 pixels per metre an end at x = 200 lands at 4 m, and a thickness of 6 pixels becomes
    // 12 cm. A thickness that is not finite leaves the wall's default.
    if (calibrated) {
      wall.segment = {{s.x1 / ppm, s.y1 / ppm}, {s.x2 / ppm, s.y2 / ppm}};
      const float cm = round_half_away(s.thickness / ppm * 100.0f);
      if (std::isfinite(cm)) wall.thickness_cm = clamp_f(cm, 1.0f, 100.0f);
    } else {
      // Without a usable calibration each pixel counts as 0.05 m, so x = 200 lands at 10 m. The
      // thickness is not converted and keeps its default.
      wall.segment = {{s.x1 * 0.05f, s.y1 * 0.05f}, {s.x2 * 0.05f, s.y2 * 0.05f}};
    }
    added.push_back(wall);
  }

  // Has to precede the first change to the walls, or undo would not bring the old ones back.
  push_plain_undo(doc);
  if (d.replace_existing) {
    project.walls.clear();
    // A selected wall would refer to one that has just been removed.
    if (std::holds_alternative<SelectWall>(state.selection)) state.selection = std::monostate{};
  }
  project.walls.insert(project.walls.end(), added.begin(), added.end());
  d.window_open = false;
  d.proposals.clear();
  set_status(state, format_text(tr(texts::kWallsAdded), {std::to_string(added.size())}), false);
  return added.size();
}

}  // namespace varnoke
