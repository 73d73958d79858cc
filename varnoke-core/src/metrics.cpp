#include <varnoke/core/metrics.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <varnoke/core/invariant.hpp>
#include <varnoke/core/parallel.hpp>

namespace varnoke {

namespace {

float db_of(float mw) {
  if (!(mw > 0.0f)) return kNoSignalDbm;
  return std::max(10.0f * std::log10(mw), kNoSignalDbm);
}

float dbm_to_mw(float dbm) {
  return std::pow(10.0f, dbm / 10.0f);
}

bool same_ap(const RadioRaster& a, const RadioRaster& b) {
  return a.ap_id == b.ap_id && a.ap_ordinal == b.ap_ordinal;
}

}  // namespace

MetricGrids build_metric_grids(const GridSpec& grid, const std::vector<const RadioRaster*>& rasters,
                               uint8_t band, const PropagationSettings& settings,
                               const Requirements& requirements) {
  MetricGrids g;
  build_metric_grids(grid, rasters, band, settings, requirements, g);
  return g;
}

void build_metric_grids(const GridSpec& grid, const std::vector<const RadioRaster*>& rasters, uint8_t band,
                        const PropagationSettings& settings, const Requirements& requirements,
                        MetricGrids& g) {
  build_metric_grids(grid, rasters, band, settings, requirements, g, std::function<bool()>());
}

bool build_metric_grids(const GridSpec& grid, const std::vector<const RadioRaster*>& rasters, uint8_t band,
                        const PropagationSettings& settings, const Requirements& requirements, MetricGrids& g,
                        const std::function<bool()>& stop) {
  const uint64_t n = grid.cell_count();
  for (const RadioRaster* r : rasters)
    require(r->values.size() >= n, "raster holds fewer values than its grid");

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
      const float shared =
          std::max(0.0f, std::min(span[b].hi, span[j].hi) - std::max(span[b].lo, span[j].lo));
      if (shared == 0.0f) continue;
      inter_index.push_back(static_cast<uint32_t>(j));
      inter_share.push_back(shared / (span[j].hi - span[j].lo));
    }
    inter_begin[b + 1] = inter_index.size();
  }

  // Every cell of every array is written below: resizing keeps what is there.
  g.best_rssi.resize(n);
  g.snr.resize(n);
  g.sinr.resize(n);
  g.ap_count.resize(n);
  g.overlap.resize(n);
  g.best_raster.resize(n);
  g.grid = grid;
  g.requirements = requirements;
  g.band = band;

  // Access points as small integers, so "same access point" is one compare
  // in the cell loop.
  std::vector<int32_t> group(k);
  for (std::size_t i = 0; i < k; ++i) {
    group[i] = static_cast<int32_t>(i);
    for (std::size_t j = 0; j < i; ++j) {
      if (same_ap(*kept[i], *kept[j])) {
        group[i] = group[j];
        break;
      }
    }
  }

  const float min_rssi = requirements.min_rssi, cca = requirements.cca_threshold;
  constexpr std::size_t kBlock = 4096;
  const std::size_t blocks = static_cast<std::size_t>((n + kBlock - 1) / kBlock);
  std::atomic<bool> stopped{false};
  parallel_for(blocks, 1, [&](std::size_t b0, std::size_t b1) {
    std::vector<float> best_v(kBlock);
    std::vector<int32_t> ints(3 * kBlock);
    float* best = best_v.data();
    int32_t* best_at = ints.data();
    int32_t* count = best_at + kBlock;
    int32_t* last = count + kBlock;
    for (std::size_t blk = b0; blk < b1; ++blk) {
      if (stop && (stopped.load(std::memory_order_relaxed) || stop())) {
        stopped.store(true, std::memory_order_relaxed);
        return;
      }
      const std::size_t c0 = blk * kBlock, len = std::min<std::size_t>(kBlock, n - c0);
      for (std::size_t c = 0; c < len; ++c) {
        best[c] = -std::numeric_limits<float>::infinity();
        best_at[c] = -1;
        count[c] = 0;
        last[c] = -1;
      }
      // One raster at a time over a block of cells: the strongest (strictly
      // greater wins, NaN never) and the access points heard, where a raster
      // counts unless the last one heard was of its own access point.
      for (std::size_t i = 0; i < k; ++i) {
        const float* v = values[i] + c0;
        const int32_t gi = group[i], ii = static_cast<int32_t>(i);
        std::size_t c = 0;
#if defined(__SSE2__)
        // Four cells per step; the compiler keeps this loop scalar otherwise.
        const __m128 vmin = _mm_set1_ps(min_rssi);
        const __m128i vgi = _mm_set1_epi32(gi), vii = _mm_set1_epi32(ii);
        for (; c + 4 <= len; c += 4) {
          const __m128 x = _mm_loadu_ps(v + c), b = _mm_loadu_ps(best + c);
          const __m128 stronger = _mm_cmplt_ps(b, x);  // false for NaN
          _mm_storeu_ps(best + c, _mm_or_ps(_mm_and_ps(stronger, x), _mm_andnot_ps(stronger, b)));
          const __m128i s = _mm_castps_si128(stronger);
          const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(best_at + c));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(best_at + c),
                           _mm_or_si128(_mm_and_si128(s, vii), _mm_andnot_si128(s, at)));
          const __m128i heard = _mm_castps_si128(_mm_cmpge_ps(x, vmin));
          const __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(last + c));
          const __m128i other = _mm_andnot_si128(_mm_cmpeq_epi32(prev, vgi), heard);
          const __m128i cnt = _mm_loadu_si128(reinterpret_cast<const __m128i*>(count + c));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(count + c), _mm_sub_epi32(cnt, other));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(last + c),
                           _mm_or_si128(_mm_and_si128(heard, vgi), _mm_andnot_si128(heard, prev)));
        }
