#include "json_messages.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace varnoke {
namespace {

// Code point at `i` of valid UTF-8, advancing `i`; invalid bytes give U+FFFD.
uint32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  uint32_t cp = len == 1 ? b0 : b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}

std::string integer_text(const Json& v) {
  return v.is_number_unsigned() ? std::to_string(v.get<uint64_t>()) : std::to_string(v.get<int64_t>());
}

template <typename T>
ReadError read_unsigned(const Json& value, T& out, std::string_view name) {
  if (value.is_number_unsigned()) {
    const uint64_t u = value.get<uint64_t>();
    if (u > std::numeric_limits<T>::max()) return invalid_value(value, name);
    out = static_cast<T>(u);
    return std::nullopt;
  }
  if (value.is_number_integer()) return invalid_value(value, name);  // negative
  return invalid_type(value, name);
}

}  // namespace

std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const uint32_t cp = next_code_point(text, i);
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case 0: out += "\\0"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      default: break;
    }
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
      out += buf;
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  out += '"';
  return out;
}

std::string float_display(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  const DecimalDigits d = shortest_digits(value);
  std::string out = d.negative ? "-" : "";
  const int n = static_cast<int>(d.digits.size());
  if (d.exponent >= 0) {
    if (n <= d.exponent + 1) {
      out += d.digits;
      out.append(static_cast<std::size_t>(d.exponent + 1 - n), '0');
      out += ".0";
    } else {
      out += d.digits.substr(0, static_cast<std::size_t>(d.exponent + 1));
      out += '.';
      out += d.digits.substr(static_cast<std::size_t>(d.exponent + 1));
    }
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out += d.digits;
  }
  return out;
}

std::string unexpected_text(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_unsigned:
    case Json::value_t::number_integer: return "integer `" + integer_text(v) + "`";
    case Json::value_t::number_float: return "floating point `" + float_display(v.get<double>()) + "`";
    case Json::value_t::string: return "string " + debug_quote(v.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "unknown value";
  }
}

std::string invalid_type(const Json& found, std::string_view expected) {
  return "invalid type: " + unexpected_text(found) + ", expected " + std::string(expected);
}

std::string invalid_value(const Json& found, std::string_view expected) {
  return "invalid value: " + unexpected_text(found) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view name) {
  return "missing field `" + std::string(name) + "`";
}

std::string duplicate_field(std::string_view name) {
  return "duplicate field `" + std::string(name) + "`";
}

std::string unknown_variant(std::string_view found, std::span<const std::string_view> expected) {
  std::string out = "unknown variant `";
  out.append(found);
  out.append("`, expected ");
  auto quoted = [&out](std::string_view text) {
    out += '`';
    out.append(text);
    out += '`';
  };
  if (expected.empty()) {
    out.append("no variants");
  } else if (expected.size() == 1) {
    quoted(expected[0]);
  } else if (expected.size() == 2) {
    quoted(expected[0]);
    out.append(" or ");
    quoted(expected[1]);
  } else {
    out.append("one of ");
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (i) out.append(", ");
      quoted(expected[i]);
    }
  }
  return out;
}

std::string with_position(std::string message, std::size_t line, std::size_t column) {
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

bool f32_from_double(double value, float& out) {
  // Halfway between FLT_MAX and 2^128: from there on rounding gives infinity.
  constexpr double kLimit = 340282356779733661637539395458142568448.0;
  if (std::isfinite(value) && std::fabs(value) >= kLimit) return false;
  out = static_cast<float>(value);
  return true;
}

ReadError read_f32(const Json& value, float& out) {
  switch (value.type()) {
    case Json::value_t::number_unsigned: out = static_cast<float>(value.get<uint64_t>()); return std::nullopt;
    case Json::value_t::number_integer: out = static_cast<float>(value.get<int64_t>()); return std::nullopt;
    case Json::value_t::number_float: {
      float f = 0;
      if (!f32_from_double(value.get<double>(), f)) return invalid_value(value, "f32");
      out = f;
      return std::nullopt;
    }
    default: return invalid_type(value, "f32");
  }
}

ReadError read_optional_f32(const Json& value, std::optional<float>& out) {
  if (value.is_null()) {
    out.reset();
    return std::nullopt;
  }
  float f = 0;
  if (ReadError e = read_f32(value, f)) return e;
  out = f;
  return std::nullopt;
}

ReadError read_u8(const Json& value, uint8_t& out) {
  return read_unsigned(value, out, "u8");
}
ReadError read_u16(const Json& value, uint16_t& out) {
  return read_unsigned(value, out, "u16");
}
ReadError read_u32(const Json& value, uint32_t& out) {
  return read_unsigned(value, out, "u32");
}
ReadError read_u64(const Json& value, uint64_t& out) {
  return read_unsigned(value, out, "u64");
}

ReadError read_optional_u64(const Json& value, std::optional<uint64_t>& out) {
  if (value.is_null()) {
    out.reset();
    return std::nullopt;
  }
  uint64_t u = 0;
  if (ReadError e = read_u64(value, u)) return e;
  out = u;
  return std::nullopt;
}

ReadError read_i64(const Json& value, int64_t& out) {
  if (value.is_number_unsigned()) {
    const uint64_t u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return invalid_value(value, "i64");
    out = static_cast<int64_t>(u);
    return std::nullopt;
  }
  if (value.is_number_integer()) {
    out = value.get<int64_t>();
    return std::nullopt;
  }
  return invalid_type(value, "i64");
}

ReadError read_bool(const Json& value, bool& out) {
  if (!value.is_boolean()) return invalid_type(value, "a boolean");
  out = value.get<bool>();
  return std::nullopt;
}

ReadError read_string(const Json& value, std::string& out) {
  if (!value.is_string()) return invalid_type(value, "a string");
  out = value.get_ref<const std::string&>();
  return std::nullopt;
}

ReadError read_string_list(const Json& value, std::vector<std::string>& out) {
  return read_list(value, out, [](const Json& v, std::string& s) { return read_string(v, s); });
}

ReadError read_enum_text(const Json& value, std::span<const std::string_view> texts, std::size_t& index) {
  const std::string* name = nullptr;
  if (value.is_string()) {
    name = &value.get_ref<const std::string&>();
  } else if (value.is_object()) {
    if (value.size() != 1) return invalid_value(value, "map with a single key");
    name = &value.begin().key();
  } else {
    return invalid_type(value, "string or map");
  }
  std::size_t found = texts.size();
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (texts[i] == *name) found = i;
  if (found == texts.size()) return unknown_variant(*name, texts);
  if (value.is_object() && !value.begin().value().is_null())
    return invalid_type(value.begin().value(), "unit variant");
  index = found;
  return std::nullopt;
}

ReadError read_channel_width(const Json& value, ChannelWidth& out) {
  static constexpr std::string_view kTexts[] = {"20", "40", "80", "160", "320"};
  std::size_t i = 0;
  if (ReadError e = read_enum_text(value, kTexts, i)) return e;
  out = static_cast<ChannelWidth>(i);
  return std::nullopt;
}

}  // namespace varnoke
