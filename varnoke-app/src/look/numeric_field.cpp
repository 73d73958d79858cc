#include <varnoke/app/look/numeric_field.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>

#include <varnoke/core/numeric.hpp>

namespace varnoke {

float settle_numeric_edit(float before, float after, std::optional<NumericRange> range) {
  if (!std::isfinite(after)) return before;
  return range ? clamp_f(after, range->min, range->max) : after;
}

float numeric_field_shown(float value, const char* format) {
  if (!(value < 0.0f) && !std::signbit(value)) return value;
  if (!std::isfinite(value)) return value;
  char text[64];
  const int n = std::snprintf(text, sizeof text, format, static_cast<double>(value));
  if (n <= 0) return value;
  // Negative but printed as zero: a '-' followed by no digit other than 0.
  const char* minus = std::strchr(text, '-');
  if (!minus) return value;
  for (const char* c = minus + 1; *c; ++c)
    if (*c >= '1' && *c <= '9') return value;
  return 0.0f;
}

}  // namespace varnoke
