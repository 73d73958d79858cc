// The heat-map image export of the largest plan, as it runs inside one GUI
// frame: decode the stored 8192 x 5792 px plan, draw the map at 4096 px and
// encode it as PNG (also JPEG, for comparison), on two threads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <varnoke/core/parallel.hpp>
#include <varnoke/io/image_encode.hpp>
#include <varnoke/io/plan_import.hpp>
#include <varnoke/report/map.hpp>

namespace {

using namespace varnoke;

constexpr uint32_t kPlanW = 8192, kPlanH = 5792;

struct Export {
  Project project;
  std::vector<uint8_t> plan_png;  // the stored raster
  std::vector<float> values;
  GridSpec grid;
};

// An uncalibrated plan (20 px/m: 409.6 x 289.6 m) drawn as a CAD page: white
// with dark walls every few metres and grey hatching; 400 walls, 40 access
// points, a 0.25 m grid of smoothly varying signal.
const Export& fixture() {
  static const Export e = [] {
    Export e;
    e.project.name = "Bench";
    e.project.plan = {kPlanW, kPlanH, std::nullopt};
    e.project.materials = default_materials();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(0, 409), y(0, 289);
    for (int i = 0; i < 400; ++i)
      e.project.walls.push_back(Wall{{{x(rng), y(rng)}, {x(rng), y(rng)}}, 1u + i % 12, std::nullopt});
    for (int i = 0; i < 40; ++i) {
      AccessPoint ap;
      ap.id = static_cast<uint32_t>(i + 1);
      ap.name = "AP-" + std::to_string(i + 1);
      ap.position = {x(rng), y(rng)};
      ap.radios.push_back(Radio{Channel{Band::G5, 36, ChannelWidth::Mhz20}, 20, 5, true});
      e.project.aps.push_back(ap);
    }
    Rgba8Image plan{kPlanW, kPlanH, std::vector<uint8_t>(std::size_t{kPlanW} * kPlanH * 4, 255)};
    for (uint32_t py = 0; py < kPlanH; ++py)
      for (uint32_t px = 0; px < kPlanW; ++px) {
        uint8_t v = 255;
        if (px % 160 < 4 || py % 120 < 4)
          v = 30;
        else if ((px + py) % 23 == 0)
          v = 200;
        uint8_t* p = &plan.pixels[(std::size_t{py} * kPlanW + px) * 4];
        p[0] = p[1] = p[2] = v;
      }
    e.plan_png = encode_png_rgba(plan).value();
    e.grid = GridSpec::for_plan(409.6f, 289.6f, 0.25f);
    e.values.resize(e.grid.cell_count());
    for (std::size_t i = 0; i < e.values.size(); ++i)
      e.values[i] = -75 + 20 * std::sin(static_cast<float>(i % e.grid.cols) * 0.01f) *
                              std::cos(static_cast<float>(i / e.grid.cols) * 0.013f);
    return e;
  }();
  return e;
}

MapParams export_params(const Export& e) {
  static const std::string title = "5 GHz · Signal strength (dBm)";
  MapParams p;
  p.legend_title = title;
  p.values = e.values;
  p.grid = e.grid;
  p.opacity = 0.6f;
  p.metric = 0;
  p.max_width_px = 4096;
  p.label_scale = 1.0f;
  p.band = 1;
  return p;
}

Rgba8Image decoded_plan(const Export& e) {
  return decode_plan_image("png", e.plan_png).value();
}

void BM_DecodePlan(benchmark::State& state) {
  const Export& e = fixture();
  const ThreadLimit limit(2);
  for (auto _ : state) benchmark::DoNotOptimize(decode_plan_image("png", e.plan_png));
}
BENCHMARK(BM_DecodePlan)->Unit(benchmark::kMillisecond);

void BM_RenderMap4096(benchmark::State& state) {
  const Export& e = fixture();
  const Rgba8Image plan = decoded_plan(e);
  const ThreadLimit limit(2);
  for (auto _ : state) benchmark::DoNotOptimize(render_floor_map(e.project, &plan, export_params(e)));
}
BENCHMARK(BM_RenderMap4096)->Unit(benchmark::kMillisecond);

void BM_EncodeMap(benchmark::State& state) {
  const Export& e = fixture();
  const Rgba8Image plan = decoded_plan(e);
  const Rgba8Image map = render_floor_map(e.project, &plan, export_params(e));
  const auto format = static_cast<ImageFormat>(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto encoded = encode_image(map, format);
    bytes = encoded ? encoded->size() : 0;
    benchmark::DoNotOptimize(encoded);
  }
  state.SetLabel(std::to_string(map.width) + "x" + std::to_string(map.height) + ", " +
                 std::to_string(bytes / 1024) + " KiB");
}
BENCHMARK(BM_EncodeMap)
    ->Arg(static_cast<int>(ImageFormat::Png))
    ->Arg(static_cast<int>(ImageFormat::Jpeg))
    ->Unit(benchmark::kMillisecond);

// The whole export's work between the dialog and the file: the goal is at
// most 2 s with two threads.
void BM_WholeImageExportPng(benchmark::State& state) {
  const Export& e = fixture();
  const ThreadLimit limit(2);
  for (auto _ : state) {
    auto plan = decode_plan_image("png", e.plan_png);
    Rgba8Image map = render_floor_map(e.project, plan ? &*plan : nullptr, export_params(e));
    benchmark::DoNotOptimize(encode_image(map, ImageFormat::Png));
  }
}
BENCHMARK(BM_WholeImageExportPng)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
