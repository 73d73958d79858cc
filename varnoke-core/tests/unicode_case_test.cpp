#include <varnoke/core/text_format.hpp>

#include <gtest/gtest.h>

namespace varnoke {
namespace {

TEST(UnicodeUpper, UsesTheFullCaseMapping) {
  const std::pair<const char*, const char*> cases[] = {
      {"Cómo funciona", "CÓMO FUNCIONA"},
      {"straße", "STRASSE"},  // grows by a byte
      {"niño ü", "NIÑO Ü"},
      {"", ""},
      {"ǆ", "Ǆ"},
      {"a\xFF"
       "b",
       "A\xEF\xBF\xBD"
       "B"},                                     // ill-formed byte: U+FFFD
      {"\xF0\x9D\x90\x9A", "\xF0\x9D\x90\x9A"},  // outside the BMP, no case: unchanged
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(unicode_upper(in), out) << in;
}

}  // namespace
}  // namespace varnoke
