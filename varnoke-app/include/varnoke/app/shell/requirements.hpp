#pragma once

#include <varnoke/app/shell/document.hpp>
#include <varnoke/core/project.hpp>

// The eight project values of the Requirements and prediction window.
namespace varnoke {

struct RequirementsValues {
  float min_rssi = 0;
  float min_snr = 0;
  float cca_threshold = 0;
  PathLossModel model;
  float receiver_height_m = 0;
  float receiver_gain = 0;
  float noise_figure = 0;
  float grid_cell_m = 0;
};

RequirementsValues read_requirements(const Project& project);
// Floats by IEEE equality; the models are equal when both are free space or
// both log-distance with equal exponents and reference distance.
bool same_requirements(const RequirementsValues& a, const RequirementsValues& b);

// Writes the edited values when they differ from the project's, as an undo
// step tagged "settings" (merged with one less than 1.5 s older). True when
// the project changed.
bool apply_requirements_edit(Document& document, const RequirementsValues& edited, SteadyTime now);

// The coverage presets: minimum signal and SNR.
struct CoveragePreset {
  float min_rssi;
  float min_snr;
};
inline constexpr CoveragePreset kVoicePreset{-67.0f, 25.0f};
inline constexpr CoveragePreset kDataPreset{-72.0f, 20.0f};
inline constexpr CoveragePreset kBasicPreset{-77.0f, 15.0f};

// Log-distance as a newly chosen model: exponent 2.0 in every band, 1 m.
PathLossModel default_log_distance();

}  // namespace varnoke
