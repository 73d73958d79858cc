/*
 * Checks how a user's own access point models are parsed from JSON, saved, loaded and merged into
 * the catalog. The parsing tests compare exact error texts, positions included; the file tests
 * look at what is left on disk after a save that worked and after one that failed. The last tests
 * follow a session: start_catalog reads the file, the catalog is changed, and save_custom_models
 * writes it back. The state that start_catalog returns links these steps, since it records the
 * path and whether the old file was unreadable and must be set aside before the first save.
 */
#include <varnoke/io/custom_models.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "file_size_limit.hpp"

namespace varnoke {
namespace {

namespace fs = std::filesystem;

// Equal arguments give equal models, so a test can build a model again to compare it or to replace
// it. The 5 GHz power is a parameter so that one case can push it out of range.
ApModel model_named(std::string name, float power5 = 23) {
  ApModel m;
  m.vendor = "Acme";
  m.model = std::move(name);
  m.standard = "Wi-Fi 6";
  m.environment = "outdoor";
  m.radios = {{Band::G2_4, 20, 4, 2, ChannelWidth::Mhz40}, {Band::G5, power5, 5, 2, ChannelWidth::Mhz80}};
  m.tx_power_basis = TxPowerBasis::Eirp;
  m.source = "https://acme.example/ds";
  m.notes = "n";
  return m;
}

// The file tests compare saved files with this text, which ties save_models_file to the output of
// write_catalog_file. ASSERT macros need a void function, hence EXPECT and an empty string on
// failure.
std::string json_of(const std::vector<ApModel>& models) {
  auto text = write_catalog_file(CatalogFile{models});
  EXPECT_TRUE(text.ok());
  return text.ok() ? *text : std::string();
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream closes on return, so the text is on disk before the code under test opens the file.
void write_text(const fs::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary);
  out << s;
}

// GoogleTest makes a new fixture object for each test, so each gets a folder of its own.
class CustomModelsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // The random suffix keeps test processes that run at the same time out of each other's
    // folders.
    dir_ = fs::temp_directory_path() / ("varnoke-custom-models-" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload does not throw on a file system error, so a failed clean-up does not
    // fail the test.
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST(ParseModelsJson, TakesADocumentWholeOrNotAtAll) {
  const ApModel a = model_named("A"), b = model_named("B");
  // The models array of a written document, as a bare array.
  const std::string both = json_of({a, b});
  // Cuts from the first [ to the last ], both included. The models array is the outermost one, so
  // arrays nested in the models do not disturb this.
  const std::string bare = both.substr(both.find('['), both.rfind(']') - both.find('[') + 1);
  const std::string one = json_of({a});
  // The written text has no final line feed, so with n line feeds its last line is n + 1. The case
  // below appends a line feed, a space and an x, which puts the x on line n + 2, column 2.
  const std::string last_line = std::to_string(std::count(one.begin(), one.end(), '\n') + 2);
  struct Case {
    const char* name;
    std::string doc;
    FileError::Kind kind;  // Io stands for success here
    std::string text;      // describe_file_error on failure
    std::vector<ApModel> models;
  };
  // Positions point at where the fault shows: a missing field at the closing brace (column 13), a
  // duplicate one at the start of the second key (column 29). A byte-order mark is refused, not
  // skipped. A value out of range is InvalidFile and names the model instead of a position; the
  // two valid models before it are not returned.
  const Case cases[] = {
      {"empty object form", R"({"models": []})", FileError::Kind::Io, "", {}},
      {"empty bare array", " [] ", FileError::Kind::Io, "", {}},
      {"array of one empty array", "[[]]", FileError::Kind::Io, "", {}},
      {"bare array of two", bare, FileError::Kind::Io, "", {a, b}},
      {"catalog form", json_of({b, a}), FileError::Kind::Io, "", {b, a}},
      {"object without models",
       R"({"items": []})",
       FileError::Kind::Json,
       "invalid project data: missing field `models` at line 1 column 13",
       {}},
      {"object with a faulty model",
       R"({"models": [{"vendor": "V", "vendor": "W"}]})",
       FileError::Kind::Json,
       "invalid project data: duplicate field `vendor` at line 1 column 29",
       {}},
      {"other root value",
       R"("x")",
       FileError::Kind::Json,
       "invalid project data: invalid type: string \"x\", expected a sequence at line 1 column 1",
       {}},
      {"byte-order mark",
       "\xEF\xBB\xBF" + json_of({a}),
       FileError::Kind::Json,
       "invalid project data: expected value at line 1 column 1",
       {}},
      {"text after the root",
       json_of({a}) + "\n x",
       FileError::Kind::Json,
       "invalid project data: trailing characters at line " + last_line + " column 2",
       {}},
      {"third model invalid",
       json_of({a, b, model_named("C", 40)}),
       FileError::Kind::InvalidFile,
       "invalid file: C: TX power 40 dBm out of range",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = parse_models_json(c.doc);
    if (c.text.empty()) {
      ASSERT_TRUE(r.ok()) << describe_file_error(r.error());
      EXPECT_EQ(*r, c.models);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().kind, c.kind);
      EXPECT_EQ(describe_file_error(r.error()), c.text);
    }
  }
}

TEST_F(CustomModelsFile, SavesThroughATemporaryFileAndReadsBack) {
  const std::vector<ApModel> models = {model_named("A"), model_named("B \xE2\x80\x9Cq\xE2\x80\x9D")};
  // Neither parent folder exists yet, so the save has to create both.
  const fs::path target = dir_ / "new" / "deeper" / "ap-models.json";
  ASSERT_TRUE(save_models_file(target, models).ok());
  EXPECT_FALSE(fs::exists(dir_ / "new" / "deeper" / "ap-models.json.tmp"));
  const std::string text = read_text(target);
  // These 17 bytes fix the two-space indent and the line break after the opening bracket.
  EXPECT_EQ(text.substr(0, 17), "{\n  \"models\": [\n ");
  EXPECT_EQ(text.back(), '}');
  auto back = load_custom_models(target);
  ASSERT_TRUE(back.ok()) << describe_file_error(back.error());
  EXPECT_EQ(*back, models);

  // Saving no models over an earlier file writes an empty list; it does not delete the file.
  ASSERT_TRUE(save_models_file(target, {}).ok());
  EXPECT_EQ(read_text(target), "{\n  \"models\": []\n}");
  auto empty = load_custom_models(target);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());

  // An export under another extension.
  ASSERT_TRUE(save_models_file(dir_ / "export.txt", models).ok());
  EXPECT_EQ(read_text(dir_ / "export.txt"), json_of(models));
  // The temporary name replaces the extension instead of adding to it: export.txt goes through
  // export.json.tmp.
  EXPECT_FALSE(fs::exists(dir_ / "export.json.tmp"));
}

TEST_F(CustomModelsFile, AFailedWriteLeavesTheTargetAndRemovesItsTemporaryFile) {
  struct Case {
    const char* target;
    const char* tmp;
  };
  // A non-empty folder in the target's place makes the rename fail.
  for (const Case& c : {Case{"blocked.txt", "blocked.json.tmp"}, Case{"blocked", "blocked.json.tmp"},
                        Case{"ap-models.json", "ap-models.json.tmp"}}) {
    SCOPED_TRACE(c.target);
    const fs::path target = dir_ / c.target;
    // The save gets as far as the rename before it fails, so a temporary file left behind would
    // show. The inner folder tells whether the target was touched.
    fs::create_directories(target / "inside");
    auto r = save_models_file(target, {model_named("A")});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, FileError::Kind::Io);
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_FALSE(fs::exists(dir_ / c.tmp));
    fs::remove_all(target);
  }
  // A parent that is a file cannot be created.
  write_text(dir_ / "file", "x");
  auto r = save_models_file(dir_ / "file" / "ap-models.json", {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, FileError::Kind::Io);
  EXPECT_TRUE(describe_file_error(r.error()).starts_with("I/O error: "));
}

TEST_F(CustomModelsFile, LoadsMissingAsEmptyAndOtherFailuresAsErrors) {
  // No file yet is the normal state before the first save, even where its folder is missing too. A
  // path that exists but cannot be read as a file is an error, so it is not taken for an empty
  // list.
  auto missing = load_custom_models(dir_ / "none" / "ap-models.json");
  ASSERT_TRUE(missing.ok());
  EXPECT_TRUE(missing->empty());
  auto folder = load_custom_models(dir_);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().kind, FileError::Kind::Io);
  write_text(dir_ / "bad.json", "{\"models\": 5}");
  auto bad = load_custom_models(dir_ / "bad.json");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(describe_file_error(bad.error()),
            "invalid project data: invalid type: integer `5`, expected a sequence at line 1 column 12");
}

TEST_F(CustomModelsFile, ReadsAModelsDocumentWithinItsBound) {
  const std::string text = json_of({model_named("A")});
  write_text(dir_ / "ok.json", text);
  // \xe9 is an accented e in Latin-1 but no complete UTF-8 sequence before a quote. The backslash
  // after it ends the hex escape; a hex digit there would be read as part of it.
  write_text(dir_ / "latin1.json", "{\"models\": [\"caf\xe9\"]}");
  struct Case {
    fs::path path;
    std::size_t limit;
    std::optional<std::string> error;  // none: the text itself
  } cases[] = {
      {dir_ / "ok.json", kModelsDocumentLimit, std::nullopt},
      {dir_ / "ok.json", text.size(), std::nullopt},  // exactly at the bound
      {dir_ / "ok.json", std::size_t{1} << 20, std::nullopt},
      {dir_ / "missing.json", kModelsDocumentLimit, "No such file or directory"},
      {dir_, kModelsDocumentLimit, "Is a directory"},
      {dir_ / "latin1.json", kModelsDocumentLimit, "the file is not UTF-8 text"},
      {dir_ / "ok.json", text.size() - 1, "the file is larger than " + std::to_string(text.size() - 1) + " bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string() + " limit " + std::to_string(c.limit));
    auto read = read_models_document(c.path, c.limit);
    if (!c.error) {
      ASSERT_TRUE(read.ok()) << read.error();
      EXPECT_EQ(*read, text);
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error(), *c.error);
    }
  }
}

TEST_F(CustomModelsFile, AFileOverTheMebibyteBoundIsNamedInMebibytes) {
  // The program's bound is whole MiB; one byte past 1 MiB is enough to show the text.
  write_text(dir_ / "big.json", std::string((std::size_t{1} << 20) + 1, ' '));
  auto read = read_models_document(dir_ / "big.json", std::size_t{1} << 20);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "the file is larger than 1 MiB");
  EXPECT_EQ(kModelsDocumentLimit, std::size_t{64} * 1024 * 1024);
}

