#pragma once

#include <bit>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <type_traits>

// Small numeric helpers with the exact semantics the model's formulas rely on.
namespace varnoke {

// Float to integer conversion that never has undefined behaviour: NaN gives 0,
// values beyond the target range give its nearest bound, the rest truncate
// toward zero.
template <typename Int, typename Float>
constexpr Int saturating_cast(Float v) {
  static_assert(std::is_integral_v<Int> && std::is_floating_point_v<Float>);
  if (v != v) return 0;
  constexpr Float lo = static_cast<Float>(std::numeric_limits<Int>::min());
  // The largest Int is not always representable; compare against 2^bits instead.
  constexpr Float hi_excl = static_cast<Float>(std::numeric_limits<Int>::max() / 2 + 1) * Float(2);
  if (v <= lo) return std::numeric_limits<Int>::min();
  if (v >= hi_excl) return std::numeric_limits<Int>::max();
  return static_cast<Int>(v);
}

// max/min that ignore a NaN argument: with one NaN the other value is returned,
// with two NaNs the result is NaN.
constexpr float fmax_num(float a, float b) {
  if (a != a) return b;
  if (b != b) return a;
  return a < b ? b : a;
}
constexpr float fmin_num(float a, float b) {
  if (a != a) return b;
  if (b != b) return a;
  return b < a ? b : a;
}
constexpr double fmax_num(double a, double b) {
  if (a != a) return b;
  if (b != b) return a;
  return a < b ? b : a;
}
constexpr double fmin_num(double a, double b) {
  if (a != a) return b;
  if (b != b) return a;
  return b < a ? b : a;
}

// Clamp that keeps NaN as NaN (std::clamp has undefined order semantics there).
constexpr float clamp_f(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// IEEE 754 totalOrder for f32: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
// Safe as a sort comparator whatever the values hold.
inline std::strong_ordering total_order(float a, float b) {
  auto key = [](float f) {
    int32_t i = std::bit_cast<int32_t>(f);
    return i ^ static_cast<int32_t>(static_cast<uint32_t>(i >> 31) >> 1);
  };
  return key(a) <=> key(b);
}
inline bool total_less(float a, float b) { return total_order(a, b) < 0; }

// Rounds half away from zero (2.5 -> 3, -2.5 -> -3), whatever the FP rounding mode.
inline float round_half_away(float v) { return std::round(v); }
inline double round_half_away(double v) { return std::round(v); }

// Unsigned 16-bit arithmetic that wraps modulo 2^16 (the integer promotions
// would otherwise compute in int).
constexpr uint16_t wrap_add_u16(uint16_t a, uint16_t b) { return static_cast<uint16_t>(uint32_t{a} + b); }
constexpr uint16_t wrap_sub_u16(uint16_t a, uint16_t b) { return static_cast<uint16_t>(uint32_t{a} - b); }
constexpr uint16_t wrap_mul_u16(uint16_t a, uint16_t b) { return static_cast<uint16_t>(uint32_t{a} * b); }

// Checked unsigned 64-bit arithmetic: false when the result would wrap.
constexpr bool checked_mul_u64(uint64_t a, uint64_t b, uint64_t& out) {
  return !__builtin_mul_overflow(a, b, &out);
}
constexpr bool checked_add_u64(uint64_t a, uint64_t b, uint64_t& out) {
  return !__builtin_add_overflow(a, b, &out);
}

// True when both floats are equal, or both NaN. For change detection, where a
// stored NaN must not read as a change on every comparison.
constexpr bool same_float(float a, float b) { return a == b || (a != a && b != b); }

}  // namespace varnoke
