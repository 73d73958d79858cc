#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace varnoke {

// Decodes the scalar value at `pos` and advances past it. An ill-formed
// sequence (stray continuation, overlong form, surrogate, past U+10FFFF,
// truncated) reads as one U+FFFD per maximal invalid prefix, so no byte is
// ever skipped silently and decoding always moves forward.
inline char32_t next_code_point(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<uint8_t>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++pos;
    return 0xFFFD;
  }
  ++pos;
  for (int i = 1; i < len; ++i) {
    if (pos >= s.size()) return 0xFFFD;
    const auto b = static_cast<uint8_t>(s[pos]);
    if (b < lo || b > hi) return 0xFFFD;
    lo = 0x80, hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    ++pos;
  }
  return cp;
}

}  // namespace varnoke