TEST(CustomModelsPath, FollowsTheSettingsFolderConvention) {
  const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
  const char* old_home = std::getenv("HOME");
  // Copied before the loop, because setenv may invalidate the pointers that getenv returned.
  const std::string saved_xdg = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";
  struct Case {
    const char* xdg;       // nullptr: unset
    const char* home;      // nullptr: unset
    const char* expected;  // nullptr: no path
  };
  // XDG_CONFIG_HOME counts when it is an absolute path; a relative, empty or unset one falls back
  // to .config under HOME. An empty HOME is treated like an unset one and gives no path.
  const Case cases[] = {
      {"/cfg", "/home/u", "/cfg/varnoke/ap-models.json"},
      {"relative", "/home/u", "/home/u/.config/varnoke/ap-models.json"},
      {"", "/home/u", "/home/u/.config/varnoke/ap-models.json"},
      {nullptr, "/home/u", "/home/u/.config/varnoke/ap-models.json"},
      {nullptr, nullptr, nullptr},
      {nullptr, "", nullptr},
  };
  for (const Case& c : cases) {
    c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    const auto p = custom_models_path();
    if (c.expected) {
      ASSERT_TRUE(p.has_value());
      EXPECT_EQ(p->string(), c.expected);
    } else {
      EXPECT_FALSE(p.has_value());
    }
  }
  // The old pointer now tells just whether the variable was set; the value comes from the copy. A
  // variable that was unset is unset again, not left empty.
  old_xdg ? setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  old_home ? setenv("HOME", saved_home.c_str(), 1) : unsetenv("HOME");
}

