/*
 * Feeds hand-built netlink attributes to the parsers for scan entries and interfaces and compares
 * the whole result, or its absence. The attribute constants are joined by cat into a message, and
 * each case leaves out, reorders, resizes or damages one part. The expected entries are copies of
 * one full entry with single fields changed, so a new field in WlanBssEntry has to be set there
 * first.
 */
#include "nl80211_parse.hpp"

#include <linux/nl80211.h>

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <optional>

namespace varnoke {
namespace {

using Bytes = std::vector<uint8_t>;

// One netlink attribute as the kernel lays it out: length, type, payload,
// padding to 4 bytes.
Bytes attr(uint16_t type, const Bytes& payload) {
  // Rounds the payload up to a multiple of 4: a 5-byte payload takes 8 bytes, 12 with the header.
  Bytes out(4 + ((payload.size() + 3) & ~std::size_t{3}), 0);
  // The length field counts header and payload but not the padding, so it is 9 for that 5-byte
  // payload.
  const uint16_t len = static_cast<uint16_t>(4 + payload.size());
  std::memcpy(out.data(), &len, 2);
  std::memcpy(out.data() + 2, &type, 2);
  std::copy(payload.begin(), payload.end(), out.begin() + 4);
  return out;
}
// Copies the value in the host's byte order, which is what netlink uses for these integers. T sets
// the payload width, and the wrong-size cases rely on that.
template <typename T>
Bytes le(T v) {
  Bytes b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kBssid = attr(NL80211_BSS_BSSID, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e});
const Bytes kFreq = attr(NL80211_BSS_FREQUENCY, le<uint32_t>(5180));
// The attribute counts hundredths of a dBm, so -6150 becomes -61.5.
const Bytes kSignal = attr(NL80211_BSS_SIGNAL_MBM, le<int32_t>(-6150));
const Bytes kAge = attr(NL80211_BSS_SEEN_MS_AGO, le<uint32_t>(120));
const Bytes kCap = attr(NL80211_BSS_CAPABILITY, le<uint16_t>(0x0011));
const Bytes kIes = attr(NL80211_BSS_INFORMATION_ELEMENTS, {0, 3, 'L', 'a', 'b'});
const Bytes kBeaconIes = attr(NL80211_BSS_BEACON_IES, {0, 6, 'B', 'e', 'a', 'c', 'o', 'n'});

TEST(Nl80211Bss, AttributesToEntryOrSkipped) {
  WlanBssEntry full;
  full.bssid = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  full.ssid = "Lab";
  full.rssi_dbm = -61.5f;
  full.frequency_khz = 5180000;
  full.capability = 0x0011;
  full.ies = {0, 3, 'L', 'a', 'b'};
  full.age_ms = 120;
  WlanBssEntry beacon = full;
  beacon.ssid = "Beacon";
  beacon.ies = {0, 6, 'B', 'e', 'a', 'c', 'o', 'n'};
  WlanBssEntry offset = full;
  // 5180 MHz is 5180000 kHz, and the offset attribute adds its 500 kHz on top.
  offset.frequency_khz = 5180500;
  WlanBssEntry bare = full;
  bare.ssid.clear();
  bare.ies.clear();
  bare.capability = 0;

  // An unspecified signal has no dBm value, so the entry is kept with rssi_dbm at 0 and the flag
  // set; the 80 from the attribute is not carried over.
  WlanBssEntry unitless = bare;
  unitless.rssi_dbm = 0;
  unitless.unitless_signal = true;

  Bytes longer_than_message = cat({kBssid, kFreq, kSignal, kAge, kCap, kIes});
  // kIes must stay last here: it takes 4 + 5 bytes plus 3 of padding, so size - 12 is the low byte
  // of its length on a little-endian host.
  longer_than_message[longer_than_message.size() - 12] = 0xF0;  // the IE attribute claims 240 bytes
  struct Case {
    const char* name;
    Bytes attrs;
    std::optional<WlanBssEntry> entry;
  };
  // BSSID, frequency, a signal and an age are required; capability and elements may be missing. An
  // attribute that is present with the wrong size drops the entry even when it is optional, as the
  // 1-byte capability shows. Bytes left over after the last attribute drop it too.
  const Case cases[] = {
      {"full", cat({kBssid, kFreq, kSignal, kAge, kCap, kIes}), full},
      {"order does not matter", cat({kIes, kCap, kAge, kSignal, kFreq, kBssid}), full},
      {"probe response elements win", cat({kBssid, kFreq, kSignal, kAge, kCap, kBeaconIes, kIes}), full},
      {"beacon elements when no others", cat({kBssid, kFreq, kSignal, kAge, kCap, kBeaconIes}), beacon},
      {"frequency offset in kHz",
       cat({kBssid, kFreq, attr(NL80211_BSS_FREQUENCY_OFFSET, le<uint32_t>(500)), kSignal, kAge, kCap, kIes}),
       offset},
      {"no elements, no capability", cat({kBssid, kFreq, kSignal, kAge}), bare},
      {"unknown attributes ignored", cat({kBssid, attr(200, {1, 2, 3}), kFreq, kSignal, kAge}), bare},
      {"5-byte BSSID", cat({attr(NL80211_BSS_BSSID, {1, 2, 3, 4, 5}), kFreq, kSignal, kAge}), std::nullopt},
      {"7-byte BSSID", cat({attr(NL80211_BSS_BSSID, {1, 2, 3, 4, 5, 6, 7}), kFreq, kSignal, kAge}),
       std::nullopt},
      {"no BSSID", cat({kFreq, kSignal, kAge}), std::nullopt},
      {"no frequency", cat({kBssid, kSignal, kAge}), std::nullopt},
      {"no signal", cat({kBssid, kFreq, kAge}), std::nullopt},
      {"only an unspecified signal", cat({kBssid, kFreq, attr(NL80211_BSS_SIGNAL_UNSPEC, {80}), kAge}),
       unitless},
      {"dBm wins over an unspecified signal",
       cat({kBssid, kFreq, attr(NL80211_BSS_SIGNAL_UNSPEC, {80}), kSignal, kAge}), bare},
      {"2-byte unspecified signal", cat({kBssid, kFreq, attr(NL80211_BSS_SIGNAL_UNSPEC, {80, 0}), kAge}),
       std::nullopt},
      {"no age", cat({kBssid, kFreq, kSignal}), std::nullopt},
      {"2-byte frequency", cat({kBssid, attr(NL80211_BSS_FREQUENCY, le<uint16_t>(5180)), kSignal, kAge}),
       std::nullopt},
      {"8-byte signal", cat({kBssid, kFreq, attr(NL80211_BSS_SIGNAL_MBM, le<int64_t>(-6150)), kAge}),
       std::nullopt},
      {"1-byte capability", cat({kBssid, kFreq, kSignal, kAge, attr(NL80211_BSS_CAPABILITY, {0x11})}),
       std::nullopt},
      {"attribute longer than the message", longer_than_message, std::nullopt},
      {"trailing bytes", cat({kBssid, kFreq, kSignal, kAge, Bytes{4, 0}}), std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_bss_attributes(c.attrs), c.entry) << c.name;
}

TEST(Nl80211Bss, SsidTakenFromTheFirstSsidElement) {
  // Three elements: id 1 with one byte, an SSID of four zero bytes, then the SSID "no". The zeros
  // do not make the parser move on to the later name, and they are kept raw.
  const Bytes ies = attr(NL80211_BSS_INFORMATION_ELEMENTS, {1, 1, 0x82, 0, 4, 0, 0, 0, 0, 0, 2, 'n', 'o'});
  auto e = parse_bss_attributes(cat({kBssid, kFreq, kSignal, kAge, ies}));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->ssid, std::string(4, '\0'));  // hidden: decoded later to ""
}

TEST(Nl80211Interface, StationsWithAnIndexOnly) {
  // The + 1 includes the terminating zero, which the parser requires: the case without it yields
  // no adapter.
  auto name = [](const char* n) { return attr(NL80211_ATTR_IFNAME, Bytes(n, n + std::strlen(n) + 1)); };
  const Bytes station = attr(NL80211_ATTR_IFTYPE, le<uint32_t>(NL80211_IFTYPE_STATION));
  struct Case {
    const char* label;
    Bytes attrs;
    std::optional<WlanAdapter> adapter;
  };
  // Index 0 is treated like a missing index. A missing name is no reason to skip the interface: a
  // label is made from the index instead.
  const Case cases[] = {
      {"station", cat({attr(NL80211_ATTR_IFINDEX, le<uint32_t>(3)), name("wlp2s0"), station}),
       WlanAdapter{3, "wlp2s0"}},
      {"access point",
       cat({attr(NL80211_ATTR_IFINDEX, le<uint32_t>(3)), name("wlan1"),
            attr(NL80211_ATTR_IFTYPE, le<uint32_t>(NL80211_IFTYPE_AP))}),
       std::nullopt},
      {"no index (P2P device)", cat({name("p2p-dev-wlan0"), station}), std::nullopt},
      {"index 0", cat({attr(NL80211_ATTR_IFINDEX, le<uint32_t>(0)), station}), std::nullopt},
      {"name without its terminator",
       cat({attr(NL80211_ATTR_IFINDEX, le<uint32_t>(3)), attr(NL80211_ATTR_IFNAME, {'w', 'l'}), station}),
       std::nullopt},
      {"no name", cat({attr(NL80211_ATTR_IFINDEX, le<uint32_t>(7)), station}), WlanAdapter{7, "interface 7"}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_interface_attributes(c.attrs), c.adapter) << c.label;
}

}  // namespace
}  // namespace varnoke
