/*
 * Compares version strings as number triples and turns the JSON text of a release document into a
 * Release, or into an error message with its line and column. read_release runs the SAX parser of
 * nlohmann/json over a CountingIterator, which writes the bytes consumed into a counter that
 * ReleaseReader reads when a handler rejects a value. The reader keeps a stack of frames for the
 * records it fills and a depth counter for values it skips. Handlers return false to stop the
 * parser, so the first fault is the one reported.
 */
#include <varnoke/app/update/release.hpp>

#include <charconv>
#include <cstddef>
#include <iterator>
#include <span>

#include <nlohmann/json.hpp>

#include <varnoke/app/look/text_util.hpp>

namespace varnoke {

// [SECTION] Versions

namespace {

// Length of a Unicode white-space character (the White_Space property) that
// starts at `i`, 0 when none does.
std::size_t space_at(std::string_view s, std::size_t i) {
  // A read past the end gives 0, which matches none of the bytes tested below, so a sequence cut
  // short by the end of the text is not taken for a space.
  const auto b = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  const unsigned c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && b(1) == 0x80) {
    const unsigned d = b(2);
    if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF)
      return 3;  // U+2000-200A, 2028, 2029, 202F
  }
  if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

// Trims the front by decoding forwards and the back by trying the last one, two and three bytes.
// For "1.2" followed by C2 A0, the single byte A0 is no space, but the last two bytes are, so both
// go at once.
std::string_view trim_unicode_space(std::string_view s) {
  for (std::size_t n; !s.empty() && (n = space_at(s, 0)) > 0;) s.remove_prefix(n);
  // Every white-space character is at most 3 bytes long.
  for (bool cut = true; cut && !s.empty();) {
    cut = false;
    for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
      // The length must equal `n`: a shorter match would be a space that does not reach the end,
      // as with n = 2 on " a".
      if (space_at(s, s.size() - n) == n) {
        s.remove_suffix(n);
        cut = true;
        break;
      }
    }
  }
  return s;
}

// Takes ASCII digits only, so a sign, a space or an empty piece is refused. A number beyond 32
// bits, such as 4294967296, makes from_chars report an error and gives nothing rather than a
// wrapped value.
std::optional<uint32_t> version_number(std::string_view piece) {
  if (piece.empty()) return std::nullopt;
  for (char c : piece)
    if (c < '0' || c > '9') return std::nullopt;
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return value;
}

}  // namespace

// Only the first number is required; missing or unreadable later ones count as 0 and a fourth is
// ignored. " v1.4-beta" becomes {1, 4, 0} and "1.x.3" becomes {1, 0, 3}, while "beta" gives
// nothing.
std::optional<VersionTriple> parse_version(std::string_view text) {
  text = trim_unicode_space(text);
  while (text.starts_with('v')) text.remove_prefix(1);
  // The suffix takes no part in the comparison, so "1.2.0-rc1" and "1.2.0" are equal. Without a
  // suffix find_first_of gives npos and the whole text stays.
  text = text.substr(0, text.find_first_of("-+"));
  VersionTriple out{0, 0, 0};
  for (std::size_t index = 0; index < 3; ++index) {
    const std::size_t dot = text.find('.');
    const std::string_view piece = text.substr(0, dot);
    const auto number = version_number(piece);
    if (index == 0 && !number) return std::nullopt;
    out[index] = number.value_or(0);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return out;
}

// The first differing number decides, so 1.10.0 is above 1.9.9. If either text is unreadable the
// answer is false.
bool is_newer_version(std::string_view release, std::string_view program) {
  const auto theirs = parse_version(release);
  const auto ours = parse_version(program);
  return theirs && ours && *theirs > *ours;
}

// [SECTION] Reading the answer

namespace {

using json = nlohmann::json;

// Feeds the parser while counting the bytes it has taken, so that faults
// found in the event handlers can still be placed.
class CountingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* p, const char* begin, std::size_t* taken)
      : p_(p), begin_(begin), taken_(taken) {}
  reference operator*() const { return *p_; }
  CountingIterator& operator++() {
    ++p_;
    // The counter lives outside the iterator, so copies the parser makes still update the same
    // one. The end iterator has none.
    if (taken_) *taken_ = static_cast<std::size_t>(p_ - begin_);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const CountingIterator& o) const { return p_ == o.p_; }

 private:
  const char* p_ = nullptr;
  const char* begin_ = nullptr;
  std::size_t* taken_ = nullptr;
};

// What the value at hand must be.
enum class Want : unsigned char {
  Release,   // the whole document
  Text,      // version, date, a download link, one note
  Download,  // PerLang of text
  Notes,     // PerLang of lists
  NoteList,  // a list of texts
  Skip,      // a member that is not ours
};