TEST_F(CustomModelsFile, StartUpMergesTheFileAndSavesTheCustomModels) {
  const fs::path path = dir_ / "varnoke" / "ap-models.json";
  CatalogStartup fresh = start_catalog(path, Lang::En);
  EXPECT_FALSE(fresh.error_status.has_value());
  EXPECT_EQ(fresh.state.catalog.entries.size(), 119u);
  // The path is kept although no file exists there, so that a later save knows where to write.
  EXPECT_EQ(fresh.state.custom_path, path);

  // Differs in case from an entry the catalog already has, and still takes its place: 119 entries
  // and two custom models make 120, not 121.
  ApModel lite = model_named("u6 LITE");
  lite.vendor = "ubiquiti";
  ASSERT_TRUE(save_models_file(path, {model_named("A"), lite}).ok());
  CatalogStartup loaded = start_catalog(path, Lang::En);
  EXPECT_FALSE(loaded.error_status.has_value());
  ASSERT_EQ(loaded.state.catalog.entries.size(), 120u);
  EXPECT_EQ(custom_models(loaded.state.catalog), (std::vector<ApModel>{model_named("A"), lite}));

  // Saving writes the custom models only, in catalog order.
  upsert_custom_model(loaded.state.catalog, model_named("A"));
  const CustomModelsSave saved = save_custom_models(loaded.state, Lang::En);
  EXPECT_FALSE(saved.error.has_value());
  EXPECT_FALSE(saved.note.has_value());
  EXPECT_EQ(read_text(path), json_of({lite, model_named("A")}));
  // The file was read without error at the start, so the save neither keeps a copy nor leaves a
  // note.
  EXPECT_FALSE(fs::exists(dir_ / "varnoke" / "ap-models.json.bad"));

  // Starting without a configuration folder is no error in itself; the user is told when a save is
  // asked for.
  CatalogStartup none = start_catalog(std::nullopt, Lang::Es);
  EXPECT_FALSE(none.error_status.has_value());
  EXPECT_FALSE(none.state.custom_path.has_value());
  for (Lang lang : {Lang::Es, Lang::En}) {
    const CustomModelsSave r = save_custom_models(none.state, lang);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(*r.error, lang == Lang::En ? "no configuration folder available to save custom models"
                                         : "no hay carpeta de configuración para guardar modelos propios");
  }
}

