/*
 * Carries out the user's answer to the unsaved changes question, taking the waiting action out of
 * state before acting on it.
 */
#include <varnoke/app/shell/pending.hpp>

#include <varnoke/app/shell/shell.hpp>

namespace varnoke {

void answer_pending_action(AppState& state, Gui& gui, UnsavedChoice choice) {
  if (!state.pending_action) return;
  const PendingAction action = *state.pending_action;
  state.pending_action.reset();
  switch (choice) {
    case UnsavedChoice::Save:
      save_project(state, gui, false);
      // Still dirty means the save was cancelled, failed or was queued, so the action is dropped
      // and the changes stay open.
      if (state.document && state.document->dirty) return;
      run_pending_action(state, gui, action);
      return;
    case UnsavedChoice::Discard: run_pending_action(state, gui, action); return;
    case UnsavedChoice::Cancel: return;
  }
}

}  // namespace varnoke
