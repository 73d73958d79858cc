#include <varnoke/core/text_format.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace varnoke {
namespace {

TEST(FixedText, ValuesThatRoundToZeroReadAsZero) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int decimals;
    bool sign;
    const char* text;
  };
  const Case cases[] = {
      // Rounding to zero never leaves a minus sign behind.
      {-0.3, 0, false, "0"},
      {-0.49, 0, false, "0"},
      {-0.04, 1, false, "0.0"},
      {-0.004, 2, false, "0.00"},
      {-0.0, 0, false, "0"},
      {-0.0, 1, false, "0.0"},
      {-1e-30, 3, false, "0.000"},
      {-0.3, 0, true, "+0"},
      {-0.04, 1, true, "+0.0"},
      {-0.0, 1, true, "+0.0"},
      {0.0, 0, true, "+0"},
      // Values that do not round to zero keep their sign.
      {-0.5001, 0, false, "-1"},
      {-0.05001, 1, false, "-0.1"},
      {-0.06, 1, true, "-0.1"},
      {0.04, 1, true, "+0.0"},
      {0.06, 1, true, "+0.1"},
      {-67, 0, false, "-67"},
      {-67.25, 1, false, "-67.2"},  // the binary value's nearest, as printf
      {2.5, 0, false, "2"},
      {3.5, 0, false, "4"},
      {95, 1, false, "95.0"},
      {1234567.891, 2, false, "1234567.89"},
      // Not finite.
      {std::nan(""), 1, false, "nan"},
      {kInf, 0, false, "inf"},
      {-kInf, 0, false, "-inf"},
      {kInf, 1, true, "+inf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fixed_text(c.value, c.decimals, c.sign), c.text)
        << c.value << " with " << c.decimals << (c.sign ? ", signed" : "");
  // A float keeps its own value when passed on.
  EXPECT_EQ(fixed_text(-0.04f, 1), "0.0");
  EXPECT_EQ(fixed_text(-67.0f, 0), "-67");
}

}  // namespace
}  // namespace varnoke
