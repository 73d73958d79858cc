#include <varnoke/app/shell/shortcuts.hpp>

#include <algorithm>
#include <utility>

#include <varnoke/app/floors/floors.hpp>
#include <varnoke/app/shell/shell.hpp>

namespace varnoke {

bool FakeKeyboard::consume_shortcut(Key key, bool shift) {
  const auto matches = [&](const Press& p) { return p.key == key && p.ctrl && (!shift || p.shift); };
  return std::erase_if(presses, matches) > 0;
}

bool FakeKeyboard::plain_pressed(Key key) const {
  return std::any_of(presses.begin(), presses.end(), [&](const Press& p) {
    return p.key == key && !p.ctrl && !p.shift && !p.alt && !p.super;
  });
}

namespace {

void guarded(AppState& state, Gui& gui, PendingAction action) {
  // A later request replaces the waiting one, so the question answers for
  // the newest.
  request_guarded_action(state, gui, action);
}

void clear_drawing(AppState& state) {
  state.wall_anchor.reset();
  state.scale_first_point.reset();
  state.drag.reset();
}

void choose_tool(AppState& state, Tool tool) {
  state.tool = tool;
  clear_drawing(state);
}

}  // namespace

void handle_command_shortcuts(AppState& state, Gui& gui, KeyboardInput& keys) {
  // Shift forms first: a Ctrl pattern also matches a press with Shift held.
  if (keys.consume_shortcut(Key::S, true))
    save_project(state, gui, true);
  else if (keys.consume_shortcut(Key::S, false))
    save_project(state, gui, false);
  if (keys.consume_shortcut(Key::N, false)) guarded(state, gui, PendingAction::NewFromPlan);
  if (keys.consume_shortcut(Key::O, false)) guarded(state, gui, PendingAction::Open);
  if (keys.consume_shortcut(Key::Z, true) || keys.consume_shortcut(Key::Y, false))
    redo(state);
  else if (keys.consume_shortcut(Key::Z, false))
    undo(state);
}

void handle_plain_keys(AppState& state, Gui& gui, KeyboardInput& keys) {
  if (keys.keyboard_focused()) return;
  // What the user looks at first is the open list: Esc closes it, and the
  // tool and the selection behind it stay as they were.
  bool escape = keys.plain_pressed(Key::Escape);
  if (escape && keys.popup_open()) {
    keys.close_popup();
    escape = false;
  }
  if (!state.document) return;
  constexpr std::pair<Key, Tool> kTools[] = {
      {Key::V, Tool::Select}, {Key::W, Tool::Walls},   {Key::A, Tool::AccessPoints},
      {Key::C, Tool::Scale},  {Key::S, Tool::Measure},
  };
  for (auto [key, tool] : kTools) {
    if (!keys.plain_pressed(key)) continue;
    choose_tool(state, tool);
    if (tool == Tool::Measure) state.right_tab = RightPanelTab::Survey;
  }
  if (keys.plain_pressed(Key::F)) state.fit_requested = true;
  if (keys.plain_pressed(Key::H)) state.show_heatmap = !state.show_heatmap;
  if (keys.plain_pressed(Key::D)) state.view_3d = !state.view_3d;

  const Project& project = state.document->project;
  // As a click on a floor row: the selection, drawing and calibration of the
  // old floor go at once, before the Delete key below could act on them.
  if (keys.plain_pressed(Key::PageUp)) {
    if (project.active_floor + 1 < project.floor_count()) switch_floor(state, gui, project.active_floor + 1);
  } else if (keys.plain_pressed(Key::PageDown)) {
    if (project.active_floor > 0) switch_floor(state, gui, project.active_floor - 1);
  }

  if (keys.plain_pressed(Key::Delete) || keys.plain_pressed(Key::Backspace)) delete_selection(state);

  if (escape) {
    if (state.wall_anchor || state.scale_first_point)
      clear_drawing(state);
    else if (state.tool != Tool::Select)
      choose_tool(state, Tool::Select);
    else
      state.selection = std::monostate{};
  }

  constexpr std::pair<Key, HeatmapMetric> kMetrics[] = {
      {Key::Num1, HeatmapMetric::Signal},  {Key::Num2, HeatmapMetric::Snr},
      {Key::Num3, HeatmapMetric::Sinr},    {Key::Num4, HeatmapMetric::ApCount},
      {Key::Num5, HeatmapMetric::Overlap}, {Key::Num6, HeatmapMetric::MeetsRequirements},
  };
  for (auto [key, metric] : kMetrics) {
    if (!keys.plain_pressed(key)) continue;
    state.heatmap_metric = metric;
    state.show_heatmap = true;
  }
}

}  // namespace varnoke
