#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <varnoke/app/shell/app_state.hpp>

// The Calibrate scale dialog's rules, apart from drawing.
namespace varnoke {

enum class CalibrateAction : uint8_t { None = 0, Apply = 1, Cancel = 2 };

// The typed distance: surrounding Unicode white space removed, "," read as
// ".", then a whole decimal number (sign, digits, fraction, exponent) and
// nothing else. None when it does not parse.
std::optional<float> parse_distance_text(std::string_view text);

// The distance when the dialog may accept it: it parses, is finite and
// positive, the points are more than 1 px apart and the resulting scale is
// usable. None otherwise.
std::optional<float> accepted_distance(std::string_view text, Vec2 point_a, Vec2 point_b);

// Carries out one frame of the dialog: None keeps the typed text, Cancel
// closes it, Apply either refuses (error notice, text kept as typed, nothing
// recorded) or records one plain undo step, calibrates the current floor,
// passes the scale to same-sized uncalibrated floors, selects the Select tool
// and reports the new scale. Nothing while no calibration is pending.
void handle_calibrate_action(AppState& state, std::string working_text, CalibrateAction action);

}  // namespace varnoke
