// Coverage engine on generated floors: radio rasters against the plain
// every-wall-for-every-cell reference, and one access-point move through the
// coverage cache and the metric grids.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <varnoke/core/coverage.hpp>
#include <varnoke/core/metrics.hpp>
#include <varnoke/core/parallel.hpp>
#include <varnoke/core/predict.hpp>

#include "generated_floor.hpp"

namespace {

using namespace varnoke;

struct ScenarioShape {
  const char* name;
  float width_m, height_m, cell_m;
  int walls, aps;
  int reference_rasters;  // rasters the slow reference computes
};

constexpr ScenarioShape kScenarios[] = {
    {"office", 80, 50, 0.25f, 400, 20, 4},
    {"campus", 150, 100, 0.25f, 1500, 60, 2},
    {"dense", 40, 30, 0.1f, 2000, 10, 4},
};

struct Scenario {
  const ScenarioShape* shape;
  GridSpec grid;
  std::vector<Wall> walls;
  std::vector<AccessPoint> aps;
  MaterialLibrary materials = default_materials();
  PropagationSettings settings;
  WallIndex index;
  WallIndex every_wall;  // one cell holding every wall: each ray tests them all
};

// Rooms along corridors plus scattered partitions, like a real plan.
Scenario make_scenario(const ScenarioShape& shape) {
  Scenario s;
  s.shape = &shape;
  s.grid = GridSpec::for_plan(shape.width_m, shape.height_m, shape.cell_m);
  std::mt19937 rng(20240611u + static_cast<unsigned>(shape.walls));
  std::uniform_real_distribution<float> x(0, shape.width_m), y(0, shape.height_m), unit(0, 1);
  s.walls = bench::generated_walls(rng, shape.width_m, shape.height_m, shape.walls);
  for (int i = 0; i < shape.aps; ++i) {
    AccessPoint ap;
    ap.id = static_cast<uint32_t>(i + 1);
    ap.position = {x(rng), y(rng)};
    ap.height_m = 3.0f;
    if (i % 5 == 4) {
      ap.mount = Mount::Wall;
      ap.pattern = {90, 18};
      ap.orientation_deg = unit(rng) * 360.0f;
    }
    ap.radios.push_back(
        Radio{Channel{Band::G2_4, bench::kChannels24[i % 3], ChannelWidth::Mhz20}, 17, 3, true});
    ap.radios.push_back(Radio{
        Channel{Band::G5, bench::kChannels5[(i * 7) % 18], i % 2 ? ChannelWidth::Mhz40 : ChannelWidth::Mhz20},
        20, 5, true});
    s.aps.push_back(ap);
  }
  s.settings.model = LogDistance{PerBand{{2.2f, 2.8f, 3.0f}}, 1.0f};
  s.index = WallIndex::build(s.walls, s.materials);
  s.every_wall = WallIndex::build(s.walls, s.materials, 1e7f);
  return s;
}

const Scenario& scenario(int i) {
  static std::vector<Scenario> all = [] {
    std::vector<Scenario> v;
    for (const ScenarioShape& shape : kScenarios) v.push_back(make_scenario(shape));
    return v;
  }();
  return all[static_cast<std::size_t>(i)];
}

uint32_t fnv(uint32_t h, const std::vector<float>& values) {
  for (float v : values) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (int k = 0; k < 4; ++k) h = (h ^ ((bits >> (8 * k)) & 0xff)) * 16777619u;
  }
  return h;
}

struct RasterId {
  std::size_t ap, radio;
};
std::vector<RasterId> all_rasters(const Scenario& s, int limit = -1) {
  std::vector<RasterId> out;
  for (std::size_t a = 0; a < s.aps.size(); ++a) {
    for (std::size_t r = 0; r < s.aps[a].radios.size(); ++r) {
      if (limit >= 0 && static_cast<int>(out.size()) == limit) return out;
      out.push_back({a, r});
    }
  }
  return out;
}

// The plain form: one cell at a time, one thread, every wall tested per ray.
std::vector<float> reference_raster(const Scenario& s, const AccessPoint& ap, std::size_t radio) {
  std::vector<float> out(s.grid.cell_count());
  WallStamps stamps;
  for (uint64_t r = 0; r < s.grid.rows; ++r) {
    for (uint64_t c = 0; c < s.grid.cols; ++c) {
      const Vec2 q = s.grid.cell_centre(c, r);
      out[r * s.grid.cols + c] =
          received_power_at(ap, ap.radios[radio], q.x, q.y, s.every_wall, s.settings, stamps);
    }
  }
  return out;
}

