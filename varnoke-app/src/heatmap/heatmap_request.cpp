#include <varnoke/app/heatmap/heatmap_request.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

#include <varnoke/core/invariant.hpp>
#include <varnoke/core/numeric.hpp>

namespace varnoke {
namespace {

bool same(float a, float b) {
  return same_float(a, b);
}
bool same(Vec2 a, Vec2 b) {
  return same(a.x, b.x) && same(a.y, b.y);
}
bool same(const std::optional<float>& a, const std::optional<float>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || same(*a, *b);
}
bool same(const PerBand& a, const PerBand& b) {
  for (std::size_t i = 0; i < a.values.size(); ++i)
    if (!same(a.values[i], b.values[i])) return false;
  return true;
}
bool same(const Wall& a, const Wall& b) {
  return same(a.segment.a, b.segment.a) && same(a.segment.b, b.segment.b) && a.material == b.material &&
         same(a.thickness_cm, b.thickness_cm);
}
bool same(const Material& a, const Material& b) {
  return a.id == b.id && a.name == b.name && a.color == b.color && same(a.attenuation, b.attenuation) &&
         same(a.thickness_cm, b.thickness_cm);
}
bool same(const Radio& a, const Radio& b) {
  return a.channel == b.channel && same(a.tx_power, b.tx_power) && same(a.antenna_gain, b.antenna_gain) &&
         a.enabled == b.enabled;
}
bool same(const AccessPoint& a, const AccessPoint& b);
bool same(const BssReading& a, const BssReading& b);
bool same(const Measurement& a, const Measurement& b);

template <typename T>
bool same(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if constexpr (std::is_same_v<T, std::string>) {
      if (a[i] != b[i]) return false;
    } else if (!same(a[i], b[i])) {
      return false;
    }
  }
  return true;
}
bool same(const AccessPoint& a, const AccessPoint& b) {
  return a.id == b.id && a.name == b.name && a.vendor == b.vendor && a.model == b.model &&
         same(a.position, b.position) && same(a.height_m, b.height_m) &&
         same(a.orientation_deg, b.orientation_deg) && a.mount == b.mount &&
         same(a.pattern.beamwidth_deg, b.pattern.beamwidth_deg) &&
         same(a.pattern.front_to_back_db, b.pattern.front_to_back_db) && same(a.radios, b.radios);
}
bool same(const BssReading& a, const BssReading& b) {
  return a.frequency_mhz == b.frequency_mhz && a.bssid == b.bssid && a.ssid == b.ssid &&
         same(a.rssi, b.rssi) && a.security == b.security;
}
bool same(const Measurement& a, const Measurement& b) {
  return a.id == b.id && a.timestamp_ms == b.timestamp_ms && same(a.position, b.position) &&
         same(a.readings, b.readings);
}
bool same(const std::optional<Survey>& a, const std::optional<Survey>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->name == b->name && a->source == b->source && same(a->measurements, b->measurements));
}
bool same(const MeasuredSettings& a, const MeasuredSettings& b) {
  const InterpolationSettings& x = a.interpolation;
  const InterpolationSettings& y = b.interpolation;
  return same(x.idw_power, y.idw_power) && same(x.max_distance_m, y.max_distance_m) && x.method == y.method &&
         x.neighbors == y.neighbors && same(a.ssids, b.ssids) && same(a.missing_rssi, b.missing_rssi);
}
bool same(const PropagationSettings& a, const PropagationSettings& b) {
  if (a.model.index() != b.model.index()) return false;
  if (const auto* la = std::get_if<LogDistance>(&a.model)) {
    const auto& lb = std::get<LogDistance>(b.model);
    if (!same(la->ref_distance_m, lb.ref_distance_m) || !same(la->exponent, lb.exponent)) return false;
  }
  return same(a.receiver_height_m, b.receiver_height_m) && same(a.receiver_gain, b.receiver_gain) &&
         same(a.noise_figure, b.noise_figure);
}
bool same(const GridSpec& a, const GridSpec& b) {
  return same(a.cell_m, b.cell_m) && same(a.origin, b.origin) && a.cols == b.cols && a.rows == b.rows;
}
bool same(const Requirements& a, const Requirements& b) {
  return same(a.min_rssi, b.min_rssi) && same(a.min_snr, b.min_snr) && same(a.cca_threshold, b.cca_threshold);
}

bool grid_fits(const GridSpec& g, uint32_t max_side) {
  if (g.cols > max_side || g.rows > max_side) return false;
  std::optional<uint64_t> n = g.checked_cell_count();
  return n && *n <= kMaxHeatmapCells;
}

// For positive finite floats the bit patterns are ordered like the values.
float float_from_bits(uint32_t bits) {
  return std::bit_cast<float>(bits);
}
uint32_t bits_of(float f) {
  return std::bit_cast<uint32_t>(f);
}

}  // namespace

