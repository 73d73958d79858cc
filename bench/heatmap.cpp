// The heat-map job end to end (wall index, coverage cache, metric grids,
// survey map, metric raster and image) with a cache kept between jobs, as the
// worker thread runs it. Arg(0) is the thread count (0: all).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <varnoke/app/heatmap/heatmap.hpp>
#include <varnoke/core/parallel.hpp>

#include "generated_floor.hpp"

namespace {

using namespace varnoke;

struct FloorShape {
  const char* name;
  float width_m, height_m;
  int walls, aps;
};

constexpr FloorShape kFloors[] = {
    {"office", 80, 50, 400, 20},
    {"campus", 150, 100, 1500, 60},
};

// Walls along corridors and scattered partitions; two radios per access
// point; a 200-point survey hearing the nearest access points.
HeatmapRequest make_request(const FloorShape& shape) {
  HeatmapRequest r;
  r.materials = default_materials();
  r.grid = GridSpec::for_plan(shape.width_m, shape.height_m, 0.25f);
  r.propagation.model = LogDistance{PerBand{{2.2f, 2.8f, 3.0f}}, 1.0f};
  std::mt19937 rng(777u + static_cast<unsigned>(shape.walls));
  std::uniform_real_distribution<float> x(0, shape.width_m), y(0, shape.height_m), unit(0, 1);
  r.walls = bench::generated_walls(rng, shape.width_m, shape.height_m, shape.walls);
  for (int i = 0; i < shape.aps; ++i) {
    AccessPoint ap;
    ap.id = static_cast<uint32_t>(i + 1);
    ap.position = {x(rng), y(rng)};
    ap.height_m = 3.0f;
    ap.radios.push_back(
        Radio{Channel{Band::G2_4, bench::kChannels24[i % 3], ChannelWidth::Mhz20}, 17, 3, true});
    ap.radios.push_back(
        Radio{Channel{Band::G5, bench::kChannels5[(i * 7) % 18], ChannelWidth::Mhz20}, 20, 5, true});
    r.access_points.push_back(ap);
  }
  Survey survey;
  for (uint32_t p = 0; p < 200; ++p) {
    Measurement m;
    m.id = p + 1;
    m.position = {x(rng), y(rng)};
    m.timestamp_ms = 1000 + p;
    for (std::size_t a = 0; a < r.access_points.size(); ++a) {
      const AccessPoint& ap = r.access_points[a];
      const float d = std::hypot(ap.position.x - m.position.x, ap.position.y - m.position.y);
      if (d > 25.0f) continue;
      char bssid[32];
      std::snprintf(bssid, sizeof bssid, "02:00:00:00:%02x:10", static_cast<unsigned>(a));
      m.readings.push_back({bssid, "corp", -35.0f - 20.0f * std::log10(d + 1.0f) - 4.0f * unit(rng),
                            static_cast<uint32_t>(5000 + 5 * ap.radios[1].channel.number),
                            SecurityKind::Enterprise});
    }
    survey.measurements.push_back(std::move(m));
  }
  r.survey = std::move(survey);
  return r;
}

const HeatmapRequest& floor_request(int which) {
  static std::vector<HeatmapRequest> all = [] {
    std::vector<HeatmapRequest> v;
    for (const FloorShape& f : kFloors) v.push_back(make_request(f));
    return v;
  }();
  return all[static_cast<std::size_t>(which)];
}

std::unique_ptr<ThreadLimit> limit_threads(benchmark::State& state) {
  const auto threads = static_cast<std::size_t>(state.range(0));
  return threads ? std::make_unique<ThreadLimit>(threads) : nullptr;
}

// Survey-free request unless the case is about the survey.
HeatmapRequest without_survey(const HeatmapRequest& r) {
  HeatmapRequest out = r;
  out.survey.reset();
  return out;
}

void report(benchmark::State& state, const HeatmapResult& last) {
  state.counters["recomputed"] = static_cast<double>(last.recomputed);
  state.counters["cells"] = static_cast<double>(last.raster->values.size());
}

// A fresh cache: wall index, every raster, grids, raster and image.
void BM_ColdStart(benchmark::State& state, int which) {
  auto limit = limit_threads(state);
  const HeatmapRequest r = without_survey(floor_request(which));
  HeatmapResult last;
  uint64_t gen = 0;
  for (auto _ : state) {
    HeatmapWorkerCache cache;
    last = compute_job(cache, HeatmapJob{++gen, r});
    benchmark::DoNotOptimize(last.image.pixels.data());
  }
  report(state, last);
}

// One access point moves back and forth: its two rasters are recomputed.
void BM_ApMove(benchmark::State& state, int which) {
  auto limit = limit_threads(state);
  HeatmapRequest r = without_survey(floor_request(which));
  HeatmapWorkerCache cache;
  uint64_t gen = 0;
  compute_job(cache, HeatmapJob{++gen, r});
  HeatmapResult last;
  for (auto _ : state) {
    r.access_points[7].position.x += (gen % 2 ? 0.5f : -0.5f);
    last = compute_job(cache, HeatmapJob{++gen, r});
    benchmark::DoNotOptimize(last.image.pixels.data());
  }
  report(state, last);
}

// Metric, band and source take turns: nothing is recomputed. With `first_visit`
// the kept per-band metric grids are dropped before each job, which is the
// cost of showing a band for the first time since the last edit.
void BM_ViewOnly(benchmark::State& state, int which, bool first_visit) {
  auto limit = limit_threads(state);
  HeatmapRequest r = without_survey(floor_request(which));
  HeatmapWorkerCache cache;
  uint64_t gen = 0;
  compute_job(cache, HeatmapJob{++gen, r});
  const HeatmapMetric metrics[] = {HeatmapMetric::Sinr, HeatmapMetric::Signal, HeatmapMetric::Overlap};
  const Band bands[] = {Band::G5, Band::G2_4};
  const HeatmapSource sources[] = {HeatmapSource::Predicted, HeatmapSource::Measured};
  HeatmapResult last;
  for (auto _ : state) {
    ++gen;
    r.metric = metrics[gen % 3];
    r.band = bands[gen % 2];
    r.source = sources[(gen / 2) % 2];
    if (first_visit) cache.predicted_grids.clear();
    last = compute_job(cache, HeatmapJob{gen, r});
    benchmark::DoNotOptimize(last.image.pixels.data());
  }
  report(state, last);
}

// A band switch after an edit once the worker's idle time has built the other
// bands' grids: one access point moves and the idle work runs (neither
// timed), then the band changes.
void BM_BandSwitchAfterEdit(benchmark::State& state, int which) {
  auto limit = limit_threads(state);
  HeatmapRequest r = without_survey(floor_request(which));
  HeatmapWorkerCache cache;
  uint64_t gen = 0;
  compute_job(cache, HeatmapJob{++gen, r});
  HeatmapResult last;
  for (auto _ : state) {
    state.PauseTiming();
    r.band = Band::G5;
    r.access_points[7].position.x += (gen % 2 ? 0.5f : -0.5f);
    compute_job(cache, HeatmapJob{++gen, r});
    prepare_other_bands(cache, r, [] { return false; });
    r.band = Band::G2_4;
    state.ResumeTiming();
    last = compute_job(cache, HeatmapJob{++gen, r});
    benchmark::DoNotOptimize(last.image.pixels.data());
  }
  report(state, last);
}

// One material's attenuation changes: the wall index and every raster.
void BM_MaterialChange(benchmark::State& state, int which) {
  auto limit = limit_threads(state);
  HeatmapRequest r = without_survey(floor_request(which));
  HeatmapWorkerCache cache;
  uint64_t gen = 0;
  compute_job(cache, HeatmapJob{++gen, r});
  HeatmapResult last;
  for (auto _ : state) {
    r.materials.materials[2].attenuation[Band::G5] += (gen % 2 ? 0.5f : -0.5f);
    last = compute_job(cache, HeatmapJob{++gen, r});
    benchmark::DoNotOptimize(last.image.pixels.data());
  }
  report(state, last);
}

// The Difference source with the 200-point survey: the measured map is
// reused, measured grids, the difference and the comparison each job; the
// measured map rebuilt once per survey edit in the "survey_edit" variant.
void BM_Difference(benchmark::State& state, int which, bool survey_edit) {
  auto limit = limit_threads(state);
  HeatmapRequest r = floor_request(which);
  r.source = HeatmapSource::Difference;
  r.diff_hide_db = 2.0f;
  HeatmapWorkerCache cache;
  uint64_t gen = 0;
  compute_job(cache, HeatmapJob{++gen, r});
  HeatmapResult last;
  for (auto _ : state) {
    if (survey_edit) {
      r.survey->measurements[0].position.x += (gen % 2 ? 0.25f : -0.25f);
    } else {
      r.metric = gen % 2 ? HeatmapMetric::Signal : HeatmapMetric::Snr;
    }
    last = compute_job(cache, HeatmapJob{++gen, r});
    benchmark::DoNotOptimize(last.image.pixels.data());
  }
  report(state, last);
  state.counters["deltas"] = static_cast<double>(last.comparison ? last.comparison->deltas.size() : 0);
}

void register_all() {
  for (int i = 0; i < 2; ++i) {
    const std::string n = kFloors[i].name;
    auto reg = [&](const std::string& name, auto fn) {
      benchmark::RegisterBenchmark(name.c_str(), fn)
          ->Arg(1)
          ->Arg(2)
          ->Arg(0)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    };
    reg("ColdStart/" + n, [i](benchmark::State& s) { BM_ColdStart(s, i); });
    reg("ApMove/" + n, [i](benchmark::State& s) { BM_ApMove(s, i); });
    reg("ViewOnly/" + n, [i](benchmark::State& s) { BM_ViewOnly(s, i, false); });
    reg("ViewOnlyFirstVisit/" + n, [i](benchmark::State& s) { BM_ViewOnly(s, i, true); });
    reg("BandSwitchAfterEdit/" + n, [i](benchmark::State& s) { BM_BandSwitchAfterEdit(s, i); });
    reg("MaterialChange/" + n, [i](benchmark::State& s) { BM_MaterialChange(s, i); });
    reg("Difference/" + n, [i](benchmark::State& s) { BM_Difference(s, i, false); });
    reg("DifferenceSurveyEdit/" + n, [i](benchmark::State& s) { BM_Difference(s, i, true); });
  }
}

}  // namespace

int main(int argc, char** argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
