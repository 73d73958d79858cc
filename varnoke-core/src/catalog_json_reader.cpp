// [SECTION] Cursor: position, white space, faults
// [SECTION] Scalars: strings, numbers, literals
// [SECTION] Containers and skipping
// [SECTION] Field readers
// [SECTION] Models and radios
// [SECTION] Documents
//
// A strict streaming reader for the models document. It reads straight into
// the model types so that every fault can name its line and column in the
// text the user wrote, with the wording of the rest of the program's JSON
// messages.

#include <varnoke/core/catalog.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

namespace varnoke {
namespace {

constexpr int kMaxDepth = 128;

struct Fault {
  std::string message;
  std::size_t offset;
};

// [SECTION] Cursor: position, white space, faults

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::string located(const Fault& f) const {
    std::size_t line = 1;
    std::size_t column = 1;
    const std::size_t end = f.offset < text_.size() ? f.offset : text_.size();
    for (std::size_t i = 0; i < end; ++i) {
      const unsigned char c = static_cast<unsigned char>(text_[i]);
      if (c == '\n') {
        ++line;
        column = 1;
      } else if ((c & 0xC0) != 0x80) {
        ++column;  // count characters, not UTF-8 continuation bytes
      }
    }
    return f.message + " at line " + std::to_string(line) + " column " + std::to_string(column);
  }

  [[noreturn]] void fail(std::string message, std::size_t offset) const {
    throw Fault{std::move(message), offset};
  }
  [[noreturn]] void fail_here(std::string message) const { fail(std::move(message), pos_); }

  bool at_end() const { return pos_ >= text_.size(); }
  int peek() const { return at_end() ? -1 : static_cast<unsigned char>(text_[pos_]); }
  std::size_t pos() const { return pos_; }

  void skip_ws() {
    while (!at_end()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  // Peeks the first character of a value after white space; end of input is a fault.
  int peek_value() {
    skip_ws();
    if (at_end()) fail_here("EOF while parsing a value");
    return peek();
  }

  void expect_end() {
    skip_ws();
    if (!at_end()) fail_here("trailing characters");
  }

  // [SECTION] Scalars: strings, numbers, literals

  std::string parse_string() {
    ++pos_;  // opening quote
    std::string out;
    for (;;) {
      if (at_end()) fail_here("EOF while parsing a string");
      const unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c == '\\') {
        parse_escape(out);
      } else if (c < 0x20) {
        fail_here("control character (\\u0000-\\u001F) found while parsing a string");
      } else if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        ++pos_;
      } else {
        const std::size_t n = utf8_sequence_length(pos_);
        if (n == 0) fail_here("invalid unicode code point");
        out.append(text_.substr(pos_, n));
        pos_ += n;
      }
    }
  }

  struct Number {
    std::string_view text;
    bool integer = true;  // no fraction and no exponent
    bool negative = false;
    std::size_t offset = 0;
  };

  Number parse_number() {
    Number n;
    n.offset = pos_;
    const std::size_t start = pos_;
    if (peek() == '-') {
      n.negative = true;
      ++pos_;
    }
    if (peek() == '0') {
      ++pos_;
      if (is_digit(peek())) fail_here("invalid number");
    } else if (is_digit(peek())) {
      while (is_digit(peek())) ++pos_;
    } else {
      if (at_end()) fail_here("EOF while parsing a value");
      fail_here("invalid number");
    }
    if (peek() == '.') {
      n.integer = false;
      ++pos_;
      if (!is_digit(peek())) {
        if (at_end()) fail_here("EOF while parsing a value");
        fail_here("invalid number");
      }
      while (is_digit(peek())) ++pos_;
    }
    if (peek() == 'e' || peek() == 'E') {
      n.integer = false;
      ++pos_;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (!is_digit(peek())) {
        if (at_end()) fail_here("EOF while parsing a value");
        fail_here("invalid number");
      }
      while (is_digit(peek())) ++pos_;
    }
    n.text = text_.substr(start, pos_ - start);
    return n;
  }

  // The number as a double; magnitudes beyond the double range are a fault,
  // those below it read as zero.
  double number_value(const Number& n) const {
    double v = 0;
    const auto r = std::from_chars(n.text.data(), n.text.data() + n.text.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
      if (tiny_magnitude(n.text)) return n.negative ? -0.0 : 0.0;
      fail("number out of range", n.offset);
    }
    return v;
  }

