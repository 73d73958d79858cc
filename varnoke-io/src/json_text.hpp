#pragma once

#include <varnoke/core/text_format.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varnoke/core/result.hpp>

#include "json_messages.hpp"

// JSON text in both directions: the first reading pass (text to value tree,
// keeping where each top-level member stood, for messages with a position)
// and the pretty writer.
namespace varnoke {

// [SECTION] Reading

// Arrays and objects nested this deep (the top-level value counting as 1) are refused.
inline constexpr int kMaxJsonDepth = 128;

// One member of the top-level object, or one element of a top-level array,
// in document order (repeated names all kept).
struct TopMember {
  std::string key;            // empty for array elements
  std::size_t key_end = 0;    // byte offset just past the key
  std::size_t value_end = 0;  // byte offset where the reader stood after the value
  Json value;
};

struct TopLevel {
  enum class Kind : uint8_t { Object, Array, Scalar };
  Kind kind = Kind::Scalar;
  Json scalar;                     // Kind::Scalar
  std::vector<TopMember> members;  // Object and Array
  std::size_t end = 0;             // byte offset past the whole value
};

// What a document may cost the reader. A member whose name `keep` refuses
// is not built: it stands in the tree as its value when that is a scalar,
// else as an empty object or array (its syntax is still checked). More than
// `max_values` values in the tree fail the read with `too_large`.
struct JsonReadLimits {
  bool (*keep)(std::string_view name) = nullptr;  // nullptr: keep every member
  std::size_t max_values = SIZE_MAX;
  std::string_view too_large = "the document is too large";
};

// Parses one whole document (only white space may follow). Below the top
// level, objects are sorted by member name and keep the last of a repeated
// member; numbers are unsigned, signed or float as written (-0 is a float).
// Fails, with the line and column, on a syntax error, nesting of
// kMaxJsonDepth, a number beyond the f64 range, or past the value budget.
Result<TopLevel, std::string> parse_json_document(std::string_view text, const JsonReadLimits& limits = {});

struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 0;
};
// Line (1-based) and column (bytes since the line start) of a byte offset.
TextPosition text_position(std::string_view text, std::size_t offset);
// `message` followed by " at line L column C" for `offset` in `text`.
std::string message_at(std::string message, std::string_view text, std::size_t offset);

// [SECTION] Writing

// f32_text and valid_utf8 come from <varnoke/core/text_format.hpp>.

// Pretty printer: every member and element on its own line, two spaces per
// level, empty containers as {} and []. Values that the reader would refuse
// (non-finite required numbers, invalid UTF-8) are written as null or
// dropped and recorded as the first error, which callers check at the end.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The separator, indentation and `"name": ` of the next member.
  void key(std::string_view name);

  void text(std::string_view value);
  void f32(float value);
  // Non-finite values are written as null without an error (the member is optional).
  void optional_f32(float value);
  void u64(uint64_t value);
  void i64(int64_t value);
  void boolean(bool value);
  void null();

  void text_member(std::string_view name, std::string_view value) { key(name), text(value); }
  void f32_member(std::string_view name, float value) { key(name), f32(value); }
  void u64_member(std::string_view name, uint64_t value) { key(name), u64(value); }
  void i64_member(std::string_view name, int64_t value) { key(name), i64(value); }
  void bool_member(std::string_view name, bool value) { key(name), boolean(value); }

  const std::optional<std::string>& error() const { return error_; }

 private:
  struct Frame {
    bool object = false;
    std::size_t count = 0;  // members or elements written so far
    std::string key;        // current member, for error messages
  };
  void before_value();
  void open(char c, bool object);
  void close(char c);
  void indent();
  void fail(std::string_view what);

  std::string& out_;
  std::vector<Frame> frames_;
  std::optional<std::string> error_;
};

}  // namespace varnoke
