#include "json_text.hpp"

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

namespace varnoke {

// [SECTION] Reading

namespace {

// Hands the parser one byte at a time and publishes how far it has read, so
// that the tree builder knows where each value ended.
struct CountingIterator {
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* p = nullptr;
  const char** mark = nullptr;

  reference operator*() const { return *p; }
  CountingIterator& operator++() {
    ++p;
    *mark = p;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const CountingIterator& o) const { return p == o.p; }
};

// Builds the tree like the library's own DOM parser, with the top level kept
// in document order, a depth limit, -0 read as a float and f32 range checks.
class TreeBuilder {
 public:
  TreeBuilder(std::string_view text, const char* const* cursor, TopLevel& top, const JsonReadLimits& limits)
      : text_(text), cursor_(cursor), top_(top), limits_(limits) {}

  // Inside a member that is not built, values only move the depth.
  bool null() { return skipping() || put(Json(nullptr)); }
  bool boolean(bool v) { return skipping() || put(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return skipping() || put(Json(v), number_end()); }
  bool number_integer(Json::number_integer_t v) {
    if (skipping()) return true;
    if (v == 0 && written_as_minus_zero()) return put(Json(-0.0), number_end());
    return put(Json(v), number_end());
  }
  bool number_float(Json::number_float_t v, const std::string& s) {
    if (skipping()) return true;
    // Whether a float member can hold the number is its reader's question:
    // an integer member or a skipped one has its own rules.
    float f = 0;
    if (f32_from_double(v, f)) v = exact_for_f32(v, f, s);
    return put(Json(v), number_end());
  }
  bool string(std::string& v) { return skipping() || put(Json(std::move(v))); }
  bool binary(Json::binary_t&) { return fail("unexpected binary value"); }

  bool start_object(std::size_t) { return open(Json::object(), TopLevel::Kind::Object); }
  bool start_array(std::size_t) { return open(Json::array(), TopLevel::Kind::Array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& k) {
    if (skipping()) return true;
    skip_next_ = limits_.keep != nullptr && !limits_.keep(k);
    if (stack_.empty()) {
      top_.members.push_back(TopMember{k, offset(), 0, Json()});
    } else {
      pending_ = &(*stack_.back())[k];  // a repeated name overwrites: the last one stands
    }
    return true;
  }

  template <typename Exception>
  bool parse_error(std::size_t position, const std::string&, const Exception& ex) {
    if (ex.id == 406) return fail_at("number out of range", position);
    std::string msg = ex.what();
    // Drop the library's "[json.exception...] parse error at line 1, column 2: " lead-in.
    const std::size_t col = msg.find("column ");
    const std::size_t colon = col == std::string::npos ? std::string::npos : msg.find(": ", col);
    if (colon != std::string::npos) msg = msg.substr(colon + 2);
    return fail_at(std::move(msg), position);
  }

  const std::optional<std::string>& error() const { return error_; }

 private:
  std::size_t offset() const { return static_cast<std::size_t>(*cursor_ - text_.data()); }

  bool fail(std::string msg) { return fail_at(std::move(msg), offset()); }
  bool fail_at(std::string msg, std::size_t at) {
    if (!error_) error_ = message_at(std::move(msg), text_, at);
    return false;
  }

  // The parser reads one byte past a number (none at the end of input).
  std::size_t number_end() const {
    std::size_t end = offset();
    if (end > 0) {
      const char c = text_[end - 1];
      const bool number_char =
          (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
      if (!number_char) --end;
    }
    return end;
  }

  bool written_as_minus_zero() const {
    const std::size_t end = offset();
    for (std::size_t back = 1; back <= 2 && back < end; ++back) {
      if (text_[end - back] == '0') return end - back >= 1 && text_[end - back - 1] == '-';
    }
    return false;
  }

  // Text -> double -> f32 rounds twice; the two can only disagree when the
  // double lands exactly halfway between two floats. Nudge such a value
  // toward the float that the text itself is nearest to.
  static double exact_for_f32(double v, float f, const std::string& s) {
    if (static_cast<double>(f) == v) return v;
    const float g = std::nextafter(
        f, v > f ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());
    if ((static_cast<double>(f) + static_cast<double>(g)) / 2 != v) return v;
    float direct = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), direct);
    if (res.ec != std::errc() || direct == f) return v;
    return std::nextafter(v, static_cast<double>(direct));
  }

  // Places a finished value (or a container about to be filled) where it belongs.
  Json* place(Json&& v) {
    if (depth_ == 0) {
      top_.kind = TopLevel::Kind::Scalar;
      top_.scalar = std::move(v);
      return &top_.scalar;
    }
    if (stack_.empty()) {
      if (top_.kind == TopLevel::Kind::Array) top_.members.emplace_back();
      top_.members.back().value = std::move(v);
      return &top_.members.back().value;
    }
    Json* parent = stack_.back();
    if (parent->is_array()) {
      parent->push_back(std::move(v));
      return &parent->back();
    }
    *pending_ = std::move(v);
    return pending_;
  }

  bool skipping() const { return skip_depth_ != 0; }

  bool count_value() {
    if (++values_ > limits_.max_values) return fail(std::string(limits_.too_large));
    return true;
  }

  bool put(Json&& v) { return put(std::move(v), offset()); }
  bool put(Json&& v, std::size_t end) {
    skip_next_ = false;
    if (!count_value()) return false;
    place(std::move(v));
    if (depth_ == 0) top_.end = end;
    if (depth_ == 1) top_.members.back().value_end = end;
    return true;
  }

  bool open(Json&& empty, TopLevel::Kind kind) {
    if (depth_ + 1 >= kMaxJsonDepth) return fail("recursion limit exceeded");
    if (skipping()) {
      ++depth_;
      return true;
    }
    if (depth_ == 0) {
      top_.kind = kind;
    } else {
      if (!count_value()) return false;
      Json* slot = place(std::move(empty));
      if (skip_next_) {
        // The member stays as an empty container of its kind; its content
        // is parsed and dropped.
        skip_next_ = false;
        skip_depth_ = depth_ + 1;
      } else {
        stack_.push_back(slot);
      }
    }
    ++depth_;
    return true;
  }

  bool close() {
    if (skipping()) {
      const bool last = depth_ == skip_depth_;
      --depth_;
      if (!last) return true;
      skip_depth_ = 0;
      if (depth_ == 1) top_.members.back().value_end = offset();
      return true;
    }
    --depth_;
    if (depth_ == 0) {
      top_.end = offset();
      return true;
    }
    stack_.pop_back();
    if (depth_ == 1) top_.members.back().value_end = offset();
    return true;
  }

  std::string_view text_;
  const char* const* cursor_;
  TopLevel& top_;
  std::vector<Json*> stack_;  // open containers below the top level
  Json* pending_ = nullptr;   // slot of the member whose key was just read
  const JsonReadLimits& limits_;
  bool skip_next_ = false;  // the member whose key was just read is not built
  int skip_depth_ = 0;      // depth of the container being skipped, 0 when none
  std::size_t values_ = 0;
  int depth_ = 0;
  std::optional<std::string> error_;
};

}  // namespace

Result<TopLevel, std::string> parse_json_document(std::string_view text, const JsonReadLimits& limits) {
  TopLevel top;
  const char* cursor = text.data();
  TreeBuilder builder(text, &cursor, top, limits);
  CountingIterator first{text.data(), &cursor};
  CountingIterator last{text.data() + text.size(), &cursor};
  const bool ok = Json::sax_parse(first, last, &builder, Json::input_format_t::json, true, false);
  if (!ok || builder.error()) {
    if (builder.error()) return err(*builder.error());
    return err(message_at("invalid JSON", text, static_cast<std::size_t>(cursor - text.data())));
  }
  return top;
}

TextPosition text_position(std::string_view text, std::size_t offset) {
  TextPosition pos;
  offset = std::min(offset, text.size());
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++pos.line;
      line_start = i + 1;
    }
  }
  pos.column = offset - line_start;
  return pos;
}