  float number_as_f32(const Number& n) const {
    float v = 0;
    const auto r = std::from_chars(n.text.data(), n.text.data() + n.text.size(), v);
    if (r.ec == std::errc()) return v;
    // Outside the f32 range: overflow gives an infinity (for validation to
    // refuse), underflow a zero.
    const double d = number_value(n);
    if (std::fabs(d) >= 1.0)
      return n.negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return n.negative ? -0.0f : 0.0f;
  }

  // Reads a literal (true, false, null) whose first letter is at the cursor.
  std::string_view parse_literal() {
    static constexpr std::string_view kLiterals[] = {"true", "false", "null"};
    for (std::string_view lit : kLiterals) {
      if (static_cast<int>(lit[0]) != peek()) continue;
      for (std::size_t i = 0; i < lit.size(); ++i) {
        if (pos_ + i >= text_.size()) {
          pos_ = text_.size();
          fail_here("EOF while parsing a value");
        }
        if (text_[pos_ + i] != lit[i]) fail(std::string("expected ident"), pos_ + i);
      }
      pos_ += lit.size();
      return lit;
    }
    fail_here("expected value");
  }

  // The description of the value at the cursor for a wrong-type message.
  // Scalars are read (and so checked); containers are only looked at.
  std::string describe_value() {
    const int c = peek_value();
    if (c == '"') return "string " + quoted(parse_string());
    if (c == '-' || is_digit(c)) {
      const Number n = parse_number();
      if (n.integer) return "integer `" + std::string(n.text) + "`";
      return "floating point `" + float_text(number_value(n)) + "`";
    }
    if (c == 't' || c == 'f') return "boolean `" + std::string(parse_literal()) + "`";
    if (c == 'n') {
      parse_literal();
      return "null";
    }
    if (c == '[') return "sequence";
    if (c == '{') return "map";
    fail_here("expected value");
  }

  [[noreturn]] void fail_type(const char* expected) {
    skip_ws();
    const std::size_t at = pos_;
    std::string found = describe_value();
    fail("invalid type: " + found + ", expected " + expected, at);
  }

  // [SECTION] Containers and skipping

  // Calls on_key(key, key_offset) with the cursor at each value (after
  // white space). Returns the offset of the closing brace.
  template <typename OnKey>
  std::size_t read_object(OnKey&& on_key) {
    enter();
    ++pos_;  // '{'
    skip_ws();
    if (peek() == '}') {
      const std::size_t close = pos_++;
      leave();
      return close;
    }
    for (;;) {
      skip_ws();
      if (at_end()) fail_here("EOF while parsing an object");
      if (peek() != '"') fail_here("key must be a string");
      const std::size_t key_offset = pos_;
      const std::string key = parse_string();
      skip_ws();
      if (at_end()) fail_here("EOF while parsing an object");
      if (peek() != ':') fail_here("expected `:`");
      ++pos_;
      skip_ws();
      on_key(key, key_offset);
      skip_ws();
      if (at_end()) fail_here("EOF while parsing an object");
      if (peek() == ',') {
        ++pos_;
        skip_ws();
        if (peek() == '}') fail_here("trailing comma");
        continue;
      }
      if (peek() == '}') {
        const std::size_t close = pos_++;
        leave();
        return close;
      }
      fail_here("expected `,` or `}`");
    }
  }

  // Calls on_element(index) with the cursor at each element (after white
  // space). Returns the number of elements and the closing bracket's offset.
  struct ArrayEnd {
    std::size_t count;
    std::size_t close;
  };
  template <typename OnElement>
  ArrayEnd read_array(OnElement&& on_element) {
    enter();
    ++pos_;  // '['
    skip_ws();
    if (peek() == ']') {
      const std::size_t close = pos_++;
      leave();
      return {0, close};
    }
    std::size_t index = 0;
    for (;;) {
      skip_ws();
      if (at_end()) fail_here("EOF while parsing a list");
      on_element(index++);
      skip_ws();
      if (at_end()) fail_here("EOF while parsing a list");
      if (peek() == ',') {
        ++pos_;
        skip_ws();
        if (peek() == ']') fail_here("trailing comma");
        continue;
      }
      if (peek() == ']') {
        const std::size_t close = pos_++;
        leave();
        return {index, close};
      }
      fail_here("expected `,` or `]`");
    }
  }

