#pragma once

#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/platform/gui.hpp>

// The answer to the unsaved-changes question.
namespace varnoke {

// Carries out the answer for the pending action (nothing when none is
// pending); every answer clears it. Save runs the action only once the
// document is clean. Discard runs it without marking the document clean:
// the document is left only when the action replaces or closes it, so a
// cancelled Open or Import dialog keeps the edits and their unsaved mark.
void answer_pending_action(AppState& state, Gui& gui, UnsavedChoice choice);

}  // namespace varnoke
