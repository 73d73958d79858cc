#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <varnoke/core/geometry.hpp>
#include <varnoke/core/grid.hpp>
#include <varnoke/core/project.hpp>

// Propagation prediction of one radio: at a point, and over a whole grid.
namespace varnoke {

// Predicted received power (dBm) of `radio` (one of `ap`'s radios) at plan
// point (x, y) of the access point's floor, for a receiver at the settings'
// receiver height. Reads only its inputs apart from `stamps`; never fails.
// A non-positive reference distance of the log-distance model counts as 1 m.
float received_power_at(const AccessPoint& ap, const Radio& radio, float x, float y, const WallIndex& walls,
                        const PropagationSettings& settings, WallStamps& stamps);

// received_power_at at the centre of every cell of `grid`, in cell order, on
// the data-parallel pool. Bit-identical to evaluating each cell on its own,
// whatever the thread count. A radio index past the access point's radios
// stops the program.
std::vector<float> compute_radio_raster(const GridSpec& grid, const AccessPoint& ap, uint64_t radio_index,
                                        const WallIndex& walls, const PropagationSettings& settings);

// compute_radio_raster of several radios of one access point in one pass
// (their rays and walls crossed are the same); the same values as one call
// per radio, in the order of `radio_indices`.
std::vector<std::vector<float>> compute_radio_rasters(const GridSpec& grid, const AccessPoint& ap,
                                                      std::span<const uint64_t> radio_indices,
                                                      const WallIndex& walls,
                                                      const PropagationSettings& settings);
// The same values written into `outs` (one per radio index, each resized to
// the grid, its storage reused).
void compute_radio_rasters(const GridSpec& grid, const AccessPoint& ap,
                           std::span<const uint64_t> radio_indices, const WallIndex& walls,
                           const PropagationSettings& settings, std::span<std::vector<float>> outs);

}  // namespace varnoke