  void skip_value() {
    const int c = peek_value();
    if (c == '"') {
      parse_string();
    } else if (c == '-' || is_digit(c)) {
      number_value(parse_number());
    } else if (c == 't' || c == 'f' || c == 'n') {
      parse_literal();
    } else if (c == '[') {
      read_array([&](std::size_t) { skip_value(); });
    } else if (c == '{') {
      read_object([&](const std::string&, std::size_t) { skip_value(); });
    } else {
      fail_here("expected value");
    }
  }

  // [SECTION] Field readers

  std::string read_text() {
    if (peek_value() != '"') fail_type("a string");
    return parse_string();
  }

  float read_f32() {
    const int c = peek_value();
    if (c != '-' && !is_digit(c)) fail_type("f32");
    return number_as_f32(parse_number());
  }

  uint8_t read_u8() {
    const int c = peek_value();
    if (c != '-' && !is_digit(c)) fail_type("u8");
    const Number n = parse_number();
    if (!n.integer)
      fail("invalid type: floating point `" + float_text(number_value(n)) + "`, expected u8", n.offset);
    // Integers beyond 64 bits still read as a number; they are only too large.
    std::string_view digits = n.negative ? n.text.substr(1) : n.text;
    uint64_t v = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    const bool huge = r.ec == std::errc::result_out_of_range;
    if (n.negative && (huge || v != 0))
      fail("invalid value: integer `" + std::string(n.text) + "`, expected u8", n.offset);
    if (huge || v > 255) fail("invalid value: integer `" + std::string(n.text) + "`, expected u8", n.offset);
    return static_cast<uint8_t>(v);
  }

  // An enumerated value: one of the names as a string, or a one-key object
  // holding the name and null. Returns the index of the name.
  template <std::size_t N>
  std::size_t read_variant(const std::string_view (&names)[N]) {
    const int c = peek_value();
    if (c == '"') {
      const std::size_t at = pos_;
      return variant_index(names, parse_string(), at);
    }
    if (c != '{') fail_here("expected value");
    enter();
    ++pos_;
    skip_ws();
    if (at_end()) fail_here("EOF while parsing a value");
    if (peek() != '"') fail_here("expected value");
    const std::size_t at = pos_;
    const std::size_t index = variant_index(names, parse_string(), at);
    skip_ws();
    if (at_end()) fail_here("EOF while parsing an object");
    if (peek() != ':') fail_here("expected `:`");
    ++pos_;
    if (peek_value() != 'n') fail_type("unit");
    parse_literal();
    skip_ws();
    if (at_end()) fail_here("EOF while parsing an object");
    if (peek() != '}') fail_here("expected value");
    ++pos_;
    leave();
    return index;
  }

  Band read_band() {
    static constexpr std::string_view kNames[] = {"2.4GHz", "5GHz", "6GHz"};
    return static_cast<Band>(read_variant(kNames));
  }
  ChannelWidth read_channel_width() {
    static constexpr std::string_view kNames[] = {"20", "40", "80", "160", "320"};
    return static_cast<ChannelWidth>(read_variant(kNames));
  }
  TxPowerBasis read_power_basis() {
    static constexpr std::string_view kNames[] = {"aggregate_conducted", "per_chain_conducted", "vendor_max",
                                                  "eirp"};
    return static_cast<TxPowerBasis>(read_variant(kNames));
  }

  // [SECTION] Models and radios