GridSpec heatmap_grid(const FloorPlan& plan, float grid_cell_m, uint32_t max_side) {
  max_side = std::max<uint32_t>(max_side, 1);
  const float cell = std::min(5.0f, std::max(0.05f, grid_cell_m));
  const SizeM size = plan_size_m(plan);
  GridSpec g = GridSpec::for_plan(size.width, size.height, cell);
  if (grid_fits(g, max_side)) return g;

  // The cell count only falls as the cell grows: find a size that fits by
  // doubling, then the smallest one between by bisecting the float values.
  float lo = cell;
  float hi = cell;
  for (;;) {
    hi = hi * 2.0f;
    if (!std::isfinite(hi)) {
      // A plan too large for any cell size (a degenerate calibration): one
      // cell covering everything keeps the program running.
      GridSpec one;
      one.cols = 1;
      one.rows = 1;
      one.cell_m = std::numeric_limits<float>::max();
      return one;
    }
    if (grid_fits(GridSpec::for_plan(size.width, size.height, hi), max_side)) break;
    lo = hi;
  }
  uint32_t lo_bits = bits_of(lo);  // never fits
  uint32_t hi_bits = bits_of(hi);  // fits
  while (hi_bits - lo_bits > 1) {
    const uint32_t mid = lo_bits + (hi_bits - lo_bits) / 2;
    if (grid_fits(GridSpec::for_plan(size.width, size.height, float_from_bits(mid)), max_side))
      hi_bits = mid;
    else
      lo_bits = mid;
  }
  return GridSpec::for_plan(size.width, size.height, float_from_bits(hi_bits));
}

bool same_request(const HeatmapRequest& a, const HeatmapRequest& b) {
  return same(a.walls, b.walls) && same(a.materials.materials, b.materials.materials) &&
         same(a.access_points, b.access_points) && same(a.survey_settings, b.survey_settings) &&
         same(a.survey, b.survey) && same(a.propagation, b.propagation) && same(a.grid, b.grid) &&
         same(a.requirements, b.requirements) && same(a.diff_hide_db, b.diff_hide_db) && a.band == b.band &&
         a.source == b.source && a.metric == b.metric;
}

HeatmapRequest build_heatmap_request(const AppState& state, uint32_t max_side) {
  if (!state.document) invariant_failed("heat-map request without a document");
  const Project& project = state.document->project;
  HeatmapRequest req;
  req.walls = project.walls;
  req.materials = project.materials;
  req.access_points = visible_access_points(project);
  req.survey_settings = project.survey_settings;
  if (state.active_survey < project.surveys.size()) req.survey = project.surveys[state.active_survey];
  req.propagation = project.settings;
  req.grid = heatmap_grid(project.plan, project.grid_cell_m, max_side);
  req.requirements = project.requirements;
  req.diff_hide_db = state.diff_hide_db;
  req.band = state.heatmap_band;
  req.source = state.heatmap_source;
  req.metric = state.heatmap_metric;
  return req;
}

void send_heatmap_request(AppState& state, uint32_t max_side) {
  if (!state.document) return;
  HeatmapRequest req = build_heatmap_request(state, max_side);
  const uint64_t floor = state.document->project.active_floor;
  if (state.last_request && same_request(*state.last_request, req)) {
    // The map on screen fits this floor too (its index may have moved when a
    // floor was inserted below).
    state.request_floor = floor;
    return;
  }
  const bool new_scene = !state.last_request || state.request_floor != floor;
  state.last_request = req;
  state.request_generation += 1;
  // What the jobs before this one computed belongs to another document or
  // floor and must not reach the screen; neither may the map already shown,
  // with its survey comparison keyed by another floor's point ids.
  if (new_scene) {
    state.heatmap_accept_from = state.request_generation;
    state.heatmap_view.heatmap_raster.reset();
    state.heatmap_view.comparison.reset();
  }
  state.request_floor = floor;
  // A worker that has ended drops the job; the map on screen stays.
  state.heatmap_jobs.send(HeatmapJob{state.request_generation, std::move(req)});
}

void accept_heatmap_result(AppState& state, Gui& gui, HeatmapResult result) {
  if (!state.last_request || result.generation < state.heatmap_accept_from) return;
  state.result_generation = result.generation;
  HeatmapView& view = state.heatmap_view;
  // One texture, updated in place while the grid keeps its size; a new grid
  // size (another floor, cell size or plan) needs a new one.
  const auto& image = result.image;
  const bool same_size = view.heatmap_texture && view.heatmap_texture->width == image.width &&
                         view.heatmap_texture->height == image.height;
  if (!same_size || !gui.update_texture(*view.heatmap_texture, image.pixels)) {
    if (view.heatmap_texture) gui.free_texture(*view.heatmap_texture);
    view.heatmap_texture = gui.create_texture("heatmap", image.width, image.height, image.pixels);
  }
  view.heatmap_raster = std::move(result.raster);
  view.comparison = std::move(result.comparison);
  view.variogram = result.variogram;
  view.measured_networks = result.measured_networks;
  view.compute_time = result.elapsed;
  view.rasters_recomputed = result.recomputed;
}

}  // namespace varnoke
