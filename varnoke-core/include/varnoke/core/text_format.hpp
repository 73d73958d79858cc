#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text forms shared by every file the program writes or checks: UTF-8
// validity, shortest float digits and JSON string escapes; and the one form
// of a number shown to the user.
namespace varnoke {

// Offset of the first byte that is not part of well-formed UTF-8 (no overlong
// forms, no surrogates, nothing above U+10FFFF), or npos when all of it is.
std::size_t invalid_utf8_offset(std::string_view s);
inline bool valid_utf8(std::string_view s) { return invalid_utf8_offset(s) == std::string_view::npos; }

// The shortest decimal digits that read back as the same value: value =
// d1.d2d3... x 10^exponent (digits "0" and exponent 0 for zero).
struct DecimalDigits {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};
DecimalDigits shortest_digits(float value);
DecimalDigits shortest_digits(double value);

// The shortest text that reads back as the same f32, plain when the first
// digit's power of ten lies in -6..12 (100.0, 0.25, 0.000001), else in
// exponent form (2.5e+13, 1e-7). Not for non-finite values.
std::string f32_text(float value);

// A number as the user reads it: `decimals` decimals (0..17), nearest, "-"
// before negatives and, with `sign`, "+" before the rest. A value that rounds
// to zero reads as zero ("0", "0.0", "+0" with `sign`), never "-0". NaN and
// infinities read "nan", "inf", "-inf". Independent of the C locale.
std::string fixed_text(double value, int decimals, bool sign = false);

// Appends `text` as a JSON string: quote and backslash escaped, \b \t \n \f \r,
// other control characters as \u00XX, everything else as its bytes.
void append_json_string(std::string& out, std::string_view text);

// Full Unicode upper-case mapping ("ó" -> "Ó", "ß" -> "SS"); each ill-formed
// UTF-8 sequence reads as U+FFFD.
std::string unicode_upper(std::string_view text);

}  // namespace varnoke
