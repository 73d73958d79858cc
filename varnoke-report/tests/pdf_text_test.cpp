/*
 * Pins how text is prepared for a page: conversion from UTF-8 to WinAnsi bytes, measuring in
 * points, and wrapping into lines. The steps build on each other, since widths are those of the
 * converted characters and line breaks depend on the widths. Most expectations are worked out by
 * hand from glyph widths in thousandths of the font size. The regular width table itself is
 * compared with an installed font metrics file, so that test needs the font package on the
 * machine.
 */
#include <varnoke/report/pdf_text.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace varnoke::pdf {
namespace {

TEST(ToWinAnsi, MapsEachCharacterByTheTable) {
  // The expected bytes are one WinAnsi code, an ASCII spelling such as ">=", or "?" where the
  // character has neither.
  struct Case {
    const char* utf8;
    std::string bytes;
  };
  // The last two rows differ in how many "?" they give. E2 89 is a valid start that breaks off, so
  // it counts once, while neither C0 nor AF can begin a sequence and each counts alone. The
  // literal "a\xFF" is cut before "b" because b is a hex digit and would extend the escape.
  const Case cases[] = {
      {"plain ASCII ~", "plain ASCII ~"},
      {"ñ", "\xF1"},
      {"\xC2\xB2", "\xB2"},      // superscript two
      {"\xC2\xA0", "\xA0"},      // no-break space
      {"\xE2\x80\x93", "\x96"},  // en dash
      {"\xE2\x80\x94", "\x97"},  // em dash
      {"\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D", "\x91\x92\x93\x94"},
      {"\xE2\x80\xA2\xE2\x80\xA6\xE2\x82\xAC", "\x95\x85\x80"},
      {"\xE2\x88\x92", "-"},  // minus sign
      {"\xE2\x89\xA5", ">="},
      {"\xE2\x89\xA4", "<="},
      {"\xCE\x94", "D"},          // Greek capital delta
      {"\xE4\xB8\xAD", "?"},      // a Chinese character
      {"\xC2\x85", "?"},          // C1 control
      {"\xF0\x9F\x98\x80", "?"},  // above the BMP
      {"a\xFF"
       "b",
       "a?b"},             // ill-formed UTF-8
      {"\xE2\x89", "?"},   // truncated sequence
      {"\xC0\xAF", "??"},  // overlong form: two bad bytes
  };
  for (const auto& c : cases) EXPECT_EQ(to_winansi(c.utf8), c.bytes) << c.utf8;
}

TEST(TextWidth, SumsTheTableAndScalesBold) {
  // W is 944 and i is 222 thousandths, together 1166, which gives 11.66 pt at size 10. Bold uses
  // the same sum times 1.05, hence 12.243.
  EXPECT_FLOAT_EQ(text_width("Wi", 10, false), 11.66f);
  EXPECT_FLOAT_EQ(text_width("Wi", 10, true), 12.243f);
  EXPECT_FLOAT_EQ(text_width("", 10, false), 0.0f);
  // What draw_text draws: "?" for Chinese, two glyphs for >=, 556 for ñ.
  EXPECT_FLOAT_EQ(text_width("\xE4\xB8\xAD", 1000, false), 556.0f);
  // At size 1000 a width in points equals the table entry, so the sums can be read off directly.
  EXPECT_FLOAT_EQ(text_width("\xE2\x89\xA5", 1000, false), 584.0f + 584.0f);
  EXPECT_FLOAT_EQ(text_width("ñ", 1000, false), 556.0f);
  // Codes 39 and 96 are the straight quote (191) and the grave accent (333) in WinAnsi. The font's
  // own standard encoding has curly quotes there, both 222 wide, so a table built from that would
  // fail here.
  EXPECT_FLOAT_EQ(text_width("'`|@", 1000, false), 191.0f + 333 + 260 + 1015);
}

// The compiled-in table against the metrics of the metric-compatible Nimbus
// Sans, glyph by glyph under the names WinAnsiEncoding gives the codes.
TEST(TextWidth, TableMatchesNimbusSansMetrics) {
  std::ifstream afm("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm");
  // Stops the test, since without the file there is nothing to compare.
  ASSERT_TRUE(afm) << "fonts-urw-base35 is not installed";
  std::map<std::string, int> widths;
  for (std::string line; std::getline(afm, line);) {
    // Glyph lines look like "C 65 ; WX 667 ; N A ; ...". The space after C keeps out other
    // keywords, such as CapHeight or Comment.
    if (line.rfind("C ", 0) != 0) continue;
    std::istringstream fields(line);
    std::string token, name;
    int wx = -1;
    // A key's value is read together with the key, so the glyph named N, written "N N", is not
    // mistaken for another key. Semicolons come through as tokens of their own and are ignored.
    while (fields >> token) {
      if (token == "WX") fields >> wx;
      if (token == "N") fields >> name;
    }
    widths[name] = wx;
  }
  // Entry i names the glyph of code 32 + i, so the order matters: index 33 is code 65, "A". The 95
  // entries run from 32 to 126.
  const char* names[95] = {"space",       "exclam",
                           "quotedbl",    "numbersign",
                           "dollar",      "percent",
                           "ampersand",   "quotesingle",
                           "parenleft",   "parenright",
                           "asterisk",    "plus",
                           "comma",       "hyphen",
                           "period",      "slash",
                           "zero",        "one",
                           "two",         "three",
                           "four",        "five",
                           "six",         "seven",
                           "eight",       "nine",
                           "colon",       "semicolon",
                           "less",        "equal",
                           "greater",     "question",
                           "at",          "A",
                           "B",           "C",
                           "D",           "E",
                           "F",           "G",
                           "H",           "I",
                           "J",           "K",
                           "L",           "M",
                           "N",           "O",
                           "P",           "Q",
                           "R",           "S",
                           "T",           "U",
                           "V",           "W",
                           "X",           "Y",
                           "Z",           "bracketleft",
                           "backslash",   "bracketright",
                           "asciicircum", "underscore",
                           "grave",       "a",
                           "b",           "c",
                           "d",           "e",
                           "f",           "g",
                           "h",           "i",
                           "j",           "k",
                           "l",           "m",
                           "n",           "o",
                           "p",           "q",
                           "r",           "s",
                           "t",           "u",
                           "v",           "w",
                           "x",           "y",
                           "z",           "braceleft",
                           "bar",         "braceright",
                           "asciitilde"};
  for (int code = 32; code <= 126; ++code) {
    const auto it = widths.find(names[code - 32]);
    // Must stop here on a missing name, as the next line reads through the iterator.
    ASSERT_NE(it, widths.end()) << names[code - 32];
    EXPECT_EQ(kHelveticaWidths[code - 32], it->second) << "code " << code << " " << names[code - 32];
  }
}

TEST(WrapText, CutsParagraphsAndFillsGreedily) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string text;
    float max_width;
    Lines lines;
  };
  // Each line feed cuts, so empty paragraphs and a trailing line feed still give an empty line.
  // Within a paragraph, runs of white space become one space and those at the ends vanish. A width
  // of 0 is less than any word needs, so each word gets its own line.
  const Case cases[] = {
      {"", 499, {""}},
      {"a\n\nb", 499, {"a", "", "b"}},
      {"a\n", 499, {"a", ""}},
      {"  one   two  ", 499, {"one two"}},
      {"one two three", 0, {"one", "two", "three"}},
      {"a\r\nb", 499, {"a", "b"}},                      // CR is white space, not a cut
      {"x\xC2\xA0y\tz", 499, {"x y z"}},                // no-break space separates words
      {"p\xE3\x80\x80q\xE2\x80\xAFr", 499, {"p q r"}},  // U+3000, U+202F
      {"ab ab", 25.0f, {"ab", "ab"}},                   // "ab ab" is 25.02 pt at 10 pt
      {"ab ab", 25.02f, {"ab ab"}},                     // not strictly wider: kept
  };
  for (const auto& c : cases) EXPECT_EQ(wrap_text(c.text, 10, false, c.max_width), c.lines) << c.text;
}

TEST(WrapText, NeverBreaksAWord) {
  // 64 capital W at 10 pt: 604.16 pt.
  const std::string wide(64, 'W');
  // Makes sure the word really exceeds the 499 pt limit used below, otherwise the test would prove
  // nothing.
  ASSERT_GT(text_width(wide, 10, false), 600.0f);
  // Neighbours do not join the overlong word: "a" is closed before it and "b" opens a new line
  // after it.
  const auto lines = wrap_text("a " + wide + " b", 10, false, 499);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", wide, "b"}));
}

// The limit of 12 lies between the two widths, so the second check passes only if wrapping
// measures with the bold factor.
TEST(WrapText, BoldWrapsEarlier) {
  // "ii ii" is 11.66 pt regular at 10 pt, 12.243 pt bold.
  EXPECT_EQ(wrap_text("ii ii", 10, false, 12).size(), 1u);
  EXPECT_EQ(wrap_text("ii ii", 10, true, 12).size(), 2u);
}

}  // namespace
}  // namespace varnoke::pdf
