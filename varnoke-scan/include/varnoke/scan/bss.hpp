#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <varnoke/core/project.hpp>

// Turning what an adapter heard into readings: BSSID and SSID texts, the
// beacon's security elements, and the merge of several adapters' lists.
// Plain bytes in, values out; nothing here talks to the system.
namespace varnoke {

// Six bytes as lower-case hexadecimal pairs joined by ':' ("00:1a:2b:3c:4d:5e").
std::string format_bssid(std::span<const uint8_t, 6> bytes);

// Body of the first SSID element (id 0) of the element list, at most 32
// bytes; empty when there is none. The walk stops at an element that runs
// past the list.
std::string ssid_from_ies(std::span<const uint8_t> ies);

// The SSID as text: its first 32 bytes as UTF-8, every ill-formed byte
// replaced by U+FFFD. A hidden network (no bytes, or only zero bytes) gives "".
std::string decode_ssid(std::string_view bytes);

// AKM suite types of an RSN or WPA element body whose suites carry `oui`, in
// order. A body too short for its counts gives what fits (nothing when the
// pairwise list does not fit); suites of other OUIs are left out.
std::vector<uint8_t> parse_akm_suites(std::span<const uint8_t> body, std::array<uint8_t, 3> oui);

// Security kind of a network from its information elements and its 16-bit
// capability field (privacy bit 0x0010 for WEP when no RSN or WPA element).
SecurityKind classify_security(std::span<const uint8_t> ies, uint16_t capability);

// Centre frequency in kHz to whole MHz (truncating: 5180500 gives 5180).
constexpr uint32_t khz_to_mhz(uint32_t khz) {
  return khz / 1000;
}

// One entry of an adapter's BSS list, in the system-neutral form the
// platform layer delivers.
struct WlanBssEntry {
  std::array<uint8_t, 6> bssid{};
  std::string ssid;  // raw bytes as heard, not yet decoded
  float rssi_dbm = 0;
  uint32_t frequency_khz = 0;
  uint16_t capability = 0;
  std::vector<uint8_t> ies;
  uint32_t age_ms = 0;  // time since the BSS was last heard
  // The adapter gave the signal only as a figure without a unit (0-100, not
  // dBm): no reading can be made of this entry.
  bool unitless_signal = false;
  bool operator==(const WlanBssEntry&) const = default;
};

BssReading bss_reading_from_entry(const WlanBssEntry& entry);

// Adds `reading` to `readings` by BSSID (exact text): appended when new,
// replacing the stored one in place only when strictly stronger.
void merge_reading(std::vector<BssReading>& readings, BssReading reading);

}  // namespace varnoke
