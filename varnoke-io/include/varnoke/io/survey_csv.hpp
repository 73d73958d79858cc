#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <varnoke/core/channel.hpp>
#include <varnoke/core/project.hpp>
#include <varnoke/io/file_error.hpp>

// Survey measurements from CSV files written by other tools (or by the survey
// export): one row per network heard, grouped into survey points.
namespace varnoke {

// Zero-based header positions of the recognised columns.
struct CsvColumns {
  std::optional<std::size_t> point;
  std::optional<std::size_t> x;
  std::optional<std::size_t> y;
  std::optional<std::size_t> x_px;
  std::optional<std::size_t> y_px;
  std::optional<std::size_t> timestamp;
  std::optional<std::size_t> ssid;
  std::optional<std::size_t> bssid;
  std::optional<std::size_t> rssi;
  std::optional<std::size_t> frequency;
  std::optional<std::size_t> channel;
  std::optional<std::size_t> band;
  std::optional<std::size_t> security;
  bool operator==(const CsvColumns&) const = default;
};

struct SurveyCsv {
  Survey survey;
  // One line per skipped row, in file order ("line 7: invalid RSSI \"-200\"").
  std::vector<std::string> warnings;
  bool operator==(const SurveyCsv&) const = default;
};

// Reads the whole source as UTF-8 CSV. `name` becomes the survey's name and,
// after "CSV: ", its source; `plan` converts pixel columns to metres. Bad rows
// are skipped with a warning; the import fails (Io for unreadable or non-UTF-8
// text, InvalidFile otherwise) only when the header lacks required columns or
// no row gives a measurement. An SSID of the export's guarded form (an
// apostrophe before a formula-like text) loses that one apostrophe.
// Synchronous, on the caller's thread.
FileResult<SurveyCsv> read_survey_csv(std::istream& source, std::string_view name, const FloorPlan& plan);

// Matches header names against the column aliases; the leftmost match wins.
CsvColumns map_csv_columns(std::span<const std::string> header);

// The record's field at `index` without surrounding Unicode white space; empty
// when the record is shorter.
std::string get_csv_field(std::span<const std::string> record, std::size_t index);

// A finite decimal number (sign, digits, optional point, optional exponent);
// with `decimal_comma` every ',' is read as the decimal point first.
std::optional<double> parse_csv_number(bool decimal_comma, std::string_view text);

// "2.4 GHz", "2,4", "24", "5GHz", "6 GHz"...: digits, ',' and '.' only are
// looked at; anything else gives no band.
std::optional<Band> parse_band_text(std::string_view text);

}  // namespace varnoke
