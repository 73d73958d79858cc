/*
 * Applies one frame of pointer input to the active tool, editing the document, the selection or
 * the view. run_canvas_tools picks the tool; Select spreads a drag over frames through state.drag,
 * while Walls and Scale keep their first point in the state between clicks. Edits to the project
 * push an undo step before the change, and a whole drag shares the one pushed at its start.
 * Markers are found again by id each frame, and wall ends by index, so no pointer into the project
 * outlives a frame.
 */
#include <varnoke/app/canvas/canvas_tools.hpp>

#include <varnoke/core/ids.hpp>

#include <algorithm>
#include <cmath>
#include <variant>

#include <varnoke/app/canvas/canvas_hit.hpp>
#include <varnoke/app/canvas/canvas_texts.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/core/invariant.hpp>
#include <varnoke/core/numeric.hpp>

namespace varnoke {
namespace {

constexpr float kRadToDeg = 57.29578f;
// A wall must be longer than 1 mm, so clicking the anchor again adds no wall.
constexpr float kMinWallLengthM = 0.001f;

Channel default_channel(Band band, uint16_t number, ChannelWidth width) {
  auto checked = validate_channel(band, number, width);
  const Channel* channel = std::get_if<Channel>(&checked);
  // Catches a wrong edit to the channel tables in default_radios before such a radio reaches the
  // project.
  require(channel != nullptr, "default channels are valid");
  return *channel;
}

Vec2 add(Vec2 a, Vec2 b) {
  return {a.x + b.x, a.y + b.y};
}
Vec2 sub(Vec2 a, Vec2 b) {
  return {a.x - b.x, a.y - b.y};
}

// The pointer leads into project.aps and is good only until that list grows or shrinks; null when
// no access point has the id.
AccessPoint* find_ap(Project& project, uint32_t id) {
  for (AccessPoint& ap : project.aps)
    if (ap.id == id) return &ap;
  return nullptr;
}

// Null as well when the selection names an access point that is gone, so callers need one check
// for both cases.
const AccessPoint* selected_ap(const AppState& state, const Project& project) {
  const auto* sel = std::get_if<SelectAccessPoint>(&state.selection);
  if (sel == nullptr) return nullptr;
  for (const AccessPoint& ap : project.aps)
    if (ap.id == sel->id) return &ap;
  return nullptr;
}

Measurement* find_measurement(Project& project, std::size_t active_survey, uint32_t id) {
  // Ids are looked up in the active survey only, and an active_survey past the end finds nothing.
  if (active_survey >= project.surveys.size()) return nullptr;
  for (Measurement& m : project.surveys[active_survey].measurements)
    if (m.id == id) return &m;
  return nullptr;
}

std::optional<Vec2> measurement_position(const Project& project, std::size_t active_survey, uint32_t id) {
  if (active_survey >= project.surveys.size()) return std::nullopt;
  for (const Measurement& m : project.surveys[active_survey].measurements)
    if (m.id == id) return m.position;
  return std::nullopt;
}

void pan_by(CanvasView& view, Vec2 delta) {
  view.pan = add(view.pan, delta);
}

// Something chosen on the plan is shown in its editor, which the Properties
// tab holds: from the Survey tab the chosen point would stay out of sight.
void choose_on_plan(AppState& state, Selection chosen) {
  state.selection = std::move(chosen);
  state.right_tab = RightPanelTab::Properties;
}

// Select tool, drag start: by priority at the press position.
void start_select_drag(AppState& state, Document& doc, const CanvasTransform& t, Vec2 press) {
  Project& project = doc.project;
  // The aim handle comes before every marker, so a marker lying under the handle does not take the
  // press meant for aiming.
  if (const AccessPoint* ap = selected_ap(state, project)) {
    if (auto handle = aim_handle_position(*ap, t);
        handle && std::hypot(handle->x - press.x, handle->y - press.y) <= kAimHandleHitRadius) {
      const uint32_t id = ap->id;
      // Pushed once here, before any change: the many small moves in continue_select_drag then
      // undo together.
      push_plain_undo(doc);
      state.drag = DragAimAccessPoint{id};
      return;
    }
  }
  const Vec2 press_m = screen_to_metres(t, press);
  if (auto id = hit_access_point(project.aps, t, press)) {
    const Vec2 pos = find_ap(project, *id)->position;
    push_plain_undo(doc);
    // Keeps the distance between marker and press, so the marker does not jump to the pointer. An
    // access point at (5,5) pressed at (5.2,4.9) stores (-0.2,0.1); with the pointer at (7.2,4.9)
    // it lands on (7,5).
    state.drag = DragMoveAccessPoint{*id, sub(pos, press_m)};
    choose_on_plan(state, SelectAccessPoint{*id});
    return;
  }
  if (auto id = hit_measurement(project.surveys, state.active_survey, t, press)) {
    // Safe to dereference because the id has just come from the same survey.
    const Vec2 pos = *measurement_position(project, state.active_survey, *id);
    push_plain_undo(doc);
    state.drag = DragMoveMeasurement{*id, sub(pos, press_m)};
    choose_on_plan(state, SelectSurveyPoint{*id});
    return;
  }
  // With a wall selected only its own ends can be grabbed, which settles corners where several
  // walls meet; otherwise any wall's end will do.
  std::optional<std::size_t> only_wall;
  if (const auto* sel = std::get_if<SelectWall>(&state.selection))
    only_wall = static_cast<std::size_t>(sel->index);
  if (auto end = hit_wall_endpoint(project.walls, t, press, only_wall)) {
    push_plain_undo(doc);
    state.drag = DragMoveWallEnd{end->first, end->second};
    choose_on_plan(state, SelectWall{end->first});
    return;
  }
  // Nothing to grab, and a wall's body counts as nothing here: the drag moves the view, pushes no
  // undo step and leaves the selection alone.
  state.drag = DragPan{};
}

void continue_select_drag(AppState& state, CanvasView& view, Project& project, const CanvasInput& in,
                          const CanvasTransform& t) {
  if (!state.drag) return;
  const CanvasDrag& drag = *state.drag;
  // Panning needs only the movement, so it is handled before the check for a pointer position.
  if (const auto* pan = std::get_if<DragPan>(&drag)) {
    (void)pan;
    pan_by(view, in.drag_delta);
    return;
  }
  // Without a pointer position the dragged thing stays where the last frame put it.
  if (!in.pointer) return;
  const Vec2 pointer_m = screen_to_metres(t, *in.pointer);
  if (const auto* move = std::get_if<DragMoveAccessPoint>(&drag)) {
    if (AccessPoint* ap = find_ap(project, move->id))
      ap->position = clamp_to_plan(project.plan, add(pointer_m, move->grab_offset));
  } else if (const auto* aim = std::get_if<DragAimAccessPoint>(&drag)) {
    if (AccessPoint* ap = find_ap(project, aim->id))
      ap->orientation_deg = aim_angle_deg(metres_to_screen(t, ap->position), *in.pointer, in.shift);
  } else if (const auto* mm = std::get_if<DragMoveMeasurement>(&drag)) {
    if (Measurement* m = find_measurement(project, state.active_survey, mm->id))
      m->position = clamp_to_plan(project.plan, add(pointer_m, mm->grab_offset));
  } else if (const auto* we = std::get_if<DragMoveWallEnd>(&drag)) {
    // Walls have no id here, only an index, which must be checked again each frame before use.
    if (we->wall_index >= project.walls.size()) return;
    Wall& wall = project.walls[we->wall_index];
    const Vec2 other = we->end == WallEnd::A ? wall.segment.b : wall.segment.a;
    // The opposite end serves as the anchor for Shift, and the wall itself is excluded from
    // snapping. Unlike markers, wall ends are not clamped to the plan.
    const Vec2 p = snap_wall_point(project.walls, t, *in.pointer, other, in.shift, we->wall_index);
    (we->end == WallEnd::A ? wall.segment.a : wall.segment.b) = p;
  }
}

void run_select(AppState& state, CanvasView& view, Document& doc, const CanvasInput& in,
                const CanvasTransform& t) {
  if (in.drag_started && in.primary_down) {
    // The press position is preferred because it is where the user aimed; the click position is
    // the fallback.
    const std::optional<Vec2> press = in.press_pos ? in.press_pos : in.click_pos;
    if (press) start_select_drag(state, doc, t, *press);
  }
  // Runs in the frame that starts the drag too, so that frame's movement is not lost. The reset
  // below comes after it for the same reason.
  if (in.dragging && in.primary_down) continue_select_drag(state, view, doc.project, in, t);
  if (in.drag_stopped) state.drag.reset();
  // A click tries access points, then measurements, then walls, here including their bodies. A
  // click on nothing clears the selection but leaves the open tab as it is.
  if (in.primary_click && in.click_pos) {
    const Project& project = doc.project;
    if (auto id = hit_access_point(project.aps, t, *in.click_pos))
      choose_on_plan(state, SelectAccessPoint{*id});
    else if (auto mid = hit_measurement(project.surveys, state.active_survey, t, *in.click_pos))
      choose_on_plan(state, SelectSurveyPoint{*mid});
    else if (auto wall = hit_wall(project.walls, t, *in.click_pos))
      choose_on_plan(state, SelectWall{*wall});
    else
      state.selection = std::monostate{};
  }
}

void run_walls(AppState& state, Document& doc, const CanvasInput& in, const CanvasTransform& t) {
  // Tested before the plain click, so a frame that reports both ends the chain instead of adding a
  // wall.
  if (in.double_click || in.long_touch || in.secondary_click) {
    state.wall_anchor.reset();
  } else if (in.primary_click && in.click_pos) {
    // For the first point the anchor is empty, so Shift has no effect; snapping to existing ends
    // still works.
    const Vec2 p =
        snap_wall_point(doc.project.walls, t, *in.click_pos, state.wall_anchor, in.shift, std::nullopt);
    if (state.wall_anchor) {
      const Vec2 a = *state.wall_anchor;
      // A NaN length fails the comparison and adds nothing.
      if (std::hypot(p.x - a.x, p.y - a.y) > kMinWallLengthM) {
        push_plain_undo(doc);
        doc.project.walls.push_back(Wall{Segment{a, p}, state.wall_material, state.new_wall_thickness});
      }
    }
    // The end of one wall starts the next: clicks at A, B and C give walls AB and BC. The anchor
    // moves even when the piece was too short to add.
    state.wall_anchor = p;
  }
}

void run_access_points(AppState& state, Document& doc, const CanvasInput& in, const CanvasTransform& t) {
  if (!in.primary_click || !in.click_pos) return;
  const Vec2 pos = clamp_to_plan(doc.project.plan, screen_to_metres(t, *in.click_pos));
  AccessPoint ap =
      new_access_point(doc.project, pos, state.catalog_window.catalog, state.catalog_window.new_ap_model);
  push_plain_undo(doc);
  // Taken before ap is moved into the list. The selection is set directly, so the right panel's
  // tab stays as it is.
  state.selection = SelectAccessPoint{ap.id};
  doc.project.aps.push_back(std::move(ap));
}

void run_scale(AppState& state, const CanvasInput& in, const CanvasTransform& t) {
  if (in.long_touch || in.secondary_click) {
    state.scale_first_point.reset();
    return;
  }
  if (!in.primary_click || !in.click_pos) return;
  // Kept in plan pixels, not metres, because metres depend on the very scale being calibrated.
  const Vec2 p = screen_to_plan_px(t, *in.click_pos);
  const std::optional<Vec2> first = state.scale_first_point;
  // A second click on the first point gives no distance to calibrate by; it
  // is not taken as the second point.
  if (first && *first == p) return;
  // Cleared on both paths: after a second point the next click starts a new pair, and a first
  // point is stored again just below.
  state.scale_first_point.reset();
  if (first)
    state.pending_calibration = PendingCalibration{*first, p, std::string()};
  else
    state.scale_first_point = p;
}

std::optional<Vec2> run_measure(AppState& state, Document& doc, const CanvasInput& in,
                                const CanvasTransform& t) {
  if (!in.primary_click || !in.click_pos) return std::nullopt;
  const Vec2 pos = clamp_to_plan(doc.project.plan, screen_to_metres(t, *in.click_pos));
  // While a scan runs, the click is answered with a status message and no position, so no second
  // scan is asked for.
  if (state.scan_job) {
    set_status(state, tr(texts::kScanAlreadyRunning), true);
    return std::nullopt;
  }
  return pos;
}

}  // namespace

// Ids on the other floors count as used too, so a new access point's id is unique in the whole
// project.
uint32_t next_access_point_id(const Project& project) {
  std::vector<uint32_t> used;
  for (const AccessPoint& ap : project.aps) used.push_back(ap.id);
  for (const Floor& floor : project.other_floors)
    for (const AccessPoint& ap : floor.aps) used.push_back(ap.id);
  return next_free_id(std::move(used));
}

// The remainder of n walks each channel table, so access points placed one after another start on
// different channels. With n = 4 the picks are 4 % 3 = 1, channel 6, then 4 % 4 = 0, channels 36
// and 5.
std::vector<Radio> default_radios(std::size_t n) {
  static constexpr uint16_t k24[] = {1, 6, 11};
  static constexpr uint16_t k5[] = {36, 52, 100, 149};
  static constexpr uint16_t k6[] = {5, 21, 37, 53};
  return {
      Radio{default_channel(Band::G2_4, k24[n % 3], ChannelWidth::Mhz20), 14.0f, 3.0f, true},
      Radio{default_channel(Band::G5, k5[n % 4], ChannelWidth::Mhz40), 17.0f, 5.0f, true},
      Radio{default_channel(Band::G6, k6[n % 4], ChannelWidth::Mhz80), 17.0f, 5.0f, false},
  };
}

AccessPoint new_access_point(const Project& project, Vec2 position, const ApCatalog& catalog,
                             const std::optional<ModelKey>& model) {
  // Counts the current floor only, so the channel rotation starts anew on each floor while ids run
  // on across floors.
  const std::size_t n = project.aps.size();
  AccessPoint ap;
  ap.id = next_access_point_id(project);
  ap.name = "AP-" + std::to_string(ap.id);
  ap.model = kGenericModelId;
  ap.position = position;
  ap.height_m = 3.0f;
  ap.orientation_deg = 0.0f;
  ap.mount = Mount::Ceiling;
  ap.pattern = AntennaPattern{360.0f, 0.0f};
  ap.radios = default_radios(n);
  // A model no longer in the catalog is not an error: the generic access point with its default
  // radios stays.
  if (model) {
    if (const CatalogEntry* entry = find_model(catalog, model->vendor, model->model)) {
      // The defaults must go first so that the model's radios do not end up beside them.
      ap.radios.clear();
      apply_model_to_ap(entry->ap_model, ap, n);
    }
  }
  return ap;
}

// Gives degrees from 0 up to but not including 360, measured on screen. Snapping to 15 degree
// steps comes before wrapping: a raw -50 becomes -3.33 steps, rounded to -3, so -45, then 315.
float aim_angle_deg(Vec2 marker, Vec2 pointer, bool snap) {
  float angle = std::atan2(pointer.y - marker.y, pointer.x - marker.x) * kRadToDeg;
  if (snap) angle = round_half_away(angle / 15.0f) * 15.0f;
  angle = std::fmod(angle, 360.0f);
  if (angle < 0.0f) angle += 360.0f;
  // -0.0 + 360 rounds to 360 only for tiny negatives; keep the range half-open.
  if (angle >= 360.0f) angle = 0.0f;
  return angle;
}

CanvasToolOutcome run_canvas_tools(AppState& state, CanvasView& view, const CanvasInput& in,
                                   const CanvasTransform& t) {
  require(state.document.has_value(), "canvas needs a document");
  Document& doc = *state.document;
  // A copy, because the tools overwrite state.selection and the repaint test below compares
  // against the old value.
  const Selection before = state.selection;
  CanvasToolOutcome outcome;
  switch (state.tool) {
    case Tool::Select: run_select(state, view, doc, in, t); break;
    case Tool::Walls: run_walls(state, doc, in, t); break;
    case Tool::AccessPoints: run_access_points(state, doc, in, t); break;
    case Tool::Scale: run_scale(state, in, t); break;
    // The only tool that fills scan_at; after the others it stays empty.
    case Tool::Measure: outcome.scan_at = run_measure(state, doc, in, t); break;
  }
  // Every tool but Select pans with the primary button.
  if (state.tool != Tool::Select && in.dragging && in.primary_down) pan_by(view, in.drag_delta);
  // A drag still in progress does not ask for a repaint by itself; its start may through a changed
  // selection, and its end does.
  outcome.repaint =
      state.selection != before || in.primary_click || in.secondary_click || in.long_touch || in.drag_stopped;
  return outcome;
}

}  // namespace varnoke
