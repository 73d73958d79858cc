/*
 * Checks the path from raw 802.11 scan data to a BssReading: address and SSID text, frequency, AKM
 * suites, the security kind, merging of readings and the whole entry. The byte builders nest:
 * suites_body lays out a suite list, rsn and wpa wrap it through element, and concat joins
 * elements into the list that classify_security walks. Several cases start from such well-formed
 * bytes and damage them at fixed offsets, so changing a builder's layout silently changes what
 * those cases test.
 */
#include <varnoke/scan/bss.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

namespace varnoke {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// The length field is one byte, so the body must stay within 255 bytes: a longer one would be
// copied whole behind a wrapped length.
Bytes element(uint8_t id, const Bytes& body) {
  Bytes out(body.size() + 2);
  out[0] = id;
  out[1] = static_cast<uint8_t>(body.size());
  std::copy(body.begin(), body.end(), out.begin() + 2);
  return out;
}
// RSN/WPA body: version 1, group CCMP, one pairwise suite, then the AKM list.
Bytes suites_body(std::array<uint8_t, 3> oui, std::initializer_list<uint8_t> akms) {
  // Offsets in this body: version at 0, group suite at 2, pairwise count at 6, the single pairwise
  // suite at 8, AKM count at 12, first AKM suite at 14. Counts are little-endian, low byte first.
  Bytes b = {0x01, 0x00, oui[0], oui[1], oui[2], 0x04, 0x01, 0x00, oui[0], oui[1], oui[2], 0x04};
  b.push_back(static_cast<uint8_t>(akms.size()));
  b.push_back(0x00);
  for (uint8_t t : akms) b.insert(b.end(), {oui[0], oui[1], oui[2], t});
  return b;
}
// Works on its own copy, so the caller's bytes stay whole. n must not exceed the size, because
// resize would then pad with zeros instead of cutting.
Bytes prefix(Bytes b, std::size_t n) {
  b.resize(n);
  return b;
}
constexpr std::array<uint8_t, 3> kRsn = {0x00, 0x0F, 0xAC};
constexpr std::array<uint8_t, 3> kWpa = {0x00, 0x50, 0xF2};
Bytes rsn(std::initializer_list<uint8_t> akms) {
  return element(48, suites_body(kRsn, akms));
}
Bytes wpa(std::initializer_list<uint8_t> akms) {
  // The vendor element carries its OUI and type 1 ahead of the version field, so the suite list
  // sits four bytes deeper than in an RSN element. From there on the two layouts are the same.
  return element(221, concat({{0x00, 0x50, 0xF2, 0x01}, suites_body(kWpa, akms)}));
}

TEST(Bssid, SixLowerCaseHexPairs) {
  const std::array<uint8_t, 6> a = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  const std::array<uint8_t, 6> b = {0xff, 0xAB, 0x00, 0x01, 0x10, 0xfe};
  EXPECT_EQ(format_bssid(a), "00:1a:2b:3c:4d:5e");
  EXPECT_EQ(format_bssid(b), "ff:ab:00:01:10:fe");
}

// The conversion drops the remainder and does not round: 5180500 kHz gives 5180, and 999 kHz gives
// 0.
TEST(Frequency, KilohertzToWholeMegahertz) {
  EXPECT_EQ(khz_to_mhz(2437000), 2437u);
  EXPECT_EQ(khz_to_mhz(5180500), 5180u);
  EXPECT_EQ(khz_to_mhz(999), 0u);
}

TEST(Ssid, DecodingAndTheElementItComesFrom) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"empty is hidden", "", ""},
      {"zero bytes are hidden", std::string(7, '\0'), ""},
      {"plain", "Office-5G", "Office-5G"},
      {"utf-8 kept", "Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"invalid bytes replaced",
       "a\xFF"
       "b\xC3",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},
      {"a zero among text is kept", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"longer than 32 cut", std::string(40, 'x'), std::string(32, 'x')},
      // The cut happens before decoding: a sequence split at byte 32 is replaced.
      {"cut splits a sequence", std::string(31, 'x') + "\xC3\xA9", std::string(31, 'x') + "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_ssid(c.bytes), c.text) << c.name;

  // The SSID element need not come first in the list, but among several SSID elements the first
  // one wins.
  const Bytes ies = concat({element(1, {0x82, 0x84}), element(0, {'H', 'i'}), element(0, {'N', 'o'})});
  EXPECT_EQ(ssid_from_ies(ies), "Hi");
  EXPECT_EQ(ssid_from_ies(element(0, Bytes(40, 'y'))), std::string(32, 'y'));
  EXPECT_EQ(ssid_from_ies(element(1, {0x82})), "");
  // The element still announces three bytes while two remain. The expected result is empty, not
  // the partial "AB".
  Bytes cut = element(0, {'A', 'B', 'C'});
  cut.pop_back();
  EXPECT_EQ(ssid_from_ies(cut), "");
}

