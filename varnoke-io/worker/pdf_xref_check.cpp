// A look at a PDF's cross-reference sections before MuPDF opens it: the open
// reads every entry they list, unwatched, and a file of a few hundred bytes
// can list millions (or the same range a thousand times over); and where it
// cannot read them, its repair sizes a table by the highest object number.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf_guard.hpp"

namespace varnoke {
namespace {

// Cross-reference entries a file may declare: a million, or more for a file
// large enough to hold them (an entry in an object stream takes a few bytes).
constexpr uint64_t kFreeXrefEntries = uint64_t{1} << 20;
constexpr uint64_t kXrefEntriesPerByte = 16;
// Sections followed, at most; a real file has one or two per update.
constexpr int kMaxSections = 64;

struct Value {
  enum class Kind : uint8_t { Other, Number, Name, Array, Dict } kind = Kind::Other;
  double number = 0;
  std::string name;
  std::vector<double> numbers;  // of an array: its numbers, in order
  bool all_numbers = true;
  std::vector<std::pair<std::string, Value>> entries;  // of a dictionary
};

bool is_space(uint8_t c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0;
}
bool is_delim(uint8_t c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '/' || c == '%';
}

struct Lexer {
  std::span<const uint8_t> b;
  std::size_t at = 0;
  int budget = 100'000;  // tokens, however the dictionary nests

  void skip() {
    while (at < b.size()) {
      if (is_space(b[at])) {
        ++at;
      } else if (b[at] == '%') {
        while (at < b.size() && b[at] != '\n' && b[at] != '\r') ++at;
      } else {
        break;
      }
    }
  }
  std::string word() {
    std::string w;
    while (at < b.size() && !is_space(b[at]) && !is_delim(b[at]) && w.size() < 128)
      w += static_cast<char>(b[at++]);
    return w;
  }
  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // A name with its #xx escapes read.
  std::string name() {
    const std::string raw = word();
    std::string n;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '#' && i + 2 < raw.size() + 0 && hex(raw[i + 1]) >= 0 && hex(raw[i + 2]) >= 0) {
        n += static_cast<char>(hex(raw[i + 1]) * 16 + hex(raw[i + 2]));
        i += 2;
      } else {
        n += raw[i];
      }
    }
    return n;
  }

  bool value(Value& v, int depth) {
    skip();
    if (at >= b.size() || --budget < 0 || depth > 256) return false;
    const uint8_t c = b[at];
    if (c == '/') {
      ++at;
      v.kind = Value::Kind::Name;
      v.name = name();
      return true;
    }
    if (c == '[') {
      ++at;
      v.kind = Value::Kind::Array;
      for (;;) {
        skip();
        if (at >= b.size()) return false;
        if (b[at] == ']') {
          ++at;
          return true;
        }
        Value item;
        if (!value(item, depth + 1)) return false;
        if (item.kind == Value::Kind::Number) {
          v.numbers.push_back(item.number);
        } else {
          v.all_numbers = false;
        }
      }
    }
    if (c == '<' && at + 1 < b.size() && b[at + 1] == '<') {
      at += 2;
      v.kind = Value::Kind::Dict;
      for (;;) {
        skip();
        if (at + 1 >= b.size()) return false;
        if (b[at] == '>' && b[at + 1] == '>') {
          at += 2;
          return true;
        }
        if (b[at] != '/') {
          // The rest of an indirect reference ("0 R") after its first number.
          Value rest;
          if (!value(rest, depth + 1)) return false;
          continue;
        }
        ++at;
        std::string key = name();
        Value item;
        if (!value(item, depth + 1)) return false;
        v.entries.emplace_back(std::move(key), std::move(item));
      }
    }
    if (c == '<') {  // hex string
      while (at < b.size() && b[at] != '>') ++at;
      ++at;
      return true;
    }
    if (c == '(') {  // literal string, balanced parentheses and escapes
      int open = 0;
      for (; at < b.size(); ++at) {
        if (b[at] == '\\') {
          ++at;
        } else if (b[at] == '(') {
          ++open;
        } else if (b[at] == ')' && --open == 0) {
          ++at;
          return true;
        }
      }
      return false;
    }
    const std::string w = word();
    if (w.empty()) {
      ++at;
      return true;
    }
    // An indirect reference "n g R" reads as two numbers and a word: only the
    // direct numbers of the entries checked matter.
    char* end = nullptr;
    const double d = std::strtod(w.c_str(), &end);
    if (end && *end == 0) {
      v.kind = Value::Kind::Number;
      v.number = d;
    }
    return true;
  }
};

