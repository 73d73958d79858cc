#include "csv.hpp"

namespace varnoke::csv {

Reader::Reader(std::string_view text, char separator) : text_(text), sep_(separator) {
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

void Reader::skip_break() {
  if (text_[pos_++] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
  ++line_;
}

bool Reader::next(Record& out) {
  out.fields.clear();
  out.error.reset();
  const std::size_t n = text_.size();
  while (pos_ < n && (text_[pos_] == '\r' || text_[pos_] == '\n')) skip_break();
  if (pos_ >= n) return false;
  out.line = line_;

  std::string field;
  for (;;) {
    if (pos_ < n && text_[pos_] == '"') {
      // Quoted part: separators and line breaks inside are data. Whatever
      // follows the closing quote up to the separator joins the same field.
      ++pos_;
      bool closed = false;
      while (pos_ < n) {
        const char c = text_[pos_];
        if (c == '\r' || c == '\n') {
          // A break inside quotes is data, yet it still ends a physical line.
          const std::size_t start = pos_;
          skip_break();
          field.append(text_.substr(start, pos_ - start));
          continue;
        }
        ++pos_;
        if (c != '"') {
          field.push_back(c);
        } else if (pos_ < n && text_[pos_] == '"') {
          field.push_back('"');
          ++pos_;
        } else {
          closed = true;
          break;
        }
      }
      if (!closed) {
        // Taking the rest of the file as one field would hide every row
        // after it; report the record instead.
        out.fields.clear();
        out.error = "a quoted field is not closed before the end of the file";
        return true;
      }
    }
    while (pos_ < n && text_[pos_] != sep_ && text_[pos_] != '\r' && text_[pos_] != '\n')
      field.push_back(text_[pos_++]);
    out.fields.push_back(std::move(field));
    field.clear();
    if (pos_ < n && text_[pos_] == sep_) {
      ++pos_;
      continue;
    }
    // End of the record; its line break, and any blank lines after it, are
    // skipped by the next call.
    return true;
  }
}

}  // namespace varnoke::csv
