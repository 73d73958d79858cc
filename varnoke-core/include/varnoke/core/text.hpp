#pragma once

namespace varnoke {

// Interface language. Spanish is the default everywhere.
enum class Lang : unsigned char { Es = 0, En = 1 };

// A user-visible text in both languages. Core functions that produce text take
// the language as an argument; the process-wide choice lives in the shell.
struct TextPair {
  const char* es;
  const char* en;
  constexpr const char* in(Lang lang) const { return lang == Lang::En ? en : es; }
};

}  // namespace varnoke