// The records being filled; nesting below them is only counted.
enum class Record : unsigned char { Release, Download, Notes, NoteList };

// The order is part of the logic: an index here is also the bit in Frame::seen, the position in
// the array form, the entry of `kinds` in next_want and the case tested in text_slot. Change them
// together.
constexpr std::array<const char*, 4> kReleaseFields = {"version", "date", "download", "notes"};
constexpr std::array<const char*, 2> kLangFields = {"en", "es"};

// Fills a Release from parser events, taking each record either as an object with named members or
// as an array with the members in order. An instance reads one document, since nothing resets its
// state.
class ReleaseReader final : public nlohmann::json_sax<json> {
 public:
  explicit ReleaseReader(const std::size_t* taken) : taken_(taken) {}

  Release release;
  std::string error;
  std::optional<std::size_t> error_at;  // bytes taken when the fault was seen

  bool null() override { return scalar("null"); }
  bool boolean(bool v) override { return scalar(std::string("boolean `") + (v ? "true" : "false") + "`"); }
  bool number_integer(number_integer_t v) override { return scalar("integer `" + std::to_string(v) + "`"); }
  bool number_unsigned(number_unsigned_t v) override { return scalar("integer `" + std::to_string(v) + "`"); }
  bool number_float(number_float_t, const string_t& raw) override {
    return scalar("floating point `" + raw + "`");
  }
  bool binary(binary_t&) override { return scalar("bytes"); }

  bool string(string_t& v) override {
    if (skip_depth_ > 0) return true;
    const Want want = next_want();
    // Skip also stands for a surplus array element; done() then sees too_many_ and fails.
    if (want == Want::Skip) return done();
    if (want != Want::Text) return type_error("string \"" + v + "\"", want);
    text_slot() = std::move(v);
    return done();
  }

  bool start_object(std::size_t) override { return open(false); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  // Matches the name against those of the current record. "date" has index 1 and sets bit 1 of
  // `seen`, so a second "date" fails; an unknown name may repeat, as its value is skipped.
  bool key(string_t& k) override {
    if (skip_depth_ > 0) return true;
    Frame& f = frames_.back();
    f.field = -1;
    const auto names = field_names(f.record);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (k != names[i]) continue;
      if (f.seen & (1u << i)) return fail("duplicate field `" + k + "`");
      f.seen |= 1u << i;
      f.field = static_cast<int>(i);
    }
    f.skip_member = f.field < 0;
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
    // The parser's text reads "[json.exception...] parse error at line L,
    // column C: what"; only the what is kept, the place is given in our form.
    std::string what = e.what();
    // Two cuts: "... column 2: syntax error while parsing value - invalid literal" first loses
    // everything up to the colon, then everything up to the dash, leaving "invalid literal".
    const std::size_t colon = what.find(": ");
    if (colon != std::string::npos) what.erase(0, colon + 2);
    if (what.starts_with("syntax error while parsing ")) {
      const std::size_t dash = what.find(" - ");
      if (dash != std::string::npos) what.erase(0, dash + 3);
    }
    error = what;
    // The position counts the offending byte too, so one less is its zero-based offset; the test
    // keeps 0 from wrapping.
    error_at = position > 0 ? position - 1 : 0;
    return false;
  }

 private:
  // One open record. In the array form `field` starts at -1 and next_want advances it; in the
  // object form key() sets it and done() clears it.
  struct Frame {
    Record record = Record::Release;
    bool array = false;
    int field = -1;  // the member being read (object), or the next index (array)
    bool skip_member = false;
    unsigned seen = 0;
  };

  static std::span<const char* const> field_names(Record r) {
    if (r == Record::Release) return kReleaseFields;
    return kLangFields;
  }

  static const char* expected(Want want) {
    switch (want) {
      case Want::Release: return "struct Release";
      case Want::Text: return "a string";
      case Want::Download:
      case Want::Notes: return "struct PerLang";
      case Want::NoteList: return "a sequence";
      case Want::Skip: break;
    }
    return "a value";
  }

  // The kind of the value that comes now, and in an array the index moved on.
  Want next_want() {
    // Must run exactly once per value outside a skipped one, because in an array it moves the
    // index on. In an array of languages the third element gets index 2, which is past the two
    // names, and sets too_many_.
    if (frames_.empty()) return Want::Release;
    Frame& f = frames_.back();
    if (f.record == Record::NoteList) return Want::Text;
    int index = f.field;
    if (f.array) {
      index = f.field + 1;
      const std::size_t count = field_names(f.record).size();
      if (static_cast<std::size_t>(index) >= count) {
        too_many_ = true;
        return Want::Skip;
      }
      f.field = index;
    } else if (f.skip_member) {
      return Want::Skip;
    }
    switch (f.record) {
      case Record::Release: {
        constexpr Want kinds[] = {Want::Text, Want::Text, Want::Download, Want::Notes};
        return kinds[index];
      }
      case Record::Download: return Want::Text;
      case Record::Notes: return Want::NoteList;
      case Record::NoteList: break;
    }
    return Want::Text;
  }

