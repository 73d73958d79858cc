/*
 * Exercises the catalog window's logic on a plain CatalogWindowState, with no drawing: list rows,
 * selection, editor, delete, import and export. The fixture loads the built-in catalog and points
 * custom_path into a temporary folder, so an action can be checked twice, in the catalog in memory
 * and in the file read back from disk. Dialogs and links go through fakes: a test queues its
 * answers, calls the action, then looks at the recorded requests or addresses. Editor tests keep
 * one order: an open call fills state_.editor, then a save call takes the edited model, or a
 * cancel call drops it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <varnoke/app/catalog/catalog_ui.hpp>
#include <varnoke/io/custom_models.hpp>

namespace varnoke {
namespace {

namespace fs = std::filesystem;

// Starts from the template for new models, so only the key differs. The row tests rely on the
// template's "Wi-Fi 6", and the import test needs its radios to make a valid model.
ApModel model_of(std::string vendor, std::string model) {
  ApModel m = new_custom_model();
  m.vendor = std::move(vendor);
  m.model = std::move(model);
  return m;
}

// Binary mode keeps the bytes as they are on disk. A file that can't be opened reads as an empty
// string, not as an error.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The folder must exist, because ofstream creates none and a failed open goes unnoticed here. The
// stream closes on return, so the file can be read straight away.
void write_text(const fs::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary);
  out << s;
}

// Puts "# " before headings so that one comparison of strings checks both the order and the kind
// of the rows. The two leading spaces of a model row belong to its own text.
std::vector<std::string> row_texts(const CatalogWindowState& s) {
  std::vector<std::string> out;
  for (const CatalogListRow& r : catalog_list_rows(s, Lang::En))
    out.push_back((r.heading ? "# " : "") + r.text);
  return out;
}

// A catalog state over a settings folder of its own.
class CatalogWindow : public testing::Test {
 protected:
  // The random suffix gives each test a folder of its own, so files left by one run don't show up
  // in another.
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("varnoke-catalog-ui-" + std::to_string(rd()));
    fs::create_directories(dir_);
    state_.catalog = load_builtin_catalog();
    // The "varnoke" folder inside dir_ is not created here, so the first save has to create it.
    state_.custom_path = dir_ / "varnoke" / "ap-models.json";
  }
  // The error_code overload doesn't throw when the removal fails, so leftovers on disk don't turn
  // into a test failure.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // A built-in model to play with (the first of the catalog).
  ApModel builtin() const { return state_.catalog.entries.front().ap_model; }
  // Needs custom_path to be set, so don't call it after a test has reset the path. A file that
  // doesn't load records a failure and gives an empty list, which lets the test run on without
  // reading a missing value.
  std::vector<ApModel> saved_file() const {
    auto loaded = load_custom_models(*state_.custom_path);
    EXPECT_TRUE(loaded.ok());
    return loaded.ok() ? *loaded : std::vector<ApModel>{};
  }
  fs::path dir_;
  CatalogWindowState state_;
  // Tests assign `answers` before the call that opens a dialog; an answer of nullopt stands for a
  // cancelled dialog. `requests` keeps what was asked for.
  FakeFileDialogs dialogs_;
};

// [SECTION] List and count

TEST_F(CatalogWindow, BlankSearchListsAllAndTheCountIgnoresTheSearch) {
  for (const char* search : {"", "   "}) {
    state_.search = search;
    std::size_t models = 0;
    // Headings add 0, so the 15 vendor headings stay out of the 119.
    for (const CatalogListRow& r : catalog_list_rows(state_, Lang::En)) models += r.heading ? 0 : 1;
    EXPECT_EQ(models, 119u) << '"' << search << '"';
  }
  // The count takes the catalog and not the window state, so it stays at the full total even for a
  // search that matches nothing.
  for (const char* search : {"", "zzz-none", "cisco"}) {
    state_.search = search;
    EXPECT_EQ(catalog_count_text(state_.catalog, Lang::En), "119 models · 15 vendors");
    EXPECT_EQ(catalog_count_text(state_.catalog, Lang::Es), "119 modelos · 15 fabricantes");
  }
  // A search without a match drops the vendor headings too, not just the models.
  state_.search = "zzz-none";
  EXPECT_TRUE(catalog_list_rows(state_, Lang::En).empty());
}

// Headings compare vendors byte by byte, although catalog lookups ignore case. "Acme", "ACME" and
// "Acme " therefore get three headings, while the order of the rows still runs A, B, C, D.
TEST_F(CatalogWindow, AHeadingAtEachByteChangeOfTheVendorAndACustomTag) {
  state_.catalog.entries.clear();
  merge_custom_models(state_.catalog, {model_of("Acme", "B"), model_of("ACME", "C")});
  // Pushed behind the merged models and without sorting, so finding A listed before B shows that
  // the row function orders the entries itself. The false marks it as not custom, which leaves out
  // the tag.
  state_.catalog.entries.push_back({model_of("Acme", "A"), false});
  state_.catalog.entries.back().ap_model.standard = "Wi-Fi 7";
  state_.catalog.entries.push_back({model_of("Acme ", "D"), false});  // the trailing space is its own vendor
  state_.selected = ModelKey{"ACME", "C"};
  const std::vector<std::string> want = {
      "# Acme",  "  A  · Wi-Fi 7", "  B  · Wi-Fi 6 · custom", "# ACME", "  C  · Wi-Fi 6 · custom",
      "# Acme ", "  D  · Wi-Fi 6"};
  EXPECT_EQ(row_texts(state_), want);
  const auto rows = catalog_list_rows(state_, Lang::En);
  // A heading must not count as selected, so the key is compared for model rows only.
  for (const CatalogListRow& r : rows) EXPECT_EQ(r.selected, !r.heading && (r.key == ModelKey{"ACME", "C"}));
}

TEST_F(CatalogWindow, TheProgramsOwnLabelsFollowTheLanguage) {
  state_.catalog.entries.clear();
  merge_custom_models(state_.catalog, {model_of("Acme", "B")});
  // The heading comes first, so back() is the single model row.
  EXPECT_EQ(catalog_list_rows(state_, Lang::Es).back().text, "  B  · Wi-Fi 6 · propio");
  EXPECT_EQ(catalog_list_rows(state_, Lang::En).back().text, "  B  · Wi-Fi 6 · custom");
  struct Basis {
    TxPowerBasis basis;
    const char* es;
    const char* en;
  };
  for (const Basis& b :
       {Basis{TxPowerBasis::VendorMax, "potencia TX máx. del fabricante", "vendor max TX power"},
        Basis{TxPowerBasis::AggregateConducted, "conducida total", "aggregate conducted"},
        Basis{TxPowerBasis::PerChainConducted, "conducida por cadena", "per chain, conducted"},
        Basis{TxPowerBasis::Eirp, "límite de EIRP", "EIRP limit"}}) {
    // The labels are C strings: STREQ compares their text, where EQ would compare pointers.
    EXPECT_STREQ(power_basis_label(b.basis, Lang::Es), b.es);
    EXPECT_STREQ(power_basis_label(b.basis, Lang::En), b.en);
  }
  // Only these exact lower-case words are translated, so "indoor" turns into "interior" but
  // "Indoor" stays.
  EXPECT_EQ(environment_label("indoor", Lang::Es), "interior");
  EXPECT_EQ(environment_label("outdoor", Lang::Es), "exterior");
  EXPECT_EQ(environment_label("indoor", Lang::En), "indoor");
  // A text of the user's own (typed or imported) is shown as it is.
  EXPECT_EQ(environment_label("Indoor", Lang::Es), "Indoor");
  EXPECT_EQ(environment_label("semi-outdoor", Lang::Es), "semi-outdoor");
}

// [SECTION] Selection and actions

TEST_F(CatalogWindow, ARowClickClosesTheEditorAndAVanishedSelectionClears) {
  // Opened first so that the row click has an editor to close.
  open_new_model_editor(state_);
  select_catalog_row(state_, {builtin().vendor, builtin().model});
  EXPECT_FALSE(state_.editor);
  ASSERT_TRUE(shown_model(state_));
  EXPECT_EQ(shown_model(state_)->model, builtin());
  EXPECT_FALSE(shown_model(state_)->custom);
  state_.selected = ModelKey{"Nobody", "Nothing"};
  // shown_model does more than look up: when the selected key has no entry, it clears the
  // selection. The next check holds only because this call came before it.
  EXPECT_FALSE(shown_model(state_));
  EXPECT_FALSE(state_.selected);
}

TEST_F(CatalogWindow, UseForNewApsIsDisabledOnlyForTheExactKey) {
  ApModel m = builtin();
  EXPECT_TRUE(use_for_new_enabled(state_, m));
  use_for_new_aps(state_, m);
  EXPECT_EQ(state_.new_ap_model, (ModelKey{m.vendor, m.model}));
  EXPECT_FALSE(use_for_new_enabled(state_, m));
  ApModel variant = m;
  // Builds a key that differs from the chosen one by case alone. A vendor that is already lower
  // case would come out unchanged, so it gets an "X" in front instead.
  variant.vendor = unicode_lower(m.vendor) == m.vendor ? "X" + m.vendor : unicode_lower(m.vendor);
  EXPECT_TRUE(use_for_new_enabled(state_, variant));
}

TEST_F(CatalogWindow, EditAsCustomKeepsTheFormerKeyOnlyForACustomModel) {
  // A stale error from an earlier edit, which opening the editor has to clear.
  state_.editor_error = "old";
  edit_as_custom(state_, builtin(), false);
  ASSERT_TRUE(state_.editor);
  EXPECT_EQ(state_.editor->edited, builtin());
  // The former key tells a save which custom entry to remove after a rename. A built-in model has
  // no such entry, so the key stays empty.
  EXPECT_FALSE(state_.editor->former_key);
  EXPECT_FALSE(state_.editor_error);
  edit_as_custom(state_, model_of("Acme", "X"), true);
  EXPECT_EQ(state_.editor->former_key, (ModelKey{"Acme", "X"}));
}

TEST_F(CatalogWindow, DeleteRestoresAnOverriddenBuiltInAndReportsAMissingFolder) {
  const ApModel original = builtin();
  ApModel overriding = original;
  overriding.notes = "mine";
  // The key is that of the built-in model, so this entry takes its place until it is deleted.
  upsert_custom_model(state_.catalog, overriding);
  state_.selected = ModelKey{original.vendor, original.model};
  CatalogStatus status = delete_custom_model(state_, overriding, Lang::En);
  EXPECT_EQ(status, (CatalogStatus{"Deleted custom model " + ap_model_display(original) + ".", false}));
  ASSERT_TRUE(shown_model(state_));
  EXPECT_EQ(shown_model(state_)->model, original);
  EXPECT_FALSE(shown_model(state_)->custom);
  // Deleting also rewrites the file, which now loads as an empty list.
  EXPECT_TRUE(saved_file().empty());

  // No built-in model lies behind this key, so after the delete the selection has nothing to show.
  upsert_custom_model(state_.catalog, model_of("Acme", "X"));
  state_.selected = ModelKey{"Acme", "X"};
  status = delete_custom_model(state_, model_of("Acme", "X"), Lang::Es);
  EXPECT_EQ(status.text, "Modelo propio Acme X borrado.");
  EXPECT_FALSE(shown_model(state_));

  upsert_custom_model(state_.catalog, model_of("Acme", "Y"));
  // Without a folder the model still leaves the catalog in memory; only the status reports that
  // the change could not be saved.
  state_.custom_path.reset();
  status = delete_custom_model(state_, model_of("Acme", "Y"), Lang::En);
  EXPECT_EQ(status, (CatalogStatus{"no configuration folder available to save custom models", true}));
  EXPECT_FALSE(find_model(state_.catalog, "Acme", "Y"));
}

// [SECTION] Data sheet and source link

TEST(CatalogDatasheet, RowsFollowTheBasisOfTheModel) {
  ApModel m = model_of("Acme", "X");
  // Power per chain adds up over the chains: 4 chains give 10·log10(4), about 6 dB, so 20 dBm
  // becomes 26.0 dBm.
  m.tx_power_basis = TxPowerBasis::PerChainConducted;
  m.radios = {{Band::G5, 20, 3, 4, ChannelWidth::Mhz160}};
  EXPECT_EQ(datasheet_rows(m),
            (std::vector<DatasheetRow>{{"5 GHz", "20.0 dBm", "26.0 dBm", "3.0 dBi", "4x4", "160 MHz"}}));
  // An EIRP limit already includes the antenna gain, so the gain is taken off: 30 dBm less 6 dBi
  // leaves 24.0 dBm. The 2 chains add nothing here.
  m.tx_power_basis = TxPowerBasis::Eirp;
  m.radios = {{Band::G6, 30, 6, 2, ChannelWidth::Mhz320}};
  EXPECT_EQ(datasheet_rows(m).front().design_tx, "24.0 dBm");
  EXPECT_EQ(datasheet_rows(m).front().max_width, "320 MHz");
  EXPECT_STREQ(power_basis_label(TxPowerBasis::PerChainConducted, Lang::En), "per chain, conducted");
}

TEST(CatalogSourceLink, OnlyAWebAddressOpens) {
  FakeUrlOpener opener;
  ApModel m = model_of("Acme", "X");
  for (const char* source : {"file:///x", "javascript:x", "https://", "", "see manual"}) {
    m.source = source;
    EXPECT_FALSE(model_source_link(m)) << source;
    EXPECT_FALSE(open_model_source(opener, m)) << source;
  }
  m.source = "https://acme.example/ds.pdf";
  EXPECT_TRUE(open_model_source(opener, m));
  // The full list is compared, so this also shows that none of the refused sources above reached
  // the opener.
  EXPECT_EQ(opener.opened, std::vector<std::string>{"https://acme.example/ds.pdf"});
}

// [SECTION] Editor

TEST_F(CatalogWindow, AFailedValidationKeepsTheEditorWithTheMessage) {
  // A vendor of spaces counts as missing. The save then returns no status, and the message goes
  // into editor_error.
  open_new_model_editor(state_);
  ApModel blank = state_.editor->edited;
  blank.vendor = "   ";
  blank.model = "M";
  EXPECT_FALSE(save_model_editor(state_, blank, Lang::En));
  ASSERT_TRUE(state_.editor);
  EXPECT_EQ(state_.editor_error, "vendor and model are required");
  // Compared with a fresh load to show that a refused save leaves the catalog untouched.
  EXPECT_EQ(state_.catalog, load_builtin_catalog());
  cancel_model_editor(state_);
  EXPECT_FALSE(state_.editor || state_.editor_error);
}

// The steps build on each other: each one starts from the catalog and the file that the step
// before it left.
TEST_F(CatalogWindow, SaveRenamesReplacesAndRestores) {
  const ApModel original = builtin();
  const std::size_t builtins = state_.catalog.entries.size();
  auto custom_count = [&] { return custom_models(state_.catalog).size(); };

  // A built-in model saved unchanged turns custom.
  edit_as_custom(state_, original, false);
  auto status = save_model_editor(state_, state_.editor->edited, Lang::En);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (CatalogStatus{"Saved custom model " + ap_model_display(original) + ".", false}));
  EXPECT_TRUE(shown_model(state_)->custom);
  // The custom entry replaces the built-in one of the same key, so the number of entries stays the
  // same.
  EXPECT_EQ(state_.catalog.entries.size(), builtins);
  EXPECT_EQ(saved_file(), std::vector<ApModel>{original});

  // A new key removes the former one and gives the built-in model back.
  edit_as_custom(state_, original, true);
  ApModel renamed = original;
  renamed.model += " (mine)";
  ASSERT_TRUE(save_model_editor(state_, renamed, Lang::En));
  EXPECT_EQ(state_.selected, (ModelKey{renamed.vendor, renamed.model}));
  ASSERT_NE(find_model(state_.catalog, original.vendor, original.model), nullptr);
  // With the custom entry gone from this key, the lookup finds the built-in model again.
  EXPECT_FALSE(find_model(state_.catalog, original.vendor, original.model)->custom);
  EXPECT_EQ(saved_file(), std::vector<ApModel>{renamed});

  // A case-only rename leaves one entry of the key.
  edit_as_custom(state_, renamed, true);
  ApModel upper = renamed;
  // Despite the variable's name this text is lower case. The added "x" makes it a new key, so this
  // first save is an ordinary rename that prepares the case-only one.
  upper.model = unicode_lower(renamed.model) + "x";
  ApModel lower = upper;
  ASSERT_TRUE(save_model_editor(state_, upper, Lang::En));
  edit_as_custom(state_, upper, true);
  // Bit 0x20 separates the cases of an ASCII letter: 'a' is 0x61 and 'A' is 0x41. Flipping it in
  // the first letter changes the case and nothing else.
  lower.model[0] = static_cast<char>(lower.model[0] == 'x' ? 'X' : (lower.model[0] ^ 0x20));
  ASSERT_TRUE(save_model_editor(state_, lower, Lang::En));
  EXPECT_EQ(custom_count(), 1u);
  EXPECT_EQ(custom_models(state_.catalog).front().model, lower.model);

  // Saving a new model onto another custom key replaces that model.
  upsert_custom_model(state_.catalog, model_of("Acme", "Other"));
  open_new_model_editor(state_);
  ApModel onto = model_of("ACME", "other");
  onto.notes = "replaced";
  ASSERT_TRUE(save_model_editor(state_, onto, Lang::Es));
  // Counts by the comparison that ignores case, so a second entry spelled "Acme"/"Other" next to
  // "ACME"/"other" would show up as 2.
  std::size_t of_key = 0;
  for (const CatalogEntry& e : state_.catalog.entries)
    of_key += model_key_equals(e.ap_model.vendor, e.ap_model.model, "acme", "other");
  EXPECT_EQ(of_key, 1u);
  EXPECT_EQ(find_model(state_.catalog, "Acme", "Other")->ap_model, onto);
}

// A failed write doesn't undo the save: the model stays in the catalog and the editor closes, so
// the returned status is the only sign of the error.
TEST_F(CatalogWindow, SaveWithoutAFolderKeepsTheModelAndReportsTheError) {
  state_.custom_path.reset();
  open_new_model_editor(state_);
  auto status = save_model_editor(state_, model_of("Acme", "X"), Lang::Es);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (CatalogStatus{"no hay carpeta de configuración para guardar modelos propios", true}));
  EXPECT_TRUE(find_model(state_.catalog, "Acme", "X"));
  EXPECT_FALSE(state_.editor);
}

TEST(CatalogEditor, TheWidthFallsBackTo20WhenTheBandRefusesIt) {
  struct Case {
    Band band;
    ChannelWidth width, want;
  } cases[] = {
      {Band::G5, ChannelWidth::Mhz320, ChannelWidth::Mhz20},  // not 160
      {Band::G6, ChannelWidth::Mhz320, ChannelWidth::Mhz320},
      {Band::G2_4, ChannelWidth::Mhz80, ChannelWidth::Mhz20},
      {Band::G2_4, ChannelWidth::Mhz40, ChannelWidth::Mhz40},
      {Band::G5, ChannelWidth::Mhz160, ChannelWidth::Mhz160},
  };
  for (const Case& c : cases) EXPECT_EQ(settled_spec_width(c.band, c.width), c.want) << band_label(c.band);
  std::vector<RadioSpec> radios = new_custom_model().radios;
  radios.push_back(added_radio_spec());
  // The template's two radios and the added one make three, and removing index 0 leaves two. Index
  // 7 and an empty index are ignored, so the added radio ends up at position 1.
  remove_radio_spec(radios, 0);
  remove_radio_spec(radios, 7);
  remove_radio_spec(radios, std::nullopt);
  ASSERT_EQ(radios.size(), 2u);
  EXPECT_EQ(radios[1], (RadioSpec{Band::G6, 23.0f, 5.0f, 2, ChannelWidth::Mhz160}));
}

// [SECTION] Import and export

TEST_F(CatalogWindow, ImportReportsEveryOutcome) {
  const fs::path good = dir_ / "good.json";
  auto two = write_catalog_file(CatalogFile{{model_of("Acme", "I1"), model_of("Acme", "I2")}});
  ASSERT_TRUE(two.ok());
  write_text(good, *two);
  ApModel invalid = model_of("Acme", "Bad");
  // A model without radios is invalid. It makes the import refuse the whole file, including the
  // valid model "Fine" beside it.
  invalid.radios.clear();
  auto mixed = write_catalog_file(CatalogFile{{model_of("Acme", "Fine"), invalid}});
  write_text(dir_ / "mixed.json", *mixed);
  // In UTF-8 the byte 0xE9 starts a sequence of three bytes, so on its own it is not valid text.
  write_text(dir_ / "latin1.json", "\xe9");

  const ApCatalog before = state_.catalog;
  struct Case {
    std::optional<fs::path> pick;
    std::size_t limit;
    CatalogStatus want;
  } failures[] = {
      {std::nullopt, kModelsDocumentLimit, {"Import cancelled.", false}},
      {dir_ / "none.json",
       kModelsDocumentLimit,
       {"Could not import " + (dir_ / "none.json").string() + ": No such file or directory", true}},
      {dir_ / "latin1.json",
       kModelsDocumentLimit,
       {"Could not import " + (dir_ / "latin1.json").string() + ": the file is not UTF-8 text", true}},
      {good, 100, {"Could not import " + good.string() + ": the file is larger than 100 bytes", true}},
  };
  for (const Case& c : failures) {
    dialogs_.answers = {c.pick};
    EXPECT_EQ(import_models(state_, dialogs_, Lang::En, c.limit), c.want);
  }
  dialogs_.answers = {dir_ / "mixed.json"};
  CatalogStatus status = import_models(state_, dialogs_, Lang::En);
  EXPECT_TRUE(status.error);
  EXPECT_TRUE(
      status.text.starts_with("Could not import " + (dir_ / "mixed.json").string() + ": invalid file: "))
      << status.text;
  // Checked after all the failures, so a partial import by one of them would show here.
  EXPECT_EQ(state_.catalog, before);
  ASSERT_FALSE(dialogs_.requests.empty());
  EXPECT_EQ(dialogs_.requests.front().title, "Import AP models");
  EXPECT_EQ(dialogs_.requests.front().filters.front().name, "JSON");

  // This key is not in the catalog, so it shows that an import leaves the selection alone and
  // doesn't even check it.
  state_.selected = ModelKey{"Keep", "Me"};
  dialogs_.answers = {good};
  EXPECT_EQ(import_models(state_, dialogs_, Lang::Es),
            (CatalogStatus{"2 modelos importados de " + good.string() + ".", false}));
  EXPECT_EQ(saved_file().size(), 2u);
  EXPECT_EQ(state_.selected, (ModelKey{"Keep", "Me"}));

  // The models are merged before the save is tried, so they stay usable in memory while the status
  // reports the error.
  state_.custom_path.reset();
  dialogs_.answers = {good};
  EXPECT_EQ(import_models(state_, dialogs_, Lang::En),
            (CatalogStatus{"Imported 2 models but could not save them: no configuration folder available to "
                           "save custom models",
                           true}));
  EXPECT_TRUE(find_model(state_.catalog, "Acme", "I2"));
}

TEST_F(CatalogWindow, ExportReportsEveryOutcome) {
  EXPECT_EQ(export_models(state_, dialogs_, Lang::En),
            (CatalogStatus{"There are no custom models to export.", true}));
  // With nothing to export, the error comes before a dialog is opened.
  EXPECT_TRUE(dialogs_.requests.empty());

  upsert_custom_model(state_.catalog, model_of("Acme", "E"));
  dialogs_.answers = {std::nullopt};
  // A cancelled export returns no status, whereas a cancelled import reports "Import cancelled.".
  EXPECT_FALSE(export_models(state_, dialogs_, Lang::En));
  ASSERT_EQ(dialogs_.requests.size(), 1u);
  EXPECT_TRUE(dialogs_.requests[0].save);
  EXPECT_EQ(dialogs_.requests[0].title, "Export custom AP models");
  EXPECT_EQ(dialogs_.requests[0].proposed_name, "ap-models.json");

  // The "out" folder doesn't exist yet, so the export has to create it.
  const fs::path out = dir_ / "out" / "models.json";
  dialogs_.answers = {out};
  EXPECT_EQ(export_models(state_, dialogs_, Lang::Es), (CatalogStatus{"1 modelos exportados.", false}));
  auto back = parse_models_json(read_text(out));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, std::vector<ApModel>{model_of("Acme", "E")});

  write_text(dir_ / "file", "x");
  dialogs_.answers = {dir_ / "file" / "models.json"};  // a file where the folder should be
  auto failed = export_models(state_, dialogs_, Lang::En);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->error);
  // The rest of the message is the system's own wording, so only the start is compared.
  EXPECT_TRUE(failed->text.starts_with("Could not export: I/O error: ")) << failed->text;
}

}  // namespace
}  // namespace varnoke
