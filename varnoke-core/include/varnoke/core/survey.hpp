#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varnoke/core/project.hpp>

namespace varnoke {

// Six lower-case hexadecimal pairs joined by ':', or nothing when the text holds
// anything but hex digits and ':', '-', '.' separators, or not exactly 12 digits.
std::optional<std::string> normalize_bssid(std::string_view text);
// Maps free-text security descriptions to a kind; Unknown when unrecognised.
SecurityKind parse_security(std::string_view text);

struct NetworkSummary {
  std::string bssid;
  std::string ssid;
  uint64_t count = 0;
  uint32_t frequency_mhz = 0;
  float best_rssi = 0;
  SecurityKind security = SecurityKind::Unknown;
  bool operator==(const NetworkSummary&) const = default;
};

// One summary per distinct BSSID (byte for byte), sorted by SSID then BSSID.
std::vector<NetworkSummary> survey_networks(const Survey& survey);
// Every SSID heard, sorted by byte value, without duplicates.
std::vector<std::string> survey_ssids(const Survey& survey);

}  // namespace varnoke
