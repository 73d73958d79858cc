/*
 * Checks how a project becomes project.json text and how that text is read back, down to the exact
 * bytes and the exact error messages. Most tests start from one sample project, turn it into text,
 * change that text or its parsed JSON tree, and open the result through a one-entry zip archive
 * held in memory. Failures are compared as the described message, so wording, the order in which
 * members are checked and line and column numbers are all pinned here. Further tests cover number
 * rounding, limits on nesting and size, random round trips, values that refuse to be saved, and
 * the small source-info record.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include <varnoke/io/project_file.hpp>

#include "json_text.hpp"
#include "project_file_fixtures.hpp"
#include "project_json.hpp"

namespace varnoke {
namespace {

using testing::make_zip;
using testing::read_text_file;

// A small project touching every record kind.
Project sample_project() {
  // Walls, access points and surveys set on the project itself belong to its active floor, so in
  // the written text they appear under `floors[0]`. The edit paths and expected error paths
  // further down rely on that.
  Project p = new_project("site.png", {{800, 600}});
  // One wall goes without a thickness and one has 12.5, so both states of the optional member are
  // covered. The second wall is also the one whose thickness is later set to NaN.
  p.walls.push_back(Wall{{{1, 2}, {3, 4}}, 5, std::nullopt});
  p.walls.push_back(Wall{{{0, 0}, {0, 4}}, 1, 12.5f});
  AccessPoint ap;
  ap.id = 1;
  ap.name = "AP 1";
  ap.model = "X1";
  ap.position = {4, 5};
  ap.height_m = 3;
  ap.radios.push_back(Radio{Channel{Band::G5, 36, ChannelWidth::Mhz80}, 20, 4, true});
  p.aps.push_back(ap);
  Survey s{"Walk", "Simulated", {}};
  // The single reading supplies the `readings/0` and `measurements/0` paths that later tests edit.
  // Removing a record here breaks those tests, not just this function.
  s.measurements.push_back(Measurement{
      1, {1, 1}, -5, {BssReading{"aa:bb:cc:dd:ee:ff", "", -67, 5180, SecurityKind::Wpa2Personal}}});
  p.surveys.push_back(s);
  return p;
}

// A failed write is recorded as a test failure and yields an empty string, so the caller carries
// on. Tests that expect the write to fail must call `project_json_text` directly instead.
std::string project_text(const Project& p) {
  auto text = project_json_text(project_to_repr(p));
  EXPECT_TRUE(text.ok());
  return text.ok() ? *text : std::string();
}

// Opens a one-entry archive holding this project.json, the way a user's file is opened.
FileResult<ProjectFile> open_text(const std::string& json) {
  // The text is stored uncompressed under the one entry name, so what the reader sees is exactly
  // the string passed in, and columns in error messages can be counted on it.
  return read_project_file(std::make_unique<MemoryReader>(make_zip({testing::stored("project.json", json)})));
}

// Success gives the marker "(opened)" in place of a message. A case that should fail but opens
// then shows up as a plain string mismatch, without touching the error of a good result.
std::string open_error(const std::string& json) {
  auto r = open_text(json);
  return r.ok() ? std::string("(opened)") : describe_file_error(r.error());
}

// Pins the whole written form of a fresh project: member order, indentation, defaults and number
// texts. An intended change to any of these needs the golden file changed with it.
TEST(ProjectJson, NewProjectMatchesGoldenFileByteForByte) {
  // The path is built by joining adjacent string literals, so the build must define
  // VARNOKE_TEST_DATA as a quoted string.
  const std::string golden = read_text_file(VARNOKE_TEST_DATA "/project/new_project.json");
  // `read_text_file` gives an empty string when the file cannot be opened, so this stops with a
  // clear failure before a comparison against nothing.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(project_text(new_project("office.png", {{800, 600}})), golden);
}

// A float is written with the fewest digits that still read back to the same f32, so 0.1f gives
// "0.1" and not the digits of its double value.
TEST(ProjectJson, Float32Texts) {
  struct Case {
    float value;
    const char* text;
  };
  // The cases sit on both sides of the switch to exponent form: 1e12 is written out in full but
  // 1e13 becomes "1e+13", and 0.000001 stays plain while 1e-7 does not. Whole numbers keep ".0",
  // and negative zero keeps its sign.
  const Case cases[] = {
      {0.25f, "0.25"},
      {-67.0f, "-67.0"},
      {6.0f, "6.0"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {1e12f, "1000000000000.0"},
      {1e-7f, "1e-7"},
      {2.5e13f, "2.5e+13"},
      {0.000001f, "0.000001"},
      {0.1f, "0.1"},
      {123456.79f, "123456.79"},
      {1e13f, "1e+13"},
      {3.4028235e38f, "3.4028235e+38"},
      {1e-45f, "1e-45"},
      {-1.5e-7f, "-1.5e-7"},
      {100.0f, "100.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(f32_text(c.value), c.text) << c.text;
}

TEST(ProjectJson, TextsAreEscapedAndReadBack) {
  Project p = sample_project();
  // Mixes the characters that have short escapes (quote, backslash, tab, newline) with two control
  // characters that have none and a non-ASCII letter that must pass through as UTF-8.
  p.name = "a\"b\\c\td\ne\x01\x1f é";
  const std::string text = project_text(p);
  EXPECT_NE(text.find(R"("name": "a\"b\\c\td\ne\u0001\u001f é")"), std::string::npos);
  auto back = open_text(text);
  ASSERT_TRUE(back.ok()) << describe_file_error(back.error());
  EXPECT_EQ(back->project.name, p.name);
}

// Covers what the reader tolerates: left-out members take defaults, unknown ones are skipped,
// records may be given as arrays in member order, and an enum value may be an object with a null
// inside.
TEST(ProjectJson, DefaultsAndOptionalMembersWhenRead) {
  // Older single-floor form with the defaulted members left out.
  const std::string text = R"({"format":"varnoke-project","format_version":3,"generator":7,"extra":[1],
    "project":{"name":"n","notes":"dropped","grid_cell_m":1,"grid_cell_m":0.5,
      "materials":{"materials":[{"id":3,"name":"Glass","color":[1,2,3,4],
                                  "attenuation":{"2.4GHz":3,"5GHz":4,"6GHz":5},"thickness_cm":null}]},
      "settings":{"model":{"type":"free_space","ref_distance_m":1.0},"receiver_height_m":1,
                  "receiver_gain":0,"noise_figure":6},
      "requirements":[-67,25,-82],
      "plan":[800,600,null],
      "walls":[{"segment":{"a":{"x":0,"y":0},"b":[1,1]},"material":99,"thickness_cm":null}],
      "aps":[{"id":4,"name":"a","model":"m","position":{"x":1,"y":2},"height_m":3,"orientation_deg":0,
              "radios":[{"channel":{"band":"2.4GHz","number":999,"width":{"160":null}},"tx_power":20,
                         "antenna_gain":0,"enabled":false}]}],
      "surveys":[{"name":"s","source":"CSV: a.csv","measurements":[]}]}})";
  auto r = open_text(text);
  ASSERT_TRUE(r.ok()) << describe_file_error(r.error());
  const Project& p = r->project;
  EXPECT_EQ(p.grid_cell_m, 0.5f);  // the later of a repeated member
  // The input has no `survey_settings` and no `cross_floor`, so both values here come from
  // defaults.
  EXPECT_EQ(p.survey_settings, MeasuredSettings{});
  EXPECT_TRUE(p.cross_floor);
  // Plan, walls, access points and surveys stood directly under the project in the input, with no
  // `floors` list. They are gathered into a single floor with default floor info.
  EXPECT_EQ(p.floor_count(), 1u);
  EXPECT_EQ(p.floor_info, FloorInfo{});
  EXPECT_EQ(p.plan, (FloorPlan{800, 600, std::nullopt}));
  EXPECT_TRUE(std::holds_alternative<FreeSpace>(p.settings.model));
  EXPECT_EQ(p.materials.materials.at(0).color, (Rgba{1, 2, 3, 4}));
  EXPECT_FALSE(p.materials.materials.at(0).thickness_cm);  // version 3: not filled from the preset
  ASSERT_EQ(p.walls.size(), 1u);
  // The input's material table holds only id 3, yet the wall keeps 99: reading does not check that
  // the id exists. In the same way channel number 999 is kept below.
  EXPECT_EQ(p.walls[0].material, 99u);
  EXPECT_FALSE(p.walls[0].thickness_cm);
  ASSERT_EQ(p.aps.size(), 1u);
  EXPECT_EQ(p.aps[0].vendor, "");
  EXPECT_EQ(p.aps[0].mount, Mount::Ceiling);
  EXPECT_EQ(p.aps[0].pattern, AntennaPattern{});
  EXPECT_EQ(p.aps[0].radios.at(0).channel, (Channel{Band::G2_4, 999, ChannelWidth::Mhz160}));
  EXPECT_EQ(p.surveys.at(0).source, "CSV: a.csv");

  // Written back: all members present, the dropped one gone, the wall without thickness.
  const std::string again = project_text(p);
  EXPECT_EQ(again.find("notes"), std::string::npos);
  EXPECT_NE(again.find("\"vendor\": \"\""), std::string::npos);
  EXPECT_NE(again.find("\"beamwidth_deg\": 360.0"), std::string::npos);
  // The input also gave this model a `ref_distance_m`, which a free-space model has no place for,
  // so only the type is written back.
  EXPECT_NE(again.find("\"model\": {\n        \"type\": \"free_space\"\n      }"), std::string::npos);
  // Holds for the material as well as the wall, since both were read with a null thickness: an
  // absent value leaves the member out and is not written as null.
  EXPECT_EQ(again.find("thickness_cm"), std::string::npos);
}

// Numbers take the f32 nearest to their text, also where text -> double ->
// f32 would round twice, and -0 stays a negative zero.
TEST(ProjectJson, NumbersReadAsTheNearestF32) {
  // The midpoint between 1 and the next f32 is 1.000000059604644775390625. The first case lies
  // above it only in the 25th decimal, so a double would land on the midpoint and then round to
  // even, giving 1.0 instead of the next float up.
  struct Case {
    const char* text;
    float value;
  };
  const Case cases[] = {
      {"1.0000000596046447753906251", std::nextafter(1.0f, 2.0f)},  // just above a midpoint
      {"1.000000059604644775390625", 1.0f},                         // the midpoint: ties to even
      {"-0", -0.0f},
      {"-0.0", -0.0f},
      {"3", 3.0f},
      {"18446744073709551615", 18446744073709551615.0f},
      {"3.40282356e38", std::numeric_limits<float>::max()},  // below the overflow midpoint
      {"1e-46", 0.0f},
  };
  // One written text serves as the base. Each case swaps only the number of `grid_cell_m`, at an
  // offset that stays valid because every case edits a fresh copy.
  const std::string base = project_text(sample_project());
  const std::string member = "\"grid_cell_m\": 0.25";
  const std::size_t at = base.find(member);
  ASSERT_NE(at, std::string::npos);
  for (const Case& c : cases) {
    std::string text = base;
    text.replace(at, member.size(), std::string("\"grid_cell_m\": ") + c.text);
    auto r = open_text(text);
    ASSERT_TRUE(r.ok()) << describe_file_error(r.error());
    // Bits are compared because -0.0f == 0.0f holds for floats, and a lost sign would go
    // unnoticed.
    EXPECT_EQ(std::bit_cast<uint32_t>(r->project.grid_cell_m), std::bit_cast<uint32_t>(c.value)) << c.text;
  }
  std::string minus_zero_index = base;
  // 17 is the length of the replaced text, quotes, colon, space and digit included. The two must
  // be changed together.
  minus_zero_index.replace(base.find("\"active_floor\": 0"), 17, "\"active_floor\": -0");
  // The token -0 counts as a floating-point number, since an integer cannot hold its sign. An
  // index member therefore refuses it, although the value is zero.
  EXPECT_EQ(open_error(minus_zero_index),
            "invalid project data: invalid type: floating point `-0.0`, expected u64");
}

// The same value can be spelled in more than one way: a tagged model as an array with its tag
// first and then its members in order, and a plain enum as an object with one key and a null
// value.
TEST(ProjectJson, PositionalPathLossModelAndEnumObjects) {
  Project base = sample_project();
  nlohmann::ordered_json doc = nlohmann::ordered_json::parse(project_text(base));
  doc["project"]["settings"]["model"] =
      nlohmann::ordered_json::parse(R"(["log_distance", {"2.4GHz": 2, "5GHz": 3, "6GHz": 3.5}, 1.5])");
  doc["project"]["survey_settings"]["interpolation"]["method"] =
      nlohmann::ordered_json::parse(R"({"kriging":null})");
  doc["project"]["floors"][0]["aps"][0]["mount"] = nlohmann::ordered_json::parse(R"({"wall":null})");
  auto r = open_text(doc.dump());
  ASSERT_TRUE(r.ok()) << describe_file_error(r.error());
  EXPECT_EQ(r->project.settings.model, PathLossModel(LogDistance{PerBand{{2, 3, 3.5f}}, 1.5f}));
  EXPECT_EQ(r->project.survey_settings.interpolation.method, InterpolationMethod::Kriging);
  EXPECT_EQ(r->project.aps.at(0).mount, Mount::Wall);
}

// Each case edits one written project (JSON pointer -> new raw value, or
// removal when the value is empty) and expects the whole open to fail.
TEST(ProjectJson, MalformedProjectsFailWithTheirMessage) {
  struct Edit {
    std::string pointer;
    std::string value;  // "" removes the member
  };
  struct Case {
    std::vector<Edit> edits;
    const char* message;  // after "invalid project data: "
  };
  // Shared path prefixes into the sample project's tree. They point at index 0 of each list, so
  // the sample must keep at least one access point, radio, material and reading.
  const std::string fl = "/project/floors/0";
  const std::string ap = fl + "/aps/0";
  const std::string ch = ap + "/radios/0/channel";
  const std::string mat = "/project/materials/materials/0";
  const std::string rd = fl + "/surveys/0/measurements/0/readings/0";
  // Cases with two edits pin which fault is reported first: with both `grid_cell_m` and `name`
  // removed, the message names `name`. The five-element array for the whole project gets past the
  // 13-element record, because the later members have defaults, and is refused only for having no
  // floors.
  const std::vector<Case> cases = {
      {{{"/project/cross_floor", "0"}}, "invalid type: integer `0`, expected a boolean"},
      {{{"/project/grid_cell_m", ""}}, "missing field `grid_cell_m`"},
      {{{"/project/grid_cell_m", ""}, {"/project/name", ""}}, "missing field `name`"},
      {{{"/project/grid_cell_m", "\"0.25\""}}, "invalid type: string \"0.25\", expected f32"},
      {{{"/project/grid_cell_m", "null"}}, "invalid type: null, expected f32"},
      {{{"/project/active_floor", "2.0"}}, "invalid type: floating point `2.0`, expected u64"},
      {{{"/project/active_floor", "-1"}}, "invalid value: integer `-1`, expected u64"},
      {{{"/project/name", "5"}, {"/project/settings", "null"}},
       "invalid type: integer `5`, expected a string"},
      {{{"/project", "[]"}}, "invalid length 0, expected struct ProjectRepr with 13 elements"},
      {{{"/project", "\"x\""}}, "invalid type: string \"x\", expected struct ProjectRepr"},
      {{{"/project",
         "[\"n\", {\"materials\": []}, {\"model\": [\"free_space\"], \"receiver_height_m\": 1, "
         "\"receiver_gain\": 0, \"noise_figure\": 6}, [1, 2, 3], 0.25]"}},
       "project has no floors"},
      {{{"/project/floors", "[]"}}, "project has no floors"},
      {{{"/project/floors", "null"}}, "invalid type: null, expected a sequence"},
      {{{fl + "/plan", "[800, 600]"}}, "invalid length 2, expected struct FloorPlan with 3 elements"},
      {{{fl + "/plan", ""}}, "missing field `plan`"},
      {{{fl + "/info", "null"}}, "invalid type: null, expected struct FloorInfo"},
      {{{fl + "/info", "[\"a\", 1, 2, [0, 0], 5]"}}, "invalid length 5, expected fewer elements in array"},
      {{{fl + "/walls", "null"}}, "invalid type: null, expected a sequence"},
      {{{fl + "/walls/0/material", "2.0"}}, "invalid type: floating point `2.0`, expected u32"},
      {{{fl + "/plan/calibration", "{\"a_px\": [0, 0], \"b_px\": [1, 1]}"}}, "missing field `distance_m`"},
      {{{ap + "/id", "-1"}}, "invalid value: integer `-1`, expected u32"},
      {{{ap + "/name", ""}, {ap + "/model", ""}}, "missing field `name`"},
      {{{ap + "/mount", "\"Wall\""}}, "unknown variant `Wall`, expected `ceiling` or `wall`"},
      {{{ap + "/mount", "{}"}}, "invalid value: map, expected map with a single key"},
      {{{ap + "/mount", "{\"wall\": 1}"}}, "invalid type: integer `1`, expected unit variant"},
      {{{ap + "/pattern", "null"}}, "invalid type: null, expected struct AntennaPattern"},
      {{{ap + "/pattern", "[1, 2, 3]"}}, "invalid length 3, expected fewer elements in array"},
      {{{ap + "/radios/0/enabled", ""}}, "missing field `enabled`"},
      {{{ap + "/radios/0/enabled", "1"}}, "invalid type: integer `1`, expected a boolean"},
      {{{ap + "/radios/0/channel", "null"}}, "invalid type: null, expected struct Channel"},
      {{{ch + "/width", "20"}}, "invalid type: integer `20`, expected string or map"},
      {{{ch + "/width", "\"20MHz\""}},
       "unknown variant `20MHz`, expected one of `20`, `40`, `80`, `160`, `320`"},
      {{{ch + "/band", "\"2.4 GHz\""}},
       "unknown variant `2.4 GHz`, expected one of `2.4GHz`, `5GHz`, `6GHz`"},
      {{{ch + "/number", "70000"}}, "invalid value: integer `70000`, expected u16"},
      {{{ch + "/number", "36.0"}}, "invalid type: floating point `36.0`, expected u16"},
      {{{mat + "/color", "[200, 200, 200]"}}, "invalid length 3, expected an array of length 4"},
      {{{mat + "/color", "[200, 200, 200, 255, 0]"}}, "invalid length 5, expected fewer elements in array"},
      {{{mat + "/color", "[256, 0, 0, 255]"}}, "invalid value: integer `256`, expected u8"},
      {{{mat + "/color", "[200.5, 200, 200, 255]"}}, "invalid type: floating point `200.5`, expected u8"},
      {{{mat + "/attenuation/6GHz", ""}}, "missing field `6GHz`"},
      {{{"/project/settings/model", "\"log_distance\""}},
       "invalid type: string \"log_distance\", expected internally tagged enum PathLossModel"},
      {{{"/project/settings/model/type", "\"LogDistance\""}},
       "unknown variant `LogDistance`, expected `free_space` or `log_distance`"},
      {{{"/project/settings/model/type", ""}}, "missing field `type`"},
      {{{"/project/settings/model/ref_distance_m", ""}}, "missing field `ref_distance_m`"},
      {{{"/project/settings/model", "[\"log_distance\", {\"2.4GHz\": 2, \"5GHz\": 2, \"6GHz\": 2}]"}},
       "invalid length 1, expected struct variant PathLossModel::LogDistance with 2 elements"},
      {{{"/project/survey_settings/ssids", ""}}, "missing field `ssids`"},
      {{{"/project/survey_settings/interpolation/method", "\"IDW\""}},
       "unknown variant `IDW`, expected `idw` or `kriging`"},
      {{{"/project/survey_settings/interpolation/neighbors", "12.0"}},
       "invalid type: floating point `12.0`, expected u64"},
      {{{fl + "/surveys/0/measurements/0/timestamp_ms", ""}}, "missing field `timestamp_ms`"},
      {{{fl + "/surveys/0/measurements/0/timestamp_ms", "9223372036854775808"}},
       "invalid value: integer `9223372036854775808`, expected i64"},
      {{{fl + "/surveys/0/measurements/0/id", "1.5"}}, "invalid type: floating point `1.5`, expected u32"},
      {{{rd + "/security", "\"WPA2-Personal\""}},
       "unknown variant `WPA2-Personal`, expected one of `open`, `owe`, `wep`, `wpa_personal`, "
       "`wpa2_personal`, `wpa3_personal`, `enterprise`, `unknown`"},
      {{{rd + "/ssid", ""}, {rd + "/security", ""}}, "missing field `ssid`"},
      {{{rd + "/frequency_mhz", "-5180"}}, "invalid value: integer `-5180`, expected u32"},
  };
  // Parsed once and copied for each case, so edits do not add up. The ordered variant keeps
  // members in their written order through the edit and the dump.
  const auto base = nlohmann::ordered_json::parse(project_text(sample_project()));
  for (const Case& c : cases) {
    nlohmann::ordered_json doc = base;
    for (const Edit& e : c.edits) {
      const nlohmann::ordered_json::json_pointer ptr(e.pointer);
      if (!e.value.empty()) {
        // Indexing by pointer adds the member if the object lacks it, so a case can introduce a
        // member as well as replace one.
        doc[ptr] = nlohmann::ordered_json::parse(e.value);
      } else {
        // Removal goes through the parent: the pointer's last token is the key to erase. To set an
        // empty JSON string, the value must be written with its quotes, since a truly empty value
        // means removal.
        doc[ptr.parent_pointer()].erase(ptr.back());
      }
    }
    // The whole message is compared, so these cases also show that faults found after the text has
    // been parsed carry no line or column.
    EXPECT_EQ(open_error(doc.dump(2)), std::string("invalid project data: ") + c.message)
        << c.edits[0].pointer;
  }
}

// Failures found while the text itself is read carry the line and column.
TEST(ProjectJson, TextLevelFailuresCarryTheirPosition) {
  // This prefix is 57 characters long, which gives the columns below. In the 1e400 case,
  // `{"grid_cell_m":1e400` adds 20 characters, so the fault is reported at column 77, the last
  // digit of the number.
  const std::string head = R"({"format":"varnoke-project","format_version":3,"project":)";
  // The last brace closes the object that `head` opened, so `head + tail` is a complete document
  // and whatever follows it is trailing text.
  const std::string tail = R"({"name":"n","materials":{"materials":[]}}})";
  // Puts `levels` nested empty arrays in the place of the project. The enclosing object counts as
  // one more level, so 126 arrays make 127 levels and are read, while the 127th array makes 128
  // and is refused at its opening bracket, column 57 + 127 = 184.
  auto nested = [&](int levels) {
    return head + std::string(static_cast<std::size_t>(levels), '[') +
           std::string(static_cast<std::size_t>(levels), ']') + "}";
  };
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {R"({"format":"varnoke-project","format":"x","format_version":3,"project":{}})",
       "duplicate field `format` at line 1 column 36"},
      {"{\"format\":\"varnoke-project\",\n\"project\":{}\n}",
       "missing field `format_version` at line 3 column 1"},
      {R"({"format":"varnoke-project","format_version":-1,"project":{}})",
       "invalid value: integer `-1`, expected u32 at line 1 column 47"},
      {R"({"format":"varnoke-project","format_version":3.0,"project":{}})",
       "invalid type: floating point `3.0`, expected u32 at line 1 column 48"},
      {R"(["varnoke-project",3])",
       "invalid length 2, expected struct HeaderIn with 3 elements at line 1 column 21"},
      {R"("varnoke-project")",
       "invalid type: string \"varnoke-project\", expected struct HeaderIn at line 1 column 17"},
      // 126 arrays under the top object are still read (and then refused as a project)...
      {nested(126), "invalid type: sequence, expected a string"},
      // ...127 reach the nesting limit.
      {nested(127), "recursion limit exceeded at line 1 column " + std::to_string(head.size() + 127)},
      {head + R"({"grid_cell_m":1e400}})", "number out of range at line 1 column 77"},
      {head + tail + " x",
       std::string("syntax error while parsing value - invalid literal; last read: '\"materials\":[]}}} x'; "
                   "expected end of input at line 1 column ") +
           std::to_string(head.size() + tail.size() + 2)},
  };
  for (const Case& c : cases) EXPECT_EQ(open_error(c.text), "invalid project data: " + c.message) << c.text;
}

TEST(ProjectJson, MembersNoRecordReadsAreNotBuiltAndTheTreeIsBounded) {
  const std::string base = project_text(sample_project());
  // Replaces the first occurrence of `from` only. If it is not found, the test is marked as failed
  // and the unchanged text comes back, so the caller can go on.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string text = base;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  auto repeated = [](const std::string& item, std::size_t n) {
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i) out += (i ? "," : "") + item;
    return out + "]";
  };
  const std::string project_open = "\"project\": {";
  struct Case {
    const char* what;
    std::string text;
    std::string message;  // empty: opens
  };
  // 1e39 is beyond the largest f32, about 3.4e38, but fits a double. Whether it is refused, and
  // with which message, therefore depends on the member that holds it.
  const std::vector<Case> cases = {
      // The float range is a float member's rule, not every number's.
      {"a number past the f32 range in an unknown member",
       with(project_open, project_open + "\"notes\": 1e39,"), ""},
      {"the same number in an integer member", with("\"number\": 36", "\"number\": 1e39"),
       "invalid project data: invalid type: floating point `1000000000000000000000000000000000000000.0`, "
       "expected u16"},
      {"the same number in a float member", with("\"grid_cell_m\": 0.25", "\"grid_cell_m\": 1e39"),
       "invalid project data: invalid value: floating point `1000000000000000000000000000000000000000.0`, "
       "expected f32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = open_text(c.text);
    if (c.message.empty()) {
      ASSERT_TRUE(r.ok()) << describe_file_error(r.error());
      EXPECT_EQ(r->project.name, sample_project().name);
    } else {
      ASSERT_FALSE(r.ok());
      // Only the start of the message is compared, so anything printed after the expected part is
      // left open.
      EXPECT_TRUE(describe_file_error(r.error()).starts_with(c.message)) << describe_file_error(r.error());
    }
  }

  // More values than the tree may hold (a small budget here): skipped
  // unread in a member no record reads, refused in one that a record reads.
  const std::size_t budget = 5000;
  // Calls the header reader directly, because `open_text` offers no way to pass a smaller budget.
  auto header_of = [&](const std::string& text) { return read_header(text, budget); };
  // 5000 objects, each with an array of two numbers, make about 20000 values, well past the budget
  // of 5000. The text has no line breaks, so putting it in does not shift line numbers.
  const std::string lots = repeated("{\"x\":[1,2]}", budget);
  auto unknown = header_of(with("\"Varnoke Heatmap 0.2.0\"", lots));
  ASSERT_TRUE(unknown.ok()) << describe_file_error(unknown.error());
  // The name is still there, so skipping the oversized member did not cut short the reading of the
  // project.
  EXPECT_EQ(unknown->project["name"], sample_project().name);
  auto nested_unknown = header_of(with(project_open, project_open + "\"notes\": " + lots + ","));
  EXPECT_TRUE(nested_unknown.ok());
  // `walls` directly under the project belongs to the single-floor form. It is a member that gets
  // read, so its values count against the budget even though this text also has `floors`.
  auto known = header_of(with(project_open, project_open + "\"walls\": " + lots + ","));
  ASSERT_FALSE(known.ok());
  EXPECT_TRUE(describe_file_error(known.error())
                  .starts_with("invalid project data: project.json is too large at line 5 column "))
      << describe_file_error(known.error());
}

TEST(ProjectJson, FormatTagAndVersionChecks) {
  struct Case {
    const char* header;  // format and version members
    std::string message;
  };
  // The tag is compared with case and is checked before the version: the second case has version 9
  // but is refused for its tag. The last case passes the tag check and fails on the version alone,
  // with the largest u32.
  const std::vector<Case> cases = {
      {R"("format":"VARNOKE-project","format_version":3)",
       "invalid file: not an Varnoke Heatmap project (format = \"VARNOKE-project\")"},
      {R"("format":"other\t\"project\u0001","format_version":9)",
       "invalid file: not an Varnoke Heatmap project (format = \"other\\t\\\"project\\u{1}\")"},
      {R"("format":"varnoke-project","format_version":4)",
       "project format version 4 is newer than the supported version 3; update Varnoke Heatmap"},
      {R"("format":"ambertide-project","format_version":4294967295)",
       "project format version 4294967295 is newer than the supported version 3; update Varnoke Heatmap"},
  };
  // The project here is a plain string, which would fail as a project. Getting the tag or version
  // message shows that these checks come before its contents are looked at.
  for (const Case& c : cases)
    EXPECT_EQ(open_error(std::string("{") + c.header + R"(,"project":"not read"})"), c.message) << c.header;
  auto too_new = open_text(R"({"format":"varnoke-project","format_version":4,"project":0})");
  ASSERT_FALSE(too_new.ok());
  EXPECT_EQ(too_new.error(), FileError::version_too_new(4, 3));
}

// Random projects, every float a random finite bit pattern, every text a mix
// of quotes, controls and non-ASCII: written, read and written again, the
// model and the text come back identical.
TEST(ProjectJson, RandomProjectsRoundTripExactly) {
  // The fixed seed makes a failing round come up again on the next run of the same build. Adding
  // or removing a draw changes every value after it.
  std::mt19937 rng(20240611);
  // Draws again on NaN and infinity, which cannot be saved and, for NaN, would not compare equal
  // to itself. Subnormals and negative zero do get through.
  auto f32 = [&] {
    for (;;) {
      const float f = std::bit_cast<float>(static_cast<uint32_t>(rng()));
      if (std::isfinite(f)) return f;
    }
  };
  // Joins zero to five pieces, so empty texts occur too. The 12 in the index must match the number
  // of pieces.
  auto text = [&] {
    static const char* kPieces[] = {"a", "\"", "\\", "\t", "\n", "\x01", "é", "€", "😀", " ", "Z", "/"};
    std::string s;
    for (int i = static_cast<int>(rng() % 6); i > 0; --i) s += kPieces[rng() % 12];
    return s;
  };
  auto vec2 = [&] { return Vec2{f32(), f32()}; };
  for (int round = 0; round < 40; ++round) {
    Project p = new_project("x.png", {{1, 1}});
    p.name = text();
    p.grid_cell_m = f32();
    p.requirements = {f32(), f32(), f32()};
    p.settings = {rng() % 2 ? PathLossModel(FreeSpace{})
                            : PathLossModel(LogDistance{PerBand{{f32(), f32(), f32()}}, f32()}),
                  f32(), f32(), f32()};
    // Two 32-bit draws fill the 64-bit count, so values beyond what a double holds exactly are
    // tested. Here and below, the number after `rng() %` in an enum cast is the count of that
    // enum's values; a new value is not covered until it is raised.
    p.survey_settings = {{InterpolationMethod(rng() % 2), f32(), (uint64_t{rng()} << 32) | rng(), f32()},
                         {text(), text()},
                         f32()};
    p.cross_floor = rng() % 2;
    for (Material& m : p.materials.materials) {
      m.attenuation = PerBand{{f32(), f32(), f32()}};
      m.thickness_cm = rng() % 2 ? std::optional<float>(f32()) : std::nullopt;
      m.name = text();
    }
    const int floors = 1 + static_cast<int>(rng() % 3);
    for (int f = 1; f < floors; ++f) insert_floor(p, static_cast<std::size_t>(f), Floor{});
    set_active_floor(p, rng() % static_cast<unsigned>(floors));
    // Runs on across floors, so no two access points in the project share an id.
    uint32_t next_id = 1;
    for (int f = 0; f < floors; ++f) {
      // Walls, access points, surveys, plan and floor info are set through the active floor, so
      // each floor has to be made active before it is filled.
      set_active_floor(p, static_cast<std::size_t>(f));
      p.floor_info = {text(), f32(), f32(), vec2()};
      p.plan = {static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng()),
                rng() % 2 ? std::optional<Calibration>(Calibration{vec2(), vec2(), f32()}) : std::nullopt};
      for (int w = static_cast<int>(rng() % 3); w > 0; --w)
        p.walls.push_back({{vec2(), vec2()},
                           static_cast<uint32_t>(rng()),
                           rng() % 2 ? std::optional<float>(f32()) : std::nullopt});
      for (int a = static_cast<int>(rng() % 3); a > 0; --a) {
        AccessPoint ap{next_id++, text(), text(),           text(),         vec2(),
                       f32(),     f32(),  Mount(rng() % 2), {f32(), f32()}, {}};
        for (int r = static_cast<int>(rng() % 3); r > 0; --r)
          ap.radios.push_back({{Band(rng() % 3), static_cast<uint16_t>(rng()), ChannelWidth(rng() % 5)},
                               f32(),
                               f32(),
                               rng() % 2 == 0});
        p.aps.push_back(ap);
      }
      for (int s = static_cast<int>(rng() % 2); s > 0; --s) {
        Survey sv{text(), text(), {}};
        for (int m = static_cast<int>(rng() % 3); m > 0; --m) {
          Measurement me{static_cast<uint32_t>(rng()),
                         vec2(),
                         static_cast<int64_t>((uint64_t{rng()} << 32) | rng()),
                         {}};
          for (int r = static_cast<int>(rng() % 3); r > 0; --r)
            me.readings.push_back(
                {text(), text(), f32(), static_cast<uint32_t>(rng()), SecurityKind(rng() % 8)});
          sv.measurements.push_back(me);
        }
        p.surveys.push_back(sv);
      }
    }
    // Leaves a random floor active before the write, so a stored index other than 0 is tested as
    // well.
    set_active_floor(p, rng() % static_cast<unsigned>(floors));

    const std::string first = project_text(p);
    auto back = open_text(first);
    ASSERT_TRUE(back.ok()) << describe_file_error(back.error());
    // Float equality treats -0.0 and 0.0 as the same, so this check alone would miss a lost sign.
    // Comparing the text written a second time catches it.
    EXPECT_EQ(back->project, p) << "round " << round;
    EXPECT_EQ(project_text(back->project), first) << "round " << round;
  }
}

TEST(ProjectJson, NumbersThatCannotBeReadBackFailTheSave) {
  struct Case {
    void (*spoil)(Project&);
    const char* message;
  };
  // The message names the member and its full path, with list positions counted from 0: in the
  // last case the second SSID is the bad one, hence `ssids[1]`. A byte of 0xff cannot occur in
  // UTF-8, and 0xc3 alone is the start of a two-byte character with no second byte.
  const Case cases[] = {
      {[](Project& p) { p.aps[0].height_m = NAN; },
       "cannot save member `height_m` (project.floors[0].aps[0].height_m): NaN is not a finite number"},
      {[](Project& p) { p.grid_cell_m = INFINITY; },
       "cannot save member `grid_cell_m` (project.grid_cell_m): an infinity is not a finite number"},
      {[](Project& p) { p.surveys[0].measurements[0].readings[0].rssi = -INFINITY; },
       "cannot save member `rssi` (project.floors[0].surveys[0].measurements[0].readings[0].rssi): "
       "an infinity is not a finite number"},
      {[](Project& p) { p.surveys[0].measurements[0].readings[0].ssid.assign(1, static_cast<char>(0xff)); },
       "cannot save member `ssid` (project.floors[0].surveys[0].measurements[0].readings[0].ssid): "
       "the text is not valid UTF-8"},
      {[](Project& p) {
         p.survey_settings.ssids = {"ok", "\xc3"};
       },
       "cannot save member `ssids` (project.survey_settings.ssids[1]): the text is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    // A fresh sample for each case, so that only one value is bad and the reported path is
    // unambiguous.
    Project p = sample_project();
    c.spoil(p);
    auto text = project_json_text(project_to_repr(p));
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error(), FileError::json(c.message));
  }
  // An optional thickness that is not finite is written as null and reads back as absent.
  Project p = sample_project();
  // This wall starts with a thickness of 12.5, so its absence after reading comes from the NaN.
  // Unlike the required numbers above, an optional one does not stop the save.
  p.walls[1].thickness_cm = NAN;
  auto back = open_text(project_text(p));
  ASSERT_TRUE(back.ok());
  EXPECT_FALSE(back->project.walls[1].thickness_cm);
}

TEST(ProjectJson, SourceInfo) {
  // `same_as` is left out when unset, while 0 is a real value and is written, so the two stay
  // distinct.
  EXPECT_EQ(source_info_text({2, std::nullopt}), R"({"page":2})");
  EXPECT_EQ(source_info_text({1, 0}), R"({"page":1,"same_as":0})");
  // A left-out page reads as 0, a null `same_as` as unset, and an unknown member is ignored. The
  // next line gives the same record as an array in member order.
  EXPECT_EQ(*read_source_info(R"({"same_as":null,"x":1})"), (SourceInfo{0, std::nullopt}));
  EXPECT_EQ(*read_source_info("[3, 1]"), (SourceInfo{3, 1}));
  // Columns point at the last character of the offending token: `{"page":-1` is 10 characters
  // long. For the repeated key below, `{"page":1,"page"` is 16.
  EXPECT_EQ(
      describe_file_error(read_source_info(R"({"page":-1})").error()),
      describe_file_error(FileError::json("invalid value: integer `-1`, expected u64 at line 1 column 10")));
  EXPECT_EQ(read_source_info(R"({"page":1,"page":2})").error(),
            FileError::json("duplicate field `page` at line 1 column 16"));
  EXPECT_EQ(read_source_info(R"("x")").error(),
            FileError::json("invalid type: string \"x\", expected struct SourceInfo at line 1 column 3"));
}

}  // namespace
}  // namespace varnoke
