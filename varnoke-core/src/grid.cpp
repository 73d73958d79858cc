#include <varnoke/core/grid.hpp>

#include <cmath>

#include <varnoke/core/invariant.hpp>
#include <varnoke/core/numeric.hpp>

namespace varnoke {

namespace {
uint64_t cells_along(float size_m, float cell_m) {
  float q = size_m / cell_m;
  if (q != q) return 1;
  q = std::ceil(q);
  if (q < 1.0f) q = 1.0f;
  return saturating_cast<uint64_t>(q);
}
}  // namespace

GridSpec GridSpec::for_plan(float width_m, float height_m, float cell_m) {
  if (!(cell_m > 0.0f)) invariant_failed("cell_m must be positive");
  GridSpec g;
  g.origin = {0.0f, 0.0f};
  g.cols = cells_along(width_m, cell_m);
  g.rows = cells_along(height_m, cell_m);
  g.cell_m = cell_m;
  return g;
}

std::optional<uint64_t> GridSpec::checked_cell_count() const {
  uint64_t n = 0;
  if (!checked_mul_u64(cols, rows, n)) return std::nullopt;
  return n;
}

uint64_t GridSpec::cell_count() const {
  auto n = checked_cell_count();
  if (!n) invariant_failed("grid cell count overflows");
  return *n;
}

}  // namespace varnoke
