/*
 * Produces made-up scan readings from access points and walls, repeatable for a given seed.
 * new_simulated_scanner() builds the wall index and the scanner; scan() then predicts the power of
 * each enabled radio, adds a normal draw and lets simulated_reading() round and limit the value.
 * The generator state lives in the scanner and advances with each draw, so a result depends on
 * earlier scans as well as on the position.
 */
#include <varnoke/scan/simulated.hpp>

#include <varnoke/core/numeric.hpp>
#include <varnoke/core/predict.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace varnoke {

double SimRng::uniform() {
  // A 64-bit linear congruential step; the product wraps by design. The shift below keeps the
  // upper 53 bits, as many as a double holds exactly, and scales them to below 1.
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  // Never 0, so that its logarithm is finite.
  return std::max(static_cast<double>(state >> 11) * 0x1p-53, 1e-12);
}

// Box-Muller transform: two uniform draws give one standard normal value. Separate statements fix
// the order of the draws, which keeps a seed's sequence reproducible.
float SimRng::normal() {
  const double u1 = uniform();
  const double u2 = uniform();
  return static_cast<float>(std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2));
}

uint32_t simulated_frequency_mhz(const Channel& channel) {
  const float n = static_cast<float>(channel.number);
  float mhz = 0;
  switch (channel.band) {
    // Channel 6 gives 2437 MHz; channel 14 lies off the 5 MHz grid and needs its own value.
    case Band::G2_4: mhz = channel.number == 14 ? 2484.0f : 2407.0f + 5.0f * n; break;
    case Band::G5: mhz = 5000.0f + 5.0f * n; break;
    case Band::G6: mhz = 5950.0f + 5.0f * n; break;
  }
  return saturating_cast<uint32_t>(mhz);
}

std::optional<std::string> simulated_bssid(uint32_t ap_id, uint64_t radio_index) {
  if (radio_index >= 256) return std::nullopt;
  // Swaps the two hex digits of the index, so radio 1 gives 10 and radio 16 gives 01. Each index
  // below 256 keeps a byte of its own.
  const unsigned radio_byte = static_cast<unsigned>((radio_index % 16) * 16 + radio_index / 16);
  char buf[18];
  std::snprintf(buf, sizeof buf, "02:%02x:%02x:%02x:%02x:%02x", (ap_id >> 24) & 0xFF, (ap_id >> 16) & 0xFF,
                (ap_id >> 8) & 0xFF, ap_id & 0xFF, radio_byte);
  return std::string(buf);
}

std::optional<BssReading> simulated_reading(uint32_t ap_id, uint64_t radio_index, const Channel& channel,
                                            float predicted_dbm, float draw, float sigma_db) {
  const float v = round_half_away(predicted_dbm + draw * sigma_db);
  // Too weak to be heard. The test uses the rounded value, noise included.
  if (v < kSimulatedFloorDbm) return std::nullopt;
  auto bssid = simulated_bssid(ap_id, radio_index);
  if (!bssid) return std::nullopt;
  BssReading r;
  r.bssid = std::move(*bssid);
  r.ssid = kSimulatedSsid;
  r.rssi = std::min(v, kSimulatedCeilingDbm);
  r.frequency_mhz = simulated_frequency_mhz(channel);
  r.security = SecurityKind::Wpa2Personal;
  return r;
}

// The seed's lowest bit is forced to 1, so seeds 4 and 5 give the same sequence.
SimulatedScanner::SimulatedScanner(std::vector<AccessPoint> access_points, WallIndex wall_index,
                                   PropagationSettings propagation, uint64_t seed)
    : access_points_(std::move(access_points)),
      wall_index_(std::move(wall_index)),
      propagation_(std::move(propagation)),
      rng_{seed | 1} {}

ScanResult SimulatedScanner::scan(float x, float y) {
  WallStamps stamps(wall_index_.wall_count());
  std::vector<BssReading> readings;
  for (const AccessPoint& ap : access_points_) {
    for (std::size_t i = 0; i < ap.radios.size(); ++i) {
      const Radio& radio = ap.radios[i];
      if (!radio.enabled) continue;
      const float pred = received_power_at(ap, radio, x, y, wall_index_, propagation_, stamps);
      // Drawn before the floor is tested, so a radio too weak to be reported still uses up its
      // draw; a disabled one uses none.
      const float draw = rng_.normal();
      if (auto r = simulated_reading(ap.id, i, radio.channel, pred, draw, sigma_db_)) {
        r->ssid = ssid_;
        readings.push_back(std::move(*r));
      }
    }
  }
  return readings;
}

std::unique_ptr<SimulatedScanner> new_simulated_scanner(std::vector<AccessPoint> access_points,
                                                        const std::vector<Wall>& walls,
                                                        const MaterialLibrary& materials,
                                                        const PropagationSettings& propagation,
                                                        uint64_t seed) {
  return std::make_unique<SimulatedScanner>(std::move(access_points), WallIndex::build(walls, materials),
                                            propagation, seed);
}

}  // namespace varnoke
