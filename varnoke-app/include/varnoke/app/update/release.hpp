#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <varnoke/core/result.hpp>
#include <varnoke/core/text.hpp>

// The update document "version.json" and the version numbers in it.
namespace varnoke {

// The program's own version, compared with the release found.
inline constexpr const char* kProgramVersion = "0.2.0";

// One value per interface language; an absent one is empty.
template <typename T>
struct PerLang {
  T en{};
  T es{};
  const T& in(Lang lang) const { return lang == Lang::En ? en : es; }
  bool operator==(const PerLang&) const = default;
};

// The answer document, and the newer release kept while the program runs.
struct Release {
  std::string version;
  std::string date;
  PerLang<std::string> download;
  PerLang<std::vector<std::string>> notes;
  bool operator==(const Release&) const = default;
};

// What the "update-check" thread answers: the release, or the error text.
using UpdateMessage = std::variant<Release, std::string>;

using VersionTriple = std::array<uint32_t, 3>;  // major, minor, patch

// Reads "1.2.3" loosely: blanks around and leading lower-case v's dropped,
// anything from the first '-' or '+' ignored, missing or unreadable minor and
// patch read as 0. None when the major number is not plain ASCII digits that
// fit in 32 bits.
std::optional<VersionTriple> parse_version(std::string_view text);

// True only when both versions read and the release's is greater.
bool is_newer_version(std::string_view release, std::string_view program = kProgramVersion);

// Reads the answer body strictly: one JSON object (or the same as an array
// in member order) with JSON white space around it and nothing else; repeated
// members, null and wrong types refused; unknown members skipped; bytes that
// are not UTF-8 read as U+FFFD. The error names the first fault with its
// 1-based line and column where known. Nesting costs no stack.
Result<Release, std::string> read_release(std::string_view body);

}  // namespace varnoke
