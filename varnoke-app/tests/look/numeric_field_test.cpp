#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <varnoke/app/look/numeric_field.hpp>

namespace varnoke {
namespace {

TEST(SettleNumericEdit, KeepsThePreviousValueForNonFiniteResultsAndClampsTheRest) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const NumericRange power{-10.0f, 36.0f};
  const NumericRange height{0.0f, 30.0f};
  struct Case {
    float before, after;
    std::optional<NumericRange> range;
    float expected;
  };
  const Case cases[] = {
      {17.0f, inf, power, 17.0f},  // a typed "1e39"
      {0.0f, nan, height, 0.0f},   // "*1e39" on a field at 0
      {17.0f, -inf, power, 17.0f},
      {17.0f, 20.5f, power, 20.5f},  // in range
      {17.0f, 40.0f, power, 36.0f},  // beyond range
      {17.0f, -12.0f, power, -10.0f},
      {1.0f, 35.0f, height, 30.0f},
      {1.0f, -1234.5f, std::nullopt, -1234.5f},  // unranged
      {1.0f, nan, std::nullopt, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " -> " << c.after);
    EXPECT_EQ(settle_numeric_edit(c.before, c.after, c.range), c.expected);
  }
  // A stored non-finite value stays as it is rather than turning into a bound.
  EXPECT_TRUE(std::isnan(settle_numeric_edit(nan, nan, height)));
}

TEST(NumericFieldShown, NegativeValuesThatPrintAsZeroShowAsZero) {
  struct Case {
    float value;
    const char* format;
    float shown;
  };
  const Case cases[] = {
      {-0.004f, "%.2f", 0.0f},      // would read "-0.00"
      {-0.0f, "%.1f dB", 0.0f},     // negative zero itself
      {-0.001f, "X %.2f m", 0.0f},  // the number inside a caption
      {-0.4f, "%.0f", 0.0f},
      {-0.006f, "%.2f", -0.006f},  // reads "-0.01": a real negative value
      {-3.0f, "%.1f", -3.0f},
      {0.004f, "%.2f", 0.004f},
      {12.5f, "%.2f m", 12.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " " << c.format);
    const float shown = numeric_field_shown(c.value, c.format);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(std::signbit(shown), std::signbit(c.shown));
  }
}

}  // namespace
}  // namespace varnoke
