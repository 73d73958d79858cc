#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <varnoke/core/channel.hpp>
#include <varnoke/core/project.hpp>

// The analysis grid and the per-radio received-power raster laid on it.
namespace varnoke {

// Uniform grid of square cells; cell (col, row) has index row * cols + col and
// its value is taken at the cell centre.
struct GridSpec {
  Vec2 origin;
  uint64_t cols = 0;
  uint64_t rows = 0;
  float cell_m = 1.0f;
  bool operator==(const GridSpec&) const = default;

  // Origin (0, 0), counts max(1, ceil(size / cell_m)) with saturation.
  // A cell size that is not positive stops the program ("cell_m must be positive").
  static GridSpec for_plan(float width_m, float height_m, float cell_m);

  // cols * rows, or nothing when the product does not fit in 64 bits.
  std::optional<uint64_t> checked_cell_count() const;
  // cols * rows; stops the program when it does not fit in 64 bits.
  uint64_t cell_count() const;
  // Centre of a cell: (col + 0.5) * cell_m + origin, in f32, in that order.
  Vec2 cell_centre(uint64_t col, uint64_t row) const {
    return {(static_cast<float>(col) + 0.5f) * cell_m + origin.x,
            (static_cast<float>(row) + 0.5f) * cell_m + origin.y};
  }
};

// What a predicted raster depends on beyond the inputs shared by every radio.
struct RasterFingerprint {
  Vec2 position;
  float beamwidth_deg = 360.0f;
  float front_to_back_db = 0.0f;
  float height_m = 0;
  float orientation_deg = 0;
  float eirp_dbm = 0;
  Channel channel;
  // Floats by value: NaN never equal, +0 == -0.
  bool operator==(const RasterFingerprint&) const = default;
};

// One radio's received power per grid cell (dBm), with its identity. Measured
// rasters carry no fingerprint.
struct RadioRaster {
  std::vector<float> values;
  std::optional<RasterFingerprint> fingerprint;
  uint64_t radio_index = 0;
  uint32_t ap_id = 0;
  Channel channel;
  // Tells apart access points that share an id (0 for the first of them);
  // rasters are of one access point when both ap_id and ap_ordinal match.
  uint32_t ap_ordinal = 0;
};

}  // namespace varnoke
