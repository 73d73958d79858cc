#include <varnoke/core/catalog.hpp>

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace varnoke {
namespace {

// A valid one-line model; fragments are swapped in by the cases below.
const std::string kRadio =
    R"({"band":"5GHz","max_tx_power_dbm":20,"antenna_gain_dbi":3,"spatial_streams":2,"max_width":"80"})";
const std::string kModel =
    R"({"vendor":"V","model":"M","standard":"S","radios":[)" + kRadio + R"(],"source":"u"})";

std::string replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}
std::string in_file(const std::string& model) {
  return R"({"models":[)" + model + "]}";
}
std::string with_radio(const std::string& radio) {
  return in_file(replace(kModel, kRadio, radio));
}

// "@" marks where the fault is reported; the expected location is computed
// from it, so every case checks its line and column too.
struct ErrorCase {
  std::string doc;
  std::string message;
};

std::string location_of_marker(const std::string& doc, std::string& text) {
  const std::size_t at = doc.find('@');
  text = doc;
  text.erase(at, 1);
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < at; ++i) {
    if (doc[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(doc[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

TEST(CatalogReader, ReportsEachFaultWithItsPlace) {
  const ErrorCase cases[] = {
      // Missing, duplicate and unknown keys.
      {in_file(R"({"model":"M","standard":"S","radios":[],"source":"u"@})"), "missing field `vendor`"},
      {in_file(R"({"vendor":"V","source":"u"@})"), "missing field `model`"},
      {in_file(R"({"vendor":"V","model":"M","standard":"S","source":"u"@})"), "missing field `radios`"},
      {in_file(R"({"vendor":"V","model":"M","standard":"S","radios":[]@})"), "missing field `source`"},
      {in_file(replace(kModel, R"("model":"M",)", R"("model":"M",@"vendor":"W",)")),
       "duplicate field `vendor`"},
      {with_radio(R"({"band":"5GHz","max_tx_power_dbm":20,"antenna_gain_dbi":3,"spatial_streams":2@})"),
       "missing field `max_width`"},
      {with_radio(R"({"band":"5GHz",@"band":"6GHz"})"), "duplicate field `band`"},
      {R"({"models":[],@"models":[]})", "duplicate field `models`"},
      {R"({"other":[1,{"a":null}]@})", "missing field `models`"},
      // Array forms.
      {R"([[["V","M","S","indoor",[],"vendor_max"@]]])",
       "invalid length 6, expected struct ApModel with 8 elements"},
      {R"([[["V","M","S"@]]])", "invalid length 3, expected struct ApModel with 8 elements"},
      {R"([[["V","M","S","indoor",[],"vendor_max","u","n",@"x"]]])",
       "invalid length 9, expected struct ApModel with 8 elements"},
      {with_radio(R"(["5GHz",20,3,2@])"), "invalid length 4, expected struct RadioSpec with 5 elements"},
      {with_radio(R"(["5GHz",20,3,2,"80",@1])"),
       "invalid length 6, expected struct RadioSpec with 5 elements"},
      {"[@]", "invalid length 0, expected struct CatalogFile with 1 element"},
      {"[[],@[]]", "invalid length 2, expected struct CatalogFile with 1 element"},
      // Enumerated values.
      {with_radio(replace(kRadio, R"("5GHz")", R"(@"7GHz")")),
       "unknown variant `7GHz`, expected one of `2.4GHz`, `5GHz`, `6GHz`"},
      {with_radio(replace(kRadio, R"("80")", R"(@"60")")),
       "unknown variant `60`, expected one of `20`, `40`, `80`, `160`, `320`"},
      {with_radio(replace(kRadio, R"("80")", "@80")), "expected value"},
      {with_radio(replace(kRadio, R"("80")", "@null")), "expected value"},
      {with_radio(replace(kRadio, R"("5GHz")", R"({"5GHz":@1})")),
       "invalid type: integer `1`, expected unit"},
      {with_radio(replace(kRadio, R"("5GHz")", R"({@})")), "expected value"},
      {with_radio(replace(kRadio, R"("5GHz")", R"({"5GHz":null@,"6GHz":null})")), "expected value"},
      {in_file(replace(kModel, R"("source")", R"("tx_power_basis":@"max","source")")),
       "unknown variant `max`, expected one of `aggregate_conducted`, `per_chain_conducted`, `vendor_max`, "
       "`eirp`"},
      // Wrong types and numbers.
      {in_file(replace(kModel, R"("source")", R"("environment":@null,"source")")),
       "invalid type: null, expected a string"},
      {in_file(replace(kModel, R"("V")", "@5")), "invalid type: integer `5`, expected a string"},
      {in_file(replace(kModel, R"("S")", "@true")), "invalid type: boolean `true`, expected a string"},
      {with_radio(replace(kRadio, ":2,", ":@2.0,")), "invalid type: floating point `2.0`, expected u8"},
      {with_radio(replace(kRadio, ":2,", ":@300,")), "invalid value: integer `300`, expected u8"},
      {with_radio(replace(kRadio, ":2,", ":@-1,")), "invalid value: integer `-1`, expected u8"},
      {with_radio(replace(kRadio, ":20,", R"(:@"20",)")), "invalid type: string \"20\", expected f32"},
      {with_radio(replace(kRadio, ":20,", ":@1e400,")), "number out of range"},
      {in_file(R"(@"x")"), "invalid type: string \"x\", expected struct ApModel"},
      {in_file(replace(kModel, "[" + kRadio + "]", "[@1]")),
       "invalid type: integer `1`, expected struct RadioSpec"},
      {in_file(replace(kModel, "[" + kRadio + "]", "@{}")), "invalid type: map, expected a sequence"},
      {R"({"models":@{}})", "invalid type: map, expected a sequence"},
      {R"(@"catalog")", "invalid type: string \"catalog\", expected struct CatalogFile"},
      {"{\n  \"models\": [\n    @5\n  ]\n}", "invalid type: integer `5`, expected struct ApModel"},
      // Syntax.
      {R"({"models":[]} @x)", "trailing characters"},
      {"@\xEF\xBB\xBF{\"models\":[]}", "expected value"},
      {"@", "EOF while parsing a value"},
      {R"({"models":[]@)", "EOF while parsing an object"},
      {R"({"models" @[]})", "expected `:`"},
      {R"({"models":[],@})", "trailing comma"},
      {R"({"models":[] @"x":1})", "expected `,` or `}`"},
      {R"({@1:2})", "key must be a string"},
      {in_file(replace(kModel, R"("V")", R"("a\@q")")), "invalid escape"},
      {in_file(replace(kModel, R"("V")", "\"a@\n\"")),
       "control character (\\u0000-\\u001F) found while parsing a string"},
      {in_file(replace(kModel, R"("V")", "\"a@\xFF\"")), "invalid unicode code point"},
      {in_file(replace(kModel, R"("V")", R"("\@uDC00")")), "lone leading surrogate in hex escape"},
      {with_radio(replace(kRadio, ":2,", ":0@1,")), "invalid number"},
      {in_file(replace(kModel, R"("source")", R"("x":tru@x,"source")")), "expected ident"},
      {R"({"models":[],"x":)" + std::string(127, '[') + "@" + std::string(10, '['),
       "recursion limit exceeded"},
  };
  for (const ErrorCase& c : cases) {
    std::string text;
    const std::string where = location_of_marker(c.doc, text);
    SCOPED_TRACE(text);
    auto r = read_catalog_file(text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.message + where);
  }
}

TEST(CatalogReader, AcceptsEveryFormWithItsDefaults) {
  RadioSpec five{Band::G5, 20, 3, 2, ChannelWidth::Mhz80};
  ApModel base;
  base.vendor = "V";
  base.model = "M";
  base.standard = "S";
  base.radios = {five};
  base.source = "u";
  ApModel eirp_outdoor = base;
  eirp_outdoor.environment = "outdoor";
  eirp_outdoor.tx_power_basis = TxPowerBasis::Eirp;
  eirp_outdoor.notes = "n";
  ApModel six = base;
  six.radios = {{Band::G6, -5, 0.25f, 255, ChannelWidth::Mhz320}};
  ApModel escaped = base;
  escaped.vendor = "\xC3\xA9\xF0\x9F\x98\x80\n\"/";

  struct Case {
    const char* name;
    std::string doc;
    std::vector<ApModel> models;
  };
  const Case cases[] = {
      {"defaults", in_file(kModel), {base}},
      {"empty object form", R"( {"models" : [ ] } )", {}},
      {"empty array form", "\n[[]]\t", {}},
      {"unknown keys skipped",
       R"({"v":1,"models":[)" +
           replace(kModel, R"("source")", R"("extra":{"a":[1,2.5e3,null,true]},"source")") + R"(],"z":"s"})",
       {base}},
      {"unknown radio key", with_radio(replace(kRadio, R"("band")", R"("note":"x","band")")), {base}},
      {"array forms", R"([[["V","M","S","indoor",[["5GHz",20,3,2,"80"]],"vendor_max","u"]]])", {base}},
      {"all fields and object variants",
       in_file(replace(kModel, R"("source":"u")",
                       R"("source":"u","notes":"n","environment":"outdoor","tx_power_basis":{"eirp":null})")),
       {eirp_outdoor}},
      {"numbers",
       with_radio(R"({"band":{"6GHz" : null},"max_tx_power_dbm":-0.5e1,"antenna_gain_dbi":25E-2,)"
                  R"("spatial_streams":255,"max_width":"320"})"),
       {six}},
      {"escapes", in_file(replace(kModel, R"("V")", R"("\u00e9\ud83d\ude00\n\"\/")")), {escaped}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = read_catalog_file(c.doc);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->models, c.models);
  }
}

TEST(CatalogReader, KeepsOutOfRangeFloatsForValidation) {
  auto r = read_catalog_file(with_radio(replace(kRadio, ":20,", ":1e39,")));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(std::isinf(r->models[0].radios[0].max_tx_power_dbm));
  auto tiny = read_catalog_file(with_radio(replace(kRadio, ":3,", ":-1e-400,")));
  ASSERT_TRUE(tiny.ok()) << tiny.error();
  EXPECT_EQ(tiny->models[0].radios[0].antenna_gain_dbi, 0.0f);
}

TEST(CatalogReader, ReadsABareListOfModels) {
  auto two = read_ap_model_list("[" + kModel + "," + replace(kModel, R"("M")", R"("N")") + "]");
  ASSERT_TRUE(two.ok()) << two.error();
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[1].model, "N");
  auto empty = read_ap_model_list(" [] ");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
  auto object = read_ap_model_list(R"({"models":[]})");
  ASSERT_FALSE(object.ok());
  EXPECT_EQ(object.error(), "invalid type: map, expected a sequence at line 1 column 1");
}

TEST(CatalogWriter, PrettyPrintsEveryKeyInOrder) {
  ApModel m;
  m.vendor = "V \"q\"";
  m.model = "M\\";
  m.standard = "Wi-Fi 6";
  m.environment = "";
  m.radios = {{Band::G2_4, 23, 2.8f, 2, ChannelWidth::Mhz40},
              {Band::G6, std::numeric_limits<float>::quiet_NaN(), -0.5f, 16, ChannelWidth::Mhz320}};
  m.tx_power_basis = TxPowerBasis::PerChainConducted;
  m.source = "https://x";
  m.notes =
      "a\x01"
      "b";
  const std::string expected = R"({
  "models": [
    {
      "vendor": "V \"q\"",
      "model": "M\\",
      "standard": "Wi-Fi 6",
      "environment": "",
      "radios": [
        {
          "band": "2.4GHz",
          "max_tx_power_dbm": 23.0,
          "antenna_gain_dbi": 2.8,
          "spatial_streams": 2,
          "max_width": "40"
        },
        {
          "band": "6GHz",
          "max_tx_power_dbm": null,
          "antenna_gain_dbi": -0.5,
          "spatial_streams": 16,
          "max_width": "320"
        }
      ],
      "tx_power_basis": "per_chain_conducted",
      "source": "https://x",
      "notes": "a\u0001b"
    }
  ]
})";
  auto text = write_catalog_file(CatalogFile{{m}});
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, expected);
  auto empty = write_catalog_file(CatalogFile{});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, "{\n  \"models\": []\n}");
}

TEST(CatalogWriter, RoundTripsTheBuiltInModelsAndOddFloats) {
  CatalogFile file;
  for (const CatalogEntry& e : load_builtin_catalog().entries) file.models.push_back(e.ap_model);
  ApModel odd = file.models.front();
  odd.radios = {{Band::G5, 0.1f, 1e-7f, 1, ChannelWidth::Mhz20},
                {Band::G5, -36.125f, 3.4028235e38f, 0, ChannelWidth::Mhz160}};
  odd.radios.push_back({Band::G2_4, 16777217.0f, -0.0f, 3, ChannelWidth::Mhz20});
  odd.vendor = "\xE4\xB8\xAD \xF0\x9F\x93\xB6";
  file.models.push_back(odd);
  auto text = write_catalog_file(file);
  ASSERT_TRUE(text.ok());
  auto back = read_catalog_file(*text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->models, file.models);
  EXPECT_TRUE(std::signbit(back->models.back().radios[2].antenna_gain_dbi));
}

TEST(CatalogWriter, RefusesTextThatCouldNotBeReadBack) {
  ApModel m;
  m.vendor = "V";
  m.model = "bad \xC3";
  auto text = write_catalog_file(CatalogFile{{m}});
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), "text is not valid UTF-8 in model V bad \xC3");
}

}  // namespace
}  // namespace varnoke
