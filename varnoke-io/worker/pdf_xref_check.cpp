// A look at a PDF's cross-reference dictionaries before MuPDF opens it: the
// open reads every entry they list, unwatched, and a file of a few hundred
// bytes can list millions (or the same range a thousand times over).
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
// Dictionaries looked at, at most; a real file has one per update.
constexpr int kMaxDictionaries = 64;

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
    while (at < b.size() && !is_space(b[at]) && !is_delim(b[at]) && w.size() < 128) w += static_cast<char>(b[at++]);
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
    if (at >= b.size() || --budget < 0 || depth > 32) return false;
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
  if (!size || size->kind != Value::Kind::Number || !whole(size->number, static_cast<double>(most))) return nullptr;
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

std::size_t find(std::span<const uint8_t> b, std::string_view what, std::size_t from) {
  const auto it = std::search(b.begin() + static_cast<std::ptrdiff_t>(std::min(from, b.size())), b.end(),
                              what.begin(), what.end());
  return it == b.end() ? std::string_view::npos : static_cast<std::size_t>(it - b.begin());
}

// The dictionary after the "obj" keyword nearest before `at`, if any.
std::size_t object_start(std::span<const uint8_t> b, std::size_t at) {
  const std::size_t floor = at > 65536 ? at - 65536 : 0;
  for (std::size_t i = at; i-- > floor + 2;) {
    if (b[i - 2] == 'o' && b[i - 1] == 'b' && b[i] == 'j') return i + 1;
  }
  return std::string_view::npos;
}

}  // namespace

const char* pdf_xref_impossible(std::span<const uint8_t> pdf) {
  int looked = 0;
  for (std::size_t at = 0; looked < kMaxDictionaries;) {
    const std::size_t x = find(pdf, "/XRef", at);
    if (x == std::string_view::npos) break;
    at = x + 5;
    const std::size_t start = object_start(pdf, x);
    if (start == std::string_view::npos) continue;
    Lexer lex{pdf, start};
    Value dict;
    if (!lex.value(dict, 0) || dict.kind != Value::Kind::Dict) continue;
    const Value* type = entry(dict, "Type");
    if (!type || type->kind != Value::Kind::Name || type->name != "XRef") continue;
    ++looked;
    if (const char* why = check_dictionary(dict, pdf.size(), true)) return why;
  }
  for (std::size_t at = 0; looked < kMaxDictionaries;) {
    const std::size_t t = find(pdf, "trailer", at);
    if (t == std::string_view::npos) break;
    at = t + 7;
    Lexer lex{pdf, at};
    Value dict;
    if (!lex.value(dict, 0) || dict.kind != Value::Kind::Dict) continue;
    ++looked;
    if (const char* why = check_dictionary(dict, pdf.size(), false)) return why;
  }
  return nullptr;
}

}  // namespace varnoke
