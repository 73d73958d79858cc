#pragma once

#include <string>
#include <string_view>

// The CSV form of the program's exports: UTF-8 without byte-order mark,
// comma separated, every row ending in one line feed, a field in double
// quotes (inner quotes doubled) only when it holds a comma, a quote, CR or LF.
namespace varnoke {

// True when a spreadsheet could read the text as a formula: its first
// character after any leading apostrophes is '=', '+', '-', '@', TAB or CR.
bool csv_formula_like(std::string_view text);
// Outside text (names, SSIDs) for a text column: one more leading apostrophe
// when csv_formula_like, so "=1+1" is shown as text and "'=x" keeps its own
// apostrophe. Never for numbers, BSSIDs or fixed words.
std::string guard_csv_text(std::string_view text);
// The inverse of guard_csv_text for a field read back: one leading
// apostrophe dropped when what follows is csv_formula_like. "'" and "'abc"
// stay as they are.
std::string_view unguard_csv_text(std::string_view text);

// Fixed-point text of the f32's exact value with `decimals` digits after the
// point, rounded to nearest (ties to even), the sign kept ("-0.000"); "NaN",
// "inf" and "-inf" for the non-finite values.
std::string csv_fixed(float value, int decimals);

// Builds the text of a CSV file in memory, row by row.
class CsvWriter {
 public:
  // A field as given: numbers, BSSIDs, fixed words, header names.
  CsvWriter& field(std::string_view value);
  // A text column's field from outside the program: guard_csv_text first.
  CsvWriter& text(std::string_view value);
  // Ends the row with a line feed.
  void end_row();

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
  bool row_open_ = false;
};

}  // namespace varnoke
