/*
 * Checks the CSV text the program writes: the quoting and guarding of single fields, the rounding
 * of floats, then whole survey and access point tables compared byte for byte. Small builders make
 * the readings, radios and access points that the table tests put into a Survey or a Project. Two
 * tests also feed the exported survey to read_survey_csv, which holds writer and reader to the
 * same columns and the same apostrophe guard. The tests share nothing but the constant header
 * lines and the builders, so they can run in any order.
 */
#include <varnoke/io/csv_export.hpp>
#include <varnoke/io/csv_write.hpp>
#include <varnoke/io/survey_csv.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace varnoke {
namespace {

// Compared byte for byte, final line feed included, so a renamed or moved column fails the test.
// An empty Survey exports as exactly this line.
const std::string kSurveyHeader = "point,x_m,y_m,timestamp_ms,ssid,bssid,rssi_dbm,frequency_mhz,security\n";
// Adjacent literals join without a gap: tx_power_ and dbm make the one column tx_power_dbm, 17
// columns in all.
const std::string kApHeader =
    "ap_id,name,vendor,model,x_m,y_m,height_m,mount,orientation_deg,radio,band,channel,width_mhz,tx_power_"
    "dbm,"
    "antenna_gain_dbi,eirp_dbm,enabled\n";

// The flag of each pair picks the writer's method: true sends the value through text(), which
// guards against formulas, false through field(), which leaves a leading sign alone but still
// quotes.
std::string one_row(std::initializer_list<std::pair<bool, std::string_view>> fields) {
  CsvWriter w;
  for (auto [text, value] : fields) text ? w.text(value) : w.field(value);
  w.end_row();
  return w.take();
}

TEST(CsvWriter, QuotesOnlyWhatNeedsItAndGuardsTextColumns) {
  struct Case {
    const char* name;
    bool text_column;
    std::string value;
    std::string written;
  };
  // The guard comes before the quoting: =HYPERLINK("x") first gains its apostrophe, then its
  // quotes are doubled and the whole is wrapped, so the apostrophe stands inside the quotes. A
  // leading tab is guarded but needs no quotes; a leading carriage return gets both. What counts
  // is the first character after any run of apostrophes, so a=b and " =x" stay as they are.
  const std::vector<Case> cases = {
      {"plain", true, "Office AP", "Office AP"},
      {"empty", true, "", ""},
      {"comma", true, "a,b", "\"a,b\""},
      {"quote", true, "a\"b", "\"a\"\"b\""},
      {"line feed", true, "a\nb", "\"a\nb\""},
      {"carriage return inside", true, "a\rb", "\"a\rb\""},
      {"semicolon stays bare", true, "a;b", "a;b"},
      {"equals", true, "=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"plus", true, "+1", "'+1"},
      {"minus", true, "-x", "'-x"},
      {"at", true, "@SUM(A1)", "'@SUM(A1)"},
      {"tab", true, "\tx", "'\tx"},
      {"carriage return first", true, "\rx", "\"'\rx\""},
      {"apostrophe then formula", true, "'=x", "''=x"},
      {"run of apostrophes then formula", true, "'''-x", "''''-x"},
      {"apostrophe alone", true, "'", "'"},
      {"apostrophes alone", true, "'''", "'''"},
      {"apostrophe then text", true, "'abc", "'abc"},
      {"formula character later", true, "a=b", "a=b"},
      {"leading space", true, " =x", " =x"},
      {"non-ASCII", true, "ñandú", "ñandú"},
      {"negative number untouched", false, "-67", "-67"},
      {"plus number untouched", false, "+5", "+5"},
      {"number field with a comma is still quoted", false, "1,5", "\"1,5\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(one_row({{c.text_column, c.value}}), c.written + "\n");
  }
}

TEST(CsvWriter, RowsEndInOneLineFeedWithoutByteOrderMark) {
  CsvWriter w;
  w.field("a").field("b");
  w.end_row();
  // Two empty fields are still two columns, hence the lone comma in the second row. The separator
  // must start afresh after end_row, or this row would begin with a comma.
  w.field("");
  w.field("");
  w.end_row();
  w.field("c");
  w.end_row();
  EXPECT_EQ(w.str(), "a,b\n,\nc\n");
}

TEST(CsvWriter, UnguardInvertsGuardForEveryForm) {
  // A text is guarded when a run of apostrophes, possibly empty, is followed by a formula
  // character, and unguarding takes one apostrophe off the same shape. That is why '=x must itself
  // become ''=x: written bare, it would read back as =x.
  const char* const kTexts[] = {"",     "'",  "''", "'abc", "abc", "=1+1", "-x", "'=x",
                                "''@x", "'x", "+",  "\t",   "\rx", "'''",  "@",  "a-b"};
  for (const char* t : kTexts) {
    SCOPED_TRACE(t);
    EXPECT_EQ(unguard_csv_text(guard_csv_text(t)), t);
  }
  // Another tool's file: only the guarded form loses its apostrophe.
  EXPECT_EQ(unguard_csv_text("'=x"), "=x");
  EXPECT_EQ(unguard_csv_text("''=x"), "'=x");
  // No formula character follows the apostrophe here, so it belongs to the text and stays.
  EXPECT_EQ(unguard_csv_text("'abc"), "'abc");
  EXPECT_EQ(unguard_csv_text("'"), "'");
  EXPECT_EQ(unguard_csv_text("=x"), "=x");
}

TEST(CsvWriter, FixedDecimalsRoundTheFloatsOwnValue) {
  struct Case {
    float value;
    int decimals;
    const char* text;
  };
  // The decimal text follows the float's binary value, not the literal: 1.2345f is about
  // 1.23450005 and 2.005f about 2.0050001, so both round up. -67.5f is an exact tie and goes to
  // -68. A negative value that rounds to zero keeps its sign, as in -0.000.
  const Case cases[] = {
      {-0.0004f, 3, "-0.000"}, {1.2344f, 3, "1.234"},     {1.2345f, 3, "1.235"}, {-67.4f, 0, "-67"},
      {-67.6f, 0, "-68"},      {-67.5f, 0, "-68"},        {2.005f, 2, "2.01"},   {10.0f, 1, "10.0"},
      {0.0f, 2, "0.00"},       {1e9f, 1, "1000000000.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(csv_fixed(c.value, c.decimals), c.text) << c.value;
}

// The arguments follow the CSV's columns, ssid before bssid, while BssReading starts with the
// bssid. Both are strings, so swapping them would still compile.
BssReading csv_reading(std::string ssid, std::string bssid, float rssi, uint32_t mhz, SecurityKind security) {
  return {std::move(bssid), std::move(ssid), rssi, mhz, security};
}

TEST(SurveyCsvText, WritesOneRowPerReadingInStoredOrder) {
  Survey s;
  s.name = "walk";
  // Point 8 has no readings and so gives no row. The levels -67.4 and -67.6 fall on either side of
  // the half and come out as -67 and -68; the empty SSID leaves an empty field, without quotes.
  s.measurements = {
      {7,
       {-0.0004f, 2.5f},
       -5,
       {csv_reading("a,b", "aa:bb:cc:dd:ee:ff", -67.4f, 2412, SecurityKind::Wpa2Personal),
        csv_reading("", "00:11:22:33:44:55", -67.6f, 5180, SecurityKind::Open)}},
      {8, {1, 1}, 0, {}},
      {9,
       {12.3456f, 0},
       1700000000123,
       {csv_reading("x\"y", "02:00:00:00:00:01", -90, 5955, SecurityKind::Unknown)}},
  };
  EXPECT_EQ(survey_csv_text(s),
            kSurveyHeader +
                "7,-0.000,2.500,-5,\"a,b\",aa:bb:cc:dd:ee:ff,-67,2412,WPA2-Personal\n"
                "7,-0.000,2.500,-5,,00:11:22:33:44:55,-68,5180,Open\n"
                "9,12.346,0.000,1700000000123,\"x\"\"y\",02:00:00:00:00:01,-90,5955,Unknown\n");
  EXPECT_EQ(survey_csv_text(Survey{}), kSurveyHeader);
}

// Everything the export writes reads back through the survey import: the
// same readings, positions to the millimetre, whole dBm, every SSID as it
// was (apart from the import's trimming), points regrouped and renumbered.
TEST(SurveyCsvText, ReadsBackThroughTheSurveyImport) {
  const std::vector<std::string> ssids = {",", "\"", "=1+1",  "-x",   "@x", "\tx", "'=x", "''+x",
                                          "'", "",   "ñandú", "''@x", "'x", "a,b", "a\"b"};
  // Indexed by next % 8 below, so the divisor must follow this array's length. The 15 readings
  // reach each kind at least once.
  const SecurityKind kinds[] = {SecurityKind::Open,         SecurityKind::Owe,
                                SecurityKind::Wep,          SecurityKind::WpaPersonal,
                                SecurityKind::Wpa2Personal, SecurityKind::Wpa3Personal,
                                SecurityKind::Enterprise,   SecurityKind::Unknown};
  Survey s;
  // Runs on across the calls of readings(), so that no two readings of the survey share an SSID, a
  // BSSID or a frequency.
  uint32_t next = 0;
  auto readings = [&](std::size_t n) {
    std::vector<BssReading> out;
    for (std::size_t i = 0; i < n; ++i, ++next) {
      // Room for 17 characters and the terminating null; next stays below 15, so two hex digits
      // are enough.
      char bssid[18];
      std::snprintf(bssid, sizeof bssid, "02:00:00:00:00:%02x", next);
      // No halves: the import's whole dBm are the nearest ones.
      const float rssi =
          next == 0 ? -67.6f : -40.0f - static_cast<float>(next) - 0.3f * static_cast<float>(next % 3);
      out.push_back(csv_reading(ssids[next % ssids.size()], bssid, rssi, 2412 + 5 * next, kinds[next % 8]));
    }
    return out;
  };
  // 1.23449 is written as 1.234, 0.49 mm off, which just stays within the half millimetre allowed
  // below.
  s.measurements.push_back({41, {1.23449f, -0.0004f}, 1700000000001, readings(4)});
  s.measurements.push_back({42, {5, 5}, 1700000000002, readings(0)});
  s.measurements.push_back({43, {-3.2f, 7.0f}, -1, readings(2)});
  // The calls before took 4 + 0 + 2 SSIDs; this one takes the other nine, so each is used once.
  s.measurements.push_back({44, {9, 9}, 3, readings(ssids.size() - 6)});

  const std::string text = survey_csv_text(s);
  // A header and one row per reading, each SSID once (none holds a line feed).
  EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), 1 + ssids.size());
  std::istringstream in(text);
  auto back = read_survey_csv(in, "walk.csv", FloorPlan{});
  ASSERT_TRUE(back.ok()) << describe_file_error(back.error());
  EXPECT_TRUE(back->warnings.empty());
  const auto& got = back->survey.measurements;
  ASSERT_EQ(got.size(), 3u);  // the point without readings has no row
  // Indexes into s.measurements: the second one has no readings. The imported ids are 1, 2 and 3,
  // not 41, 43 and 44.
  const std::size_t want_points[] = {0, 2, 3};
  for (std::size_t k = 0; k < got.size(); ++k) {
    SCOPED_TRACE(k);
    const Measurement& want = s.measurements[want_points[k]];
    EXPECT_EQ(got[k].id, k + 1);
    EXPECT_NEAR(got[k].position.x, want.position.x, 0.0005);
    EXPECT_NEAR(got[k].position.y, want.position.y, 0.0005);
    EXPECT_EQ(got[k].timestamp_ms, want.timestamp_ms);
    ASSERT_EQ(got[k].readings.size(), want.readings.size());
    for (std::size_t i = 0; i < want.readings.size(); ++i) {
      const BssReading& a = got[k].readings[i];
      const BssReading& b = want.readings[i];
      // The import trims fields; a leading TAB is kept by the apostrophe in front of it.
      EXPECT_EQ(a.ssid, b.ssid);
      EXPECT_EQ(a.bssid, b.bssid);
      EXPECT_EQ(a.rssi, std::round(b.rssi)) << b.rssi;
      EXPECT_EQ(a.frequency_mhz, b.frequency_mhz);
      EXPECT_EQ(a.security, b.security);
    }
  }
  EXPECT_EQ(got[0].position.y, -0.0f);
  // -0.0f compares equal to 0, so the sign bit is what shows that the minus of -0.000 was read
  // back.
  EXPECT_TRUE(std::signbit(got[0].position.y));
  EXPECT_NE(text.find("1.234,-0.000,"), std::string::npos);
  EXPECT_EQ(got[0].readings[0].rssi, -68.0f);
}

AccessPoint ap(uint32_t id, std::string name, Mount mount, float orientation, std::vector<Radio> radios) {
  AccessPoint a;
  a.id = id;
  a.name = std::move(name);
  a.vendor = "Vend";
  a.model = "M-1";
  // As a float 1.005 lies just below its decimal value, so the two-decimal column shows 1.00 and
  // not 1.01.
  a.position = {1.005f, 2.0f};
  a.height_m = 2.75f;
  a.mount = mount;
  a.orientation_deg = orientation;
  a.radios = std::move(radios);
  return a;
}

Radio radio(Band band, uint16_t ch, ChannelWidth width, float tx, float gain, bool enabled = true) {
  return {Channel{band, ch, width}, tx, gain, enabled};
}

// A BSSID comes from the project file, which may hold any text: a formula
// there is written inert, and a BSSID written with leading dashes reads back.
TEST(SurveyCsvText, GuardsTheBssidColumnLikeText) {
  Survey s;
  s.measurements.push_back(
      {1,
       {1, 2},
       0,
       {csv_reading("a", "=HYPERLINK(\"http://x\",\"y\")", -50, 2412, SecurityKind::Open),
        csv_reading("b", "-02-00-00-00-00-07", -51, 2412, SecurityKind::Open),
        csv_reading("c", "@02:00:00:00:00:08", -52, 2412, SecurityKind::Open)}});
  const std::string text = survey_csv_text(s);
  EXPECT_NE(text.find("\n1,1.000,2.000,0,a,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",-50,"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(",b,'-02-00-00-00-00-07,-51,"), std::string::npos) << text;
  EXPECT_NE(text.find(",c,'@02:00:00:00:00:08,-52,"), std::string::npos) << text;

  std::istringstream in(text);
  auto back = read_survey_csv(in, "walk.csv", FloorPlan{});
  ASSERT_TRUE(back.ok()) << describe_file_error(back.error());
  ASSERT_EQ(back->warnings.size(), 2u);
  // rfind from position 0 can match at the start alone, which makes this a prefix test.
  EXPECT_EQ(back->warnings[0].rfind("line 2: invalid BSSID \"'=HYPERLINK(", 0), 0u) << back->warnings[0];
  EXPECT_EQ(back->warnings[1], "line 4: invalid BSSID \"'@02:00:00:00:00:08\"");
  ASSERT_EQ(back->survey.measurements.size(), 1u);
  ASSERT_EQ(back->survey.measurements[0].readings.size(), 1u);
  EXPECT_EQ(back->survey.measurements[0].readings[0].bssid, "02:00:00:00:00:07");
}

TEST(ApListCsvText, OneRowPerRadioOfTheCurrentFloor) {
  Project p;
  // The ceiling mount's 45 degrees are left out of its rows, while the wall mount's 89.5 is
  // written as 90. A disabled radio still gets a row, and an access point without radios gets
  // none.
  p.aps = {
      ap(3, "Lobby, east", Mount::Ceiling, 45,
         {radio(Band::G2_4, 6, ChannelWidth::Mhz20, 17.04f, 4.02f),
          radio(Band::G5, 36, ChannelWidth::Mhz80, 20, 5.5f, false)}),
      ap(5, "=cmd|' /C calc'!A0", Mount::Wall, 89.5f, {radio(Band::G6, 37, ChannelWidth::Mhz320, 23.4f, 0)}),
      ap(6, "no radios", Mount::Ceiling, 0, {}),
  };
  // Vendor and model are text columns too, so they get the same guard as the name.
  p.aps[1].vendor = "-vendor";
  p.aps[1].model = "@model";
  Floor other;
  other.aps = {ap(9, "upstairs", Mount::Ceiling, 0, {radio(Band::G5, 40, ChannelWidth::Mhz20, 10, 1)})};
  p.other_floors = {other};

  // EIRP is summed before it is rounded: 17.04 + 4.02 = 21.06 gives 21.1, where the rounded
  // columns 17.0 and 4.0 would add up to 21.0. The radio column counts from 1 within each access
  // point.
  EXPECT_EQ(ap_list_csv_text(p),
            kApHeader +
                "3,\"Lobby, east\",Vend,M-1,1.00,2.00,2.75,ceiling,,1,2.4 GHz,6,20,17.0,4.0,21.1,true\n"
                "3,\"Lobby, east\",Vend,M-1,1.00,2.00,2.75,ceiling,,2,5 GHz,36,80,20.0,5.5,25.5,false\n"
                "5,'=cmd|' /C calc'!A0,'-vendor,'@model,1.00,2.00,2.75,wall,90,1,6 "
                "GHz,37,320,23.4,0.0,23.4,true\n");
  EXPECT_EQ(ap_list_csv_text(Project{}), kApHeader);
}

}  // namespace
}  // namespace varnoke
