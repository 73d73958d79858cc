#include <varnoke/io/file_names.hpp>

#include <gtest/gtest.h>

namespace varnoke {
namespace {

TEST(SanitizeFileStem, KeepsLettersDigitsAndHyphensOnly) {
  struct Case {
    const char* name;
    const char* stem;
  };
  const Case cases[] = {
      {"", "project"},
      {"Oficina central", "Oficina_central"},
      {"plan.v2", "plan_v2"},
      {"a/b\\c:d", "a_b_c_d"},
      {"under_score", "under_score"},
      {"-x-", "-x-"},
      {"Café ñandú", "Café_ñandú"},
      {"中文 楼层", "中文_楼层"},
      {"m²", "m²"},
      {"Ⅻ", "Ⅻ"},           // a letter-like number (Nl)
      {"a\u00A0b", "a_b"},  // no-break space
      {"tab\there", "tab_here"},
      {"emoji 😀", "emoji__"},
      {"?*<>|\"", "______"},
      {" ", "_"},
      {"bad \xFF byte", "bad___byte"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_file_stem(c.name), c.stem) << c.name;
}

}  // namespace
}  // namespace varnoke
