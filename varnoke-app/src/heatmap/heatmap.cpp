#include <varnoke/app/heatmap/heatmap.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include <varnoke/core/colormap.hpp>
#include <varnoke/core/invariant.hpp>
#include <varnoke/core/numeric.hpp>
#include <varnoke/core/parallel.hpp>

namespace varnoke {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

bool radio_eq(const Radio& a, const Radio& b) {
  return a.channel.band == b.channel.band && a.channel.number == b.channel.number &&
         a.channel.width == b.channel.width && a.tx_power == b.tx_power && a.antenna_gain == b.antenna_gain &&
         a.enabled == b.enabled;
}

// Walls and materials must both match the copies the index was built from.
void refresh_wall_index(HeatmapWorkerCache& cache, const HeatmapRequest& req, bool& clear) {
  if (cache.walls && cache.materials && *cache.walls == req.walls && *cache.materials == req.materials)
    return;
  cache.walls = req.walls;
  cache.materials = req.materials;
  cache.wall_index = WallIndex::build(req.walls, req.materials);
  clear = true;
}

// Best signal of the cell holding `p`, when it has a best raster.
std::optional<float> predicted_at(const MetricGrids& grids, Vec2 p) {
  const GridSpec& g = grids.grid;
  const float fc = std::floor((p.x - g.origin.x) / g.cell_m);
  const float fr = std::floor((p.y - g.origin.y) / g.cell_m);
  if (!(fc >= 0.0f) || !(fr >= 0.0f)) return std::nullopt;
  const uint64_t col = saturating_cast<uint64_t>(fc);
  const uint64_t row = saturating_cast<uint64_t>(fr);
  if (col >= g.cols || row >= g.rows) return std::nullopt;
  const uint64_t cell = row * g.cols + col;
  if (grids.best_raster[cell] == -1) return std::nullopt;
  return grids.best_rssi[cell];
}

SurveyComparison compare_survey(const Survey& survey, const MeasuredSettings& settings, Band band,
                                const MetricGrids& predicted) {
  SurveyComparison out;
  float sum = -0.0f;
  float sum_sq = -0.0f;
  for (const Measurement& m : survey.measurements) {
    std::optional<float> measured = best_measured_rssi(m, settings, static_cast<uint8_t>(band));
    if (!measured) continue;
    std::optional<float> predicted_dbm = predicted_at(predicted, m.position);
    if (!predicted_dbm) continue;
    const float d = *measured - *predicted_dbm;
    out.deltas.push_back({m.id, d});
    sum += d;
    sum_sq += d * d;
  }
  const float n = static_cast<float>(out.deltas.empty() ? 1 : out.deltas.size());
  out.mean_db = sum / n;
  out.rms_db = std::sqrt(sum_sq / n);
  return out;
}

// Grids that went stale give their arrays to the next ones built.
void retire(HeatmapWorkerCache& cache, std::vector<HeatmapWorkerCache::BandGrids>& memo) {
  for (HeatmapWorkerCache::BandGrids& e : memo) cache.spare_grids.push_back(std::move(e.grids));
  memo.clear();
}

HeatmapWorkerCache::BandGrids* find_grids(std::vector<HeatmapWorkerCache::BandGrids>& memo, Band band,
                                          const HeatmapRequest& req) {
  for (HeatmapWorkerCache::BandGrids& e : memo)
    if (e.band == band && e.requirements == req.requirements && e.grids.grid == req.grid) return &e;
  return nullptr;
}

// Builds the band's grids on spare storage and keeps them in `memo`, in place
// of any others of that band. With `stop`, an interrupted build keeps nothing.
const MetricGrids* build_grids(HeatmapWorkerCache& cache, std::vector<HeatmapWorkerCache::BandGrids>& memo,
                               Band band, const HeatmapRequest& req,
                               const std::vector<const RadioRaster*>& rasters,
                               const std::function<bool()>& stop) {
  MetricGrids grids;
  if (!cache.spare_grids.empty()) {
    grids = std::move(cache.spare_grids.back());
    cache.spare_grids.pop_back();
  }
  if (!build_metric_grids(req.grid, rasters, static_cast<uint8_t>(band), req.propagation, req.requirements,
                          grids, stop)) {
    cache.spare_grids.push_back(std::move(grids));
    return nullptr;
  }
  for (auto it = memo.begin(); it != memo.end();) {
    if (it->band == band) {
      cache.spare_grids.push_back(std::move(it->grids));
      it = memo.erase(it);
    } else {
      ++it;
    }
  }
  memo.push_back({band, req.requirements, std::move(grids)});
  return &memo.back().grids;
}

// The band's grids from `memo`, built and kept when missing.
const MetricGrids& memo_grids(HeatmapWorkerCache& cache, std::vector<HeatmapWorkerCache::BandGrids>& memo,
                              const HeatmapRequest& req, const std::vector<const RadioRaster*>& rasters) {
  if (const HeatmapWorkerCache::BandGrids* e = find_grids(memo, req.band, req)) return e->grids;
  return *build_grids(cache, memo, req.band, req, rasters, std::function<bool()>());
}

std::vector<const RadioRaster*> measured_rasters(const MeasuredGrids& measured) {
  std::vector<const RadioRaster*> rasters;
  rasters.reserve(measured.rasters.size());
  for (const RadioRaster& r : measured.rasters) rasters.push_back(&r);
  return rasters;
}

bool has_band(const std::vector<const RadioRaster*>& rasters, Band band) {
  return std::any_of(rasters.begin(), rasters.end(),
                     [&](const RadioRaster* r) { return r->channel.band == band; });
}

}  // namespace