  // One record in object form (members by name, any order, unknown ones
  // skipped) or array form (values in declared order). A missing required
  // member fails: in the object form naming the first in declared order, in
  // the array form as too short.
  template <std::size_t N, typename ReadField>
  void read_record(const char* const (&fields)[N], const bool (&required)[N], const char* expecting,
                   ReadField read_field) {
    const int c = peek_value();
    if (c == '{') {
      bool seen[N] = {};
      const std::size_t close = read_object([&](const std::string& key, std::size_t key_offset) {
        for (std::size_t i = 0; i < N; ++i) {
          if (key != fields[i]) continue;
          if (seen[i]) fail(std::string("duplicate field `") + fields[i] + "`", key_offset);
          seen[i] = true;
          read_field(i);
          return;
        }
        skip_value();
      });
      for (std::size_t i = 0; i < N; ++i)
        if (required[i] && !seen[i]) fail(std::string("missing field `") + fields[i] + "`", close);
      return;
    }
    if (c == '[') {
      std::size_t first_extra = 0;
      const ArrayEnd end = read_array([&](std::size_t i) {
        if (i < N) {
          read_field(i);
        } else {
          if (i == N) first_extra = pos_;
          skip_value();
        }
      });
      const std::string length_error = "invalid length " + std::to_string(end.count) + ", expected " +
                                       expecting + " with " + std::to_string(N) + " elements";
      // Optional trailing fields keep their defaults.
      for (std::size_t i = end.count; i < N; ++i)
        if (required[i]) fail(length_error, end.close);
      if (end.count > N) fail(length_error, first_extra);
      return;
    }
    fail_type(expecting);
  }

  RadioSpec read_radio() {
    static constexpr const char* kFields[] = {"band", "max_tx_power_dbm", "antenna_gain_dbi",
                                              "spatial_streams", "max_width"};
    static constexpr bool kRequired[] = {true, true, true, true, true};
    RadioSpec r;
    read_record(kFields, kRequired, "struct RadioSpec", [&](std::size_t i) {
      switch (i) {
        case 0: r.band = read_band(); break;
        case 1: r.max_tx_power_dbm = read_f32(); break;
        case 2: r.antenna_gain_dbi = read_f32(); break;
        case 3: r.spatial_streams = read_u8(); break;
        default: r.max_width = read_channel_width(); break;
      }
    });
    return r;
  }

  std::vector<RadioSpec> read_radio_specs() {
    if (peek_value() != '[') fail_type("a sequence");
    std::vector<RadioSpec> radios;
    read_array([&](std::size_t) { radios.push_back(read_radio()); });
    return radios;
  }

  ApModel read_model() {
    // Declared order; the array form holds the values in this order.
    static constexpr const char* kFields[] = {"vendor", "model",          "standard", "environment",
                                              "radios", "tx_power_basis", "source",   "notes"};
    static constexpr bool kRequired[] = {true, true, true, false, true, false, true, false};
    ApModel m;
    read_record(kFields, kRequired, "struct ApModel", [&](std::size_t i) {
      switch (i) {
        case 0: m.vendor = read_text(); break;
        case 1: m.model = read_text(); break;
        case 2: m.standard = read_text(); break;
        case 3: m.environment = read_text(); break;
        case 4: m.radios = read_radio_specs(); break;
        case 5: m.tx_power_basis = read_power_basis(); break;
        case 6: m.source = read_text(); break;
        default: m.notes = read_text(); break;
      }
    });
    return m;
  }

  std::vector<ApModel> read_ap_models() {
    if (peek_value() != '[') fail_type("a sequence");
    std::vector<ApModel> models;
    read_array([&](std::size_t) { models.push_back(read_model()); });
    return models;
  }

  // [SECTION] Documents

  CatalogFile read_catalog_root() {
    CatalogFile file;
    const int c = peek_value();
    if (c == '{') {
      bool seen = false;
      const std::size_t close = read_object([&](const std::string& key, std::size_t key_offset) {
        if (key != "models") {
          skip_value();
          return;
        }
        if (seen) fail("duplicate field `models`", key_offset);
        seen = true;
        file.models = read_ap_models();
      });
      if (!seen) fail("missing field `models`", close);
    } else if (c == '[') {
      std::size_t first_extra = 0;
      const ArrayEnd end = read_array([&](std::size_t i) {
        if (i == 0) {
          file.models = read_ap_models();
        } else {
          if (i == 1) first_extra = pos_;
          skip_value();
        }
      });
      if (end.count == 0) fail("invalid length 0, expected struct CatalogFile with 1 element", end.close);
      if (end.count > 1)
        fail("invalid length " + std::to_string(end.count) + ", expected struct CatalogFile with 1 element",
             first_extra);
    } else {
      fail_type("struct CatalogFile");
    }
    expect_end();
    return file;
  }

  std::vector<ApModel> read_bare_list() {
    std::vector<ApModel> models = read_ap_models();
    expect_end();
    return models;
  }

