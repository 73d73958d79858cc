#pragma once

#include <optional>
#include <string>
#include <vector>

#include <varnoke/app/platform/gui.hpp>
#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/update/update_check.hpp>

// The update notice window.
namespace varnoke::ui {

// The window's content: heading, version line, the notes of the interface
// language and the three answers; sets `choice` when one is clicked. Texts
// from the answer are drawn as they are, never read as format strings.
void show_update_window(const std::string& version, const std::string& date,
                        const PerLang<std::vector<std::string>>& notes, std::optional<UpdateChoice>& choice);

// The hosting step of the frame: shows the window while update_window_open
// is set and a release is kept, and acts on the answer in the same frame.
void show_update_notice(AppState& state, Gui& gui);

}  // namespace varnoke::ui
