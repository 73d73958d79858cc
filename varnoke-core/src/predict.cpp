#include <varnoke/core/predict.hpp>

namespace varnoke {

float received_power_at(const AccessPoint&, const Radio&, float, float, const WallIndex&,
                        const PropagationSettings&, WallStamps&) {
  return 0;
}
std::vector<float> compute_radio_raster(const GridSpec&, const AccessPoint&, uint64_t, const WallIndex&,
                                        const PropagationSettings&) {
  return {};
}

}  // namespace varnoke
