/*
 * Checks the simulated scanner from its parts upward: the random generator, BSSID and channel
 * frequency, the pure step from prediction to reading, then whole scans. A scan takes the
 * predicted power of each enabled radio, adds a random draw scaled to 4 dB and keeps what is
 * strong enough. All radios of a scan draw from one generator, so the order and number of draws
 * are part of the behavior.
 */
#include <varnoke/scan/simulated.hpp>

#include <varnoke/core/predict.hpp>

#include <gtest/gtest.h>

#include <optional>

namespace varnoke {
namespace {

Radio radio(Band band, uint16_t number, float tx_power, bool enabled = true) {
  Radio r;
  r.channel = {band, number, ChannelWidth::Mhz20};
  r.tx_power = tx_power;
  r.enabled = enabled;
  return r;
}
AccessPoint ap(uint32_t id, std::vector<Radio> radios) {
  AccessPoint a;
  a.id = id;
  a.position = {2, 3};
  a.height_m = 2.5f;
  a.radios = std::move(radios);
  return a;
}
// The default point is 4 m from where ap() puts its access points, with no walls between. A failed
// scan is recorded and returns an empty list, so the calling test keeps running.
std::vector<BssReading> scan(std::vector<AccessPoint> aps, uint64_t seed, float x = 6, float y = 3) {
  auto s = new_simulated_scanner(std::move(aps), {}, {}, PropagationSettings{}, seed);
  ScanResult r = s->scan(x, y);
  EXPECT_TRUE(r.ok());
  return r.ok() ? r.value() : std::vector<BssReading>{};
}
std::vector<float> rssis(const std::vector<BssReading>& readings) {
  std::vector<float> out;
  for (const BssReading& r : readings) out.push_back(r.rssi);
  return out;
}

TEST(SimRng, MmixStepsAndBoxMuller) {
  SimRng rng{5};
  EXPECT_EQ(rng.uniform(), 0.8032112348503907);
  EXPECT_EQ(rng.uniform(), 0.14024217323143096);
  EXPECT_EQ(rng.state, 2587011477941047999ULL);
  SimRng again{5};
  // One normal draw uses up two uniform ones, here the two values above: sqrt(-2 ln 0.8032) *
  // cos(2 pi * 0.1402) is about 0.4212.
  EXPECT_EQ(again.normal(), 0.42121297121047974f);
  // A state whose draw would be 0 is raised so the logarithm stays finite.
  SimRng zero{0};
  zero.state = 11066951453180645397ULL;  // its next state is 0
  EXPECT_EQ(zero.uniform(), 1e-12);
}

TEST(SimulatedBssid, UniqueAndWellFormed) {
  struct Case {
    uint32_t id;
    uint64_t radio;
    const char* bssid;  // nullptr: no reading
  };
  // After the fixed 02 come the four id bytes, high byte first, then the radio index with its hex
  // digits swapped: 1 gives 10, and 16 (0x10) gives 01. Index 256 does not fit in one byte, so it
  // has no address.
  const Case cases[] = {
      {0x012345, 0, "02:00:01:23:45:00"},
      {0x012345, 1, "02:00:01:23:45:10"},
      {0x012345, 15, "02:00:01:23:45:f0"},
      {0x012345, 16, "02:00:01:23:45:01"},
      {0x012345, 17, "02:00:01:23:45:11"},
      {0x012345, 255, "02:00:01:23:45:ff"},
      {0x012345, 256, nullptr},
      {0, 0, "02:00:00:00:00:00"},
      {0x00FFFFFF, 2, "02:00:ff:ff:ff:20"},
      {0x01000000, 0, "02:01:00:00:00:00"},
      {0xFFFFFFFF, 3, "02:ff:ff:ff:ff:30"},
  };
  for (const Case& c : cases) {
    auto got = simulated_bssid(c.id, c.radio);
    if (c.bssid)
      EXPECT_EQ(got, std::optional<std::string>(c.bssid)) << c.id << "/" << c.radio;
    else
      EXPECT_EQ(got, std::nullopt) << c.id << "/" << c.radio;
  }
}

TEST(SimulatedReading, FrequencyOfTheChannel) {
  struct Case {
    Band band;
    uint16_t number;
    uint32_t mhz;
  };
  // Channels are 5 MHz apart, counted from 2407, 5000 and 5950 MHz: channel 36 is 5000 + 180 =
  // 5180. Channel 14 is the exception at 2484, where the rule would give 2477.
  const Case cases[] = {{Band::G2_4, 14, 2484}, {Band::G2_4, 6, 2437}, {Band::G2_4, 1, 2412},
                        {Band::G5, 36, 5180},   {Band::G5, 165, 5825}, {Band::G6, 1, 5955},
                        {Band::G6, 233, 7115}};
  for (const Case& c : cases) EXPECT_EQ(simulated_frequency_mhz({c.band, c.number}), c.mhz) << c.number;
}

TEST(SimulatedReading, ThresholdsOfThePureStep) {
  struct Case {
    float pred;
    float draw;
    std::optional<float> rssi;
  };
  // The sum pred + 4 * draw is rounded first, then capped at -20 and dropped below -92. So -60.3 -
  // 2 = -62.3 gives -62, -21 + 2 = -19 is capped to -20, and -92.4 survives because it rounds to
  // -92.
  const Case cases[] = {
      {-60.0f, 0.0f, -60.0f},       {-60.0f, 1.0f, -56.0f},       {-60.3f, -0.5f, -62.0f},
      {-10.0f, 0.0f, -20.0f},       {-21.0f, 0.5f, -20.0f},       {-92.0f, 0.0f, -92.0f},
      {-92.4f, 0.0f, -92.0f},       {-92.5f, 0.0f, std::nullopt},  // halves away from zero: -93
      {-93.0f, 0.0f, std::nullopt}, {-100.0f, 2.0f, -92.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pred);
    auto r = simulated_reading(0x012345, 1, {Band::G5, 36}, c.pred, c.draw, 4.0f);
    ASSERT_EQ(r.has_value(), c.rssi.has_value());
    if (!r) continue;
    EXPECT_EQ(*r,
              (BssReading{"02:00:01:23:45:10", "Varnoke-Sim", *c.rssi, 5180, SecurityKind::Wpa2Personal}));
  }
  // -50 is strong enough, but radio index 256 has no BSSID, so there is no reading.
  EXPECT_EQ(simulated_reading(1, 256, {Band::G5, 36}, -50, 0, 4), std::nullopt);
}

TEST(SimulatedScanner, EmptyDesignsGiveNoReadings) {
  EXPECT_TRUE(scan({}, 1).empty());
  EXPECT_TRUE(scan({ap(1, {radio(Band::G5, 36, 20, false)}), ap(2, {})}, 1).empty());
  auto s = new_simulated_scanner({}, {}, {}, PropagationSettings{}, 1);
  EXPECT_STREQ(s->name(), "Simulated (prediction + random fading)");
}

TEST(SimulatedScanner, ReadingsFollowThePredictionAndTheDraws) {
  const std::vector<AccessPoint> design = {ap(0x012345, {radio(Band::G2_4, 6, 18), radio(Band::G5, 36, 20)}),
                                           ap(7, {radio(Band::G6, 1, 20)})};
  const std::vector<BssReading> got = scan(design, 1700000000123ULL);
  ASSERT_EQ(got.size(), 3u);
  // The scanner sets the lowest bit of its seed, so this generator must do the same to follow it
  // draw for draw. It is also why seeds 4 and 5 below agree.
  SimRng rng{1700000000123ULL | 1};
  const WallIndex walls;
  WallStamps stamps;
  std::size_t k = 0;
  // Must visit access points and radios in the scanner's order, since each normal() call advances
  // the shared generator.
  for (const AccessPoint& a : design)
    for (std::size_t i = 0; i < a.radios.size(); ++i) {
      const float pred = received_power_at(a, a.radios[i], 6, 3, walls, PropagationSettings{}, stamps);
      EXPECT_EQ(got[k++], simulated_reading(a.id, i, a.radios[i].channel, pred, rng.normal(), 4.0f));
    }
  EXPECT_EQ(got[0].bssid, "02:00:01:23:45:00");
  EXPECT_EQ(got[1].bssid, "02:00:01:23:45:10");
  EXPECT_EQ(got[2].frequency_mhz, 5955u);

  // The same seed draws the same fading; seeds 4 and 5 are one generator state.
  EXPECT_EQ(scan(design, 1700000000123ULL), got);
  EXPECT_EQ(scan(design, 4), scan(design, 5));
  EXPECT_NE(rssis(scan(design, 4)), rssis(scan(design, 7)));
}

TEST(SimulatedScanner, DrawsPerEnabledRadioWhetherHeardOrNot) {
  const Radio a = radio(Band::G5, 36, 20), c = radio(Band::G5, 44, 20);
  const auto with_disabled = scan({ap(1, {a, radio(Band::G5, 40, 20, false), c})}, 99);
  const auto without = scan({ap(1, {a, c})}, 99);
  EXPECT_EQ(rssis(with_disabled), rssis(without));
  // The disabled radio takes no draw but keeps its index, so the second reading still carries
  // radio index 2, written as 20.
  EXPECT_EQ(with_disabled[1].bssid, "02:00:00:00:01:20");

  // A radio too weak to be heard still takes its two draws.
  const auto weak_between = scan({ap(1, {a, radio(Band::G5, 40, -150), c})}, 99);
  const auto strong_between = scan({ap(1, {a, radio(Band::G5, 40, 20), c})}, 99);
  ASSERT_EQ(weak_between.size(), 2u);
  ASSERT_EQ(strong_between.size(), 3u);
  // Both are radio c at index 2. If the unheard radio skipped its draws, c would get that radio's
  // fading in the first scan and the two would differ.
  EXPECT_EQ(weak_between[1], strong_between[2]);
}

}  // namespace
}  // namespace varnoke