const Value* entry(const Value& dict, std::string_view key) {
  for (const auto& [k, v] : dict.entries)
    if (k == key) return &v;
  return nullptr;
}

bool whole(double d, double most) {
  return d >= 0 && d <= most && d == static_cast<double>(static_cast<uint64_t>(d));
}

const char* check_dictionary(const Value& dict, uint64_t file_bytes, bool stream) {
  const Value* size = entry(dict, "Size");
  const uint64_t most = std::max(kFreeXrefEntries, file_bytes * kXrefEntriesPerByte);
  if (size && size->kind == Value::Kind::Number && size->number > static_cast<double>(most))
    return "the cross-reference table declares more entries than the file can hold";
  if (!stream) return nullptr;
  const Value* w = entry(dict, "W");
  if (w && w->kind == Value::Kind::Array && w->all_numbers) {
    double width = 0;
    for (double f : w->numbers) {
      if (!whole(f, 8)) return "the cross-reference stream has impossible entry widths";
      width += f;
    }
    if (width == 0) return "the cross-reference stream's entries have no width";
  }
  if (!size || size->kind != Value::Kind::Number || !whole(size->number, static_cast<double>(most)))
    return nullptr;
  const Value* index = entry(dict, "Index");
  if (!index || index->kind != Value::Kind::Array || !index->all_numbers) return nullptr;
  if (index->numbers.size() % 2 != 0 || index->numbers.size() > 2 * 100'000)
    return "the cross-reference stream's ranges are malformed";
  std::vector<std::pair<double, double>> ranges;
  for (std::size_t i = 0; i < index->numbers.size(); i += 2) {
    const double start = index->numbers[i], count = index->numbers[i + 1];
    if (!whole(start, size->number) || !whole(count, size->number) || start + count > size->number)
      return "the cross-reference stream lists entries beyond its /Size";
    ranges.emplace_back(start, count);
  }
  std::sort(ranges.begin(), ranges.end());
  for (std::size_t i = 1; i < ranges.size(); ++i)
    if (ranges[i].first < ranges[i - 1].first + ranges[i - 1].second)
      return "the cross-reference stream lists the same entries more than once";
  return nullptr;
}

// [SECTION] The sections MuPDF reads

constexpr std::size_t npos = std::string_view::npos;

bool starts(std::span<const uint8_t> b, std::size_t at, std::string_view what) {
  return at <= b.size() && b.size() - at >= what.size() &&
         std::equal(what.begin(), what.end(), b.begin() + at);
}
bool is_digit(uint8_t c) {
  return c >= '0' && c <= '9';
}

// The offset "startxref" names, found as MuPDF finds it: the last one in the
// file's final KiB. npos when there is none (MuPDF rebuilds the table).
std::size_t start_xref(std::span<const uint8_t> b) {
  const std::size_t floor = b.size() > 1024 ? b.size() - 1024 : 0;
  for (std::size_t i = b.size() >= 9 ? b.size() - 9 : 0; i + 1 > floor && b.size() >= 9; --i) {
    if (starts(b, i, "startxref")) {
      std::size_t at = i + 9;
      while (at < b.size() && is_space(b[at])) ++at;
      uint64_t ofs = 0;
      while (at < b.size() && is_digit(b[at]) && ofs < (uint64_t{1} << 60)) ofs = ofs * 10 + (b[at++] - '0');
      return ofs == 0 ? npos : static_cast<std::size_t>(std::min<uint64_t>(ofs, npos - 1));
    }
    if (i == 0) break;
  }
  return npos;
}

// A whole non-negative number at `at`, moved past; false if there is none.
bool read_number(std::span<const uint8_t> b, std::size_t& at, uint64_t& n) {
  if (at >= b.size() || !is_digit(b[at])) return false;
  n = 0;
  while (at < b.size() && is_digit(b[at])) {
    if (n < (uint64_t{1} << 60)) n = n * 10 + (b[at] - '0');
    ++at;
  }
  return true;
}

void skip_blank(std::span<const uint8_t> b, std::size_t& at) {
  while (at < b.size() && is_space(b[at])) ++at;
}

// Offsets a section points on to: an earlier section and a hybrid file's
// stream.
void follow(const Value& dict, std::vector<std::size_t>& next) {
  for (const char* key : {"Prev", "XRefStm"}) {
    const Value* v = entry(dict, key);
    if (v && v->kind == Value::Kind::Number && whole(v->number, 1e15))
      next.push_back(static_cast<std::size_t>(v->number));
  }
}

enum class Section : uint8_t { Read, Broken, Refused };

constexpr const char* kUnreadable = "the cross-reference section cannot be read";

// A classic table at `at` (past "xref"): its subsections' ranges and its
// trailer. MuPDF sizes each subsection from its header before reading it.
Section classic(std::span<const uint8_t> b, std::size_t at, Lexer& lex, std::vector<std::size_t>& next,
                const char*& why) {
  const uint64_t most = std::max(kFreeXrefEntries, b.size() * kXrefEntriesPerByte);
  for (int subsections = 0;; ++subsections) {
    skip_blank(b, at);
    if (starts(b, at, "trailer")) break;
    uint64_t first = 0, count = 0;
    if (subsections > 100'000 || !read_number(b, at, first)) return Section::Broken;
    while (at < b.size() && (b[at] == ' ' || b[at] == '\t')) ++at;
    if (!read_number(b, at, count)) return Section::Broken;
    if (first + count > most) {
      why = "the cross-reference table lists more entries than the file can hold";
      return Section::Refused;
    }
    // Entries the file does not hold: MuPDF repairs such a table.
    if (count * 18 > b.size() - std::min(at, b.size())) return Section::Broken;
    while (at < b.size() && b[at] != '\n' && b[at] != '\r') ++at;
    skip_blank(b, at);
    // Entries are 20 bytes, or 19 where a writer ends lines with one byte.
    std::size_t line = 20;
    if (count > 0 && at + 19 < b.size() && (b[at + 18] == '\n' || b[at + 18] == '\r') && is_digit(b[at + 19]))
      line = 19;
    at += static_cast<std::size_t>(count) * line;
  }
  lex.at = at + 7;
  Value dict;
  if (!lex.value(dict, 0) || dict.kind != Value::Kind::Dict) {
    why = kUnreadable;
    return Section::Refused;
  }
  if ((why = check_dictionary(dict, b.size(), false))) return Section::Refused;
  follow(dict, next);
  return Section::Read;
}

// The section at `at`, as MuPDF reads it: a classic table after "xref", else
// an object whose dictionary it takes for a cross-reference stream's,
// whatever that dictionary calls itself.
Section section(std::span<const uint8_t> b, std::size_t at, Lexer& lex, std::vector<std::size_t>& next,
                const char*& why) {
  if (at >= b.size()) return Section::Broken;
  skip_blank(b, at);
  if (starts(b, at, "xref")) return classic(b, at + 4, lex, next, why);
  uint64_t num = 0, gen = 0;
  if (!read_number(b, at, num)) return Section::Broken;
  skip_blank(b, at);
  if (!read_number(b, at, gen)) return Section::Broken;
  skip_blank(b, at);
  if (!starts(b, at, "obj")) return Section::Broken;
  lex.at = at + 3;
  lex.skip();
  if (!starts(b, lex.at, "<<")) return Section::Broken;
  Value dict;
  if (!lex.value(dict, 0) || dict.kind != Value::Kind::Dict) {
    why = kUnreadable;
    return Section::Refused;
  }
  if ((why = check_dictionary(dict, b.size(), true))) return Section::Refused;
  follow(dict, next);
  return Section::Read;
}

// [SECTION] The table a repair makes

// Objects a rebuilt table may number beyond twice those the file holds.
constexpr uint64_t kFreeRepairEntries = uint64_t{1} << 16;

// MuPDF rebuilds a table it cannot read (or that points wrong) from the
// objects it finds, sized by the highest object number among them: a few
// hundred bytes can ask for millions of entries. One pass over the file for
// "n g obj", counting the objects held (an object stream holds /N more).
const char* repair_impossible(std::span<const uint8_t> b) {
  // Object streams are read only when the objects outside them do not
  // account for the highest number: a second pass, as rare as such files.
  for (const bool streams : {false, true}) {
    uint64_t highest = 0, held = 0;
    for (std::size_t i = 0; i + 3 <= b.size();) {
      const auto it = std::search(b.begin() + static_cast<std::ptrdiff_t>(i), b.end(), "obj", "obj" + 3);
      if (it == b.end()) break;
      const std::size_t o = static_cast<std::size_t>(it - b.begin());
      i = o + 3;
      if (i < b.size() && !is_space(b[i]) && !is_delim(b[i])) continue;  // "objects", "ObjStm"
      // Back over " <gen> " and "<num>", as MuPDF's lexer reads the tokens.
      std::size_t at = o;
      const auto back_number = [&](uint64_t& n) {
        std::size_t space = at;
        while (space > 0 && is_space(b[space - 1])) --space;
        if (space == at) return false;
        std::size_t digits = space;
        while (digits > 0 && is_digit(b[digits - 1]) && space - digits < 19) --digits;
        if (digits == space || (digits > 0 && !is_space(b[digits - 1]) && !is_delim(b[digits - 1])))
          return false;
        n = 0;
        for (std::size_t k = digits; k < space; ++k) n = n * 10 + (b[k] - '0');
        at = digits;
        return true;
      };
      uint64_t gen = 0, num = 0;
      if (!back_number(gen) || !back_number(num)) continue;
      ++held;
      highest = std::max(highest, num);
      if (!streams) continue;
      // An object stream's objects: its /N, where its dictionary says so directly.
      Lexer lex{b, i, 256};
      lex.skip();
      if (!starts(b, lex.at, "<<")) continue;
      Value dict;
      if (!lex.value(dict, 0) || dict.kind != Value::Kind::Dict) continue;
      const Value* n = entry(dict, "N");
      const Value* type = entry(dict, "Type");
      if (n && n->kind == Value::Kind::Number && type && type->kind == Value::Kind::Name &&
          type->name == "ObjStm" && whole(n->number, 1e12)) {
        // No more than its data could hold, compressed 64 to 1.
        const auto end = std::search(b.begin() + static_cast<std::ptrdiff_t>(lex.at), b.end(), "endstream",
                                     "endstream" + 9);
        held += std::min<uint64_t>(
            static_cast<uint64_t>(n->number),
            64 * static_cast<uint64_t>(end - (b.begin() + static_cast<std::ptrdiff_t>(lex.at))));
      }
    }
    if (highest <= kFreeRepairEntries + 2 * held) return nullptr;
  }
  return "the file's objects are numbered far beyond what it holds";
}

}  // namespace

const char* pdf_xref_impossible(std::span<const uint8_t> pdf) {
  // The sections from startxref on, through each /Prev and /XRefStm, once
  // each. A broken chain is what MuPDF repairs; a section the check cannot
  // read, or one that asks too much, is refused.
  std::vector<std::size_t> next;
  if (const std::size_t first = start_xref(pdf); first != npos) next.push_back(first);
  std::vector<std::size_t> seen;
  Lexer lex{pdf, 0, 2'000'000};  // tokens, over all the sections together
  for (int sections = 0; !next.empty() && sections < kMaxSections; ++sections) {
    const std::size_t at = next.back();
    next.pop_back();
    if (std::find(seen.begin(), seen.end(), at) != seen.end()) continue;
    seen.push_back(at);
    const char* why = nullptr;
    const Section s = section(pdf, at, lex, next, why);
    if (s == Section::Refused) return why;
    if (s == Section::Broken) break;
  }
  return repair_impossible(pdf);
}

}  // namespace varnoke
