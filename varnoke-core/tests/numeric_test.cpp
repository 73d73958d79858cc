/*
 * Pins the edge behaviour of the numeric helpers: casts that clamp, max and min that skip NaN, a
 * float order fit for sorting, and integer arithmetic that wraps or reports overflow. The tests
 * share no state and compare against exact results. Inputs sit at or just past a type's limit,
 * where a plain cast or comparison would go wrong.
 */
#include <varnoke/core/numeric.hpp>

#include <algorithm>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "special_floats.hpp"

namespace varnoke {
namespace {

using test::kInf, test::kNaN;

TEST(Numeric, SaturatingCast) {
  EXPECT_EQ(saturating_cast<uint64_t>(kNaN), 0u);
  EXPECT_EQ(saturating_cast<uint64_t>(-3.5f), 0u);
  EXPECT_EQ(saturating_cast<uint64_t>(kInf), std::numeric_limits<uint64_t>::max());
  // This literal rounds to 2^64 as a float, one above the largest uint64_t, so it has to clamp.
  EXPECT_EQ(saturating_cast<uint64_t>(1.8446744e19f), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(saturating_cast<int64_t>(-kInf), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(saturating_cast<int64_t>(9.3e18f), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(saturating_cast<int64_t>(-2.9f), -2);
  EXPECT_EQ(saturating_cast<uint8_t>(255.9f), 255);
  EXPECT_EQ(saturating_cast<uint8_t>(256.0f), 255);
  EXPECT_EQ(saturating_cast<uint32_t>(4294967296.0), 4294967295u);
  EXPECT_EQ(saturating_cast<uint32_t>(4294967295.0), 4294967295u);
}

TEST(Numeric, NanIgnoringMaxMin) {
  EXPECT_EQ(fmax_num(kNaN, 2.0f), 2.0f);
  EXPECT_EQ(fmax_num(2.0f, kNaN), 2.0f);
  EXPECT_EQ(fmin_num(kNaN, -1.0f), -1.0f);
  EXPECT_TRUE(std::isnan(fmax_num(kNaN, kNaN)));
  EXPECT_EQ(fmax_num(0.1f, 0.05f), 0.1f);
}

TEST(Numeric, TotalOrderSortsNanAtTheEnds) {
  std::vector<float> v = {1.0f, kNaN, -kInf, 0.0f, -0.0f, -kNaN, kInf, -1.0f};
  // The expected order is -NaN, -inf, -1, -0, +0, 1, inf, NaN. Plain < is no valid sort order once
  // NaN is present.
  std::sort(v.begin(), v.end(), total_less);
  EXPECT_TRUE(std::isnan(v.front()) && std::signbit(v.front()));
  EXPECT_EQ(v[1], -kInf);
  EXPECT_TRUE(std::signbit(v[3]) && v[3] == 0.0f);
  EXPECT_FALSE(std::signbit(v[4]));
  EXPECT_EQ(v[6], kInf);
  EXPECT_TRUE(std::isnan(v.back()) && !std::signbit(v.back()));
}

TEST(Numeric, RoundingAndWrapping) {
  EXPECT_EQ(round_half_away(2.5f), 3.0f);
  EXPECT_EQ(round_half_away(-2.5f), -3.0f);
  // The largest float below 0.5: adding 0.5 in float gives 1.0, so rounding by add-and-floor would
  // return 1.
  EXPECT_EQ(round_half_away(0.49999997f), 0.0f);
  // 1 - 36 = -35, and 65536 - 35 = 65501.
  EXPECT_EQ(wrap_sub_u16(1, 36), 65501);
  EXPECT_EQ(wrap_mul_u16(4096, 16), 0);
  EXPECT_EQ(wrap_add_u16(65535, 2), 1);
  uint64_t out = 0;
  EXPECT_FALSE(checked_mul_u64(1ull << 32, 1ull << 32, out));
  EXPECT_TRUE(checked_mul_u64(1ull << 31, 1ull << 32, out));
  EXPECT_TRUE(same_float(kNaN, kNaN));
  EXPECT_FALSE(same_float(kNaN, 1.0f));
}

}  // namespace
}  // namespace varnoke
