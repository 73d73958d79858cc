#include <varnoke/core/geometry.hpp>

namespace varnoke {

bool segments_intersect(Vec2, Vec2, Vec2, Vec2) { return false; }
void WallStamps::begin_query(std::size_t) {}
WallIndex WallIndex::build(const std::vector<Wall>&, const MaterialLibrary&, float) { return {}; }
WallIndex WallIndex::build_grid(const std::vector<Segment>&, float) { return {}; }
float WallIndex::loss_along(Vec2, Vec2, Band, WallStamps&) const { return 0; }

}  // namespace varnoke
