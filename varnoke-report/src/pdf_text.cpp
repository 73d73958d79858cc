/*
 * Turns UTF-8 text into the one-byte WinAnsi codes the PDF fonts use, measures it and breaks it
 * into lines. wrap_text measures each longer candidate line with text_width, which itself converts
 * through to_winansi, so what is measured are the same bytes that draw_text later writes. No state
 * is kept between calls.
 */
#include <varnoke/report/pdf_text.hpp>

#include "utf8_decode.hpp"

namespace varnoke::pdf {

// Advance widths in thousandths of the font size, indexed by byte minus 32; text_width checks the
// range before it looks here.
const uint16_t kHelveticaWidths[95] = {
    278,  278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  //  32..47
    556,  556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  //  48..63
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  //  64..79
    667,  778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  //  80..95
    333,  556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  //  96..111
    556,  556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,       // 112..126
};

namespace {

// U+0080 to U+009F end as '?': they are control characters in Unicode, while WinAnsi uses those
// byte values for punctuation such as the dashes below.
void append_winansi(std::string& out, char32_t c) {
  if (c <= 0x7F || (c >= 0xA0 && c <= 0xFF)) {
    out += static_cast<char>(c);
    return;
  }
  switch (c) {
    case 0x0394: out += 'D'; return;
    case 0x2013: out += '\x96'; return;
    case 0x2014: out += '\x97'; return;
    case 0x2018: out += '\x91'; return;
    case 0x2019: out += '\x92'; return;
    case 0x201C: out += '\x93'; return;
    case 0x201D: out += '\x94'; return;
    case 0x2022: out += '\x95'; return;
    case 0x2026: out += '\x85'; return;
    case 0x20AC: out += '\x80'; return;
    case 0x2212: out += '-'; return;
    case 0x2264: out += "<="; return;
    case 0x2265: out += ">="; return;
    default: out += '?'; return;
  }
}

// U+00A0 counts as well, so wrap_text may break a line there and otherwise writes a plain space
// for it.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string to_winansi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) append_winansi(out, next_code_point(text, pos));
  return out;
}

// The one table serves both weights, with 5% added for bold. "1 / 2" at size 7.5 sums to 556 + 278
// + 278 + 278 + 556 = 1946, which gives about 14.6.
float text_width(std::string_view text, float size, bool bold) {
  uint64_t sum = 0;
  for (const char ch : to_winansi(text)) {
    const auto b = static_cast<uint8_t>(ch);
    sum += (b >= 32 && b <= 126) ? kHelveticaWidths[b - 32] : kDefaultGlyphWidth;
  }
  float w = static_cast<float>(sum) * size / 1000.0f;
  if (bold) w *= 1.05f;
  return w;
}

// Each line feed starts a new paragraph, and an empty paragraph still gives an empty line, so
// empty text returns one line. Runs of white space shrink to a single space.
std::vector<std::string> wrap_text(std::string_view text, float size, bool bold, float max_width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t lf = text.find('\n', start);
    const std::string_view para = text.substr(start, lf == std::string_view::npos ? text.npos : lf - start);
    std::string current;
    std::size_t pos = 0;
    while (pos < para.size()) {
      std::size_t word_begin = pos;
      std::size_t next = pos;
      if (is_white_space(next_code_point(para, next))) {
        pos = next;
        continue;
      }
      std::size_t word_end = next;
      while (word_end < para.size()) {
        std::size_t after = word_end;
        if (is_white_space(next_code_point(para, after))) break;
        word_end = after;
      }
      pos = word_end;
      const std::string_view word = para.substr(word_begin, word_end - word_begin);
      std::string candidate = current.empty() ? std::string(word) : current + ' ' + std::string(word);
      // The test for an empty line lets a word wider than max_width stand alone, unbroken, instead
      // of pushing an empty line before it.
      if (!current.empty() && text_width(candidate, size, bold) > max_width) {
        lines.push_back(std::move(current));
        current = std::string(word);
      } else {
        current = std::move(candidate);
      }
    }
    lines.push_back(std::move(current));
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return lines;
}

}  // namespace varnoke::pdf
