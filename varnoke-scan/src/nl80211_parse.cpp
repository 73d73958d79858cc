/*
 * Decodes the netlink attributes of nl80211 replies and events into a WlanBssEntry, a WlanAdapter
 * or an interface index. The public functions share parse_exact, which first walks the bytes, then
 * lets libnl check sizes against a static policy and fill a table of pointers indexed by attribute
 * type. Those pointers refer to the caller's bytes, so whatever is kept is copied into the result.
 * Malformed input or a missing required attribute gives nullopt.
 */
#include "nl80211_parse.hpp"

#include <linux/nl80211.h>
#include <netlink/attr.h>

#include <string>

namespace varnoke {
namespace {

// Bytes left over once the attributes are walked: more than zero means one
// claims more bytes than there are.
int leftover_bytes(const nlattr* head, int len) {
  const nlattr* pos;
  int rem;
  nla_for_each_attr(pos, head, len, rem) {}
  return rem;
}

template <std::size_t N>
bool parse_exact(nlattr* (&tb)[N], std::span<const uint8_t> attrs, const nla_policy* policy) {
  // libnl wants a mutable head; it only reads.
  auto* head = reinterpret_cast<nlattr*>(const_cast<uint8_t*>(attrs.data()));
  const int len = static_cast<int>(attrs.size());
  if (attrs.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  // A last attribute without its padding gives a negative remainder, which is accepted: 6 bytes
  // less the aligned 8 is -2.
  if (leftover_bytes(head, len) > 0) return false;
  // N comes from the table's own size, so N - 1 is the highest attribute type it can hold.
  return nla_parse(tb, N - 1, head, len, const_cast<nla_policy*>(policy)) == 0;
}

// Each entry is type, minimum and maximum length, so 4, 4 demands exactly four bytes. A maximum of
// 0 sets no upper limit, and types without an entry are not checked.
struct BssPolicy {
  nla_policy p[NL80211_BSS_MAX + 1] = {};
  BssPolicy() {
    p[NL80211_BSS_BSSID] = {NLA_UNSPEC, 6, 6};
    p[NL80211_BSS_FREQUENCY] = {NLA_U32, 4, 4};
    p[NL80211_BSS_FREQUENCY_OFFSET] = {NLA_U32, 4, 4};
    p[NL80211_BSS_CAPABILITY] = {NLA_U16, 2, 2};
    p[NL80211_BSS_SIGNAL_MBM] = {NLA_U32, 4, 4};
    p[NL80211_BSS_SIGNAL_UNSPEC] = {NLA_U8, 1, 1};
    p[NL80211_BSS_SEEN_MS_AGO] = {NLA_U32, 4, 4};
    p[NL80211_BSS_INFORMATION_ELEMENTS] = {NLA_UNSPEC, 0, 0};
    p[NL80211_BSS_BEACON_IES] = {NLA_UNSPEC, 0, 0};
  }
};

struct InterfacePolicy {
  nla_policy p[NL80211_ATTR_MAX + 1] = {};
  InterfacePolicy() {
    p[NL80211_ATTR_IFINDEX] = {NLA_U32, 4, 4};
    p[NL80211_ATTR_IFTYPE] = {NLA_U32, 4, 4};
    // NLA_STRING makes nla_parse reject a name that lacks its closing NUL, on which nla_get_string
    // below depends.
    p[NL80211_ATTR_IFNAME] = {NLA_STRING, 0, 0};
  }
};

std::span<const uint8_t> payload(const nlattr* a) {
  return {static_cast<const uint8_t*>(nla_data(a)), static_cast<std::size_t>(nla_len(a))};
}

}  // namespace

std::optional<WlanBssEntry> parse_bss_attributes(std::span<const uint8_t> attrs) {
  static const BssPolicy policy;
  nlattr* tb[NL80211_BSS_MAX + 1] = {};
  if (!parse_exact(tb, attrs, policy.p)) return std::nullopt;
  if (!tb[NL80211_BSS_BSSID] || !tb[NL80211_BSS_FREQUENCY] || !tb[NL80211_BSS_SEEN_MS_AGO])
    return std::nullopt;
  // NL80211_BSS_SIGNAL_UNSPEC (0-100, no unit) is no dBm figure: the entry
  // is kept only so that the scan can say why it made no reading of it.
  if (!tb[NL80211_BSS_SIGNAL_MBM] && !tb[NL80211_BSS_SIGNAL_UNSPEC]) return std::nullopt;

  WlanBssEntry e;
  const auto bssid = payload(tb[NL80211_BSS_BSSID]);
  // The policy admits only a six-byte BSSID, which bounds this copy.
  std::copy(bssid.begin(), bssid.end(), e.bssid.begin());
  // Worked out in 64 bits because the product can exceed 32: 5180 MHz becomes 5180000 kHz, while
  // 4294968 MHz would pass UINT32_MAX and is rejected below.
  uint64_t khz = uint64_t{nla_get_u32(tb[NL80211_BSS_FREQUENCY])} * 1000;
  if (tb[NL80211_BSS_FREQUENCY_OFFSET]) khz += nla_get_u32(tb[NL80211_BSS_FREQUENCY_OFFSET]);
  if (khz > UINT32_MAX) return std::nullopt;
  e.frequency_khz = static_cast<uint32_t>(khz);
  // The signal is a signed count of hundredths of a dBm carried in an unsigned field: 4294960796
  // is -6500, hence -65 dBm.
  if (tb[NL80211_BSS_SIGNAL_MBM])
    e.rssi_dbm = static_cast<float>(static_cast<int32_t>(nla_get_u32(tb[NL80211_BSS_SIGNAL_MBM]))) / 100.0f;
  else
    e.unitless_signal = true;
  if (tb[NL80211_BSS_CAPABILITY]) e.capability = nla_get_u16(tb[NL80211_BSS_CAPABILITY]);
  e.age_ms = nla_get_u32(tb[NL80211_BSS_SEEN_MS_AGO]);
  // The probe response's elements when there are any, else the beacon's.
  const nlattr* ies = tb[NL80211_BSS_INFORMATION_ELEMENTS] ? tb[NL80211_BSS_INFORMATION_ELEMENTS]
                                                           : tb[NL80211_BSS_BEACON_IES];
  if (ies) {
    const auto bytes = payload(ies);
    e.ies.assign(bytes.begin(), bytes.end());
  }
  e.ssid = ssid_from_ies(e.ies);
  return e;
}

std::optional<WlanAdapter> parse_interface_attributes(std::span<const uint8_t> attrs) {
  static const InterfacePolicy policy;
  nlattr* tb[NL80211_ATTR_MAX + 1] = {};
  if (!parse_exact(tb, attrs, policy.p)) return std::nullopt;
  if (!tb[NL80211_ATTR_IFINDEX] || !tb[NL80211_ATTR_IFTYPE]) return std::nullopt;
  if (nla_get_u32(tb[NL80211_ATTR_IFTYPE]) != NL80211_IFTYPE_STATION) return std::nullopt;
  WlanAdapter a;
  a.ifindex = nla_get_u32(tb[NL80211_ATTR_IFINDEX]);
  // Index 0 stands for "no interface" in request(), so it cannot name an adapter.
  if (a.ifindex == 0) return std::nullopt;
  a.name = tb[NL80211_ATTR_IFNAME] ? std::string(nla_get_string(tb[NL80211_ATTR_IFNAME]))
                                   : "interface " + std::to_string(a.ifindex);
  return a;
}

// Unlike parse_interface_attributes, this asks for no interface type; on_event ignores an event
// for which it returns none.
std::optional<uint32_t> parse_event_ifindex(std::span<const uint8_t> attrs) {
  static const InterfacePolicy policy;
  nlattr* tb[NL80211_ATTR_MAX + 1] = {};
  if (!parse_exact(tb, attrs, policy.p) || !tb[NL80211_ATTR_IFINDEX]) return std::nullopt;
  return nla_get_u32(tb[NL80211_ATTR_IFINDEX]);
}

}  // namespace varnoke
