#include <varnoke/io/survey_csv.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <variant>

#include <varnoke/core/numeric.hpp>
#include <varnoke/core/survey.hpp>
#include <varnoke/io/csv_write.hpp>

#include "csv.hpp"
#include <varnoke/core/text_format.hpp>

namespace varnoke {

namespace {

// [SECTION] Text helpers

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Code point starting at s[i] and its length; a byte that does not start a
// well-formed sequence reads as U+FFFD of length 1.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  if (c < 0x80) return {c, 1};
  const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  if (invalid_utf8_offset(s.substr(i, len)) != std::string_view::npos) return {0xFFFD, 1};
  if (len == 2) return {static_cast<char32_t>(((c & 0x1F) << 6) | (b(1) & 0x3F)), 2};
  if (len == 3) return {static_cast<char32_t>(((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F)), 3};
  return {static_cast<char32_t>(((c & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) |
                                (b(3) & 0x3F)),
          4};
}

// Length of the UTF-8 sequence that ends at s[end - 1].
std::size_t length_before(std::string_view s, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  return end - start;
}

// Removes surrounding Unicode white space; the text is well-formed UTF-8.
std::string_view trim_unicode(std::string_view s) {
  std::size_t begin = 0, end = s.size();
  while (begin < end) {
    const auto [c, len] = decode_at(s, begin);
    if (!is_unicode_space(c)) break;
    begin += len;
  }
  while (end > begin) {
    const std::size_t len = length_before(s, end);
    if (!is_unicode_space(decode_at(s, end - len).first)) break;
    end -= len;
  }
  return s.substr(begin, end - begin);
}

// The text as a quoted string literal: "a\"b", control characters escaped.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const auto [c, len] = decode_at(s, i);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          out.append(s.substr(i, len));
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

// "1.000" style, independent of the C locale.
std::string fixed3(float v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 3);
  return std::string(buf, r.ptr);
}

// [SECTION] Reading the text

FileResult<std::string> read_all(std::istream& source) {
  std::string text;
  errno = 0;
  char buf[1 << 16];
  while (source.read(buf, sizeof buf) || source.gcount() > 0)
    text.append(buf, static_cast<std::size_t>(source.gcount()));
  if (source.bad()) {
    const int e = errno;
    return err(FileError::io(e ? std::strerror(e) : "the file could not be read"));
  }
  return text;
}

std::optional<FileError> utf8_error(std::string_view text) {
  const std::size_t bad = invalid_utf8_offset(text);
  if (bad == std::string_view::npos) return std::nullopt;
  if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF")
    return FileError::io("the file is UTF-16 text, not UTF-8; save it as UTF-8 and import it again");
  return FileError::io("the file is not UTF-8 text (invalid byte at offset " + std::to_string(bad) +
                       "); save it as UTF-8 and import it again");
}

char choose_separator(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::size_t semis = 0, commas = 0;
  for (char c : line) {
    semis += c == ';';
    commas += c == ',';
  }
  return semis > commas ? ';' : ',';
}

// [SECTION] Rows

std::string field_of(const std::vector<std::string>& rec, const std::optional<std::size_t>& col) {
  return col ? get_csv_field(rec, *col) : std::string();
}

uint32_t channel_centre(Band band, uint16_t ch) {
  switch (band) {
    case Band::G2_4: return ch == 14 ? 2484u : 2407u + 5u * ch;
    case Band::G5: return 5000u + 5u * ch;
    case Band::G6: return 5950u + 5u * ch;
  }
  return 0;
}

std::optional<uint32_t> row_frequency(const std::vector<std::string>& rec, const CsvColumns& cols,
                                      bool comma) {
  if (cols.frequency)
    if (auto f = parse_csv_number(comma, field_of(rec, cols.frequency))) return saturating_cast<uint32_t>(*f);
  auto number = parse_csv_number(comma, field_of(rec, cols.channel));
  if (!number) return std::nullopt;
  const uint16_t ch = saturating_cast<uint16_t>(*number);
  const Band band = parse_band_text(field_of(rec, cols.band)).value_or(ch >= 15 ? Band::G5 : Band::G2_4);
  if (!std::holds_alternative<Channel>(validate_channel(band, ch, ChannelWidth::Mhz20))) return std::nullopt;
  return channel_centre(band, ch);
}

struct Row {
  Vec2 position;
  BssReading reading;
  std::string key;
  int64_t timestamp_ms = 0;
};

// The row's reading, or the warning that skips it (empty for a blank row).
std::variant<Row, std::string> read_row(const std::vector<std::string>& rec, const CsvColumns& cols,
                                        bool metres, bool comma, const FloorPlan& plan, uint64_t line) {
  const std::string at = "line " + std::to_string(line) + ": ";
  bool blank = true;
  for (std::size_t i = 0; i < rec.size() && blank; ++i) blank = get_csv_field(rec, i).empty();
  if (blank) return std::string();

  Row row;
  {
    const auto a = parse_csv_number(comma, field_of(rec, metres ? cols.x : cols.x_px));
    const auto b = parse_csv_number(comma, field_of(rec, metres ? cols.y : cols.y_px));
    if (!a || !b) return at + "invalid position";
    Vec2 p{static_cast<float>(*a), static_cast<float>(*b)};
    if (!metres) p = pixels_to_metres(plan, p);
    // A value beyond the f32 range (or a scale that blows it up) would store
    // an infinite position.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return at + "invalid position";
    row.position = p;
  }

  const std::string bssid_text = field_of(rec, cols.bssid);
  // The export guards a formula-like BSSID (one written with leading dashes)
  // with an apostrophe.
  auto bssid = normalize_bssid(unguard_csv_text(bssid_text));
  if (!bssid) return at + "invalid BSSID " + quoted(bssid_text);

  const std::string rssi_text = field_of(rec, cols.rssi);
  const auto rssi = parse_csv_number(comma, rssi_text);
  if (!rssi || *rssi < -130.0 || *rssi > 10.0) return at + "invalid RSSI " + quoted(rssi_text);

  const auto freq = row_frequency(rec, cols, comma);
  if (!freq) return at + "invalid frequency/channel";

  row.reading.bssid = std::move(*bssid);
  // The export writes a formula-like SSID with one more leading apostrophe.
  row.reading.ssid = std::string(unguard_csv_text(field_of(rec, cols.ssid)));
  row.reading.rssi = static_cast<float>(*rssi);
  row.reading.frequency_mhz = *freq;
  row.reading.security = cols.security ? parse_security(field_of(rec, cols.security)) : SecurityKind::Unknown;

  const std::string point = field_of(rec, cols.point);
  row.key = cols.point && !point.empty() ? "p:" + point
                                         : "xy:" + fixed3(row.position.x) + ":" + fixed3(row.position.y);
  if (auto t = parse_csv_number(comma, field_of(rec, cols.timestamp)))
    row.timestamp_ms = saturating_cast<int64_t>(*t);
  return row;
}

// `slots` maps each BSSID of the point to its reading, so that a point heard
// with very many networks is not searched row by row.
void add_reading(Measurement& m, std::unordered_map<std::string, std::size_t>& slots, BssReading reading) {
  auto [it, fresh] = slots.try_emplace(reading.bssid, m.readings.size());
  if (fresh) {
    m.readings.push_back(std::move(reading));
    return;
  }
  // The stronger reading wins; a tie keeps the earlier one.
  BssReading& r = m.readings[it->second];
  if (reading.rssi > r.rssi) r = std::move(reading);
}

// from_chars refuses a number too small for a double instead of reading it as
// zero, as the usual notation does; this tells that case from one too large.
// `v` holds only a sign, digits, '.', and an exponent.
bool below_double_range(std::string_view v) {
  std::size_t i = !v.empty() && (v[0] == '-' || v[0] == '+') ? 1 : 0;
  int64_t lead = 0;  // power of ten of the first significant digit
  bool point = false, found = false;
  for (; i < v.size() && v[i] != 'e' && v[i] != 'E'; ++i) {
    if (v[i] == '.') {
      point = true;
    } else if (!found) {
      if (v[i] != '0') {
        found = true;
        if (point) --lead;
      } else if (point) {
        --lead;
      }
    } else if (!point) {
      ++lead;
    }
  }
  int64_t exp = 0;
  bool negative_exp = false;
  if (i < v.size()) {
    ++i;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative_exp = v[i++] == '-';
    for (; i < v.size(); ++i) exp = std::min<int64_t>(exp * 10 + (v[i] - '0'), int64_t{1} << 40);
  }
  return found && lead + (negative_exp ? -exp : exp) < 0;
}

}  // namespace

// [SECTION] Public functions

std::string get_csv_field(std::span<const std::string> record, std::size_t index) {
  if (index >= record.size()) return {};
  return std::string(trim_unicode(record[index]));
}

CsvColumns map_csv_columns(std::span<const std::string> header) {
  struct Alias {
    std::string_view name;
    std::optional<std::size_t> CsvColumns::*field;
  };
  static constexpr Alias kAliases[] = {
      {"point", &CsvColumns::point},
      {"point_id", &CsvColumns::point},
      {"measurement", &CsvColumns::point},
      {"x", &CsvColumns::x},
      {"x_m", &CsvColumns::x},
      {"y", &CsvColumns::y},
      {"y_m", &CsvColumns::y},
      {"x_px", &CsvColumns::x_px},
      {"y_px", &CsvColumns::y_px},
      {"time_ms", &CsvColumns::timestamp},
      {"timestamp", &CsvColumns::timestamp},
      {"timestamp_ms", &CsvColumns::timestamp},
      {"ssid", &CsvColumns::ssid},
      {"network", &CsvColumns::ssid},
      {"bssid", &CsvColumns::bssid},
      {"mac", &CsvColumns::bssid},
      {"rssi", &CsvColumns::rssi},
      {"signal", &CsvColumns::rssi},
      {"rssi_dbm", &CsvColumns::rssi},
      {"signal_dbm", &CsvColumns::rssi},
      {"freq", &CsvColumns::frequency},
      {"freq_mhz", &CsvColumns::frequency},
      {"frequency", &CsvColumns::frequency},
      {"frequency_mhz", &CsvColumns::frequency},
      {"ch", &CsvColumns::channel},
      {"channel", &CsvColumns::channel},
      {"band", &CsvColumns::band},
      {"auth", &CsvColumns::security},
      {"security", &CsvColumns::security},
      {"encryption", &CsvColumns::security},
  };
  CsvColumns cols;
  for (std::size_t i = 0; i < header.size(); ++i) {
    std::string_view raw = trim_unicode(header[i]);
    while (raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
    std::string name(raw);
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c == ' ' || c == '(' || c == ')' || c == '-') c = '_';
    }
    const std::size_t first = name.find_first_not_of('_');
    name = first == std::string::npos ? std::string()
                                      : name.substr(first, name.find_last_not_of('_') - first + 1);
    for (const Alias& a : kAliases)
      if (a.name == name && !(cols.*a.field)) cols.*a.field = i;
  }
  return cols;
}

