#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <varnoke/core/channel.hpp>
#include <varnoke/core/grid.hpp>
#include <varnoke/core/interpolate.hpp>
#include <varnoke/core/project.hpp>

// The measured heat map: one survey's readings grouped into radios and
// interpolated over the analysis grid as rasters of the same form as the
// predicted ones, so the metric grids run on them unchanged.
namespace varnoke {

struct MeasuredGrids {
  // The fitted variogram when the method is Kriging, none with Idw.
  std::optional<Variogram> variogram;
  // One raster per measured radio in order of first appearance: ap_id 1..n,
  // radio index 0, the radio's 20 MHz channel, no fingerprint; -150 dBm where a
  // cell has no estimate.
  std::vector<RadioRaster> rasters;
  // One flag per cell (1 = the cell is near enough to a point to get an
  // estimate); depends on the point positions only.
  std::vector<uint8_t> has_data;
  GridSpec grid;
};

// Interpolates the survey over the grid with the settings' SSID filter,
// missing-reading value and interpolation. Never fails: an empty or fully
// filtered survey gives no rasters. Runs its loops on the data-parallel pool;
// the result does not depend on the thread count.
MeasuredGrids measured_grids(const Survey& survey, const GridSpec& grid, const MeasuredSettings& settings);

// What measured_grids keeps between calls on a similar survey and grid: the
// neighbour table, its build buffers and the samples.
struct MeasuredWorkspace {
  InterpolationWorkspace interpolation;
  InterpolationWeights table;
  std::vector<float> by_point;
};

// measured_grids written into `out`, whose rasters and mask are reused (their
// old contents are replaced): the same bits as a fresh call.
void measured_grids(const Survey& survey, const GridSpec& grid, const MeasuredSettings& settings,
                    MeasuredGrids& out, MeasuredWorkspace& workspace);

// Strongest reading of the point that passes the SSID filter and lies in
// `band` (a Band index, or 255 for every reading, with or without a band),
// compared in the total order of f32 with NaN above every number; none when
// no reading counts.
std::optional<float> best_measured_rssi(const Measurement& point, const MeasuredSettings& settings,
                                        uint8_t band);

// Band and raw channel number of a frequency in MHz (not snapped to a valid
// channel); none for frequencies outside the Wi-Fi channel rasters.
std::optional<std::pair<Band, uint16_t>> channel_of_frequency(uint32_t frequency_mhz);

// The text under which readings form one radio: frequency, "|", and the BSSID
// with the locally administered bit and the last hex digit masked
// ("5180|a8:bb:cc:dd:ee:fx"), or the BSSID unchanged when it does not give
// six bytes.
std::string radio_group_key(const BssReading& reading);

}  // namespace varnoke
