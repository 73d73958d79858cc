/*
 * Checks how survey CSV text becomes survey points, first through the whole reader and then
 * through the small parsers for numbers, band names, headers and fields. The reader tests build
 * CSV text in memory, pass it through one helper as a stream, and compare the complete result:
 * points, readings, warnings, or the error text. Most are tables of cases, where the case name is
 * added to a failure so that the row at fault can be found. Expected values are built with short
 * helpers whose defaults stand for columns the CSV does not have. The tests share constants but no
 * changing state, so they can run in any order.
 */
#include <varnoke/io/survey_csv.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace varnoke {
namespace {

// Expected when the CSV has no security column, and also when the column is there but the row's
// field is empty.
constexpr SecurityKind kUnknown = SecurityKind::Unknown;

// Builds an expected reading. The frequency is the one after conversion, so a row giving channel 6
// expects 2407 + 5 * 6 = 2437, and channel 36 expects 5000 + 5 * 36 = 5180. A negative frequency
// in a row is accepted and expected as 0, without a warning.
BssReading reading(std::string bssid, float rssi, uint32_t mhz, std::string ssid = "",
                   SecurityKind security = kUnknown) {
  // The SSID comes second here but fourth in the parameters. Both names are strings, so swapping
  // them would still compile and would make the comparisons wrong.
  return {std::move(bssid), std::move(ssid), rssi, mhz, security};
}
// Builds an expected point with its position in metres, even where the CSV gives pixels. The time
// defaults to 0, which is what rows without a timestamp column must give.
Measurement point(uint32_t id, float x, float y, std::vector<BssReading> readings, int64_t ts = 0) {
  return {id, {x, y}, ts, std::move(readings)};
}

// Reads text as if it were a file called walk.csv; the tests look for that name again in the
// survey's name and source. The default plan has no calibration, so pixel columns fall back to 20
// px per metre: 60 px becomes 3 m.
FileResult<SurveyCsv> read(const std::string& csv, const FloorPlan& plan = {}) {
  // The text arrives as a std::string, so zero bytes inside it reach the reader too; the UTF-16
  // case depends on this.
  std::istringstream in(csv);
  return read_survey_csv(in, "walk.csv", plan);
}

// The normal form of a BSSID: lower case with colons. Rows write the same address with dashes,
// with dots in groups of four, or with no separators, and each form must come out as this text for
// duplicates to be found.
const char* const kA = "aa:bb:cc:dd:ee:ff";
const char* const kB = "00:11:22:33:44:55";

// One input with everything expected from it. Warnings and plan have defaults, and a case that
// leaves the warnings out still checks that there are none.
struct CsvCase {
  const char* name;
  std::string csv;
  // Ids count from 1 in the order points are first seen and do not come from the file: points 5
  // and 9 in the export case become 1 and 2. Rows without a point name are grouped by position to
  // the millimetre, so x values 1.0004 and 1.0001 are one point, which keeps 1.0004, while 1.002
  // starts another.
  std::vector<Measurement> points;
  std::vector<std::string> warnings = {};
  // Matters to pixel columns only through its calibration. With 50 px per metre, the pixel
  // position 100, 50 becomes 2, 1.
  FloorPlan plan = {};
};

TEST(ReadSurveyCsv, ReadsFilesIntoSurveyPoints) {
  FloorPlan calibrated;
  calibrated.calibration = Calibration{{0, 0}, {500, 0}, 10.0f};  // 50 px/m
  // When a BSSID repeats at one point, the winning row replaces the whole reading, not just its
  // strength: of -70, -65 and -65 the second row stays, with its own SSID, frequency and security.
  // An unclosed quote swallows the rest of the file, so the good-looking row after it gives
  // neither a point nor a warning of its own.
  const std::vector<CsvCase> cases = {
      {"semicolons with decimal comma",
       "x_m;y_m;bssid;rssi_dbm;channel\n1,5;2,25;AA-BB-CC-DD-EE-FF;-61;6\n",
       {point(1, 1.5f, 2.25f, {reading(kA, -61, 2437)})}},
      {"aliases, parenthesised units and leftmost match",
       "X(m),Y(m),MAC,Signal "
       "dBm,RSSI,Freq(MHz),Network,Auth\n3,4,aa:bb:cc:dd:ee:ff,-40,-90,5180,lab,WPA3-SAE\n",
       {point(1, 3, 4, {reading(kA, -40, 5180, "lab", SecurityKind::Wpa3Personal)})}},
      {"pixel columns without calibration are 20 px/m",
       "x_px,y_px,bssid,rssi,freq\n60,80,aabbccddeeff,-50,2412\n",
       {point(1, 3, 4, {reading(kA, -50, 2412)})}},
      {"pixel columns use the plan's calibration",
       "x_px,y_px,bssid,rssi,freq\n100,50,aabbccddeeff,-50,2412\n",
       {point(1, 2, 1, {reading(kA, -50, 2412)})},
       {},
       calibrated},
      {"metre columns win over pixel columns",
       "x,y,x_px,y_px,bssid,rssi,ch\n1,1,400,400,aabbccddeeff,-50,1\n,2,400,400,001122334455,-50,1\n",
       {point(1, 1, 1, {reading(kA, -50, 2412)})},
       {"line 3: invalid position"}},
      {"RSSI bounds",
       "point,x,y,bssid,rssi,ch\n1,0,0,aabbccddeeff,-130,1\n1,0,0,001122334455,10,1\n"
       "1,0,0,aabbccddee00,-130.5,1\n1,0,0,aabbccddee01,10.1,1\n1,0,0,aabbccddee02,loud,1\n",
       {point(1, 0, 0, {reading(kA, -130, 2412), reading(kB, 10, 2412)})},
       {"line 4: invalid RSSI \"-130.5\"", "line 5: invalid RSSI \"10.1\"", "line 6: invalid RSSI \"loud\""}},
      {"frequency, else channel and band",
       "point,x,y,bssid,rssi,frequency_mhz,channel,band\n"
       "a,0,0,000000000001,-50,,14,\n"      // 2.4 GHz special case
       "a,0,0,000000000002,-50,,36,\n"      // 15 and above: 5 GHz
       "a,0,0,000000000003,-50,,37,\n"      // not a 5 GHz channel
       "a,0,0,000000000004,-50,,1,6 GHz\n"  // band text decides
       "a,0,0,000000000005,-50,,6.7,\n"     // fraction dropped
       "a,0,0,000000000006,-50,2412.99,,\n"
       "a,0,0,000000000007,-50,-5,,\n"
       "a,0,0,000000000008,-50,abc,11,\n"  // not a number: channel used
       "a,0,0,000000000009,-50,,,\n",
       {point(1, 0, 0,
              {reading("00:00:00:00:00:01", -50, 2484), reading("00:00:00:00:00:02", -50, 5180),
               reading("00:00:00:00:00:04", -50, 5955), reading("00:00:00:00:00:05", -50, 2437),
               reading("00:00:00:00:00:06", -50, 2412), reading("00:00:00:00:00:07", -50, 0),
               reading("00:00:00:00:00:08", -50, 2462)})},
       {"line 4: invalid frequency/channel", "line 10: invalid frequency/channel"}},
      {"grouping by point keeps the first row's position and time",
       "point,x,y,timestamp_ms,bssid,rssi,ch\n"
       "P1,1,1,100,000000000001,-50,1\nP1,5,5,200,000000000002,-50,1\nP1,9,9,300,000000000003,-50,1\n"
       "p1,1,1,400,000000000001,-50,1\n",
       {point(1, 1, 1,
              {reading("00:00:00:00:00:01", -50, 2412), reading("00:00:00:00:00:02", -50, 2412),
               reading("00:00:00:00:00:03", -50, 2412)},
              100),
        point(2, 1, 1, {reading("00:00:00:00:00:01", -50, 2412)}, 400)}},
      {"grouping by position to the millimetre",
       "x,y,bssid,rssi,ch\n1.0004,2,000000000001,-50,1\n1.0001,2,000000000002,-50,1\n"
       "1.0,3,000000000003,-50,1\n1.002,3,000000000004,-50,1\n",
       {point(1, 1.0004f, 2,
              {reading("00:00:00:00:00:01", -50, 2412), reading("00:00:00:00:00:02", -50, 2412)}),
        point(2, 1, 3, {reading("00:00:00:00:00:03", -50, 2412)}),
        point(3, 1.002f, 3, {reading("00:00:00:00:00:04", -50, 2412)})}},
      {"empty point field groups by position",
       "point,x,y,bssid,rssi,ch\n,1,1,000000000001,-50,1\n7,1,1,000000000002,-50,1\n,1,1,000000000003,-50,"
       "1\n",
       {point(1, 1, 1, {reading("00:00:00:00:00:01", -50, 2412), reading("00:00:00:00:00:03", -50, 2412)}),
        point(2, 1, 1, {reading("00:00:00:00:00:02", -50, 2412)})}},
      {"same BSSID at one point keeps the stronger, ties the first",
       "x,y,bssid,rssi,ssid,freq,security\n"
       "0,0,AA-BB-CC-DD-EE-FF,-70,weak,2412,open\n0,0,aa:bb:cc:dd:ee:ff,-65,strong,5180,wpa2\n"
       "0,0,aabb.ccdd.eeff,-65,tie,2437,wep\n"
       "1,0,001122334455,-70,first,2412,\n1,0,001122334455,-70,second,2412,\n",
       {point(1, 0, 0, {reading(kA, -65, 5180, "strong", SecurityKind::Wpa2Personal)}),
        point(2, 1, 0, {reading(kB, -70, 2412, "first", kUnknown)})}},
      {"one apostrophe before a formula-like SSID is the export's guard",
       "x,y,bssid,rssi,ch,ssid\n"
       "0,0,000000000001,-50,1,'=1+1\n0,0,000000000002,-50,1,''@x\n0,0,000000000003,-50,1,  '-x  \n"
       "0,0,000000000004,-50,1,'\n0,0,000000000005,-50,1,'abc\n0,0,000000000006,-50,1,=raw\n"
       "0,0,000000000007,-50,1,\"'\tx\"\n0,0,000000000008,-50,1,' =x\n",
       {point(1, 0, 0,
              {reading("00:00:00:00:00:01", -50, 2412, "=1+1"), reading("00:00:00:00:00:02", -50, 2412, "'@x"),
               reading("00:00:00:00:00:03", -50, 2412, "-x"), reading("00:00:00:00:00:04", -50, 2412, "'"),
               reading("00:00:00:00:00:05", -50, 2412, "'abc"), reading("00:00:00:00:00:06", -50, 2412, "=raw"),
               reading("00:00:00:00:00:07", -50, 2412, "\tx"), reading("00:00:00:00:00:08", -50, 2412, "' =x")})}},
      {"short rows read missing fields as empty, long rows drop extras",
       "x,y,bssid,rssi,ch\n1,2\n1,2,aabbccddeeff,-50,1,surplus,fields\n",
       {point(1, 1, 2, {reading(kA, -50, 2412)})},
       {"line 2: invalid BSSID \"\""}},
      {"BSSID warning quotes the text as written",
       "x,y,bssid,rssi,ch\n1,2,\"zz\"\"\\\",-50,1\n1,2,aabbccddeeff,-50,1\n",
       {point(1, 1, 2, {reading(kA, -50, 2412)})},
       {"line 2: invalid BSSID \"zz\\\"\\\\\""}},
      {"byte-order mark before the header",
       "\xEF\xBB\xBFx_m,y_m,bssid,rssi_dbm,channel\n1,2,aabbccddeeff,-50,1\n",
       {point(1, 1, 2, {reading(kA, -50, 2412)})}},
      {"timestamp with decimal comma keeps its whole part",
       "x;y;timestamp;bssid;rssi;ch\n1;2;1700000000123,75;aabbccddeeff;-50,5;1\n",
       {point(1, 1, 2, {reading(kA, -50.5f, 2412)}, 1700000000123)}},
      {"the survey export's own format",
       "point,x_m,y_m,timestamp_ms,ssid,bssid,rssi_dbm,frequency_mhz,security\n"
       "5,1.000,2.000,1000,home,aa:bb:cc:dd:ee:ff,-55,2437,wpa2_personal\n"
       "5,1.000,2.000,1000,guest,00:11:22:33:44:55,-60,5180,open\n"
       "9,3.500,4.000,2000,home,aa:bb:cc:dd:ee:ff,-72,2437,wpa3_personal\n",
       {point(1, 1, 2,
              {reading(kA, -55, 2437, "home", SecurityKind::Wpa2Personal),
               reading(kB, -60, 5180, "guest", SecurityKind::Open)},
              1000),
        point(2, 3.5f, 4, {reading(kA, -72, 2437, "home", SecurityKind::Wpa3Personal)}, 2000)}},
      {"quoted fields, CRLF and a record over several lines",
       "x,y,ssid,bssid,rssi,ch\r\n"
       "1,2,\"Cafe, \"\"Bar\"\"\",aabbccddeeff,-50,1\r\n"
       "\r\n"
       "1,2,\"two\r\nlines\",001122334455,-50,1\r\n"
       "1,2,x,bad,-50,1\r\n",
       {point(1, 1, 2, {reading(kA, -50, 2412, "Cafe, \"Bar\""), reading(kB, -50, 2412, "two\r\nlines")})},
       {"line 6: invalid BSSID \"bad\""}},
      // Warnings name the line a row starts on, as an editor numbers it.
      {"a bad row after blank lines names its own line",
       "x,y,bssid,rssi,ch\n\n\r\n\n1,2,bad,-50,1\n1,2,aabbccddeeff,-50,1\n\n\n1,2,\"x\ny\",-50,1\n",
       {point(1, 1, 2, {reading(kA, -50, 2412)})},
       {"line 5: invalid BSSID \"bad\"", "line 9: invalid BSSID \"x\\ny\""}},
      {"unclosed quote is one unreadable record",
       "x,y,bssid,rssi,ch\n1,2,aabbccddeeff,-50,1\n1,2,\"001122334455,-50,1\n3,3,aabbccddeeff,-50,1\n",
       {point(1, 1, 2, {reading(kA, -50, 2412)})},
       {"line 3: a quoted field is not closed before the end of the file"}},
      {"positions that are not finite 32-bit floats",
       "x,y,bssid,rssi,ch\n1e39,0,aabbccddeeff,-50,1\ninf,0,aabbccddeeff,-50,1\nnan,0,aabbccddeeff,-50,1\n"
       "-1e39,0,aabbccddeeff,-50,1\n3.4e38,0,aabbccddeeff,-50,1\n",
       {point(1, 3.4e38f, 0, {reading(kA, -50, 2412)})},
       {"line 2: invalid position", "line 3: invalid position", "line 4: invalid position",
        "line 5: invalid position"}},
      {"blank rows are no lines and no warnings",
       "x,y,bssid,rssi,ch\n\n , ,\n1,2,aabbccddeeff,-50,1\n",
       {point(1, 1, 2, {reading(kA, -50, 2412)})}},
  };
  for (const auto& c : cases) {
    auto r = read(c.csv, c.plan);
    // Stops the test here on failure, because the checks below read the result's value. The error
    // is only asked for when the read failed, since the message is not evaluated otherwise.
    ASSERT_TRUE(r.ok()) << c.name << ": " << describe_file_error(r.error());
    EXPECT_EQ(r->survey.name, "walk.csv") << c.name;
    EXPECT_EQ(r->survey.source, "CSV: walk.csv") << c.name;
    // Compares whole points, so ids, times and the order of readings count as well as the values.
    EXPECT_EQ(r->survey.measurements, c.points) << c.name;
    EXPECT_EQ(r->warnings, c.warnings) << c.name;
  }
}

// A point heard with many networks, each twice: first-seen order stays, the
// stronger reading of each BSSID wins and a tie keeps the first.
TEST(ReadSurveyCsv, PointWithManyNetworksMergesEachBssidOnce) {
  // Gives 40000 rows, all at position 1, 2 and so all merged into a single point.
  constexpr int kNetworks = 20000;
  auto bssid = [](int i) {
    // Six pairs of digits and five colons make 17 characters, plus the terminating zero. Each
    // masked byte prints as exactly two digits, so the text fits; network 19999 is
    // 02:00:00:00:4e:1f.
    char b[18];
    std::snprintf(b, sizeof b, "02:00:00:%02x:%02x:%02x", (i >> 16) & 0xFF, (i >> 8) & 0xFF, i & 0xFF);
    return std::string(b);
  };
  std::string csv = "x,y,bssid,rssi,ch,ssid\n";
  // The first pass gives every network -70. The second repeats them in the same order with -50 for
  // even numbers, which must win, and -70 for odd ones, which tie and must lose.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < kNetworks; ++i)
      csv += "1,2," + bssid(i) + "," + (pass == 1 && i % 2 == 0 ? "-50" : "-70") + ",1," +
             (pass == 0 ? "first" : "second") + "\n";
  auto r = read(csv);
  ASSERT_TRUE(r.ok()) << describe_file_error(r.error());
  // The size is asserted before the first point is indexed; the count of readings below guards the
  // loop in the same way.
  ASSERT_EQ(r->survey.measurements.size(), 1u);
  const auto& readings = r->survey.measurements[0].readings;
  ASSERT_EQ(readings.size(), static_cast<std::size_t>(kNetworks));
  for (int i = 0; i < kNetworks; ++i) {
    const bool stronger_later = i % 2 == 0;
    // Reading i must belong to network i, so a stronger later row has to take over the slot of the
    // earlier one instead of being appended. An assertion ends the test at the first mismatch,
    // which avoids thousands of messages.
    ASSERT_EQ(readings[i],
              reading(bssid(i), stronger_later ? -50 : -70, 2412, stronger_later ? "second" : "first"))
        << i;
  }
}

// Covers files that give no survey at all. Rejected rows count as skipped but blank rows do not,
// so a file with a header and blank rows reports 0 skipped.
TEST(ReadSurveyCsv, FailsWithTheRightText) {
  struct Case {
    const char* name;
    std::string csv;
    std::string text;
  };
  // The absent columns follow in a fixed order: position, BSSID, RSSI, then frequency or channel.
  // The position counts as absent unless x and y are in the same unit.
  const std::string missing = "invalid file: CSV is missing required columns: ";
  // The separator is chosen from the first line, and semicolons must outnumber commas to be used;
  // two of each reads as commas. The offset in the Latin-1 case counts bytes from 0: the header
  // with its line break takes 23 and "1,2,caf" takes 7, so the bad byte is at 30. The UTF-16 text
  // is given its length because it contains zero bytes.
  const std::vector<Case> cases = {
      {"only bssid and rssi", "bssid,rssi\naabbccddeeff,-50\n",
       missing + "x_m and y_m (or x_px and y_px), frequency_mhz or channel"},
      {"spaced unit in header", "X (m),Y (m),BSSID,RSSI,Channel\n1,2,aabbccddeeff,-50,1\n",
       missing + "x_m and y_m (or x_px and y_px)"},
      {"x with y_px is no position", "x,y_px,bssid,rssi,ch\n", missing + "x_m and y_m (or x_px and y_px)"},
      {"as many semicolons as commas reads commas", "x_m,y_m,bssid;rssi_dbm;channel\n",
       missing + "bssid, rssi_dbm, frequency_mhz or channel"},
      {"empty first line reads commas", "\nx_m;y_m;bssid;rssi_dbm;channel\n1;2;aabbccddeeff;-50;1\n",
       missing + "x_m and y_m (or x_px and y_px), bssid, rssi_dbm, frequency_mhz or channel"},
      {"empty file", "",
       missing + "x_m and y_m (or x_px and y_px), bssid, rssi_dbm, frequency_mhz or channel"},
      {"unclosed quote in the header", "x,y,\"bssid,rssi,ch\n",
       "invalid file: CSV header: a quoted field is not closed before the end of the file"},
      {"every row rejected", "x,y,bssid,rssi,ch\n1,2,nope,-50,1\n1,2,aabbccddeeff,-500,1\n",
       "invalid file: no valid rows in CSV (2 skipped)"},
      {"header and blank rows only", "x,y,bssid,rssi,ch\n\n\r\n,,,,\n",
       "invalid file: no valid rows in CSV (0 skipped)"},
      {"header only", "x,y,bssid,rssi,ch", "invalid file: no valid rows in CSV (0 skipped)"},
      {"UTF-16 with byte-order mark", std::string("\xFF\xFEx\0,\0y\0", 8),
       "I/O error: the file is UTF-16 text, not UTF-8; save it as UTF-8 and import it again"},
      {"Latin-1 text", "x,y,ssid,bssid,rssi,ch\n1,2,caf\xE9,aabbccddeeff,-50,1\n",
       "I/O error: the file is not UTF-8 text (invalid byte at offset 30); save it as UTF-8 and import it "
       "again"},
  };
  for (const auto& c : cases) {
    auto r = read(c.csv);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(describe_file_error(r.error()), c.text) << c.name;
  }
}

TEST(ReadSurveyCsv, ReadFailureIsAnIoError) {
  // The buffer starts empty, so the first attempt to read a character calls underflow and throws.
  // The stream's own input functions catch such an exception and set badbit, so a reader may meet
  // the failure as a stream state.
  struct Failing : std::streambuf {
    int_type underflow() override { throw std::runtime_error("device gone"); }
  } buf;
  std::istream in(&buf);
  // The failure has to come back as a returned error; an exception leaving this call would fail
  // the test.
  auto r = read_survey_csv(in, "walk.csv", {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, FileError::Kind::Io);
}

TEST(SurveyCsvParts, ParseCsvNumber) {
  struct Case {
    // True when the comma is the decimal sign. Thousands separators are refused in both modes:
    // "1.234,5" with it set and "1,000" without it.
    bool comma;
    const char* text;
    std::optional<double> want;
  };
  // Range is judged by the value, not by the exponent alone: 0.01e310 is 1e308 and fits, while
  // 1000e306 is 1e309 and does not. The last text is split in two because a hex escape takes every
  // hex digit that follows, and the 7 would become part of it; the no-break and ideographic spaces
  // around it are trimmed.
  const Case cases[] = {
      {true, "1,5", 1.5},
      {false, "1,5", std::nullopt},
      {true, "1.234,5", std::nullopt},
      {false, " -3.5e2 ", -350},
      {false, "+4", 4},
      {false, "+-4", std::nullopt},
      {false, ".5", 0.5},
      {false, "5.", 5},
      {false, "1E3", 1000},
      {false, "", std::nullopt},
      {false, "1 000", std::nullopt},
      {false, "1,000", std::nullopt},
      {false, "inf", std::nullopt},
      {false, "-infinity", std::nullopt},
      {false, "NaN", std::nullopt},
      {false, "1e400", std::nullopt},
      {false, "123456e-5", 1.23456},
      // Too small for a double reads as zero; too large is no number.
      {false, "1e-400", 0.0},
      {false, "-0.001e-330", -0.0},
      {false, "0.00001e-320", 0.0},
      {false, "1000e306", std::nullopt},
      {false, "0.01e310", 1e308},
      {false, "0x10", std::nullopt},
      {false, "1e", std::nullopt},
      {false, "--1", std::nullopt},
      {false,
       "\xC2\xA0"
       "7\xE3\x80\x80",
       7},
  };
  // An empty optional equals only another empty one, so a refused text cannot pass as zero.
  // Negative zero compares equal to zero, so the sign of the underflowed value is not checked.
  for (const auto& c : cases)
    EXPECT_EQ(parse_csv_number(c.comma, c.text), c.want) << c.text << " comma " << c.comma;
}

TEST(SurveyCsvParts, ParseBandText) {
  // The decimal sign may be a point, a comma or absent for 2.4 GHz, and a plain 2 also means that
  // band. "5.0 GHz" is not taken as 5, and extra words after the unit give no band.
  const std::pair<const char*, std::optional<Band>> cases[] = {
      {"2.4 GHz", Band::G2_4},   {"2,4 GHz", Band::G2_4},
      {"24", Band::G2_4},        {"2", Band::G2_4},
      {"5GHz", Band::G5},        {"6 GHz", Band::G6},
      {"5.0 GHz", std::nullopt}, {"5 GHz UNII-1", std::nullopt},
      {"", std::nullopt},        {"GHz", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_band_text(text), want) << text;
}

TEST(SurveyCsvParts, MapCsvColumnsNormalisesNames) {
  // Case, outer spaces, dashes, enclosing brackets and repeated byte-order marks must not prevent
  // a match. Signal and rssi both name the strength, and the leftmost wins, so index 5 is expected
  // and not 6.
  const std::vector<std::string> header = {" Point ID ",    "\xEF\xBB\xBF\xEF\xBB\xBFx_m",
                                           "(y)",           "x (m)",
                                           "--BSSID--",     "Signal",
                                           "rssi",          "CH",
                                           "Frequency-MHz", "bogus"};
  const CsvColumns cols = map_csv_columns(header);
  // Columns not set below keep their default, which must also be what the mapping leaves for names
  // absent from the header, such as the SSID. Comparing the whole struct therefore catches a
  // column filled by mistake.
  CsvColumns want;
  want.point = 0;
  want.x = 1;
  want.y = 2;
  want.bssid = 4;
  want.rssi = 5;
  want.channel = 7;
  want.frequency = 8;
  EXPECT_EQ(cols, want);
}

TEST(SurveyCsvParts, GetCsvFieldTrimsUnicodeSpace) {
  // The byte sequence E2 80 83 is an em space in UTF-8, which trimming that knows only ASCII would
  // leave in place.
  const std::vector<std::string> rec = {"\t a \xE2\x80\x83", "b", "\xE2\x80\x83"};
  EXPECT_EQ(get_csv_field(rec, 0), "a");
  EXPECT_EQ(get_csv_field(rec, 2), "");
  // Index 3 is past the end of this record of three fields and reads as empty, which is how short
  // rows get their absent fields.
  EXPECT_EQ(get_csv_field(rec, 3), "");
}

}  // namespace
}  // namespace varnoke