bool prepare_other_bands(HeatmapWorkerCache& cache, const HeatmapRequest& req,
                         const std::function<bool()>& stop) {
  if (!cache.coverage_cache || !(cache.coverage_cache->grid == req.grid)) return true;
  const std::vector<const RadioRaster*> predicted = sorted_rasters(*cache.coverage_cache);
  const bool survey = req.survey && !req.survey->measurements.empty() && cache.measured;
  const std::vector<const RadioRaster*> measured =
      survey ? measured_rasters(*cache.measured) : std::vector<const RadioRaster*>{};
  for (Band band : kAllBands) {
    if (band == req.band) continue;
    if (has_band(predicted, band) && !find_grids(cache.predicted_grids, band, req) &&
        !build_grids(cache, cache.predicted_grids, band, req, predicted, stop))
      return false;
    if (has_band(measured, band) && !find_grids(cache.measured_metric_grids, band, req) &&
        !build_grids(cache, cache.measured_metric_grids, band, req, measured, stop))
      return false;
  }
  return true;
}

bool access_point_eq(const AccessPoint& a, const AccessPoint& b) {
  if (a.id != b.id || a.name != b.name || a.vendor != b.vendor || a.model != b.model) return false;
  if (a.position.x != b.position.x || a.position.y != b.position.y) return false;
  if (a.height_m != b.height_m || a.orientation_deg != b.orientation_deg || a.mount != b.mount) return false;
  if (a.pattern.beamwidth_deg != b.pattern.beamwidth_deg ||
      a.pattern.front_to_back_db != b.pattern.front_to_back_db)
    return false;
  if (a.radios.size() != b.radios.size()) return false;
  for (std::size_t i = 0; i < a.radios.size(); ++i)
    if (!radio_eq(a.radios[i], b.radios[i])) return false;
  return true;
}

