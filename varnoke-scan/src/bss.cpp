/*
 * Decodes the bytes of a beacon's element list into SSID and security kind, and folds the
 * resulting readings into one list per BSSID. walk_elements does the bounds checks for whole
 * elements, and its visitors look inside the bodies. bss_reading_from_entry joins the decoders for
 * one entry, after which merge_reading decides whether the reading is kept. The functions hold no
 * state between calls.
 */
#include <varnoke/scan/bss.hpp>

#include <varnoke/core/text_format.hpp>

#include <algorithm>
#include <cstdio>

namespace varnoke {
namespace {

constexpr uint8_t kSsidElement = 0;
constexpr uint8_t kRsnElement = 48;
// Shared by many vendors' elements, so the id alone does not identify WPA; the first four body
// bytes do.
constexpr uint8_t kVendorElement = 221;
constexpr std::array<uint8_t, 3> kRsnOui = {0x00, 0x0F, 0xAC};
constexpr std::array<uint8_t, 3> kWpaOui = {0x00, 0x50, 0xF2};
constexpr uint16_t kPrivacyBit = 0x0010;

// Low byte first: 02 00 reads as 2. The caller must ensure that at + 1 is inside the span.
uint16_t read_le16(std::span<const uint8_t> b, std::size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// Calls visit(id, body) for every whole element, in order; stops at the first
// one that runs past the list.
template <typename Visit>
void walk_elements(std::span<const uint8_t> ies, Visit&& visit) {
  // Never passes the end, because each length is checked before the step; the unsigned
  // subtractions below therefore cannot wrap.
  std::size_t at = 0;
  while (ies.size() - at >= 2) {
    const uint8_t id = ies[at];
    const std::size_t len = ies[at + 1];
    if (ies.size() - at - 2 < len) return;
    // A visitor returns false to end the walk early.
    if (!visit(id, ies.subspan(at + 2, len))) return;
    at += len + 2;
  }
}

bool holds_any(const std::vector<uint8_t>& list, std::initializer_list<uint8_t> wanted) {
  return std::any_of(list.begin(), list.end(),
                     [&](uint8_t v) { return std::find(wanted.begin(), wanted.end(), v) != wanted.end(); });
}

}  // namespace

std::string format_bssid(std::span<const uint8_t, 6> bytes) {
  // Six pairs, five colons and the terminator: 12 + 5 + 1 = 18.
  char buf[18];
  std::snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2], bytes[3],
                bytes[4], bytes[5]);
  return buf;
}

std::string ssid_from_ies(std::span<const uint8_t> ies) {
  std::string ssid;
  walk_elements(ies, [&](uint8_t id, std::span<const uint8_t> body) {
    if (id != kSsidElement) return true;
    // The length byte allows up to 255, more than an SSID may have.
    const std::size_t n = std::min<std::size_t>(body.size(), 32);
    ssid.assign(reinterpret_cast<const char*>(body.data()), n);
    return false;
  });
  return ssid;
}

std::string decode_ssid(std::string_view bytes) {
  // The cut may split a multi-byte character, whose leftover bytes are then replaced as
  // ill-formed. Empty input also passes the all-zero test below.
  bytes = bytes.substr(0, 32);
  // Hidden networks beacon a run of zero bytes in place of their name.
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; })) return {};
  std::string out;
  out.reserve(bytes.size());
  // "A", FF, "B" takes two rounds: the first appends "A" and U+FFFD and drops two bytes, the
  // second appends "B" and ends.
  while (!bytes.empty()) {
    const std::size_t bad = invalid_utf8_offset(bytes);
    if (bad == std::string_view::npos) {
      out.append(bytes);
      break;
    }
    out.append(bytes.substr(0, bad));
    out += "\xEF\xBF\xBD";
    bytes.remove_prefix(bad + 1);
  }
  return out;
}

std::vector<uint8_t> parse_akm_suites(std::span<const uint8_t> body, std::array<uint8_t, 3> oui) {
  std::vector<uint8_t> types;
  if (body.size() < 8) return types;
  // Counts are 16-bit from the air: keep the arithmetic wide so 4·P + 10 never wraps.
  const uint64_t pairwise = read_le16(body, 6);
  // With one pairwise suite the AKM count lies at 12 and the first AKM suite at 14.
  const uint64_t akm_at = 8 + 4 * pairwise;
  if (akm_at + 2 > body.size()) return types;
  const uint64_t akm_count = read_le16(body, akm_at);
  for (uint64_t i = 0; i < akm_count; ++i) {
    const uint64_t at = akm_at + 2 + 4 * i;
    if (at + 4 > body.size()) break;  // every later suite lies further out
    if (body[at] == oui[0] && body[at + 1] == oui[1] && body[at + 2] == oui[2]) types.push_back(body[at + 3]);
  }
  return types;
}

SecurityKind classify_security(std::span<const uint8_t> ies, uint16_t capability) {
  // An absent optional means no such element, while an empty list means an element without
  // matching suites; the two lead to different results below.
  std::optional<std::vector<uint8_t>> rsn;
  std::optional<std::vector<uint8_t>> wpa;
  walk_elements(ies, [&](uint8_t id, std::span<const uint8_t> body) {
    if (id == kRsnElement) {
      rsn = parse_akm_suites(body, kRsnOui);
    } else if (id == kVendorElement && body.size() >= 4 && body[0] == 0x00 && body[1] == 0x50 &&
               body[2] == 0xF2 && body[3] == 0x01) {
      wpa = parse_akm_suites(body.subspan(4), kWpaOui);
    }
    // Keeps walking, since either element may come first; a repeated one overwrites the earlier
    // result.
    return true;
  });
  // RSN takes precedence over WPA when both are present. The order of the tests settles mixed
  // lists: suites 2 and 8 together give Wpa2Personal.
  if (rsn) {
    if (holds_any(*rsn, {1, 3, 5, 11, 12, 13})) return SecurityKind::Enterprise;
    if (holds_any(*rsn, {2, 4, 6})) return SecurityKind::Wpa2Personal;
    if (holds_any(*rsn, {8, 9, 24, 25})) return SecurityKind::Wpa3Personal;
    if (holds_any(*rsn, {18})) return SecurityKind::Owe;
    return SecurityKind::Unknown;
  }
  if (wpa) return holds_any(*wpa, {1}) ? SecurityKind::Enterprise : SecurityKind::WpaPersonal;
  return (capability & kPrivacyBit) ? SecurityKind::Wep : SecurityKind::Open;
}

BssReading bss_reading_from_entry(const WlanBssEntry& entry) {
  BssReading r;
  r.bssid = format_bssid(entry.bssid);
  r.ssid = decode_ssid(entry.ssid);
  // Copied without a look at unitless_signal, so such entries must be left out beforehand.
  r.rssi = entry.rssi_dbm;
  r.frequency_mhz = khz_to_mhz(entry.frequency_khz);
  r.security = classify_security(entry.ies, entry.capability);
  return r;
}

void merge_reading(std::vector<BssReading>& readings, BssReading reading) {
  for (BssReading& kept : readings) {
    if (kept.bssid != reading.bssid) continue;
    // Replaces the whole reading, not just its strength: -55 displaces -60, while a second -60
    // leaves the first in place.
    if (reading.rssi > kept.rssi) kept = std::move(reading);
    return;
  }
  readings.push_back(std::move(reading));
}

}  // namespace varnoke