std::optional<double> parse_csv_number(bool decimal_comma, std::string_view text) {
  std::string s(trim_unicode(text));
  if (decimal_comma)
    for (char& c : s)
      if (c == ',') c = '.';
  std::string_view v = s;
  // from_chars takes no leading '+'; a second sign after it stays an error.
  if (!v.empty() && v.front() == '+') {
    v.remove_prefix(1);
    if (!v.empty() && v.front() == '-') return std::nullopt;
  }
  if (v.empty()) return std::nullopt;
  // Only the plain notation: from_chars would also take "inf" and "nan".
  for (char c : v)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return std::nullopt;
  double out = 0;
  const auto r = std::from_chars(v.data(), v.data() + v.size(), out, std::chars_format::general);
  if (r.ptr != v.data() + v.size()) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range && below_double_range(v)) return v.front() == '-' ? -0.0 : 0.0;
  if (r.ec != std::errc() || !std::isfinite(out)) return std::nullopt;
  return out;
}

std::optional<Band> parse_band_text(std::string_view text) {
  std::string kept;
  for (char c : text) {
    if (c >= '0' && c <= '9')
      kept.push_back(c);
    else if (c == ',' || c == '.')
      kept.push_back('.');
  }
  if (kept == "2" || kept == "24" || kept == "2.4") return Band::G2_4;
  if (kept == "5") return Band::G5;
  if (kept == "6") return Band::G6;
  return std::nullopt;
}

