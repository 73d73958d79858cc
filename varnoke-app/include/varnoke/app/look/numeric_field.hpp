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

}  // namespace varnoke
