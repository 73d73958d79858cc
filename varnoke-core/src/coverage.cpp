#include <varnoke/core/coverage.hpp>

namespace varnoke {

RasterFingerprint raster_fingerprint(const AccessPoint&, const Radio&) { return {}; }
uint64_t update_coverage_cache(CoverageCache&, const std::vector<AccessPoint>&, const WallIndex&,
                               const PropagationSettings&) {
  return 0;
}
std::vector<const RadioRaster*> sorted_rasters(const CoverageCache&) { return {}; }

}  // namespace varnoke
