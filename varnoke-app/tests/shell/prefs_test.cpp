/*
 * Pins how the interface settings are stored: their exact JSON text, the strict reader, the folder
 * they belong in and the handling of files that are missing, damaged or cannot be written.
 * serialize_ui_prefs and parse_ui_prefs are tested on strings alone, then save_ui_prefs_to and
 * load_ui_prefs_from on real files. Reading is all or nothing: the parser gives no value for a
 * damaged text, and loading such a file gives the defaults. The recent list is kept newest first,
 * without repeats and at most six long, with paths compared by their spelling.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <varnoke/app/shell/prefs.hpp>

namespace varnoke {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes unchanged for comparison. A file that cannot be opened reads as an
// empty string.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/varnoke-prefs-XXXXXX";
    // mkdtemp writes the final name into its argument, so the template has to be a writable array.
    // If it fails, gtest does not run the test body.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // With an error code, remove_all does not throw on file system errors, so a failed clean-up
    // does not fail the test.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST(UiPrefsFile, DefaultsAreWrittenByteForByte) {
  // The order of the keys, the two-space indent and the absence of a final newline are all part of
  // the format.
  EXPECT_EQ(serialize_ui_prefs(UiPrefs{}),
            "{\n"
            "  \"english\": false,\n"
            "  \"theme\": \"system\",\n"
            "  \"recent\": [],\n"
            "  \"auto_detect_walls\": false,\n"
            "  \"check_updates\": true,\n"
            "  \"skipped_version\": \"\",\n"
            "  \"last_update_check\": 0\n"
            "}");
}

TEST(UiPrefsFile, FullSettingsWriteRecentOnePerLineAndUtf8Unescaped) {
  UiPrefs p;
  p.english = true;
  p.theme = Theme::Dark;
  p.recent = {"/home/ana/Oficina ñ.vnk", "C:\\work\\a.vnk"};
  p.auto_detect_walls = true;
  p.check_updates = false;
  p.skipped_version = "0.3.0";
  // 2^64 - 1, the largest value the field is tested with. Going through a double would round it to
  // 18446744073709551616, so it has to stay an integer both ways.
  p.last_update_check = 18446744073709551615ull;
  EXPECT_EQ(serialize_ui_prefs(p),
            "{\n"
            "  \"english\": true,\n"
            "  \"theme\": \"dark\",\n"
            "  \"recent\": [\n"
            "    \"/home/ana/Oficina ñ.vnk\",\n"
            "    \"C:\\\\work\\\\a.vnk\"\n"
            "  ],\n"
            "  \"auto_detect_walls\": true,\n"
            "  \"check_updates\": false,\n"
            "  \"skipped_version\": \"0.3.0\",\n"
            "  \"last_update_check\": 18446744073709551615\n"
            "}");
  EXPECT_EQ(parse_ui_prefs(serialize_ui_prefs(p)), p);
}

TEST(UiPrefsFile, StrictReading) {
  UiPrefs english;
  english.english = true;
  UiPrefs light;
  light.theme = Theme::Light;
  light.last_update_check = 42;
  UiPrefs recent;
  recent.recent = {"a.vnk", "b.vnk"};

  struct Case {
    const char* name;
    std::string text;
    std::optional<UiPrefs> expected;  // none: damaged, every member defaults
  };
  // Unknown keys are skipped, even repeated or nested, and an "english" inside one of them does
  // not count as the setting. A known key must have its exact type and appear once; one breach
  // rejects the whole text, not just that key. The time 18446744073709551616 is one more than 64
  // bits can hold.
  const Case cases[] = {
      {"only english", R"({"english": true})", english},
      {"empty object", "{}", UiPrefs{}},
      {"white space around", " \r\n\t{\"theme\":\"light\",\"last_update_check\":42}\n ", light},
      {"unknown keys of any type skipped",
       R"({"x": {"english": 5, "y": [1, {"z": null}]}, "recent": ["a.vnk", "b.vnk"], "w": -1.5})", recent},
      {"unknown key twice is fine", R"({"x": 1, "x": 2, "english": true})", english},
      {"theme in capitals", R"({"theme": "Dark"})", std::nullopt},
      {"english as a number", R"({"english": 1})", std::nullopt},
      {"text after the object", R"({"english": true} x)", std::nullopt},
      {"second object", R"({} {})", std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBF{\"english\": true}", std::nullopt},
      {"recent twice", R"({"recent": [], "recent": []})", std::nullopt},
      {"english twice with equal values", R"({"english": true, "english": true})", std::nullopt},
      {"recent with a number", R"({"recent": ["a", 1]})", std::nullopt},
      {"recent with a nested list", R"({"recent": [["a"]]})", std::nullopt},
      {"recent as a string", R"({"recent": "a"})", std::nullopt},
      {"negative time", R"({"last_update_check": -1})", std::nullopt},
      {"fractional time", R"({"last_update_check": 1.0})", std::nullopt},
      {"time past 64 bits", R"({"last_update_check": 18446744073709551616})", std::nullopt},
      {"version as a number", R"({"skipped_version": 3})", std::nullopt},
      {"null value", R"({"check_updates": null})", std::nullopt},
      {"array at the top", R"([{"english": true}])", std::nullopt},
      {"empty file", "", std::nullopt},
      {"broken text", R"({"english": tru)", std::nullopt},
      {"ill-formed UTF-8", "{\"skipped_version\": \"\xC3\"}", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_ui_prefs(c.text), c.expected);
  }
}

TEST(UiPrefsFile, SettingsFolderFollowsTheEnvironment) {
  // The first argument counts only when it is an absolute path; null, empty or relative falls back
  // to .config under the home folder, in line with the XDG convention. With no usable home either,
  // there is no folder at all.
  EXPECT_EQ(settings_folder("/x/cfg", "/home/u"), fs::path("/x/cfg/varnoke"));
  EXPECT_EQ(settings_folder(nullptr, "/home/u"), fs::path("/home/u/.config/varnoke"));
  EXPECT_EQ(settings_folder("relative", "/home/u"), fs::path("/home/u/.config/varnoke"));
  EXPECT_EQ(settings_folder("", "/home/u"), fs::path("/home/u/.config/varnoke"));
  EXPECT_EQ(settings_folder(nullptr, nullptr), std::nullopt);
  EXPECT_EQ(settings_folder(nullptr, ""), std::nullopt);
}

TEST_F(TempDir, SaveCreatesFoldersAndLoadReadsItBack) {
  const fs::path file = dir_ / "a" / "b" / "ui.json";
  UiPrefs p;
  p.english = true;
  p.recent = {"/p/one.vnk"};
  ASSERT_TRUE(save_ui_prefs_to(file, p));
  EXPECT_EQ(load_ui_prefs_from(file), p);
  // A finished save leaves no temporary file beside the real one.
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

TEST_F(TempDir, MissingOrDamagedFileGivesDefaults) {
  EXPECT_EQ(load_ui_prefs_from(dir_ / "none.json"), UiPrefs{});
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // load. english is valid here, but the bad theme makes it fall back to its default as well.
  std::ofstream(dir_ / "bad.json") << R"({"english": true, "theme": 7})";
  EXPECT_EQ(load_ui_prefs_from(dir_ / "bad.json"), UiPrefs{});
}

TEST_F(TempDir, RecentPathThatIsNotUtf8IsLeftOutAndTheRestSaved) {
  UiPrefs p;
  p.english = true;
  // The byte E9 followed by a dot is not valid UTF-8. The strict reader rejects ill-formed text as
  // a whole, so writing this path as it is would cost the user every other setting.
  p.recent = {fs::path("/p/caf\xE9.vnk"), fs::path("/p/ok.vnk")};
  const fs::path file = dir_ / "ui.json";
  ASSERT_TRUE(save_ui_prefs_to(file, p));
  const UiPrefs back = load_ui_prefs_from(file);
  EXPECT_TRUE(back.english);
  EXPECT_EQ(back.recent, std::vector<fs::path>{"/p/ok.vnk"});
}

TEST_F(TempDir, FailedWriteLeavesTheOldFile) {
  const fs::path file = dir_ / "ui.json";
  ASSERT_TRUE(save_ui_prefs_to(file, UiPrefs{}));
  const std::string before = read_all(file);
  // A folder where the temporary file should go makes the write fail, also
  // for root.
  fs::create_directory(dir_ / "ui.json.tmp");
  UiPrefs changed;
  changed.english = true;
  EXPECT_FALSE(save_ui_prefs_to(file, changed));
  // The old file must not be emptied or half overwritten before the new text is completely
  // written.
  EXPECT_EQ(read_all(file), before);
}

TEST_F(TempDir, FailedWriteIntoAFileInPlaceOfTheFolderLeavesNothing) {
  // A regular file cannot hold ui.json, so creating the folder fails, and the save must report
  // that by returning false.
  std::ofstream(dir_ / "blocker") << "x";
  EXPECT_FALSE(save_ui_prefs_to(dir_ / "blocker" / "ui.json", UiPrefs{}));
}

TEST(RecentProjects, SamePathRules) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Backslashes count as slashes, and repeated slashes and "." parts are ignored. Case matters,
  // and ".." is not resolved: if x is a symbolic link, x/.. can be a different folder.
  const Case cases[] = {
      {"C:\\work\\a.vnk", "C:/work//a.vnk", true},    {"/home/u/a.vnk", "/home/u/./a.vnk", true},
      {"/home/u//a.vnk", "/home/u/a.vnk", true},      {"/home/u/a.vnk", "/home/u/A.vnk", false},
      {"/home/u/a.vnk", "home/u/a.vnk", false},       {"a.vnk", "./a.vnk", true},
      {"/home/u/x/../a.vnk", "/home/u/a.vnk", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(same_project_path(c.a, c.b), c.same);
  }
}

TEST(RecentProjects, NewestFirstWithoutRepeatsAtMostSix) {
  UiPrefs p;
  push_recent_project(p, "A");
  push_recent_project(p, "B");
  // Pushing A again moves it to the front instead of adding a third entry.
  push_recent_project(p, "A");
  EXPECT_EQ(p.recent, (std::vector<fs::path>{"A", "B"}));

  UiPrefs many;
  // Seven pushes into a list of six: the oldest, 1, falls off the end.
  for (const char* name : {"1", "2", "3", "4", "5", "6", "7"}) push_recent_project(many, name);
  EXPECT_EQ(many.recent, (std::vector<fs::path>{"7", "6", "5", "4", "3", "2"}));

  UiPrefs spelled;
  push_recent_project(spelled, "C:\\work\\a.vnk");
  push_recent_project(spelled, "C:/work//a.vnk");
  // Both spellings are the same path by the rules above, so one entry remains, with the spelling
  // pushed last.
  EXPECT_EQ(spelled.recent, std::vector<fs::path>{"C:/work//a.vnk"});

  // A file with more than six (100,000 here) keeps only the first six, newest
  // first as written; the rest is still checked.
  std::string huge = R"({"recent": [)";
  // The comma goes before every entry but the first, and the list is left open so that a valid and
  // a damaged ending can be tried on the same text.
  for (int i = 0; i < 100000; ++i) huge += (i ? ",\"" : "\"") + std::to_string(i) + ".vnk\"";
  auto read = parse_ui_prefs(huge + R"(], "english": true})");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->recent, (std::vector<fs::path>{"0.vnk", "1.vnk", "2.vnk", "3.vnk", "4.vnk", "5.vnk"}));
  EXPECT_TRUE(read->english);
  EXPECT_EQ(parse_ui_prefs(huge + R"(, 7]})"), std::nullopt);
  push_recent_project(*read, "9");
  // The list was already full, so putting 9 in front has to push one entry out.
  EXPECT_EQ(read->recent.size(), 6u);
  EXPECT_EQ(read->recent.front(), fs::path("9"));
}

}  // namespace
}  // namespace varnoke