std::string message_at(std::string message, std::string_view text, std::size_t offset) {
  const TextPosition pos = text_position(text, offset);
  return with_position(std::move(message), pos.line, pos.column);
}

// [SECTION] Writing

void JsonWriter::indent() {
  out_ += '\n';
  out_.append(frames_.size() * 2, ' ');
}

void JsonWriter::before_value() {
  if (frames_.empty() || frames_.back().object) return;  // a member's key came first
  Frame& f = frames_.back();
  if (f.count++ > 0) out_ += ',';
  f.key = std::to_string(f.count - 1);
  indent();
}

void JsonWriter::open(char c, bool object) {
  before_value();
  out_ += c;
  frames_.push_back(Frame{object, 0, {}});
}

void JsonWriter::close(char c) {
  const bool had_items = frames_.back().count > 0;
  frames_.pop_back();
  if (had_items) indent();
  out_ += c;
}

void JsonWriter::begin_object() {
  open('{', true);
}
void JsonWriter::end_object() {
  close('}');
}
void JsonWriter::begin_array() {
  open('[', false);
}
void JsonWriter::end_array() {
  close(']');
}

void JsonWriter::key(std::string_view name) {
  Frame& f = frames_.back();
  if (f.count++ > 0) out_ += ',';
  f.key = std::string(name);
  indent();
  out_ += '"';
  out_ += name;  // member names are the program's own ASCII texts
  out_ += "\": ";
}

void JsonWriter::fail(std::string_view what) {
  if (error_) return;
  std::string path, member;
  for (const Frame& f : frames_) {
    if (f.object) {
      if (!path.empty()) path += '.';
      path += f.key;
      member = f.key;
    } else {
      path += "[" + f.key + "]";
    }
  }
  error_ = "cannot save member `" + member + "` (" + path + "): " + std::string(what);
}

void JsonWriter::text(std::string_view value) {
  before_value();
  if (!valid_utf8(value)) {
    fail("the text is not valid UTF-8");
    out_ += "null";
    return;
  }
  append_json_string(out_, value);
}

void JsonWriter::f32(float value) {
  before_value();
  if (!std::isfinite(value)) {
    fail(std::isnan(value) ? "NaN is not a finite number" : "an infinity is not a finite number");
    out_ += "null";
    return;
  }
  out_ += f32_text(value);
}

void JsonWriter::optional_f32(float value) {
  before_value();
  out_ += std::isfinite(value) ? f32_text(value) : std::string("null");
}

void JsonWriter::u64(uint64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void JsonWriter::i64(int64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void JsonWriter::null() {
  before_value();
  out_ += "null";
}

}  // namespace varnoke
