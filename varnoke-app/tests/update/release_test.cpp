/*
 * Pins down how a release description is read and when its version counts as newer. The version
 * tests feed tables of loose and broken texts to the parser and to the comparison built on such
 * triples. The reader tests cover the object and array forms of the JSON, then compare error
 * texts, including line and column. Those positions depend on the exact bytes of each body, so
 * changing a body means counting its columns again.
 */
#include <gtest/gtest.h>

#include <string>

#include <varnoke/app/update/release.hpp>

namespace varnoke {
namespace {

// The first number decides whether a text is readable: if it is missing or too large for 32 bits,
// the result is empty. A later part that cannot be read becomes 0 and the next keeps its place, so
// "1.4294967296.2" gives 1, 0, 2. Text from a '-' or '+' on does not count: "1.-2.3" gives 1, 0,
// 0, and the 3 is not taken as the last number.
TEST(ParseVersion, ReadsTheLooseFormAndRefusesTheRest) {
  using V = std::optional<VersionTriple>;
  const struct {
    std::string text;
    V expected;
  } cases[] = {
      {"0.2.0", VersionTriple{0, 2, 0}},
      {" \tv0.3.1\n", VersionTriple{0, 3, 1}},
      {"\u00a0\u3000vv0.3.1\u2009", VersionTriple{0, 3, 1}},  // Unicode blanks, two v's
      {"1", VersionTriple{1, 0, 0}},
      {"1.", VersionTriple{1, 0, 0}},
      {"1.x.5", VersionTriple{1, 0, 5}},
      {"1..5", VersionTriple{1, 0, 5}},
      {"1.2.3.4", VersionTriple{1, 2, 3}},
      {"01.002.0003", VersionTriple{1, 2, 3}},
      {"1.-2.3", VersionTriple{1, 0, 0}},
      {"0.3.0-beta.1", VersionTriple{0, 3, 0}},
      {"0.3.0+build5", VersionTriple{0, 3, 0}},
      {"4294967295.1.1", VersionTriple{4294967295u, 1, 1}},
      {"1.4294967296.2", VersionTriple{1, 0, 2}},
      {"4294967296.0.0", std::nullopt},
      {"V0.3.0", std::nullopt},
      {"v 0.3.0", std::nullopt},
      {"x1.2", std::nullopt},
      {"-1.2.3", std::nullopt},
      {"+1.2.3", std::nullopt},
      {"", std::nullopt},
      {"v", std::nullopt},
      {"\u0661.2.3", std::nullopt},  // an Arabic-Indic digit is no ASCII digit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_version(c.text), c.expected);
  }
}

// The rows fix the version compared against at 0.2.0: that one is not newer, 0.2.1-rc1 is. If it
// changes, the table must change with it. Numbers are compared, not text, so v0.10.0 is newer
// although "0.1" sorts before "0.2". A suffix adds nothing, so 0.2.0-hotfix counts as equal.
TEST(ParseVersion, NewerComparesTheTriplesAndNeverAnUnreadableOne) {
  const struct {
    const char* release;
    bool newer;
  } cases[] = {
      {"0.2.0", false}, {"0.2.1-rc1", true},  {"0.2.0-hotfix", false}, {"v0.10.0", true},
      {"0.1.9", false}, {"1.0", true},        {"V1.0", false},         {"", false},
      {"0.3", true},    {"4294967295", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.release);
    EXPECT_EQ(is_newer_version(c.release), c.newer);
  }
  // An unreadable version on the other side also gives false, however high the release is.
  EXPECT_FALSE(is_newer_version("9.9.9", "not a version"));
}

TEST(ReadRelease, ReadsObjectsArraysAndDefaults) {
  {
    auto r = read_release(R"( {"version":"0.3.0","date":"2026-12-01",
      "download":{"en":"https://a/en","es":"https://a/es"},
      "notes":{"en":["One","Two"],"es":["Uno"]}} )");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->version, "0.3.0");
    EXPECT_EQ(r->date, "2026-12-01");
    EXPECT_EQ(r->download, (PerLang<std::string>{"https://a/en", "https://a/es"}));
    EXPECT_EQ(r->notes.en, (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(r->notes.es, (std::vector<std::string>{"Uno"}));
  }
  {
    // Extra members of any shape are skipped, at any depth.
    auto r = read_release(R"({"x":{"version":1,"a":[[{}],null]},"version":"v0.10.0","y":[1,2],"z":null,
                              "download":{"fr":"no","es":"https://b"},"notes":{"de":[1]}})");
    // The inner "version" neither clashes with the real one nor fails for being a number. Unknown
    // languages are skipped in the same way: [1] would be refused under "en" but passes under
    // "de".
    ASSERT_TRUE(r.ok()) << r.error();
    // The text is kept as sent, with its leading v; only the comparison turns it into numbers.
    EXPECT_EQ(r->version, "v0.10.0");
    EXPECT_EQ(r->date, "");
    EXPECT_EQ(r->download, (PerLang<std::string>{"", "https://b"}));
    EXPECT_EQ(r->notes, PerLang<std::vector<std::string>>{});
  }
  {
    // The array form: members in order, missing ones at the end empty.
    auto r = read_release(R"(["0.3.0", "today"])");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->version, "0.3.0");
    // The date is plain text and is not checked for a format.
    EXPECT_EQ(r->date, "today");
    EXPECT_EQ(r->download, PerLang<std::string>{});
    // The per-language members have an array form too, English first and Spanish second. A single
    // download leaves the Spanish one empty.
    auto nested = read_release(R"(["1", "", ["https://en"], [["a"], ["b", "c"]]])");
    ASSERT_TRUE(nested.ok()) << nested.error();
    EXPECT_EQ(nested->download.en, "https://en");
    EXPECT_EQ(nested->notes.es, (std::vector<std::string>{"b", "c"}));
  }
  {
    // Invalid UTF-8 in a note arrives as U+FFFD; the rest is read.
    auto r = read_release("{\"version\":\"0.3.0\",\"notes\":{\"en\":[\"caf\xC3 ok\", \"\xFF\"]}}");
    // The byte C3 opens a two-byte sequence, but a space follows. Only the broken byte is
    // replaced, and the space stays.
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->notes.en, (std::vector<std::string>{"caf\uFFFD ok", "\uFFFD"}));
  }
  {
    // Deep nesting in a skipped member costs no stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The version stands after the nested member, so success also shows that reading goes on
    // correctly behind it.
    auto r = read_release("{\"skip\":" + deep + ",\"version\":\"1\"}");
    ASSERT_TRUE(r.ok()) << r.error();
  }
}

TEST(ReadRelease, RefusesFaultsWithTheirPlace) {
  const struct {
    std::string body;
    std::string message;  // the whole text
  } cases[] = {
      {R"({"date":"x"})", "missing field `version` at line 1 column 12"},
      {R"({"version":null})", "invalid type: null, expected a string at line 1 column 15"},
      {"{}", "missing field `version` at line 1 column 2"},
      {"[]", "invalid length 0, expected struct Release with 4 elements at line 1 column 2"},
      {"\xEF\xBB\xBF{\"version\":\"1\"}", "expected value at line 1 column 1"},
      {"{\"version\":\"1\",\n \"version\":\"2\"}", "duplicate field `version` at line 2 column 10"},
      {R"({"version":"1","download":{"en":"a","en":"b"}})", "duplicate field `en` at line 1 column 40"},
      {R"({"version":"1","download":null})",
       "invalid type: null, expected struct PerLang at line 1 column 30"},
      {R"({"version":"1","notes":{"en":"x"}})",
       "invalid type: string \"x\", expected a sequence at line 1 column 32"},
      {R"({"version":"1","notes":{"en":[1]}})",
       "invalid type: integer `1`, expected a string at line 1 column 32"},
      {R"({"version":2})", "invalid type: integer `2`, expected a string at line 1 column 13"},
      {R"("0.3.0")", "invalid type: string \"0.3.0\", expected struct Release at line 1 column 7"},
      {R"(["1","",[],[],""])", "invalid length 5, expected fewer elements in array at line 1 column 16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = read_release(c.body);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.message);
  }
  // The parser's own faults keep its description, placed in the same form.
  const struct {
    std::string body;
    std::string starts;
    std::string place;
  } syntax[] = {
      {"{\"version\":\"1\"} x", "invalid literal", " at line 1 column 17"},
      {"{\"version\":\"1\"}\n\n,", "unexpected ','; expected end of input", " at line 3 column 1"},
      {"", "unexpected end of input", " at line 1 column 1"},
      {"{\"version\":\"1\"", "unexpected end of input", " at line 1 column 15"},
  };
  // Only the start and the place are compared, which leaves the rest of the parser's wording free.
  // Input that stops early is placed one past its end: 14 characters give column 15.
  for (const auto& c : syntax) {
    SCOPED_TRACE(c.body);
    auto r = read_release(c.body);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().starts_with(c.starts)) << r.error();
    EXPECT_TRUE(r.error().ends_with(c.place)) << r.error();
  }
  // Only JSON white space may surround the document.
  EXPECT_TRUE(read_release(" \t\r\n{\"version\":\"1\"}\r\n\t ").ok());
  // A vertical tab counts as blank for C's isspace but not in JSON.
  EXPECT_FALSE(read_release("\v{\"version\":\"1\"}").ok());
}

}  // namespace
}  // namespace varnoke
