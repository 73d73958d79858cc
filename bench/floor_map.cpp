// The report's map work for one floor: the plan resized once, six 1400 px
// band maps on the shared base, and the PDF file they end up in.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <varnoke/report/map.hpp>
#include <varnoke/report/pdf_blocks.hpp>

namespace {

using namespace varnoke;

struct Floor {
  Project project;
  Rgba8Image plan;
  std::vector<float> values;
  GridSpec grid;
};

// A 2800 x 2000 px plan at 20 px per metre (140 x 100 m), 400 walls, 40
// access points and a 0.25 m grid of smoothly varying signal.
const Floor& floor() {
  static const Floor f = [] {
    Floor f;
    f.project.plan = {2800, 2000, std::nullopt};
    f.project.materials = default_materials();
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> x(0, 140), y(0, 100);
    for (int i = 0; i < 400; ++i)
      f.project.walls.push_back(Wall{{{x(rng), y(rng)}, {x(rng), y(rng)}}, 1u + i % 12, std::nullopt});
    for (int i = 0; i < 40; ++i) {
      AccessPoint ap;
      ap.name = "AP-" + std::to_string(i + 1);
      ap.position = {x(rng), y(rng)};
      ap.radios.push_back(Radio{Channel{Band::G5, 36, ChannelWidth::Mhz20}, 20, 5, true});
      f.project.aps.push_back(ap);
    }
    f.plan = Rgba8Image{2800, 2000, std::vector<uint8_t>(2800u * 2000 * 4)};
    for (std::size_t i = 0; i < f.plan.pixels.size(); ++i)
      f.plan.pixels[i] = (i % 4 == 3) ? 255 : (i * 31) & 0xFF;
    f.grid = GridSpec::for_plan(140, 100, 0.25f);
    f.values.resize(f.grid.cell_count());
    for (std::size_t i = 0; i < f.values.size(); ++i)
      f.values[i] = -75 + 20 * std::sin(static_cast<float>(i % f.grid.cols) * 0.01f) *
                              std::cos(static_cast<float>(i / f.grid.cols) * 0.013f);
    return f;
  }();
  return f;
}

MapParams band_map(const Floor& f, uint8_t metric) {
  MapParams p;
  static const std::string_view title = "Signal (dBm)";
  p.legend_title = title;
  p.values = f.values;
  p.grid = f.grid;
  p.opacity = 0.6f;
  p.metric = metric;
  p.max_width_px = 1400;
  p.label_scale = 2.4f;
  p.band = 1;
  return p;
}

void BM_PrepareMapBase(benchmark::State& state) {
  const Floor& f = floor();
  for (auto _ : state) benchmark::DoNotOptimize(prepare_map_base(f.project, &f.plan, 1400));
}
BENCHMARK(BM_PrepareMapBase)->Unit(benchmark::kMillisecond);

void BM_SixBandMapsOnOneBase(benchmark::State& state) {
  const Floor& f = floor();
  for (auto _ : state) {
    const MapBase base = prepare_map_base(f.project, &f.plan, 1400);
    for (uint8_t metric = 0; metric < 6; ++metric)
      benchmark::DoNotOptimize(render_floor_map(f.project, base, band_map(f, metric)));
  }
}
BENCHMARK(BM_SixBandMapsOnOneBase)->Unit(benchmark::kMillisecond);

void BM_ReportPagesWithSixMaps(benchmark::State& state) {
  const Floor& f = floor();
  const MapBase base = prepare_map_base(f.project, &f.plan, 1400);
  std::vector<Rgba8Image> maps;
  for (uint8_t metric = 0; metric < 6; ++metric)
    maps.push_back(render_floor_map(f.project, base, band_map(f, metric)));
  for (auto _ : state) {
    pdf::PdfDocument doc = pdf::new_pdf_document("Bench", "Site", "Footer");
    for (const auto& map : maps) pdf::add_figure(doc, "Map", "A caption", map, 300);
    benchmark::DoNotOptimize(pdf::write_pdf(std::move(doc)));
  }
}
BENCHMARK(BM_ReportPagesWithSixMaps)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
