#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <varnoke/core/channel.hpp>
#include <varnoke/core/text_format.hpp>

// Value readers over a parsed JSON tree and the messages they fail with,
// shared by every JSON file the program reads. Messages name what was found
// and what was expected ("invalid type: string \"x\", expected u32").
namespace varnoke {

using Json = nlohmann::json;

// Set when a read failed; holds the message.
using ReadError = std::optional<std::string>;

// The text in double quotes with \" \\ \0 \t \r \n escaped and other
// non-printable characters as \u{hex}.
std::string debug_quote(std::string_view text);
// A double as its shortest round-trip digits, never in exponent form, with
// ".0" added to integral values: 2.0, -0.5, 100000000000000000000.0.
std::string float_display(double value);

// What a value is, for messages: "null", "boolean `true`", "integer `5`",
// "floating point `2.5`", "string \"x\"", "sequence", "map".
std::string unexpected_text(const Json& value);
std::string invalid_type(const Json& found, std::string_view expected);
std::string invalid_value(const Json& found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);
std::string unknown_variant(std::string_view found, std::span<const std::string_view> expected);
// Appends " at line L column C".
std::string with_position(std::string message, std::size_t line, std::size_t column);

// The nearest f32; false when the magnitude lies beyond the f32 range.
bool f32_from_double(double value, float& out);

// Readers by kind. Each leaves `out` alone on failure.
ReadError read_f32(const Json& value, float& out);
// null reads as absent.
ReadError read_optional_f32(const Json& value, std::optional<float>& out);
ReadError read_u8(const Json& value, uint8_t& out);
ReadError read_u16(const Json& value, uint16_t& out);
ReadError read_u32(const Json& value, uint32_t& out);
ReadError read_u64(const Json& value, uint64_t& out);
// null reads as absent.
ReadError read_optional_u64(const Json& value, std::optional<uint64_t>& out);
ReadError read_i64(const Json& value, int64_t& out);
ReadError read_bool(const Json& value, bool& out);
ReadError read_string(const Json& value, std::string& out);
ReadError read_string_list(const Json& value, std::vector<std::string>& out);

// An enumeration: a string equal to one of `texts`, or an object with exactly
// one member named by one of them whose value is null. `index` is the
// position of the text in `texts`.
ReadError read_enum_text(const Json& value, std::span<const std::string_view> texts, std::size_t& index);
// "20", "40", "80", "160", "320"; a number is refused.
ReadError read_channel_width(const Json& value, ChannelWidth& out);

// Reads a JSON array element by element; the first failing element ends it.
template <typename T, typename ReadOne>
ReadError read_list(const Json& value, std::vector<T>& out, ReadOne read_one) {
  if (!value.is_array()) return invalid_type(value, "a sequence");
  std::vector<T> items;
  items.reserve(value.size());
  for (const Json& element : value) {
    T item{};
    if (ReadError e = read_one(element, item)) return e;
    items.push_back(std::move(item));
  }
  out = std::move(items);
  return std::nullopt;
}

}  // namespace varnoke