TEST_F(CustomModelsFile, AnUnreadableFileIsKeptAsideBeforeTheFirstSave) {
  const fs::path path = dir_ / "ap-models.json";
  const fs::path bad = dir_ / "ap-models.json.bad";
  // Valid JSON with a number where the vendor's string belongs; the number stands at column 25,
  // which the message below gives.
  const std::string broken = "{\"models\": [ {\"vendor\": 1} ]}";
  write_text(path, broken);
  write_text(bad, "older copy");

  // Starting up does not change the file, so the second start below meets the same fault. The
  // frame of the message follows the language, while the parser's part stays in English.
  CatalogStartup es = start_catalog(path, Lang::Es);
  ASSERT_TRUE(es.error_status.has_value());
  EXPECT_EQ(*es.error_status,
            "No se pudo leer " + path.string() +
                ": invalid project data: invalid type: integer `1`, expected a string at line 1 "
                "column 25");
  CatalogStartup start = start_catalog(path, Lang::En);
  ASSERT_TRUE(start.error_status.has_value());
  EXPECT_TRUE(
      start.error_status->starts_with("Could not read " + path.string() + ": invalid project data: "));
  EXPECT_EQ(start.state.catalog.entries.size(), 119u);
  EXPECT_EQ(start.state.custom_path, path);
  // This flag carries the failed read over to the first save, which would otherwise write over the
  // user's text.
  EXPECT_TRUE(start.state.custom_file_unread);

  // The keeping copy cannot be made: nothing is written.
  fs::remove(bad);
  // A non-empty folder under the copy's name makes the copy fail. The save must then give up
  // before it writes, or the broken text would be lost.
  fs::create_directories(bad / "inside");
  upsert_custom_model(start.state.catalog, model_named("New"));
  const CustomModelsSave refused = save_custom_models(start.state, Lang::En);
  ASSERT_TRUE(refused.error.has_value());
  EXPECT_TRUE(refused.error->starts_with("could not keep the unreadable file as " + bad.string()));
  EXPECT_EQ(read_text(path), broken);
  fs::remove_all(bad);
  write_text(bad, "older copy");

  // The refused save left the flag set, so this one tries the copy again. It replaces the older
  // .bad file, and the new file holds the custom model alone, not the 119 others.
  const CustomModelsSave first = save_custom_models(start.state, Lang::En);
  EXPECT_FALSE(first.error.has_value());
  ASSERT_TRUE(first.note.has_value());
  EXPECT_EQ(*first.note, "The earlier file, which could not be read, was kept as " + bad.string() + ".");
  EXPECT_EQ(read_text(bad), broken);
  EXPECT_EQ(read_text(path), json_of({model_named("New")}));
  // Were the flag still set, the next save would put the good file in the place of the kept copy.
  EXPECT_FALSE(start.state.custom_file_unread);

  // Later saves replace the file as usual and leave the copy alone.
  upsert_custom_model(start.state.catalog, model_named("Newer"));
  const CustomModelsSave second = save_custom_models(start.state, Lang::En);
  EXPECT_FALSE(second.error.has_value());
  EXPECT_FALSE(second.note.has_value());
  EXPECT_EQ(read_text(bad), broken);

  // A copy that fails half-way (the disk fills up) leaves the older copy
  // whole and no temporary file.
  const std::string long_broken = "[" + std::string(20000, 'x');
  write_text(path, long_broken);
  write_text(bad, "older copy");
  CatalogStartup full = start_catalog(path, Lang::En);
  {
    testing::FileSizeLimit limit(8192);
    const CustomModelsSave partial = save_custom_models(full.state, Lang::En);
    ASSERT_TRUE(partial.error.has_value());
    EXPECT_EQ(*partial.error, "could not keep the unreadable file as " + bad.string() + ": File too large");
  }
  // The copy goes through a temporary file of its own, so a partial one does not reach the .bad
  // name. The models file is left as it was too.
  EXPECT_EQ(read_text(bad), "older copy");
  EXPECT_FALSE(fs::exists(dir_ / "ap-models.json.bad.tmp"));
  EXPECT_EQ(read_text(path), long_broken);

  // Spanish note.
  write_text(path, broken);
  // A fresh start over the broken file sets the flag again, which the note depends on.
  CatalogStartup again = start_catalog(path, Lang::Es);
  const CustomModelsSave es_save = save_custom_models(again.state, Lang::Es);
  ASSERT_TRUE(es_save.note.has_value());
  EXPECT_EQ(*es_save.note,
            "El archivo anterior, que no se pudo leer, se conservó como " + bad.string() + ".");
}

}  // namespace
}  // namespace varnoke