  // Valid only right after next_want has answered Text. For a list it appends a new note on each
  // call.
  std::string& text_slot() {
    Frame& f = frames_.back();
    switch (f.record) {
      case Record::Release: return f.field == 0 ? release.version : release.date;
      case Record::Download: return f.field == 0 ? release.download.en : release.download.es;
      case Record::NoteList: return (note_lang_ == 0 ? release.notes.en : release.notes.es).emplace_back();
      case Record::Notes: break;
    }
    return release.version;
  }

  bool scalar(const std::string& what) {
    if (skip_depth_ > 0) return true;
    const Want want = next_want();
    if (want == Want::Skip) return done();
    return type_error(what, want);
  }

  bool open(bool array) {
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return true;
    }
    const Want want = next_want();
    if (want == Want::Skip) {
      // Fails at the opening bracket; otherwise the surplus container would be skipped whole
      // before the fault showed.
      if (too_many_) return too_many();
      skip_depth_ = 1;
      return true;
    }
    Record record{};
    switch (want) {
      case Want::Release: record = Record::Release; break;
      case Want::Download: record = Record::Download; break;
      case Want::Notes: record = Record::Notes; break;
      case Want::NoteList:
        if (!array) return type_error("map", want);
        // Read before the push below, while the top frame is still the one that knows the
        // language.
        note_lang_ = frames_.back().field;
        record = Record::NoteList;
        break;
      case Want::Text: return type_error(array ? "sequence" : "map", want);
      case Want::Skip: break;
    }
    frames_.push_back(Frame{record, array, -1, false, 0});
    return true;
  }

  bool close() {
    if (skip_depth_ > 0) {
      // The result of done() can be dropped: surplus elements have already failed in open(), so
      // too_many_ is not set here.
      if (--skip_depth_ == 0) done();
      return true;
    }
    const Frame f = frames_.back();
    // Only the version is mandatory; other absent members keep what Release starts with.
    if (f.record == Record::Release) {
      // The array form is read as the struct's fields in order.
      const bool have_version = f.array ? f.field >= 0 : (f.seen & 1u) != 0;
      if (!have_version)
        return fail(f.array ? "invalid length 0, expected struct Release with 4 elements"
                            : "missing field `version`");
    }
    // Popped first, so that done() completes the member in the enclosing frame.
    frames_.pop_back();
    return done();
  }

  // The value of a member or element is complete.
  bool done() {
    if (too_many_) return too_many();
    if (!frames_.empty() && !frames_.back().array) {
      frames_.back().field = -1;
      frames_.back().skip_member = false;
    }
    return true;
  }

  bool too_many() {
    const Frame& f = frames_.back();
    return fail("invalid length " + std::to_string(field_names(f.record).size() + 1) +
                ", expected fewer elements in array");
  }

  bool type_error(const std::string& what, Want want) {
    return fail("invalid type: " + what + ", expected " + expected(want));
  }

  bool fail(std::string text) {
    error = std::move(text);
    error_at = *taken_ > 0 ? *taken_ - 1 : 0;
    return false;
  }

  const std::size_t* taken_;
  std::vector<Frame> frames_;  // at most three deep: Release, PerLang, list
  // Open containers inside the skipped value; 0 while our own records are read.
  std::size_t skip_depth_ = 0;
  int note_lang_ = 0;
  bool too_many_ = false;
};

// 1-based line and column of the byte at `offset`.
std::string place(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace

Result<Release, std::string> read_release(std::string_view body) {
  // The parser would skip a byte-order mark; only JSON white space may come
  // before the document.
  if (body.starts_with("\xEF\xBB\xBF")) return err(std::string("expected value at line 1 column 1"));
  // The parser runs on this copy and offsets refer to it, so place() must be given `text`, not
  // `body`.
  const std::string text = lossy_utf8(body);
  std::size_t taken = 0;
  ReleaseReader reader(&taken);
  bool ok = false;
  try {
    const CountingIterator first(text.data(), text.data(), &taken);
    const CountingIterator last(text.data() + text.size(), text.data(), nullptr);
    // The last argument makes the parser strict: anything but white space after the document is an
    // error.
    ok = json::sax_parse(first, last, &reader, json::input_format_t::json, true);
  } catch (const std::exception& e) {
    return err(std::string(e.what()));
  }
  if (!ok) {
    std::string message = reader.error.empty() ? std::string("invalid document") : reader.error;
    if (reader.error_at) message += place(text, *reader.error_at);
    return err(std::move(message));
  }
  return std::move(reader.release);
}

}  // namespace varnoke
