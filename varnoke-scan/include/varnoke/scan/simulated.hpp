#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <varnoke/core/geometry.hpp>
#include <varnoke/core/project.hpp>
#include <varnoke/scan/scanner.hpp>

// A scanner that fabricates readings from the design: each enabled radio's
// predicted power plus Gaussian fading, so surveys can be tried off site.
namespace varnoke {

inline constexpr const char* kSimulatedScannerName = "Simulated (prediction + random fading)";
inline constexpr const char* kSimulatedSsid = "Varnoke-Sim";
// Weakest simulated reading kept (dBm) and the strongest one reported.
inline constexpr float kSimulatedFloorDbm = -92.0f;
inline constexpr float kSimulatedCeilingDbm = -20.0f;

// The 64-bit linear congruential generator of the fading draws (MMIX constants).
struct SimRng {
  uint64_t state = 1;
  // Uniform in [1e-12, 1): the next state's top 53 bits.
  double uniform();
  // One standard normal draw (cosine half of Box-Muller); takes two steps.
  float normal();
};

// Centre frequency (MHz) the simulator reports for a channel.
uint32_t simulated_frequency_mhz(const Channel& channel);

// "02:{id bits 24-31}:{16-23}:{8-15}:{0-7}:{radio byte}", the radio byte
// being (index mod 16)·16 + index div 16, so every access point id and radio
// index below 256 has a BSSID of its own. None for a radio index of 256 or more.
std::optional<std::string> simulated_bssid(uint32_t ap_id, uint64_t radio_index);

// One radio's reading from its prediction and its fading draw: rounded
// pred + draw·sigma, none below -92 dBm, at most -20 dBm.
std::optional<BssReading> simulated_reading(uint32_t ap_id, uint64_t radio_index, const Channel& channel,
                                            float predicted_dbm, float draw, float sigma_db);

class SimulatedScanner final : public Scanner {
 public:
  SimulatedScanner(std::vector<AccessPoint> access_points, WallIndex wall_index,
                   PropagationSettings propagation, uint64_t seed);
  const char* name() const override { return kSimulatedScannerName; }
  // Never fails. Draws twice per enabled radio, whether or not it is heard.
  ScanResult scan(float x, float y) override;

 private:
  std::vector<AccessPoint> access_points_;
  WallIndex wall_index_;
  std::string ssid_ = kSimulatedSsid;
  PropagationSettings propagation_;
  SimRng rng_;
  float sigma_db_ = 4.0f;
};

// A simulator over one floor's access points (other floors' are not heard),
// walls and materials. The seed's lowest bit is forced to 1; callers pass the
// click's wall-clock milliseconds so every click draws new fading.
std::unique_ptr<SimulatedScanner> new_simulated_scanner(std::vector<AccessPoint> access_points,
                                                        const std::vector<Wall>& walls,
                                                        const MaterialLibrary& materials,
                                                        const PropagationSettings& propagation,
                                                        uint64_t seed);

}  // namespace varnoke
