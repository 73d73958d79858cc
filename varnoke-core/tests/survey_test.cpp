/*
 * Tests how survey data is cleaned up and summarised. Addresses and security names arrive in many
 * spellings and are reduced to one form or one kind; unusable addresses are refused and unclear
 * security texts become Unknown. The summary tests then group readings from several measurements
 * by address, and list network names sorted and without repeats.
 */
#include <varnoke/core/survey.hpp>

#include <gtest/gtest.h>

namespace varnoke {
namespace {

TEST(Bssid, Normalisation) {
  struct Case {
    const char* text;
    const char* expected;  // nullptr: refused
  };
  // Colons, dashes and dots are dropped wherever they stand, even doubled, and exactly twelve hex
  // digits must remain. Spaces are not separators, so a leading or trailing one refuses the text.
  const Case cases[] = {
      {"AA:BB:CC:DD:EE:FF", "aa:bb:cc:dd:ee:ff"},
      {"aa-bb-cc-dd-ee-ff", "aa:bb:cc:dd:ee:ff"},
      {"aabb.ccdd.eeff", "aa:bb:cc:dd:ee:ff"},
      {"AABBCCDDEEFF", "aa:bb:cc:dd:ee:ff"},
      {"a:abb::ccddeeff", "aa:bb:cc:dd:ee:ff"},
      {"01:23:45:67:89:aB", "01:23:45:67:89:ab"},
      {" aa:bb:cc:dd:ee:ff", nullptr},
      {"aa:bb:cc:dd:ee:ff ", nullptr},
      {"aa:bb:cc:dd:ee", nullptr},
      {"aa:bb:cc:dd:ee:ff:00", nullptr},
      {"gg:bb:cc:dd:ee:ff", nullptr},
      {"", nullptr},
      {":::", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = normalize_bssid(c.text);
    if (c.expected) {
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(*r, c.expected);
    } else {
      EXPECT_FALSE(r.has_value());
    }
  }
}

TEST(Security, Parsing) {
  struct Case {
    const char* text;
    SecurityKind kind;
  };
  // Letter case and separators do not matter, but the remaining text has to match as a whole. A
  // mix such as WPA/WPA2 or an added cipher name gives Unknown and not the nearest kind.
  const Case cases[] = {
      {"", SecurityKind::Unknown},
      {"?", SecurityKind::Unknown},
      {"OPEN", SecurityKind::Open},
      {"none", SecurityKind::Open},
      {"Enhanced Open", SecurityKind::Owe},
      {"WEP", SecurityKind::Wep},
      {"WPA-PSK", SecurityKind::WpaPersonal},
      {"WPA2-PSK", SecurityKind::Wpa2Personal},
      {"wpa2_personal", SecurityKind::Wpa2Personal},
      {"WPA2 Personal", SecurityKind::Wpa2Personal},
      {"WPA3-SAE", SecurityKind::Wpa3Personal},
      {"SAE", SecurityKind::Wpa3Personal},
      {"802.1X", SecurityKind::Enterprise},
      {"WPA2-Enterprise", SecurityKind::Enterprise},
      {"WPA/WPA2", SecurityKind::Unknown},
      {"WPA2-PSK (TKIP)", SecurityKind::Unknown},
      {"wpa2\xC3\xA9", SecurityKind::Wpa2Personal},  // non-ASCII letters dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_security(c.text), c.kind);
  }
  // Stored and shown texts map back to their own kinds.
  for (int k = 0; k <= 7; ++k) {
    auto kind = static_cast<SecurityKind>(k);
    EXPECT_EQ(parse_security(security_key(kind)), kind);
    EXPECT_EQ(parse_security(security_label(kind)), kind);
  }
}

BssReading survey_reading(const char* bssid, const char* ssid, float rssi, uint32_t freq) {
  // Security is the same for each reading, so it plays no part in the summary results.
  return {bssid, ssid, rssi, freq, SecurityKind::Wpa2Personal};
}

TEST(SurveySummaries, NetworksKeepFirstReadingAndBestRssi) {
  Survey s;
  s.measurements.push_back({1, {}, 0, {survey_reading("aa:00:00:00:00:01", "Lab", -70, 5180)}});
  s.measurements.push_back({2,
                            {},
                            0,
                            {survey_reading("aa:00:00:00:00:01", "Lab2", -60, 5200),
                             survey_reading("aa:00:00:00:00:02", "b", -50, 2412),
                             survey_reading("aa:00:00:00:00:03", "", -80, 2412),
                             survey_reading("aa:00:00:00:00:04", "a", -81, 2412)}});
  // Sorting is by the bytes of the name: empty first, then upper case before lower case. Signal
  // plays no part, as b at -50 comes after a at -81.
  auto nets = survey_networks(s);
  ASSERT_EQ(nets.size(), 4u);
  EXPECT_EQ(nets[0].ssid, "");
  EXPECT_EQ(nets[1].ssid, "Lab");
  EXPECT_EQ(nets[2].ssid, "a");
  EXPECT_EQ(nets[3].ssid, "b");
  const NetworkSummary& lab = nets[1];
  // Two readings share this address. Name and frequency stay from the first, while the best signal
  // is the stronger of -70 and -60, even though it came later under another name.
  EXPECT_EQ(lab.frequency_mhz, 5180u);
  EXPECT_EQ(lab.best_rssi, -60.0f);
  EXPECT_EQ(lab.count, 2u);
}

TEST(SurveySummaries, SsidsSortedByByteAndUnique) {
  Survey s;
  s.measurements.push_back(
      {1,
       {},
       0,
       {survey_reading("aa:00:00:00:00:01", "x", -70, 1), survey_reading("aa:00:00:00:00:02", "", -70, 1),
        survey_reading("aa:00:00:00:00:03", "x", -70, 1), survey_reading("aa:00:00:00:00:04", "A", -70, 1)}});
  // The repeated x appears once, and the empty name is kept as an entry of its own.
  EXPECT_EQ(survey_ssids(s), (std::vector<std::string>{"", "A", "x"}));
  EXPECT_TRUE(survey_ssids(Survey{}).empty());
  EXPECT_TRUE(survey_networks(Survey{}).empty());
}

}  // namespace
}  // namespace varnoke
