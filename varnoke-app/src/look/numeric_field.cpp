#include <varnoke/app/look/numeric_field.hpp>

#include <cmath>

#include <varnoke/core/numeric.hpp>

namespace varnoke {

float settle_numeric_edit(float before, float after, std::optional<NumericRange> range) {
  if (!std::isfinite(after)) return before;
  return range ? clamp_f(after, range->min, range->max) : after;
}

}  // namespace varnoke
