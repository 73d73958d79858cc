#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A small CSV tokenizer over text held in memory: one separator, '"' quotes
// with "" for a literal quote, records ending at CR, LF or CRLF, empty lines
// skipped, a leading UTF-8 byte-order mark ignored. Fields are returned as
// written (not trimmed); records may have any number of fields.
namespace varnoke::csv {

struct Record {
  std::vector<std::string> fields;
  // Set when the record could not be read; its fields are then meaningless.
  std::optional<std::string> error;
  // The physical line (1-based) the record starts on; CR, LF and CRLF each end one.
  std::size_t line = 0;
};

class Reader {
 public:
  // `text` must outlive the reader.
  Reader(std::string_view text, char separator);

  // The next record; false once the input is used up.
  bool next(Record& out);

 private:
  // Steps over the line break at pos_ (CR, LF or CRLF), counting it.
  void skip_break();

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  char sep_;
};

}  // namespace varnoke::csv
