#pragma once

#include <optional>

// The rule behind every drag-or-type number of the editors and windows.
namespace varnoke {

struct NumericRange {
  float min = 0;
  float max = 0;
};

// The value a numeric field keeps after the widget answered `after`: the
// previous value when `after` is not finite (a typed "1e39" or "*1e39" that
// the toolkit's clamp lets through), else `after` clamped to the range; no
// range leaves finite values as they are.
float settle_numeric_edit(float before, float after, std::optional<NumericRange> range);

// The value a numeric field shows for `value` under its printf `format`: 0
// where the value is negative but prints as zero (-0.004 at "%.2f"), so no
// field reads "-0.00"; else the value itself. Shown only: the stored value
// changes on an edit, never on display.
float numeric_field_shown(float value, const char* format);

}  // namespace varnoke
