/*
 * Checks how survey readings become signal rasters. Hand-made and seeded random surveys go through
 * measured_grids, which groups readings into radios by radio_group_key, takes one sample per radio
 * and point, and spreads the samples over a grid, with has_data marking the covered cells. Small
 * tables of cases pin the channel, key, filter and clamping rules; a larger test rebuilds the
 * rasters from build_neighbor_table and apply_weights and compares them exactly. The rest covers
 * thread count, reused storage and best_measured_rssi, which looks at a single point without a
 * grid.
 */
#include <varnoke/core/measured.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <tuple>

#include <gtest/gtest.h>

#include <varnoke/core/parallel.hpp>

#include "special_floats.hpp"

namespace varnoke {
namespace {

using test::kNaN;

// The parameters are ordered for short calls, with the network name last so it can be left out;
// the braces put them back into the field order of BssReading.
BssReading reading(std::string bssid, uint32_t mhz, float rssi, std::string ssid = "office") {
  return {std::move(bssid), std::move(ssid), rssi, mhz, SecurityKind::Wpa2Personal};
}

Measurement point(uint32_t id, Vec2 pos, std::vector<BssReading> readings) {
  return {id, pos, 0, std::move(readings)};
}

// A 10 x 10 m grid of 1 m cells; cell (col, row) has its centre at (col + 0.5, row + 0.5).
const GridSpec kGrid{{0.0f, 0.0f}, 10, 10, 1.0f};

// The casts truncate, so (2.5, 2.5) gives row 2, column 2 and index 2 * 10 + 2 = 22. This holds
// because kGrid starts at the origin with 1 m cells; coordinates must be non-negative and inside
// the grid, as nothing is checked here.
uint64_t cell_at(float x, float y) {
  return static_cast<uint64_t>(y) * kGrid.cols + static_cast<uint64_t>(x);
}

TEST(Measured, FrequenciesSnapToTheNearestValidTwentyMegahertzChannel) {
  struct Case {
    uint32_t mhz;
    std::optional<Channel> channel;
  };
  auto ch = [](Band b, uint16_t n) { return std::optional<Channel>(Channel{b, n, ChannelWidth::Mhz20}); };
  // A 5 GHz number is (MHz - 5000) / 5, so 5160 is number 32 and snaps up to 36, while 5925 is 185
  // and snaps down to 177. Frequencies off the 5 MHz steps, such as 2470 and 5152, give no
  // channel.
  const Case cases[] = {
      {2412, ch(Band::G2_4, 1)}, {2467, ch(Band::G2_4, 12)}, {2484, ch(Band::G2_4, 14)},
      {2470, std::nullopt},      {5160, ch(Band::G5, 36)},   {5340, ch(Band::G5, 64)},
      {5480, ch(Band::G5, 100)}, {5905, ch(Band::G5, 177)},  {5925, ch(Band::G5, 177)},
      {5152, std::nullopt},      {4900, std::nullopt},       {5935, ch(Band::G6, 1)},
      {5955, ch(Band::G6, 1)},   {5960, ch(Band::G6, 1)},    {5965, ch(Band::G6, 1)},
      {7115, ch(Band::G6, 233)}, {7120, std::nullopt},       {0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mhz);
    Survey s;
    s.measurements.push_back(point(1, {2.5f, 2.5f}, {reading("00:11:22:33:44:55", c.mhz, -50.0f)}));
    const auto grids = measured_grids(s, kGrid, MeasuredSettings{});
    // A reading without a channel yields no raster at all, not one with an empty channel. The
    // assertion also protects the index 0 below.
    ASSERT_EQ(grids.rasters.size(), c.channel ? 1u : 0u);
    if (c.channel) {
      EXPECT_EQ(grids.rasters[0].channel, *c.channel);
    }
  }
  // The raw number is not snapped: 5935 MHz is 6 GHz number 2, 5160 MHz is 32.
  EXPECT_EQ(channel_of_frequency(5935), (std::pair{Band::G6, uint16_t{2}}));
  EXPECT_EQ(channel_of_frequency(5160), (std::pair{Band::G5, uint16_t{32}}));
}

TEST(Measured, GroupKeyMasksTheAnnouncedNetworksOfOneRadio) {
  struct Case {
    const char* bssid;
    uint32_t mhz;
    const char* key;
  };
  // Masking clears bit 0x02 of the first byte and replaces the last hex digit by x: AA is 10101010
  // in binary and becomes a8, and 02 becomes 00. Pieces between colons are read as hex numbers and
  // printed again with two digits, so "+0aa" also ends as a8. Unless exactly six bytes come out,
  // the address stays unmasked in the key.
  const Case cases[] = {
      {"AA:BB:CC:DD:EE:F3", 5180, "5180|a8:bb:cc:dd:ee:fx"},
      {"aa:bb:cc:dd:ee:f3", 5180, "5180|a8:bb:cc:dd:ee:fx"},
      {"00:11:22:33:44:50", 2437, "2437|00:11:22:33:44:5x"},
      {"02:11:22:33:44:5f", 2437, "2437|00:11:22:33:44:5x"},
      {"+0aa:0ff:1:2:3:4", 2412, "2412|a8:ff:01:02:03:0x"},
      {"00::11:22:33:44:55", 2412, "2412|00:11:22:33:44:5x"},    // empty piece skipped
      {"00:11:22:33:44:55:zz", 2412, "2412|00:11:22:33:44:5x"},  // unreadable piece skipped
      {"100:11:22:33:44:55", 2412, "2412|100:11:22:33:44:55"},   // 0x100 is no byte: five left
      {"00:11:22:33:44:55:66", 2412, "2412|00:11:22:33:44:55:66"},
      {"001122334455", 2412, "2412|001122334455"},
      {"00-11-22-33-44-55", 2412, "2412|00-11-22-33-44-55"},
      {"", 2412, "2412|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bssid);
    EXPECT_EQ(radio_group_key(reading(c.bssid, c.mhz, -50.0f)), c.key);
  }
}

// Raster order is part of the contract: ap ids count up from 1 in the order in which new keys turn
// up, going through the points and then through the readings of each point.
TEST(Measured, ReadingsFormRadiosInOrderOfFirstAppearance) {
  struct Case {
    const char* name;
    std::vector<BssReading> first, second;
    std::vector<Channel> channels;  // one per raster, in ap-id order
  };
  const Channel c6{Band::G2_4, 6, ChannelWidth::Mhz20};
  const Channel c36{Band::G5, 36, ChannelWidth::Mhz20};
  // In the second case point 2 lists 5180 before 2437, yet channel 6 stays first because point 1
  // already brought in the 2437 key. The first case also shows that a different network name does
  // not split a radio.
  const Case cases[] = {
      {"networks of one radio",
       {reading("00:11:22:33:44:50", 2437, -50.0f)},
       {reading("02:11:22:33:44:5f", 2437, -60.0f, "guest")},
       {c6}},
      {"one bssid on two frequencies",
       {reading("00:11:22:33:44:50", 2437, -50.0f)},
       {reading("00:11:22:33:44:50", 5180, -60.0f), reading("00:11:22:33:44:50", 2437, -55.0f)},
       {c6, c36}},
      {"first appearance decides",
       {reading("00:11:22:33:44:50", 5180, -50.0f)},
       {reading("00:11:22:33:44:50", 2437, -60.0f)},
       {c36, c6}},
      {"letter case",
       {reading("AA:BB:CC:DD:EE:01", 2437, -50.0f)},
       {reading("aa:bb:cc:dd:ee:02", 2437, -50.0f)},
       {c6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Survey s;
    s.measurements.push_back(point(1, {2.5f, 2.5f}, c.first));
    s.measurements.push_back(point(2, {6.5f, 6.5f}, c.second));
    const auto grids = measured_grids(s, kGrid, MeasuredSettings{});
    ASSERT_EQ(grids.rasters.size(), c.channels.size());
    for (std::size_t i = 0; i < c.channels.size(); ++i) {
      // Each measured radio stands as an access point of its own, so the radio index stays 0 and
      // the ap id alone tells the rasters apart.
      EXPECT_EQ(grids.rasters[i].ap_id, i + 1);
      EXPECT_EQ(grids.rasters[i].radio_index, 0u);
      EXPECT_FALSE(grids.rasters[i].fingerprint.has_value());
      EXPECT_EQ(grids.rasters[i].channel, c.channels[i]);
    }
  }
}

TEST(Measured, SamplesKeepTheStrongestReadingButNeverDropBelowTheMissingValue) {
  // Cells on a point take that point's sample exactly.
  Survey s;
  // All three addresses mask to 00:11:22:33:44:5x and so feed one sample: the larger of -70 and
  // -58 wins, and the NaN does not displace it.
  s.measurements.push_back(
      point(1, {2.5f, 2.5f},
            {reading("00:11:22:33:44:50", 2437, -70.0f), reading("00:11:22:33:44:51", 2437, -58.0f),
             reading("00:11:22:33:44:52", 2437, kNaN)}));
  // Weaker than the default missing value of -100, so the sample is lifted to -100. Otherwise a
  // radio heard faintly would rank below one not heard at all.
  s.measurements.push_back(point(2, {6.5f, 2.5f}, {reading("00:11:22:33:44:50", 2437, -105.0f)}));
  // Both the address and the frequency differ from the other points, which makes this the second
  // raster and leaves point 3 without a reading for the first.
  s.measurements.push_back(point(3, {4.5f, 6.5f}, {reading("0a:0b:0c:0d:0e:0f", 5180, -40.0f)}));
  const auto grids = measured_grids(s, kGrid, MeasuredSettings{});
  ASSERT_EQ(grids.rasters.size(), 2u);
  const auto& first = grids.rasters[0].values;
  EXPECT_EQ(first[cell_at(2.5f, 2.5f)], -58.0f);
  EXPECT_EQ(first[cell_at(6.5f, 2.5f)], -100.0f);  // heard at -105 only
  // A point that did not hear the radio still counts as a sample at the missing value, so the
  // exact match holds here too instead of a blend of the other two points.
  EXPECT_EQ(first[cell_at(4.5f, 6.5f)], -100.0f);  // not heard
  EXPECT_EQ(grids.rasters[1].values[cell_at(4.5f, 6.5f)], -40.0f);
  EXPECT_EQ(grids.rasters[1].values[cell_at(2.5f, 2.5f)], -100.0f);
}

TEST(Measured, SsidFilterIsExactAndHiddenNetworksNeedAnEmptyEntry) {
  // An empty list means no filter and keeps all three networks, whereas a list holding one empty
  // string keeps just the hidden one. "OFFICE" matches neither spelling, so nothing is left.
  struct Case {
    std::vector<std::string> ssids;
    std::size_t rasters;
  };
  // Readings: "Office", "office", and a hidden network.
  const Case cases[] = {
      {{}, 3}, {{"Office"}, 1}, {{"OFFICE"}, 0}, {{"Office", "office"}, 2}, {{""}, 1}, {{"", "office"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ssids.size() << " ssids, expect " << c.rasters);
    Survey s;
    // The addresses differ in the first digit of the last byte, which masking keeps. Had they
    // differed in the last digit alone, all three would merge into one radio and the raster counts
    // would say nothing about the filter.
    s.measurements.push_back(point(1, {2.5f, 2.5f},
                                   {reading("00:00:00:00:00:10", 2437, -50.0f, "Office"),
                                    reading("00:00:00:00:00:20", 2437, -50.0f, "office"),
                                    reading("00:00:00:00:00:30", 2437, -50.0f, "")}));
    MeasuredSettings settings;
    settings.ssids = c.ssids;
    const auto grids = measured_grids(s, kGrid, settings);
    EXPECT_EQ(grids.rasters.size(), c.rasters);
    // The mask depends on the points only.
    EXPECT_TRUE(grids.has_data[cell_at(2.5f, 2.5f)]);
  }
}

TEST(Measured, EmptySurveyHasNoRastersNoDataAndTheDefaultVariogram) {
  MeasuredSettings settings;
  settings.interpolation.method = InterpolationMethod::Kriging;
  const auto grids = measured_grids(Survey{}, kGrid, settings);
  EXPECT_TRUE(grids.rasters.empty());
  // The mask has its full size even without points, so callers can index it by cell without asking
  // first whether the survey was empty.
  ASSERT_EQ(grids.has_data.size(), kGrid.cell_count());
  for (uint8_t f : grids.has_data) EXPECT_FALSE(f);
  // Kriging always reports a variogram, here the fallback because there are no samples to fit; the
  // IDW call below reports none.
  EXPECT_EQ(grids.variogram, (Variogram{0.0, 1.0, 10.0}));
  EXPECT_EQ(grids.grid, kGrid);

  settings.interpolation.method = InterpolationMethod::Idw;
  EXPECT_FALSE(measured_grids(Survey{}, kGrid, settings).variogram.has_value());
}

// A seeded survey of `points` points hearing up to `radios` radios.
Survey random_survey(std::size_t points, std::size_t radios, float width, float height, unsigned seed) {
  // A fixed seed repeats the same survey within one standard library, but the distributions may
  // draw other numbers in another, so tests should compare results with each other and not with
  // stored values.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> ux(0.0f, width), uy(0.0f, height), level(-95.0f, -35.0f);
  const uint32_t freqs[] = {2412, 2437, 2462, 5180, 5200, 5500, 5955};
  Survey s;
  for (std::size_t i = 0; i < points; ++i) {
    // Inside braces the two draws run left to right, which keeps x before y; as plain function
    // arguments their order would be open.
    Measurement m{static_cast<uint32_t>(i + 1), {ux(rng), uy(rng)}, 0, {}};
    for (std::size_t r = 0; r < radios; ++r) {
      // Leaves out about a third of the readings, so that points with missing radios occur.
      if (rng() % 3 == 0) continue;
      char bssid[18];
      // The radio number goes into the fifth byte, out of reach of the mask, so each radio keeps
      // its own key. Radio 7 shares 2412 MHz with radio 0 and is told apart by this byte. The
      // buffer fits 17 characters and the terminator, which is enough up to radio 255.
      std::snprintf(bssid, sizeof bssid, "00:aa:bb:cc:%02x:10", static_cast<unsigned>(r));
      m.readings.push_back(reading(bssid, freqs[r % 7], level(rng)));
    }
    s.measurements.push_back(std::move(m));
  }
  return s;
}

TEST(Measured, RastersMatchTheTableAndDoNotDependOnTheThreadCount) {
  const Survey s = random_survey(60, 8, 20.0f, 12.0f, 99);
  const GridSpec grid = GridSpec::for_plan(20.0f, 12.0f, 0.25f);
  for (auto method : {InterpolationMethod::Idw, InterpolationMethod::Kriging}) {
    SCOPED_TRACE(static_cast<int>(method));
    MeasuredSettings settings;
    settings.interpolation.method = method;
    // A short reach leaves some cells without any point nearby, which the gap check at the end of
    // the test relies on.
    settings.interpolation.max_distance_m = 3.0f;
    MeasuredGrids one;
    {
      // The limit lasts until the end of this block, so the second call below runs with the normal
      // thread count.
      ThreadLimit limit(1);
      one = measured_grids(s, grid, settings);
    }
    const MeasuredGrids many = measured_grids(s, grid, settings);
    ASSERT_EQ(one.rasters.size(), 8u);
    EXPECT_EQ(one.has_data, many.has_data);
    EXPECT_EQ(one.variogram, many.variogram);
    EXPECT_EQ(one.variogram.has_value(), method == InterpolationMethod::Kriging);

    // Every raster is apply_weights of the shared table, -150 where the cell has no data.
    std::vector<Vec2> positions;
    for (const auto& m : s.measurements) positions.push_back(m.position);
    // Takes the variogram that measured_grids reported, so that the kriging weights come from the
    // same model and the values can be compared exactly.
    const auto table = build_neighbor_table(grid, positions, settings.interpolation, one.variogram);
    // Series by first appearance of each key, strongest reading per point.
    std::vector<std::string> keys;
    std::vector<std::vector<float>> series;
    for (std::size_t i = 0; i < s.measurements.size(); ++i) {
      for (const auto& rd : s.measurements[i].readings) {
        const std::string key = radio_group_key(rd);
        auto it = std::find(keys.begin(), keys.end(), key);
        if (it == keys.end()) {
          keys.push_back(key);
          // Starting at the missing value does two jobs: points that never hear the radio keep it,
          // and the max below cannot fall under it.
          series.emplace_back(s.measurements.size(), settings.missing_rssi);
          // push_back may have moved the keys, so the iterator has to be taken anew before it is
          // used as an index.
          it = keys.end() - 1;
        }
        float& v = series[static_cast<std::size_t>(it - keys.begin())][i];
        v = std::max(v, rd.rssi);
      }
    }
    ASSERT_EQ(series.size(), one.rasters.size());
    for (std::size_t r = 0; r < one.rasters.size(); ++r) {
      EXPECT_EQ(one.rasters[r].values, many.rasters[r].values);
      for (uint64_t c = 0; c < grid.cell_count(); ++c) {
        // apply_weights returns NaN for a cell without usable points; the raster stores -150 there
        // instead.
        const float v = apply_weights(table, c, series[r]);
        ASSERT_EQ(one.rasters[r].values[c], std::isnan(v) ? -150.0f : v) << "cell " << c;
      }
      // Without these flags the loop would also pass if all cells had data or none had, leaving
      // one of its branches untested.
      bool some_data = false, some_gap = false;
      for (uint64_t c = 0; c < grid.cell_count(); ++c) {
        // The mask is shared by all rasters: a gap must read -150 in each of them, and a cell with
        // data must have neighbours in the table.
        if (!one.has_data[c]) {
          ASSERT_EQ(one.rasters[r].values[c], -150.0f);
          some_gap = true;
        } else {
          ASSERT_FALSE(table.row_empty(c));
          some_data = true;
        }
      }
      EXPECT_TRUE(some_data);
      EXPECT_TRUE(some_gap);
    }
  }
}

// A second call on reused storage (after a larger survey, another method,
// another grid) equals a first call on fresh storage.
TEST(Measured, ReusedStorageEqualsAFreshCall) {
  // The two surveys differ in points and radios, so going from big to small must drop six rasters
  // and shrink the samples, and going back must grow them again.
  const Survey big = random_survey(80, 9, 20.0f, 12.0f, 7);
  const Survey small = random_survey(25, 3, 20.0f, 12.0f, 8);
  const GridSpec fine = GridSpec::for_plan(20.0f, 12.0f, 0.25f);
  const GridSpec coarse = GridSpec::for_plan(20.0f, 12.0f, 0.5f);
  MeasuredSettings idw_settings, kriging_settings;
  kriging_settings.interpolation.method = InterpolationMethod::Kriging;
  struct Step {
    const char* name;
    const Survey* survey;
    GridSpec grid;
    const MeasuredSettings* settings;
  };
  const Step steps[] = {
      {"big kriging fine", &big, fine, &kriging_settings},
      {"small idw coarse", &small, coarse, &idw_settings},
      {"big idw fine", &big, fine, &idw_settings},
      {"small kriging fine", &small, fine, &kriging_settings},
  };
  // Both objects live outside the loop on purpose, so each step starts from what the previous one
  // left behind.
  MeasuredGrids reused;
  MeasuredWorkspace workspace;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    measured_grids(*step.survey, step.grid, *step.settings, reused, workspace);
    const MeasuredGrids fresh = measured_grids(*step.survey, step.grid, *step.settings);
    EXPECT_EQ(reused.grid, fresh.grid);
    EXPECT_EQ(reused.variogram, fresh.variogram);
    EXPECT_EQ(reused.has_data, fresh.has_data);
    ASSERT_EQ(reused.rasters.size(), fresh.rasters.size());
    for (std::size_t r = 0; r < fresh.rasters.size(); ++r) {
      const RadioRaster &a = reused.rasters[r], &b = fresh.rasters[r];
      EXPECT_EQ(a.values, b.values);
      EXPECT_EQ(a.fingerprint, b.fingerprint);
      // These fields need their own check because a raster slot taken over from an earlier step
      // could keep old ids while its values are right.
      EXPECT_EQ(std::tie(a.radio_index, a.ap_id, a.ap_ordinal),
                std::tie(b.radio_index, b.ap_id, b.ap_ordinal));
      EXPECT_EQ(a.channel, b.channel);
    }
  }
}

TEST(Measured, BestReadingFollowsBandFilterAndTotalOrder) {
  struct Case {
    const char* name;
    std::vector<BssReading> readings;
    uint8_t band;
    std::vector<std::string> ssids;
    // No value means that no reading passed the filters, which is different from a very weak one.
    std::optional<float> expected;
  };
  const Case cases[] = {
      {"every band, also without one",
       {reading("a", 2437, -60.0f), reading("b", 5180, -55.0f), reading("c", 4900, -40.0f)},
       kEveryBand,
       {},
       -40.0f},
      {"one band",
       {reading("a", 2437, -60.0f), reading("b", 5180, -55.0f), reading("c", 4900, -40.0f)},
       0,
       {},
       -60.0f},
      {"band without readings", {reading("a", 2437, -60.0f)}, 2, {}, std::nullopt},
      {"no readings", {}, kEveryBand, {}, std::nullopt},
      {"ssid filter", {reading("a", 2437, -60.0f, "x"), reading("b", 2437, -50.0f, "y")}, 0, {"x"}, -60.0f},
      {"negative zero below positive", {reading("a", 2437, -0.0f), reading("b", 2437, 0.0f)}, 0, {}, 0.0f},
  };
  // The reading at 4900 MHz belongs to no channel, yet it wins with -40 when every band is asked
  // for; asking for band 0 drops it along with the 5180 one and leaves -60.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeasuredSettings settings;
    settings.ssids = c.ssids;
    const auto best = best_measured_rssi(point(1, {}, c.readings), settings, c.band);
    ASSERT_EQ(best.has_value(), c.expected.has_value());
    if (best) {
      EXPECT_EQ(*best, *c.expected);
      // -0.0f == 0.0f is true, so the comparison above cannot tell which zero was picked; the sign
      // bit can.
      EXPECT_EQ(std::signbit(*best), std::signbit(*c.expected));
    }
  }
  // NaN of either sign ranks above every number.
  for (float nan : {kNaN, -kNaN}) {
    // Unlike the raster samples, where NaN loses, here it beats -30. The negative NaN matters
    // because the IEEE total order would place it below all numbers.
    const auto best = best_measured_rssi(point(1, {}, {reading("a", 2437, -30.0f), reading("b", 2437, nan)}),
                                         MeasuredSettings{}, 0);
    ASSERT_TRUE(best.has_value());
    EXPECT_TRUE(std::isnan(*best));
  }
}

}  // namespace
}  // namespace varnoke
