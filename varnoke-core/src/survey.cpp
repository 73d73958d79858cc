#include <varnoke/core/survey.hpp>

#include <algorithm>
#include <map>
#include <unordered_map>

namespace varnoke {

std::optional<std::string> normalize_bssid(std::string_view text) {
  std::string digits;
  digits.reserve(12);
  for (char c : text) {
    if (c == ':' || c == '-' || c == '.') continue;
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return std::nullopt;
    if (digits.size() == 12) return std::nullopt;
    digits.push_back(c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  if (digits.size() != 12) return std::nullopt;
  std::string out;
  out.reserve(17);
  for (int i = 0; i < 6; ++i) {
    if (i) out.push_back(':');
    out.push_back(digits[2 * i]);
    out.push_back(digits[2 * i + 1]);
  }
  return out;
}

SecurityKind parse_security(std::string_view text) {
  std::string kept;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'A' && u <= 'Z') kept.push_back(static_cast<char>(u - 'A' + 'a'));
    else if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) kept.push_back(c);
  }
  static const std::map<std::string_view, SecurityKind> kTable = {
      {"open", SecurityKind::Open},
      {"none", SecurityKind::Open},
      {"owe", SecurityKind::Owe},
      {"enhancedopen", SecurityKind::Owe},
      {"wep", SecurityKind::Wep},
      {"wpa", SecurityKind::WpaPersonal},
      {"wpapsk", SecurityKind::WpaPersonal},
      {"wpapersonal", SecurityKind::WpaPersonal},
      {"wpa2", SecurityKind::Wpa2Personal},
      {"wpa2psk", SecurityKind::Wpa2Personal},
      {"wpa2personal", SecurityKind::Wpa2Personal},
      {"sae", SecurityKind::Wpa3Personal},
      {"wpa3", SecurityKind::Wpa3Personal},
      {"wpa3sae", SecurityKind::Wpa3Personal},
      {"wpa3personal", SecurityKind::Wpa3Personal},
      {"eap", SecurityKind::Enterprise},
      {"8021x", SecurityKind::Enterprise},
      {"enterprise", SecurityKind::Enterprise},
      {"wpaenterprise", SecurityKind::Enterprise},
      {"wpa2enterprise", SecurityKind::Enterprise},
      {"wpa3enterprise", SecurityKind::Enterprise},
  };
  auto it = kTable.find(kept);
  return it == kTable.end() ? SecurityKind::Unknown : it->second;
}

std::vector<NetworkSummary> survey_networks(const Survey& survey) {
  std::vector<NetworkSummary> out;
  std::unordered_map<std::string_view, std::size_t> index;
  for (const Measurement& m : survey.measurements) {
    for (const BssReading& r : m.readings) {
      auto [it, fresh] = index.try_emplace(r.bssid, out.size());
      if (fresh) out.push_back({r.bssid, r.ssid, 0, r.frequency_mhz, r.rssi, r.security});
      NetworkSummary& s = out[it->second];
      s.count += 1;
      if (r.rssi > s.best_rssi) s.best_rssi = r.rssi;
    }
  }
  std::sort(out.begin(), out.end(), [](const NetworkSummary& a, const NetworkSummary& b) {
    if (a.ssid != b.ssid) return a.ssid < b.ssid;
    return a.bssid < b.bssid;
  });
  return out;
}

std::vector<std::string> survey_ssids(const Survey& survey) {
  std::vector<std::string> out;
  for (const Measurement& m : survey.measurements)
    for (const BssReading& r : m.readings) out.push_back(r.ssid);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace varnoke
