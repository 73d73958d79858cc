#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include <varnoke/core/geometry.hpp>
#include <varnoke/core/grid.hpp>
#include <varnoke/core/project.hpp>

// Per-radio received-power rasters kept between refreshes, recomputed only
// where a radio's own inputs changed.
namespace varnoke {

// Identity of one radio in the cache. `ap_ordinal` counts the earlier access
// points of the list with the same id, so two access points whose ids collide
// keep separate rasters.
struct CoverageKey {
  uint32_t ap_id = 0;
  uint32_t ap_ordinal = 0;
  uint64_t radio_index = 0;
  bool operator==(const CoverageKey&) const = default;
};

struct CoverageKeyHash {
  std::size_t operator()(const CoverageKey& k) const noexcept {
    uint64_t h = (uint64_t{k.ap_id} << 32 | k.ap_ordinal) * 0x9E3779B97F4A7C15ull;
    h ^= (k.radio_index + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

// Owned by its caller. The grid never changes: for another grid make a new
// cache. When walls, materials or propagation settings change the owner must
// clear it (the cache checks only the per-radio fingerprints).
struct CoverageCache {
  std::unordered_map<CoverageKey, RadioRaster, CoverageKeyHash> rasters;
  GridSpec grid;

  CoverageCache() = default;
  explicit CoverageCache(const GridSpec& g) : grid(g) {}
  // Removes every raster and keeps the grid.
  void clear() { rasters.clear(); }
};

// The fingerprint of `radio` of `ap` as the cache compares it.
RasterFingerprint raster_fingerprint(const AccessPoint& ap, const Radio& radio);

// Brings the cache in line with the enabled radios of `aps`: drops rasters of
// radios that went or changed, computes the missing ones. Returns the number
// of rasters computed. Runs on the caller's thread; never fails.
uint64_t update_coverage_cache(CoverageCache& cache, const std::vector<AccessPoint>& aps,
                               const WallIndex& walls, const PropagationSettings& settings);

// Every raster of the cache ordered by access-point id, then by the order of
// access points sharing an id, then by radio index. Valid until the cache is
// next changed.
std::vector<const RadioRaster*> sorted_rasters(const CoverageCache& cache);

}  // namespace varnoke