MetricRaster build_metric_raster(const MetricGrids& grids, HeatmapMetric metric,
                                 const std::vector<uint8_t>* mask, HeatmapSource source) {
  const uint64_t n = grids.grid.cell_count();
  if (mask && mask->size() != n) invariant_failed("mask length differs from the grid");
  MetricRaster out;
  out.values.resize(n);
  const bool counted_metric = metric == HeatmapMetric::ApCount || metric == HeatmapMetric::MeetsRequirements;
  const float min_rssi = grids.requirements.min_rssi;
  const float min_snr = grids.requirements.min_snr;
  // Blocks of cells on the pool; the counts are integers, so their sum does
  // not depend on the split.
  constexpr std::size_t kBlock = 16384;
  std::atomic<uint64_t> evaluated{0}, covered{0};
  parallel_for((n + kBlock - 1) / kBlock, 1, [&](std::size_t b0, std::size_t b1) {
    uint64_t ev = 0, cov = 0;
    for (uint64_t j = b0 * kBlock; j < std::min<uint64_t>(n, b1 * kBlock); ++j) {
      if (mask && (*mask)[j] == 0) {
        out.values[j] = kNaN;
        continue;
      }
      ++ev;
      const float best = grids.best_rssi[j];
      if (grids.best_raster[j] != -1) {
        if (best >= min_rssi && grids.snr[j] >= min_snr) ++cov;
        if (best >= kNoSignalFloorDbm) {
          out.values[j] = metric_value(grids, metric, j);
          continue;
        }
      }
      out.values[j] = counted_metric ? metric_value(grids, metric, j) : kNaN;
    }
    evaluated += ev;
    covered += cov;
  });
  if (evaluated > 0) out.coverage = static_cast<float>(covered.load()) / static_cast<float>(evaluated.load());
  out.grid = grids.grid;
  out.source = source;
  out.kind = static_cast<uint8_t>(metric);
  return out;
}

MetricRaster difference_raster(const MetricGrids& measured, const std::vector<uint8_t>& mask,
                               const MetricGrids& predicted, HeatmapMetric metric, float hide_db) {
  MetricRaster m = build_metric_raster(measured, metric, &mask, HeatmapSource::Measured);
  const MetricRaster p = build_metric_raster(predicted, metric, nullptr, HeatmapSource::Predicted);
  const std::size_t n = std::min(m.values.size(), p.values.size());
  m.values.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float d = m.values[i] - p.values[i];
    // NaN on either side stays NaN; a NaN threshold hides nothing.
    m.values[i] = std::fabs(d) < hide_db ? kNaN : d;
  }
  m.coverage.reset();
  m.source = HeatmapSource::Difference;
  m.kind = kDifferenceKind;
  return m;
}

MetricRaster no_data_raster(const GridSpec& grid, HeatmapSource source, HeatmapMetric metric) {
  MetricRaster out;
  out.values.assign(grid.cell_count(), kNaN);
  out.grid = grid;
  out.source = source;
  out.kind = source == HeatmapSource::Difference ? kDifferenceKind : static_cast<uint8_t>(metric);
  return out;
}

RgbaImage colorize_raster(const MetricRaster& raster) {
  RgbaImage img;
  img.width = saturating_cast<uint32_t>(static_cast<double>(raster.grid.cols));
  img.height = saturating_cast<uint32_t>(static_cast<double>(raster.grid.rows));
  const std::size_t n = raster.values.size();
  if (static_cast<uint64_t>(img.width) * img.height != n)
    invariant_failed("raster size differs from its grid");
  img.pixels.assign(n * 4, 0);
  constexpr std::size_t kBlock = 16384;
  parallel_for((n + kBlock - 1) / kBlock, 1, [&](std::size_t b0, std::size_t b1) {
    // Consecutive cells very often hold the same value (counts, no data, the
    // flat -150 floor): reuse the last colour instead of walking the stops.
    float last = kNaN;
    Rgb last_rgb;
    bool have_last = false;
    const std::size_t end = std::min(n, b1 * kBlock);
    uint8_t* px = img.pixels.data() + b0 * kBlock * 4;
    for (std::size_t i = b0 * kBlock; i < end; ++i, px += 4) {
      const float v = raster.values[i];
      if (std::isnan(v)) continue;
      if (!have_last || !same_float(v, last)) {
        last_rgb = color_for_metric(raster.kind, v);
        last = v;
        have_last = true;
      }
      px[0] = last_rgb.r;
      px[1] = last_rgb.g;
      px[2] = last_rgb.b;
      px[3] = 255;
    }
  });
  return img;
}