 private:
  static bool is_digit(int c) { return c >= '0' && c <= '9'; }

  static bool tiny_magnitude(std::string_view t) {
    // Out of range with a negative exponent, or with only zero digits before
    // it, means the value is below the smallest double.
    const std::size_t e = t.find_first_of("eE");
    if (e != std::string_view::npos && e + 1 < t.size() && t[e + 1] == '-') return true;
    const std::string_view mantissa = t.substr(0, e);
    return mantissa.find_first_of("123456789") == std::string_view::npos;
  }

  static std::string float_text(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";  // "2.0", not "2"
    return s;
  }

  static std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char ch : s) {
      switch (ch) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out.push_back(ch);
      }
    }
    return out + "\"";
  }

  template <std::size_t N>
  std::size_t variant_index(const std::string_view (&names)[N], const std::string& text,
                            std::size_t at) const {
    for (std::size_t i = 0; i < N; ++i)
      if (text == names[i]) return i;
    std::string expected = "one of ";
    for (std::size_t i = 0; i < N; ++i) {
      if (i) expected += ", ";
      expected += '`';
      expected += names[i];
      expected += '`';
    }
    fail("unknown variant `" + text + "`, expected " + expected, at);
  }

  // Length of the well-formed UTF-8 sequence at `at`, 0 when ill-formed.
  std::size_t utf8_sequence_length(std::size_t at) const {
    auto byte = [&](std::size_t i) -> unsigned {
      return at + i < text_.size() ? static_cast<unsigned char>(text_[at + i]) : 0u;
    };
    const unsigned b0 = byte(0);
    auto cont = [&](std::size_t i) { return (byte(i) & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
      const unsigned b1 = byte(1);
      if (b0 == 0xE0 && b1 < 0xA0) return 0;   // overlong
      if (b0 == 0xED && b1 >= 0xA0) return 0;  // surrogate
      return cont(1) && cont(2) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
      const unsigned b1 = byte(1);
      if (b0 == 0xF0 && b1 < 0x90) return 0;   // overlong
      if (b0 == 0xF4 && b1 >= 0x90) return 0;  // beyond U+10FFFF
      return cont(1) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
  }

  unsigned read_hex4() {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) fail_here("EOF while parsing a string");
      const char c = text_[pos_];
      unsigned d;
      if (c >= '0' && c <= '9')
        d = static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        d = static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        d = static_cast<unsigned>(c - 'A' + 10);
      else
        fail_here("invalid escape");
      v = v * 16 + d;
      ++pos_;
    }
    return v;
  }

  static void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  void parse_escape(std::string& out) {
    ++pos_;  // backslash
    if (at_end()) fail_here("EOF while parsing a string");
    const char c = text_[pos_];
    switch (c) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '/': out.push_back('/'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        const std::size_t at = pos_;
        ++pos_;
        const unsigned hi = read_hex4();
        if (hi >= 0xDC00 && hi <= 0xDFFF) fail("lone leading surrogate in hex escape", at);
        if (hi >= 0xD800 && hi <= 0xDBFF) {
          if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
            if (pos_ >= text_.size()) fail_here("EOF while parsing a string");
            fail_here("unexpected end of hex escape");
          }
          pos_ += 2;
          const unsigned lo = read_hex4();
          if (lo < 0xDC00 || lo > 0xDFFF) fail("lone leading surrogate in hex escape", at);
          append_utf8(out, 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00));
        } else {
          append_utf8(out, hi);
        }
        return;
      }
      default: fail_here("invalid escape");
    }
    ++pos_;
  }

  // Deep nesting is refused before it can exhaust the stack.
  void enter() {
    if (++depth_ > kMaxDepth) fail_here("recursion limit exceeded");
  }
  void leave() { --depth_; }

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

Result<CatalogFile, std::string> read_catalog_file(std::string_view text) {
  Reader reader(text);
  try {
    return reader.read_catalog_root();
  } catch (const Fault& f) {
    return err(reader.located(f));
  }
}

Result<std::vector<ApModel>, std::string> read_ap_model_list(std::string_view text) {
  Reader reader(text);
  try {
    return reader.read_bare_list();
  } catch (const Fault& f) {
    return err(reader.located(f));
  }
}

}  // namespace varnoke
