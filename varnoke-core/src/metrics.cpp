#include <varnoke/core/metrics.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include <varnoke/core/invariant.hpp>
#include <varnoke/core/parallel.hpp>

namespace varnoke {

namespace {

float db_of(float mw) {
  if (!(mw > 0.0f)) return kNoSignalDbm;
  return std::max(10.0f * std::log10(mw), kNoSignalDbm);
}

float dbm_to_mw(float dbm) { return std::pow(10.0f, dbm / 10.0f); }

bool same_ap(const RadioRaster& a, const RadioRaster& b) {
  return a.ap_id == b.ap_id && a.ap_ordinal == b.ap_ordinal;
}

}  // namespace

MetricGrids build_metric_grids(const GridSpec& grid, const std::vector<const RadioRaster*>& rasters, uint8_t band,
                               const PropagationSettings& settings, const Requirements& requirements) {
  const uint64_t n = grid.cell_count();
  for (const RadioRaster* r : rasters) require(r->values.size() >= n, "raster holds fewer values than its grid");

  std::vector<const RadioRaster*> kept;
  for (const RadioRaster* r : rasters) {
    if (band == kEveryBand || static_cast<uint8_t>(r->channel.band) == band) kept.push_back(r);
  }
  const std::size_t k = kept.size();
  std::vector<const float*> values(k);
  std::vector<SpanMhz> span(k);
  std::vector<float> noise(k);
  std::vector<float> noise_db(k);
  const float nf = settings.noise_figure;
  for (std::size_t i = 0; i < k; ++i) {
    values[i] = kept[i]->values.data();
    span[i] = channel_span_mhz(kept[i]->channel);
    const std::size_t w = std::min<std::size_t>(static_cast<std::size_t>(kept[i]->channel.width), 4);
    noise[i] = dbm_to_mw(kThermalNoiseDbm[w] + nf);
    noise_db[i] = db_of(noise[i]);
  }
  const float empty_ratio = kNoSignalDbm - db_of(dbm_to_mw(nf - 100.9897f));

  // The interferers of each raster as it may be the strongest: radios of other
  // access points that share spectrum with it, in list order, with the share
  // of their power that falls inside its block. Worked out once, not per cell.
  std::vector<std::size_t> inter_begin(k + 1, 0);
  std::vector<uint32_t> inter_index;
  std::vector<float> inter_share;
  for (std::size_t b = 0; b < k; ++b) {
    for (std::size_t j = 0; j < k; ++j) {
      if (j == b || same_ap(*kept[b], *kept[j])) continue;
      const float shared = std::max(0.0f, std::min(span[b].hi, span[j].hi) - std::max(span[b].lo, span[j].lo));
      if (shared == 0.0f) continue;
      inter_index.push_back(static_cast<uint32_t>(j));
      inter_share.push_back(shared / (span[j].hi - span[j].lo));
    }
    inter_begin[b + 1] = inter_index.size();
  }

  MetricGrids g;
  g.best_rssi.assign(n, kNoSignalDbm);
  g.snr.assign(n, 0.0f);
  g.sinr.assign(n, 0.0f);
  g.ap_count.assign(n, 0);
  g.overlap.assign(n, 0);
  g.best_raster.assign(n, -1);
  g.grid = grid;
  g.requirements = requirements;
  g.band = band;

  const float min_rssi = requirements.min_rssi, cca = requirements.cca_threshold;
  parallel_for(n, 4096, [&](std::size_t c0, std::size_t c1) {
    for (std::size_t c = c0; c < c1; ++c) {
      float best = -std::numeric_limits<float>::infinity();
      std::ptrdiff_t b = -1;
      unsigned count = 0;
      std::ptrdiff_t last_heard = -1;
      for (std::size_t i = 0; i < k; ++i) {
        const float v = values[i][c];
        if (v > best) {
          best = v;
          b = static_cast<std::ptrdiff_t>(i);
        }
        if (v >= min_rssi) {
          if (!(last_heard >= 0 && same_ap(*kept[last_heard], *kept[i])) && count < 255) ++count;
          last_heard = static_cast<std::ptrdiff_t>(i);
        }
      }
      g.ap_count[c] = static_cast<uint8_t>(count);
      if (b < 0) {
        g.snr[c] = empty_ratio;
        g.sinr[c] = empty_ratio;
        continue;
      }
      unsigned overlap = 0;
      float interference = 0.0f;
      for (std::size_t e = inter_begin[b]; e < inter_begin[b + 1]; ++e) {
        const float v = values[inter_index[e]][c];
        if (v >= cca && overlap < 255) ++overlap;
        // A NaN reading carries no power; letting it in would poison the sum.
        if (v == v) interference += inter_share[e] * dbm_to_mw(v);
      }
      g.best_rssi[c] = best;
      g.best_raster[c] = static_cast<int32_t>(b);
      g.overlap[c] = static_cast<uint8_t>(overlap);
      g.snr[c] = best - noise_db[b];
      g.sinr[c] = best - db_of(noise[b] + interference);
    }
  });
  return g;
}

float metric_value(const MetricGrids& grids, HeatmapMetric metric, uint64_t cell) {
  require(cell < grids.best_rssi.size(), "cell index past the metric grid");
  switch (metric) {
    case HeatmapMetric::Signal: return grids.best_rssi[cell];
    case HeatmapMetric::Snr: return grids.snr[cell];
    case HeatmapMetric::Sinr: return grids.sinr[cell];
    case HeatmapMetric::ApCount: return static_cast<float>(grids.ap_count[cell]);
    case HeatmapMetric::Overlap: return static_cast<float>(grids.overlap[cell]);
    case HeatmapMetric::MeetsRequirements: {
      const bool met = grids.best_raster[cell] != -1 && grids.best_rssi[cell] >= grids.requirements.min_rssi &&
                       grids.snr[cell] >= grids.requirements.min_snr;
      return met ? 1.0f : 0.0f;
    }
  }
  invariant_failed("unknown heat-map metric");
}

}  // namespace varnoke