TEST(AkmSuites, BoundsAndOuis) {
  struct Case {
    const char* name;
    Bytes body;
    Bytes expected;
  };
  // With a pairwise count of 2 the AKM count moves from offset 12 to 8 + 2 * 4 = 16 and the suite
  // to 18, so a parser that assumes one pairwise suite fails here.
  Bytes two_pairwise = {0x01, 0x00, 0x00, 0x0F, 0xAC, 0x04, 0x02, 0x00, 0x00, 0x0F, 0xAC,
                        0x04, 0x00, 0x0F, 0xAC, 0x02, 0x01, 0x00, 0x00, 0x0F, 0xAC, 0x08};
  Bytes akm_count_past_body = suites_body(kRsn, {2, 8});
  akm_count_past_body[12] = 5;  // five suites announced, two present
  // Seven bytes remain after the AKM count, enough for one whole 4-byte suite. That one is kept
  // and the partial one dropped.
  Bytes last_suite_cut = suites_body(kRsn, {2, 8});
  last_suite_cut.pop_back();
  Bytes huge_pairwise = suites_body(kRsn, {2});
  // 65535 pairwise suites would put the AKM count at 8 + 4 * 65535 = 262148, far beyond this
  // 18-byte body, so the offset must be checked before anything is read there.
  huge_pairwise[6] = 0xFF, huge_pairwise[7] = 0xFF;
  // The two prefix lengths sit just short of a field's end: 11 bytes cut the last byte of the
  // pairwise suite, and 13 leave one byte of the two-byte AKM count.
  const Case cases[] = {
      {"two suites", suites_body(kRsn, {2, 8}), {2, 8}},
      {"two pairwise suites", two_pairwise, {8}},
      {"empty list", suites_body(kRsn, {}), {}},
      {"shorter than 8", {0x01, 0x00, 0x00, 0x0F, 0xAC, 0x04, 0x01}, {}},
      {"pairwise list past the body", prefix(suites_body(kRsn, {2}), 11), {}},
      {"no AKM count", prefix(suites_body(kRsn, {2}), 13), {}},
      {"count past the body", akm_count_past_body, {2, 8}},
      {"last suite cut", last_suite_cut, {2}},
      {"pairwise count 65535", huge_pairwise, {}},
      {"other OUI left out", suites_body(kWpa, {2}), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_akm_suites(c.body, kRsn), c.expected) << c.name;

  Bytes mixed = suites_body(kRsn, {2});
  mixed[13] = 2;  // announce two suites, append one of another OUI
  mixed.insert(mixed.end(), {0x00, 0x50, 0xF2, 0x01});
  // Reading the same bytes for each OUI returns only that OUI's type bytes, and a suite of the
  // other OUI does not end the walk.
  EXPECT_EQ(parse_akm_suites(mixed, kRsn), Bytes{2});
  EXPECT_EQ(parse_akm_suites(mixed, kWpa), Bytes{1});
}

TEST(Security, Classification) {
  struct Case {
    const char* name;
    Bytes ies;
    uint16_t capability;
    SecurityKind kind;
  };
  Bytes rsn_cut = rsn({2});
  // The length byte is rewritten along with the cut, so the element itself is well formed and only
  // its content is short. That is why the result is Unknown: an RSN element was found but names no
  // AKM. An element that overruns the list is not read at all, and the privacy bit decides
  // instead.
  rsn_cut.resize(2 + 9), rsn_cut[1] = 9;  // body ends inside the pairwise list
  Bytes runs_past = concat({rsn({2}), element(221, {0x00, 0x50, 0xF2, 0x01})});
  // The vendor element takes the last six bytes, id first, so its length byte is at size - 5. The
  // walk stops there but keeps the RSN element it has already read.
  runs_past[runs_past.size() - 5] = 200;  // the vendor element claims 200 bytes
  // Precedence these cases fix: an RSN element decides over a WPA one, even when the WPA one alone
  // would mean Enterprise. Within a list 802.1X beats PSK, and PSK beats SAE. The capability
  // matters only when neither element was read; then bit 0x0010 separates Wep from Open. An empty
  // AKM list means Unknown for RSN but WpaPersonal for WPA.
  const Case cases[] = {
      {"no elements, privacy clear", {}, 0x0000, SecurityKind::Open},
      {"no elements, privacy set", {}, 0x0011, SecurityKind::Wep},
      {"one byte", {48}, 0x0010, SecurityKind::Wep},
      {"only an SSID", element(0, {'a'}), 0x0001, SecurityKind::Open},
      {"802.1X", rsn({1}), 0, SecurityKind::Enterprise},
      {"FT-802.1X beats PSK", rsn({2, 3}), 0, SecurityKind::Enterprise},
      {"Suite-B 192", rsn({12}), 0, SecurityKind::Enterprise},
      {"PSK", rsn({2}), 0x0010, SecurityKind::Wpa2Personal},
      {"PSK-SHA256", rsn({6}), 0, SecurityKind::Wpa2Personal},
      {"transition SAE then PSK", rsn({8, 2}), 0, SecurityKind::Wpa2Personal},
      {"SAE", rsn({8}), 0, SecurityKind::Wpa3Personal},
      {"SAE-EXT", rsn({24}), 0, SecurityKind::Wpa3Personal},
      {"OWE", rsn({18}), 0, SecurityKind::Owe},
      {"RSN with an empty list", rsn({}), 0x0010, SecurityKind::Unknown},
      {"RSN cut before the AKM count", rsn_cut, 0x0010, SecurityKind::Unknown},
      {"RSN of other OUI only", element(48, suites_body(kWpa, {2})), 0, SecurityKind::Unknown},
      {"WPA PSK", wpa({2}), 0x0010, SecurityKind::WpaPersonal},
      {"WPA 802.1X", wpa({1}), 0, SecurityKind::Enterprise},
      {"WPA empty list", wpa({}), 0, SecurityKind::WpaPersonal},
      {"RSN and WPA", concat({wpa({1}), rsn({2})}), 0, SecurityKind::Wpa2Personal},
      {"vendor element of another kind", element(221, {0x00, 0x50, 0xF2, 0x04, 1, 2}), 0x10,
       SecurityKind::Wep},
      {"vendor element of 3 bytes", element(221, {0x00, 0x50, 0xF2}), 0, SecurityKind::Open},
      {"last RSN counts", concat({rsn({1}), rsn({8})}), 0, SecurityKind::Wpa3Personal},
      {"elements before a cut one count", runs_past, 0, SecurityKind::Wpa2Personal},
      {"cut RSN is not read", Bytes{48, 30, 1, 0, 0, 0x0F, 0xAC}, 0x10, SecurityKind::Wep},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_security(c.ies, c.capability), c.kind) << c.name;
}

TEST(Merge, ByBssidStrongestWinsInPlace) {
  auto reading = [](const char* bssid, float rssi, const char* ssid, uint32_t mhz) {
    return BssReading{bssid, ssid, rssi, mhz, SecurityKind::Open};
  };
  std::vector<BssReading> r;
  merge_reading(r, reading("aa:00:00:00:00:01", -70, "first", 2412));
  merge_reading(r, reading("aa:00:00:00:00:02", -50, "other", 5180));
  // -65 is stronger than -70, so the whole reading is replaced, SSID and frequency included, while
  // it keeps index 0.
  merge_reading(r, reading("aa:00:00:00:00:01", -65, "second", 5500));
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], reading("aa:00:00:00:00:01", -65, "second", 5500));
  EXPECT_EQ(r[1].bssid, "aa:00:00:00:00:02");

  // Only a strictly stronger reading replaces the stored one, so an equal -65 leaves "second" in
  // place.
  merge_reading(r, reading("aa:00:00:00:00:01", -65, "tie", 2437));
  merge_reading(r, reading("aa:00:00:00:00:01", -80, "weaker", 2437));
  EXPECT_EQ(r[0].ssid, "second");
  // Exact text: another spelling of the same address is another entry.
  merge_reading(r, reading("AA:00:00:00:00:01", -40, "upper", 2437));
  EXPECT_EQ(r.size(), 3u);
}

TEST(Entry, BecomesAReading) {
  WlanBssEntry e;
  e.bssid = {0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  // The SSID ends in a lone UTF-8 lead byte, which shows that the conversion decodes the raw bytes
  // instead of copying them.
  e.ssid = "Caf\xC3";
  e.rssi_dbm = -61.5f;
  e.frequency_khz = 5180500;
  e.capability = 0x0011;
  e.ies = rsn({2});
  EXPECT_EQ(bss_reading_from_entry(e),
            (BssReading{"02:1a:2b:3c:4d:5e", "Caf\xEF\xBF\xBD", -61.5f, 5180, SecurityKind::Wpa2Personal}));
}

}  // namespace
}  // namespace varnoke
