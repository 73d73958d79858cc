// Measured heat map and neighbour table on generated surveys over a 100 x 60 m
// plan, with their storage kept between calls as the heat-map worker keeps it.
// Arguments: survey points, cell size in millimetres, pool threads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>

#include <varnoke/core/interpolate.hpp>
#include <varnoke/core/measured.hpp>
#include <varnoke/core/parallel.hpp>

namespace {

using namespace varnoke;

constexpr float kWidthM = 100.0f;
constexpr float kHeightM = 60.0f;
constexpr int kNetworks = 30;

// Seeded survey: 30 access points spread over the plan, each heard where a
// log-distance model with fading puts it above -95 dBm.
Survey generated_survey(std::size_t points, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> ux(0.0f, kWidthM), uy(0.0f, kHeightM);
  std::normal_distribution<float> fading(0.0f, 4.0f);
  const uint32_t freqs[] = {2412, 2437, 2462, 5180, 5220, 5260, 5500, 5745, 5955, 6035};
  std::vector<Vec2> ap_pos(kNetworks);
  for (auto& p : ap_pos) p = {ux(rng), uy(rng)};
  Survey s;
  for (std::size_t i = 0; i < points; ++i) {
    Measurement m{static_cast<uint32_t>(i + 1), {ux(rng), uy(rng)}, 0, {}};
    for (int n = 0; n < kNetworks; ++n) {
      const float d = std::max(1.0f, std::hypot(m.position.x - ap_pos[n].x, m.position.y - ap_pos[n].y));
      const float rssi = -35.0f - 30.0f * std::log10(d) + fading(rng);
      if (rssi < -95.0f) continue;
      char bssid[18];
      std::snprintf(bssid, sizeof bssid, "00:1a:2b:3c:%02x:00", n);
      m.readings.push_back({bssid, "site", rssi, freqs[n % 10], SecurityKind::Wpa2Personal});
    }
    s.measurements.push_back(std::move(m));
  }
  return s;
}

// One network heard at every point: a single series, the job gridding tools
// are usually compared on.
Survey single_series_survey(std::size_t points, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> ux(0.0f, kWidthM), uy(0.0f, kHeightM);
  std::normal_distribution<float> fading(0.0f, 4.0f);
  const Vec2 ap{ux(rng), uy(rng)};
  Survey s;
  for (std::size_t i = 0; i < points; ++i) {
    Measurement m{static_cast<uint32_t>(i + 1), {ux(rng), uy(rng)}, 0, {}};
    const float d = std::max(1.0f, std::hypot(m.position.x - ap.x, m.position.y - ap.y));
    m.readings.push_back({"00:1a:2b:3c:4d:00", "site", -35.0f - 30.0f * std::log10(d) + fading(rng), 5180,
                          SecurityKind::Wpa2Personal});
    s.measurements.push_back(std::move(m));
  }
  return s;
}

const Survey& survey_of(std::size_t points) {
  static const Survey s50 = generated_survey(50, 50);
  static const Survey s500 = generated_survey(500, 500);
  static const Survey s1000 = generated_survey(1000, 1000);
  return points == 50 ? s50 : points == 500 ? s500 : s1000;
}

GridSpec grid_of(int64_t cell_mm) {
  return GridSpec::for_plan(kWidthM, kHeightM, static_cast<float>(cell_mm) / 1000.0f);
}

MeasuredSettings settings_for(InterpolationMethod method) {
  MeasuredSettings s;
  s.interpolation.method = method;
  return s;
}

void run_measured(benchmark::State& state, InterpolationMethod method) {
  const Survey& survey = survey_of(static_cast<std::size_t>(state.range(0)));
  const GridSpec grid = grid_of(state.range(1));
  const ThreadLimit limit(static_cast<std::size_t>(state.range(2)));
  const MeasuredSettings settings = settings_for(method);
  // Storage kept between calls, as the heat-map worker keeps it.
  MeasuredGrids g;
  MeasuredWorkspace workspace;
  for (auto _ : state) {
    measured_grids(survey, grid, settings, g, workspace);
    benchmark::DoNotOptimize(g.rasters.data());
  }
  const std::size_t rasters = g.rasters.size();
  state.counters["cells"] = static_cast<double>(grid.cell_count());
  state.counters["networks"] = static_cast<double>(rasters);
}

void BM_MeasuredIdw(benchmark::State& state) {
  run_measured(state, InterpolationMethod::Idw);
}
void BM_MeasuredKriging(benchmark::State& state) {
  run_measured(state, InterpolationMethod::Kriging);
}

// Arguments: pool threads. 1,000 points, one network, 0.25 m cells.
void run_single_series(benchmark::State& state, InterpolationMethod method) {
  static const Survey survey = single_series_survey(1000, 1);
  const GridSpec grid = grid_of(250);
  const ThreadLimit limit(static_cast<std::size_t>(state.range(0)));
  const MeasuredSettings settings = settings_for(method);
  MeasuredGrids g;
  MeasuredWorkspace workspace;
  for (auto _ : state) {
    measured_grids(survey, grid, settings, g, workspace);
    benchmark::DoNotOptimize(g.rasters.data());
  }
  state.counters["cells"] = static_cast<double>(grid.cell_count());
}

void BM_SingleSeriesIdw(benchmark::State& state) {
  run_single_series(state, InterpolationMethod::Idw);
}
void BM_SingleSeriesKriging(benchmark::State& state) {
  run_single_series(state, InterpolationMethod::Kriging);
}

void run_table(benchmark::State& state, InterpolationMethod method) {
  const Survey& survey = survey_of(static_cast<std::size_t>(state.range(0)));
  const GridSpec grid = grid_of(state.range(1));
  const ThreadLimit limit(static_cast<std::size_t>(state.range(2)));
  std::vector<Vec2> points;
  for (const auto& m : survey.measurements) points.push_back(m.position);
  InterpolationSettings settings;
  settings.method = method;
  // A typical fitted model; the fit itself is part of the measured-grids figures.
  const std::optional<Variogram> v =
      method == InterpolationMethod::Kriging ? std::optional(Variogram{4.0, 60.0, 25.0}) : std::nullopt;
  InterpolationWeights t;
  InterpolationWorkspace workspace;
  for (auto _ : state) {
    build_neighbor_table(grid, points, settings, v, t, workspace);
    benchmark::DoNotOptimize(t.weights.data());
  }
  state.counters["cells"] = static_cast<double>(grid.cell_count());
}

void BM_NeighborTableIdw(benchmark::State& state) {
  run_table(state, InterpolationMethod::Idw);
}
void BM_NeighborTableKriging(benchmark::State& state) {
  run_table(state, InterpolationMethod::Kriging);
}

void survey_args(benchmark::internal::Benchmark* b) {
  for (int64_t threads : {1, 2}) {
    for (int64_t cell_mm : {250, 100}) {
      for (int64_t points : {50, 500, 1000}) b->Args({points, cell_mm, threads});
    }
  }
  b->ArgNames({"points", "cell_mm", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_MeasuredIdw)->Apply(survey_args);
BENCHMARK(BM_MeasuredKriging)->Apply(survey_args);
BENCHMARK(BM_SingleSeriesIdw)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SingleSeriesKriging)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_NeighborTableIdw)->Apply(survey_args);
BENCHMARK(BM_NeighborTableKriging)->Apply(survey_args);

}  // namespace

BENCHMARK_MAIN();
