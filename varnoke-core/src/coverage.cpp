#include <varnoke/core/coverage.hpp>

#include <algorithm>
#include <tuple>
#include <utility>
#include <unordered_map>

#include <varnoke/core/predict.hpp>

namespace varnoke {

namespace {
bool key_less(const CoverageKey& a, const CoverageKey& b) {
  return std::tie(a.ap_id, a.ap_ordinal, a.radio_index) < std::tie(b.ap_id, b.ap_ordinal, b.radio_index);
}
}  // namespace

RasterFingerprint raster_fingerprint(const AccessPoint& ap, const Radio& radio) {
  RasterFingerprint f;
  f.position = ap.position;
  if (ap.mount == Mount::Wall) {
    f.beamwidth_deg = ap.pattern.beamwidth_deg;
    f.front_to_back_db = ap.pattern.front_to_back_db;
  } else {
    f.beamwidth_deg = 360.0f;
    f.front_to_back_db = 0.0f;
  }
  f.height_m = ap.height_m;
  f.orientation_deg = ap.orientation_deg;
  f.eirp_dbm = radio.tx_power + radio.antenna_gain;
  f.channel = radio.channel;
  return f;
}

uint64_t update_coverage_cache(CoverageCache& cache, const std::vector<AccessPoint>& aps,
                               const WallIndex& walls, const PropagationSettings& settings) {
  struct Wanted {
    const AccessPoint* ap;
    RasterFingerprint fingerprint;
  };
  std::unordered_map<CoverageKey, Wanted, CoverageKeyHash> wanted;
  std::unordered_map<uint32_t, uint32_t> seen_ids;
  for (const AccessPoint& ap : aps) {
    // Access points sharing an id stay apart: the n-th of them gets ordinal n.
    const uint32_t ordinal = seen_ids[ap.id]++;
    for (std::size_t i = 0; i < ap.radios.size(); ++i) {
      if (!ap.radios[i].enabled) continue;
      wanted[CoverageKey{ap.id, ordinal, i}] = Wanted{&ap, raster_fingerprint(ap, ap.radios[i])};
    }
  }

  // The storage of dropped rasters is handed to the recomputed ones, so a
  // moved access point allocates nothing.
  std::vector<std::vector<float>> spare;
  for (auto it = cache.rasters.begin(); it != cache.rasters.end();) {
    auto w = wanted.find(it->first);
    const bool keep =
        w != wanted.end() && it->second.fingerprint && *it->second.fingerprint == w->second.fingerprint;
    if (keep) {
      ++it;
    } else {
      spare.push_back(std::move(it->second.values));
      it = cache.rasters.erase(it);
    }
  }

  // Computed in key order so the work does not depend on hash-map order.
  std::vector<CoverageKey> missing;
  for (const auto& [key, w] : wanted) {
    if (!cache.rasters.count(key)) missing.push_back(key);
  }
  std::sort(missing.begin(), missing.end(), key_less);
  // The missing radios of one access point share one pass over the grid.
  for (std::size_t g = 0; g < missing.size();) {
    std::size_t end = g + 1;
    while (end < missing.size() && missing[end].ap_id == missing[g].ap_id &&
           missing[end].ap_ordinal == missing[g].ap_ordinal) {
      ++end;
    }
    const AccessPoint& ap = *wanted.at(missing[g]).ap;
    std::vector<uint64_t> indices;
    for (std::size_t i = g; i < end; ++i) indices.push_back(missing[i].radio_index);
    std::vector<std::vector<float>> values(indices.size());
    for (auto& v : values) {
      if (spare.empty()) break;
      v = std::move(spare.back());
      spare.pop_back();
    }
    compute_radio_rasters(cache.grid, ap, indices, walls, settings, values);
    for (std::size_t i = g; i < end; ++i) {
      const CoverageKey& key = missing[i];
      RadioRaster r;
      r.values = std::move(values[i - g]);
      r.fingerprint = wanted.at(key).fingerprint;
      r.radio_index = key.radio_index;
      r.ap_id = key.ap_id;
      r.ap_ordinal = key.ap_ordinal;
      r.channel = ap.radios[key.radio_index].channel;
      cache.rasters.emplace(key, std::move(r));
    }
    g = end;
  }
  return missing.size();
}

std::vector<const RadioRaster*> sorted_rasters(const CoverageCache& cache) {
  std::vector<std::pair<CoverageKey, const RadioRaster*>> items;
  items.reserve(cache.rasters.size());
  for (const auto& [key, r] : cache.rasters) items.emplace_back(key, &r);
  std::sort(items.begin(), items.end(),
            [](const auto& a, const auto& b) { return key_less(a.first, b.first); });
  std::vector<const RadioRaster*> out;
  out.reserve(items.size());
  for (const auto& item : items) out.push_back(item.second);
  return out;
}

}  // namespace varnoke
