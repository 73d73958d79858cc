#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <varnoke/core/grid.hpp>
#include <varnoke/core/project.hpp>

// Per-cell figures of one band computed from a list of radio rasters.
namespace varnoke {

enum class HeatmapMetric : uint8_t {
  Signal = 0,
  Snr = 1,
  Sinr = 2,
  ApCount = 3,
  Overlap = 4,
  MeetsRequirements = 5,
};

inline constexpr float kNoSignalDbm = -150.0f;

// Thermal noise (dBm) of a channel of each width, in ChannelWidth order.
inline constexpr float kThermalNoiseDbm[] = {-100.9897f, -97.9794f, -94.9691f, -91.9588f, -88.9485f};

struct MetricGrids {
  std::vector<float> best_rssi;      // dBm; -150 where no raster gives a value
  std::vector<float> snr;            // dB
  std::vector<float> sinr;           // dB
  std::vector<uint8_t> ap_count;     // access points heard at or above min_rssi
  std::vector<uint8_t> overlap;      // other APs' radios sharing spectrum at or above cca_threshold
  std::vector<int32_t> best_raster;  // position in the band-filtered list, -1 where none
  GridSpec grid;
  Requirements requirements;
  uint8_t band = kEveryBand;
};

// `rasters` in the caller's order (the cache lists them by ap id, radio index);
// each must hold a value per cell (a shorter one stops the program). `band` is
// a Band index or 255 for every band. Cells run on the data-parallel pool; the
// result does not depend on the thread count. A NaN interferer adds nothing.
MetricGrids build_metric_grids(const GridSpec& grid, const std::vector<const RadioRaster*>& rasters,
                               uint8_t band, const PropagationSettings& settings,
                               const Requirements& requirements);
// The same grids written into `out`, whose storage is reused (its old
// contents are replaced); the same bits as a fresh call.
void build_metric_grids(const GridSpec& grid, const std::vector<const RadioRaster*>& rasters, uint8_t band,
                        const PropagationSettings& settings, const Requirements& requirements,
                        MetricGrids& out);
// As above, but `stop` is asked between blocks of cells (from the pool's
// threads, so it must be thread-safe); once it answers true the remaining
// blocks are skipped and false is returned, leaving `out` incomplete.
bool build_metric_grids(const GridSpec& grid, const std::vector<const RadioRaster*>& rasters, uint8_t band,
                        const PropagationSettings& settings, const Requirements& requirements,
                        MetricGrids& out, const std::function<bool()>& stop);

// The cell's value of one metric; a cell past the grid stops the program.
float metric_value(const MetricGrids& grids, HeatmapMetric metric, uint64_t cell);

}  // namespace varnoke