HeatmapResult compute_job(HeatmapWorkerCache& cache, const HeatmapJob& job) {
  const auto started = std::chrono::steady_clock::now();
  const HeatmapRequest& req = job.request;

  bool clear = false;
  refresh_wall_index(cache, req, clear);
  bool propagation_changed = false;
  if (!cache.propagation || !(*cache.propagation == req.propagation)) {
    cache.propagation = req.propagation;
    clear = true;
    propagation_changed = true;
  }
  bool new_grid = false;
  if (!cache.coverage_cache || !(cache.coverage_cache->grid == req.grid)) {
    cache.coverage_cache.emplace(req.grid);
    new_grid = true;
  }
  if (clear) cache.coverage_cache->clear();

  if (!cache.wall_index) invariant_failed("obstacles set above");
  HeatmapResult result;
  result.generation = job.generation;
  result.recomputed =
      update_coverage_cache(*cache.coverage_cache, req.access_points, *cache.wall_index, req.propagation);
  // IEEE comparison: access points holding a NaN never reuse grids, like
  // their rasters.
  const bool same_aps = cache.grids_access_points == req.access_points;
  if (clear || new_grid || result.recomputed > 0 || !same_aps) {
    retire(cache, cache.predicted_grids);
    if (!same_aps) cache.grids_access_points = req.access_points;
  }
  if (propagation_changed) retire(cache, cache.measured_metric_grids);
  // Arrays for another grid would only be resized: let them go.
  if (new_grid) cache.spare_grids.clear();
  const MetricGrids& predicted =
      memo_grids(cache, cache.predicted_grids, req, sorted_rasters(*cache.coverage_cache));

  // The survey map is built whatever the source, so switching to it is free.
  const MetricGrids* measured_metrics = nullptr;
  if (req.survey && !req.survey->measurements.empty()) {
    const bool same_inputs = cache.measured_inputs && cache.measured_inputs->grid == req.grid &&
                             cache.measured_inputs->missing_rssi == req.survey_settings.missing_rssi &&
                             cache.measured_inputs->interpolation == req.survey_settings.interpolation &&
                             cache.measured_inputs->ssids == req.survey_settings.ssids &&
                             cache.measured_inputs->measurements == req.survey->measurements;
    if (same_inputs) {
      if (!cache.measured) invariant_failed("set above");
    } else {
      retire(cache, cache.measured_metric_grids);
      if (!cache.measured) cache.measured.emplace();
      measured_grids(*req.survey, req.grid, req.survey_settings, *cache.measured, cache.measured_workspace);
      cache.measured_inputs =
          MeasuredInputs{req.survey->measurements, req.survey_settings.ssids,
                         req.survey_settings.interpolation, req.survey_settings.missing_rssi, req.grid};
    }
    measured_metrics =
        &memo_grids(cache, cache.measured_metric_grids, req, measured_rasters(*cache.measured));
    result.comparison = std::make_shared<const SurveyComparison>(
        compare_survey(*req.survey, req.survey_settings, req.band, predicted));
    result.variogram = cache.measured->variogram;
    result.measured_networks = cache.measured->rasters.size();
  }

  MetricRaster raster;
  switch (req.source) {
    case HeatmapSource::Predicted:
      raster = build_metric_raster(predicted, req.metric, nullptr, HeatmapSource::Predicted);
      break;
    case HeatmapSource::Measured:
      raster = measured_metrics ? build_metric_raster(*measured_metrics, req.metric,
                                                      &cache.measured->has_data, HeatmapSource::Measured)
                                : no_data_raster(req.grid, HeatmapSource::Measured, req.metric);
      break;
    case HeatmapSource::Difference:
      raster = measured_metrics ? difference_raster(*measured_metrics, cache.measured->has_data, predicted,
                                                    req.metric, req.diff_hide_db)
                                : no_data_raster(req.grid, HeatmapSource::Difference, req.metric);
      break;
  }
  raster.band = req.band;
  raster.metric = req.metric;
  result.image = colorize_raster(raster);
  result.raster = std::make_shared<const MetricRaster>(std::move(raster));
  const auto elapsed = std::chrono::steady_clock::now() - started;
  result.elapsed = elapsed.count() < 0 ? std::chrono::nanoseconds{0}
                                       : std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed);
  return result;
}

}  // namespace varnoke