void set_raster_counters(benchmark::State& state, const Scenario& s, std::size_t rasters, uint32_t checksum) {
  const double per_iter = static_cast<double>(s.grid.cell_count()) * static_cast<double>(rasters);
  state.counters["cells_radios_per_s"] =
      benchmark::Counter(per_iter * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["rasters"] = static_cast<double>(rasters);
  state.counters["checksum"] = static_cast<double>(checksum);
}

// Every radio raster of the scenario; Arg(1) is the thread count (0: all).
void BM_Rasters(benchmark::State& state, int which) {
  const Scenario& s = scenario(which);
  const auto threads = static_cast<std::size_t>(state.range(0));
  std::unique_ptr<ThreadLimit> limit;
  if (threads) limit = std::make_unique<ThreadLimit>(threads);
  const auto ids = all_rasters(s);
  uint32_t checksum = 0;
  for (auto _ : state) {
    checksum = 2166136261u;
    for (const RasterId& id : ids) {
      std::vector<float> v = compute_radio_raster(s.grid, s.aps[id.ap], id.radio, s.index, s.settings);
      checksum = fnv(checksum, v);
      benchmark::DoNotOptimize(v.data());
    }
  }
  set_raster_counters(state, s, ids.size(), checksum);
}

// The reference over the first few rasters; the engine's checksum over the
// same rasters is printed beside it (equal: same bits).
void BM_Reference(benchmark::State& state, int which) {
  const Scenario& s = scenario(which);
  const auto ids = all_rasters(s, s.shape->reference_rasters);
  uint32_t checksum = 0;
  for (auto _ : state) {
    checksum = 2166136261u;
    for (const RasterId& id : ids) checksum = fnv(checksum, reference_raster(s, s.aps[id.ap], id.radio));
  }
  uint32_t engine = 2166136261u;
  for (const RasterId& id : ids) {
    engine = fnv(engine, compute_radio_raster(s.grid, s.aps[id.ap], id.radio, s.index, s.settings));
  }
  set_raster_counters(state, s, ids.size(), checksum);
  state.counters["engine_checksum"] = static_cast<double>(engine);
}

// One access point moves: its two rasters are recomputed through the cache,
// then the 5 GHz metric grids are rebuilt from every raster.
void BM_ApMove(benchmark::State& state, int which) {
  const Scenario& s = scenario(which);
  const auto threads = static_cast<std::size_t>(state.range(0));
  std::unique_ptr<ThreadLimit> limit;
  if (threads) limit = std::make_unique<ThreadLimit>(threads);
  std::vector<AccessPoint> aps = s.aps;
  CoverageCache cache(s.grid);
  update_coverage_cache(cache, aps, s.index, s.settings);
  const Requirements req;
  uint64_t computed = 0;
  int step = 0;
  for (auto _ : state) {
    aps[0].position.x = s.aps[0].position.x + (++step % 2 ? 1.5f : 0.0f);
    computed = update_coverage_cache(cache, aps, s.index, s.settings);
    MetricGrids g =
        build_metric_grids(s.grid, sorted_rasters(cache), static_cast<uint8_t>(Band::G5), s.settings, req);
    benchmark::DoNotOptimize(g.best_rssi.data());
  }
  state.counters["recomputed"] = static_cast<double>(computed);
}

// Collects the runs so the closing summary can print ratios from this run.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  struct Entry {
    double ms_per_iter = 0;
    std::map<std::string, double> counters;
  };
  std::map<std::string, Entry> entries;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      Entry e;
      e.ms_per_iter = run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(run.time_unit) /
                      benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond);
      for (const auto& [k, c] : run.counters) e.counters[k] = c.value;
      entries[run.benchmark_name()] = e;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int thread_args[] = {1, 2, 0};
  for (int i = 0; i < 3; ++i) {
    const std::string name = kScenarios[i].name;
    auto* r = benchmark::RegisterBenchmark(("rasters/" + name).c_str(), BM_Rasters, i);
    for (int t : thread_args) r->Arg(t);
    r->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("reference/" + name).c_str(), BM_Reference, i)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    auto* m = benchmark::RegisterBenchmark(("ap_move/" + name).c_str(), BM_ApMove, i);
    for (int t : thread_args) m->Arg(t);
    m->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  auto find = [&](const std::string& key) -> const SummaryReporter::Entry* {
    auto it = reporter.entries.find(key);
    return it == reporter.entries.end() ? nullptr : &it->second;
  };
  std::printf("\nSummary (threads 0 = all %zu)\n", parallel_threads());
  for (const ScenarioShape& shape : kScenarios) {
    const std::string n = shape.name;
    std::printf("%s:\n", shape.name);
    const auto* ref = find("reference/" + n + "/iterations:1/real_time");
    const double ref_ms = ref ? ref->ms_per_iter / ref->counters.at("rasters") : 0;
    if (ref) {
      std::printf("  reference   %9.2f ms/raster  %10.3g cells*radios/s  checksum %08x (engine %08x%s)\n",
                  ref_ms, ref->counters.at("cells_radios_per_s"),
                  static_cast<uint32_t>(ref->counters.at("checksum")),
                  static_cast<uint32_t>(ref->counters.at("engine_checksum")),
                  ref->counters.at("checksum") == ref->counters.at("engine_checksum") ? ", identical"
                                                                                      : ", DIFFERENT");
    }
    double one = 0, two = 0;
    for (int t : thread_args) {
      const auto* e = find("rasters/" + n + "/" + std::to_string(t) + "/real_time");
      if (!e) continue;
      const double ms = e->ms_per_iter / e->counters.at("rasters");
      if (t == 1) one = ms;
      if (t == 2) two = ms;
      std::printf("  engine t=%d  %9.3f ms/raster  %10.3g cells*radios/s  checksum %08x", t, ms,
                  e->counters.at("cells_radios_per_s"), static_cast<uint32_t>(e->counters.at("checksum")));
      if (ref_ms > 0) std::printf("  speed-up %.1fx", ref_ms / ms);
      std::printf("\n");
    }
    if (one > 0 && two > 0) std::printf("  rasters 1 vs 2 threads: %.2fx\n", one / two);
    double move1 = 0, move2 = 0;
    for (int t : thread_args) {
      const auto* e = find("ap_move/" + n + "/" + std::to_string(t) + "/real_time");
      if (!e) continue;
      if (t == 1) move1 = e->ms_per_iter;
      if (t == 2) move2 = e->ms_per_iter;
      std::printf("  ap move t=%d %9.2f ms (%g rasters recomputed)\n", t, e->ms_per_iter,
                  e->counters.at("recomputed"));
    }
    if (move1 > 0 && move2 > 0) std::printf("  ap move 1 vs 2 threads: %.2fx\n", move1 / move2);
  }
  benchmark::Shutdown();
  return 0;
}
