/*
 * Builds CSV text in memory, quoting fields only where needed, and guards text that a spreadsheet
 * could take for a formula with an apostrophe. Removing the guard from guarded text gives back the
 * original.
 */
#include <varnoke/io/csv_write.hpp>

#include <charconv>
#include <cmath>

namespace varnoke {

bool csv_formula_like(std::string_view text) {
  // Leading apostrophes are skipped so that guarding can be undone: "'=A1" becomes "''=A1", and
  // removing one restores it.
  const std::size_t i = text.find_first_not_of('\'');
  if (i == std::string_view::npos) return false;
  switch (text[i]) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r': return true;
    default: return false;
  }
}

std::string guard_csv_text(std::string_view text) {
  std::string out;
  if (csv_formula_like(text)) out.push_back('\'');
  out.append(text);
  return out;
}

std::string_view unguard_csv_text(std::string_view text) {
  if (!text.empty() && text.front() == '\'' && csv_formula_like(text)) text.remove_prefix(1);
  return text;
}

std::string csv_fixed(float value, int decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The double holds the float exactly, so this rounds the float's own value.
  char buf[128];
  // A float has at most 39 digits before the point, so the buffer is ample for a few decimals.
  const auto r =
      std::to_chars(buf, buf + sizeof buf, static_cast<double>(value), std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

CsvWriter& CsvWriter::field(std::string_view value) {
  // Tracked by a flag, as an empty first field must still be followed by a comma.
  if (row_open_) out_.push_back(',');
  row_open_ = true;
  if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
    out_.append(value);
    return *this;
  }
  out_.push_back('"');
  for (char c : value) {
    if (c == '"') out_.push_back('"');
    out_.push_back(c);
  }
  out_.push_back('"');
  return *this;
}

CsvWriter& CsvWriter::text(std::string_view value) {
  return field(guard_csv_text(value));
}

void CsvWriter::end_row() {
  out_.push_back('\n');
  row_open_ = false;
}

}  // namespace varnoke
