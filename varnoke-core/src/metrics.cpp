#include <varnoke/core/metrics.hpp>

namespace varnoke {

MetricGrids build_metric_grids(const GridSpec& grid, const std::vector<const RadioRaster*>&, uint8_t band,
                               const PropagationSettings&, const Requirements& requirements) {
  MetricGrids m;
  m.grid = grid;
  m.requirements = requirements;
  m.band = band;
  return m;
}
float metric_value(const MetricGrids&, HeatmapMetric, uint64_t) { return 0; }

}  // namespace varnoke