#endif
        for (; c < len; ++c) {
          const float x = v[c];
          if (x > best[c]) {
            best[c] = x;
            best_at[c] = ii;
          }
          if (x >= min_rssi) {
            if (last[c] != gi) ++count[c];
            last[c] = gi;
          }
        }
      }
      for (std::size_t c = 0; c < len; ++c) {
        const std::size_t cell = c0 + c;
        g.ap_count[cell] = static_cast<uint8_t>(std::min(count[c], 255));
        const int32_t b = best_at[c];
        if (b < 0) {
          g.best_rssi[cell] = kNoSignalDbm;
          g.best_raster[cell] = -1;
          g.overlap[cell] = 0;
          g.snr[cell] = empty_ratio;
          g.sinr[cell] = empty_ratio;
          continue;
        }
        uint32_t overlap = 0;
        float interference = 0.0f;
        for (std::size_t e = inter_begin[b]; e < inter_begin[b + 1]; ++e) {
          const float v = values[inter_index[e]][cell];
          overlap += v >= cca;
          // A NaN reading carries no power; letting it in would poison the
          // sum. Adding +0 instead leaves the sum's bits as they are.
          const float mw = inter_share[e] * dbm_to_mw(v);
          interference += v == v ? mw : 0.0f;
        }
        overlap = std::min<uint32_t>(overlap, 255);
        g.best_rssi[cell] = best[c];
        g.best_raster[cell] = b;
        g.overlap[cell] = static_cast<uint8_t>(overlap);
        g.snr[cell] = best[c] - noise_db[b];
        g.sinr[cell] = best[c] - db_of(noise[b] + interference);
      }
    }
  });
  return !stopped.load();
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
      const bool met = grids.best_raster[cell] != -1 &&
                       grids.best_rssi[cell] >= grids.requirements.min_rssi &&
                       grids.snr[cell] >= grids.requirements.min_snr;
      return met ? 1.0f : 0.0f;
    }
  }
  invariant_failed("unknown heat-map metric");
}

}  // namespace varnoke