FileResult<SurveyCsv> read_survey_csv(std::istream& source, std::string_view name, const FloorPlan& plan) {
  auto read = read_all(source);
  if (!read) return err(std::move(read).error());
  const std::string& text = *read;
  if (auto e = utf8_error(text)) return err(*e);

  const char sep = choose_separator(text);
  const bool comma = sep == ';';
  csv::Reader reader(text, sep);
  csv::Record rec;
  std::vector<std::string> header;
  if (reader.next(rec)) {
    if (rec.error) return err(FileError::invalid_file("CSV header: " + *rec.error));
    header = std::move(rec.fields);
  }

  const CsvColumns cols = map_csv_columns(header);
  std::vector<std::string> missing;
  if (!(cols.x && cols.y) && !(cols.x_px && cols.y_px)) missing.push_back("x_m and y_m (or x_px and y_px)");
  if (!cols.bssid) missing.push_back("bssid");
  if (!cols.rssi) missing.push_back("rssi_dbm");
  if (!cols.frequency && !cols.channel) missing.push_back("frequency_mhz or channel");
  if (!missing.empty()) {
    std::string list;
    for (const auto& m : missing) list += (list.empty() ? "" : ", ") + m;
    return err(FileError::invalid_file("CSV is missing required columns: " + list));
  }
  const bool metres = cols.x && cols.y;

  SurveyCsv out;
  out.survey.name = std::string(name);
  out.survey.source = "CSV: " + std::string(name);
  std::unordered_map<std::string, std::size_t> index_of;
  std::vector<std::unordered_map<std::string, std::size_t>> reading_slots;  // one per measurement
  while (reader.next(rec)) {
    // Warnings name the line a row starts on, as an editor shows it, not
    // its record number: blank lines and quoted line breaks count.
    const uint64_t line = rec.line;
    if (rec.error) {
      out.warnings.push_back("line " + std::to_string(line) + ": " + *rec.error);
      continue;
    }
    auto row = read_row(rec.fields, cols, metres, comma, plan, line);
    if (auto* warning = std::get_if<std::string>(&row)) {
      if (!warning->empty()) out.warnings.push_back(std::move(*warning));
      continue;
    }
    Row& r = std::get<Row>(row);
    auto [it, fresh] = index_of.try_emplace(std::move(r.key), out.survey.measurements.size());
    if (fresh) {
      Measurement m;
      m.id = static_cast<uint32_t>(out.survey.measurements.size() + 1);
      m.position = r.position;
      m.timestamp_ms = r.timestamp_ms;
      out.survey.measurements.push_back(std::move(m));
      reading_slots.emplace_back();
    }
    add_reading(out.survey.measurements[it->second], reading_slots[it->second], std::move(r.reading));
  }

  if (out.survey.measurements.empty())
    return err(FileError::invalid_file("no valid rows in CSV (" + std::to_string(out.warnings.size()) +
                                       " skipped)"));
  return out;
}

}  // namespace varnoke
