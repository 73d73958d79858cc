// The whole design report, from stored PNG plans to the written file, at two
// threads. Cases: Building (10 floors x 3 bands, 4096 x 2731 px plans at
// 68 px/m, 300 walls and 12 tri-band APs per floor, signal between floors,
// 0.25 m cells) and HugePlan (one uncalibrated 8192 x 8192 px floor at 0.05 m,
// so the cell grows to the cap, 20 dual-band APs). Counters: total_s, the
// real run's decode (real_run_decode_s) and serialisation with the file write
// (write_s); seconds per stage (decode, rasters, grids_analysis, maps,
// encoding) from a serial pass that repeats the builder's steps; pdf_KiB and
// peak_MiB of the real run (VmHWM, reset through /proc/self/clear_refs). Run:
//   bench-report --benchmark_filter=Report
#include <benchmark/benchmark.h>

#include <png.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <varnoke/app/export/report_job.hpp>
#include <varnoke/core/coverage.hpp>
#include <varnoke/core/geometry.hpp>
#include <varnoke/core/parallel.hpp>
#include <varnoke/report/band_report.hpp>
#include <varnoke/report/report.hpp>

#include "generated_floor.hpp"

namespace {

using namespace varnoke;
using Clock = std::chrono::steady_clock;

// Writing 5 to clear_refs makes the kernel set VmHWM back to the current resident size, not to
// zero. Whatever is already resident, such as the stored PNG plans, therefore counts towards the
// next peak. The temporary stream is flushed and closed at the end of the statement, so the reset
// has happened on return.
void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The kernel gives VmHWM in kB. stod skips the padding after the six characters of the label and
// stops before the unit, so a value of 524288 kB returns 512. Without such a line the result is 0.
double peak_mib() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// A white plan with the walls drawn 3 px wide in grey, as PNG bytes.
std::vector<uint8_t> plan_png(uint32_t w, uint32_t h, float px_per_m, const std::vector<Wall>& walls) {
  std::vector<uint8_t> grey(std::size_t{w} * h, 255);
  for (const Wall& wall : walls) {
    const float ax = wall.segment.a.x * px_per_m, ay = wall.segment.a.y * px_per_m;
    const float bx = wall.segment.b.x * px_per_m, by = wall.segment.b.y * px_per_m;
    // Truncating and adding 1 makes steps larger than the wall's pixel length, so neighbouring
    // samples lie less than a pixel apart and leave no gaps. A zero-length wall still gets one
    // step, which keeps the division for t defined.
    const int steps = static_cast<int>(std::hypot(bx - ax, by - ay)) + 1;
    for (int s = 0; s <= steps; ++s) {
      const float t = static_cast<float>(s) / static_cast<float>(steps);
      const int x = static_cast<int>(ax + (bx - ax) * t), y = static_cast<int>(ay + (by - ay) * t);
      // A 3 x 3 stamp around each sample gives the 3 px line. The bounds test clips walls at the
      // edge of the plan, before the negative-prone sums are cast to an unsigned index.
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (x + dx >= 0 && y + dy >= 0 && x + dx < int(w) && y + dy < int(h))
            grey[std::size_t(y + dy) * w + std::size_t(x + dx)] = 60;
    }
  }
  // libpng's simplified API needs the struct zeroed and its version set before use.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_GRAY;
  // The first call has no buffer and only computes the size, the second writes into a buffer of
  // that size. The call may update size, hence the final resize. A failed write returns an empty
  // vector.
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, grey.data(), 0, nullptr);
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, grey.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

// Channels follow from the id alone, so a project comes out the same on every run. Id 12 takes
// entry 0 of the 2.4 GHz table, entry 84 % 18 = 12 of the 5 GHz table and 6 GHz channel 1 + 16 * 4
// = 65. Without six the access point has two radios.
AccessPoint bench_ap(uint32_t id, Vec2 at, bool six) {
  AccessPoint ap;
  ap.id = id;
  ap.name = "AP-" + std::to_string(id);
  ap.position = at;
  ap.height_m = 2.7f;
  ap.radios.push_back(
      Radio{Channel{Band::G2_4, bench::kChannels24[id % 3], ChannelWidth::Mhz20}, 17, 3, true});
  ap.radios.push_back(
      Radio{Channel{Band::G5, bench::kChannels5[(id * 7) % 18], ChannelWidth::Mhz40}, 20, 4, true});
  if (six)
    ap.radios.push_back(
        Radio{Channel{Band::G6, uint16_t(1 + 16 * (id % 8)), ChannelWidth::Mhz80}, 20, 4, true});
  return ap;
}

// plans[i] must be the drawing of floor i: both the real run and the stage pass look plans up by
// floor index.
struct Case {
  Project project;
  std::vector<std::shared_ptr<const StoredPlan>> plans;
};

// Built once on the first call and kept until exit. The seed is fixed and one generator feeds
// walls and positions in turn, so an added or moved draw changes everything generated after it.
const Case& building() {
  static const Case c = [] {
    Case c;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(2, 58), y(2, 38);
    Project& p = c.project;
    p.name = "Building";
    p.materials = default_materials();
    p.grid_cell_m = 0.25f;
    p.cross_floor = true;
    uint32_t id = 1;
    for (int f = 0; f < 10; ++f) {
      Floor floor;
      // The calibration says 68 px are 1 m, the same scale plan_png draws at below; 4096 px are
      // then about 60.2 m, enough for the 60 m of walls. The two must change together.
      floor.plan = {4096, 2731, Calibration{{0, 0}, {68, 0}, 1.0f}};
      floor.walls = bench::generated_walls(rng, 60, 40, 300);
      // The id runs on over the floors, 1 to 120, so it stays unique in the building. Braces fix
      // the order of the draws, x before y.
      for (int i = 0; i < 12; ++i) floor.aps.push_back(bench_ap(id++, {x(rng), y(rng)}, true));
      auto plan = std::make_shared<StoredPlan>();
      plan->raster = RasterBytes{"png", plan_png(4096, 2731, 68, floor.walls)};
      c.plans.push_back(plan);
      // The first floor lives in the project's own fields, the other nine in other_floors, in the
      // order their plans were pushed.
      if (f == 0) {
        p.floor_info = floor.info;
        p.plan = floor.plan;
        p.walls = floor.walls;
        p.aps = floor.aps;
      } else {
        p.other_floors.push_back(floor);
      }
    }
    return c;
  }();
  return c;
}

// Without a calibration the drawing scale appears only here: 8192 px at 20 px/m are the 409.6 m
// given to the wall generator. At that scale 0.05 m cells would mean 8192 x 8192, about 67
// million.
const Case& huge_plan() {
  static const Case c = [] {
    Case c;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> x(5, 400), y(5, 400);
    Project& p = c.project;
    p.name = "Campus";
    p.materials = default_materials();
    p.grid_cell_m = 0.05f;
    p.plan = {8192, 8192, std::nullopt};
    p.walls = bench::generated_walls(rng, 409.6f, 409.6f, 300);
    for (uint32_t i = 1; i <= 20; ++i) p.aps.push_back(bench_ap(i, {x(rng), y(rng)}, false));
    auto plan = std::make_shared<StoredPlan>();
    plan->raster = RasterBytes{"png", plan_png(8192, 8192, 20, p.walls)};
    c.plans.push_back(plan);
    return c;
  }();
  return c;
}

// Shared by the real run and the stage pass, so both draw maps of the same width.
ReportOptions report_options() {
  ReportOptions o;
  o.english = true;
  o.map_width_px = 1400;
  return o;
}

// The builder's per-floor steps once more, timed one by one.
void stage_breakdown(const Case& c, benchmark::State& state) {
  double decode = 0, rasters = 0, analysis = 0, maps = 0, encoding = 0;
  const ReportOptions o = report_options();
  for (std::size_t i = 0; i < c.project.floor_count(); ++i) {
    const Project fp = project_for_floor(c.project, i);
    auto t = Clock::now();
    // The base outlives the block but the decoded image does not, so its pixels are freed before
    // the rasters are built. The time includes prepare_map_base, so decode_s covers more than
    // real_run_decode_s.
    MapBase base;
    {
      auto img = decode_plan_image(c.plans[i]->raster->ext, c.plans[i]->raster->bytes);
      base = prepare_map_base(fp, img ? &*img : nullptr, o.map_width_px);
    }
    decode += seconds_since(t);
    t = Clock::now();
    const GridSpec grid = report_grid(fp.plan, fp.grid_cell_m);
    const WallIndex walls = WallIndex::build(fp.walls, fp.materials);
    CoverageCache cache(grid);
    // The cache is filled once per floor, and each band then reads its grids from it.
    update_coverage_cache(cache, visible_access_points(fp), walls, fp.settings);
    const auto mask = analysis_area_mask(fp, grid);
    rasters += seconds_since(t);
    for (Band band : bands_in_use(fp)) {
      t = Clock::now();
      const MetricGrids g = build_metric_grids(grid, sorted_rasters(cache), uint8_t(band_index(band)),
                                               fp.settings, fp.requirements);
      const BandAnalysis a = design_findings(fp, band, g, walls);
      analysis += seconds_since(t);
      // Six maps per band, so a floor with three bands in use adds 18 to the sums. Only the last
      // metric gets the gap zones found by the analysis.
      for (uint8_t m = 0; m < 6; ++m) {
        t = Clock::now();
        const auto values = report_map_values(g, mask, HeatmapMetric(m));
        MapParams params;
        params.legend_title = "Signal (dBm) · 5 GHz";
        params.values = values;
        params.grid = grid;
        params.metric = m;
        params.max_width_px = o.map_width_px;
        params.label_scale = 2.4f;
        if (m == 5) params.gaps = MapGaps{a.zone_labels, a.zones, grid};
        params.band = uint8_t(band_index(band));
        Rgba8Image image = render_floor_map(fp, base, params);
        maps += seconds_since(t);
        t = Clock::now();
        benchmark::DoNotOptimize(pdf::encode_pdf_image(image));
        encoding += seconds_since(t);
      }
    }
  }
  state.counters["decode_s"] = decode;
  state.counters["rasters_s"] = rasters;
  state.counters["grids_analysis_s"] = analysis;
  state.counters["maps_s"] = maps;
  state.counters["encoding_s"] = encoding;
}

// The real run comes first and its peak is read inside the loop, so the stage pass that follows
// affects neither the measured time nor peak_MiB. The thread limit lasts to the end of the
// function and holds for both.
void run_case(benchmark::State& state, const Case& c) {
  const ThreadLimit limit(2);
  const std::filesystem::path out = std::filesystem::temp_directory_path() / "varnoke-bench-report.pdf";
  double peak = 0, kib = 0, decode = 0, total = 0, write = 0;
  for (auto _ : state) {
    reset_peak();
    const auto start = Clock::now();
    decode = 0;
    // The builder asks for a floor's plan through this callback, which adds up the decoding time.
    // The sum is a plain double, so the calls must not overlap. A plan that fails to decode is
    // passed on as null.
    const PlanSource plans = [&](std::size_t floor) -> std::shared_ptr<const Rgba8Image> {
      const auto t = Clock::now();
      auto img = decode_plan_image(c.plans[floor]->raster->ext, c.plans[floor]->raster->bytes);
      decode += seconds_since(t);
      return img ? std::make_shared<const Rgba8Image>(std::move(*img)) : nullptr;
    };
    ReportTempFile temp;
    pdf::PdfDocument doc = build_report_document(report_options(), c.project, plans);
    // Splits the total: everything before this point, decoding included, is building the document,
    // and write_s is the rest.
    const auto laid_out = Clock::now();
    auto written = write_report_file(out, std::move(doc), temp, Lang::En);
    write = seconds_since(laid_out);
    total = seconds_since(start);
    if (!written) state.SkipWithError("the report could not be written");
    kib = written ? static_cast<double>(*written) / 1024.0 : 0;
    peak = peak_mib();
  }
  std::filesystem::remove(out);
  state.counters["pdf_KiB"] = kib;
  state.counters["peak_MiB"] = peak;
  state.counters["total_s"] = total;
  state.counters["write_s"] = write;
  state.counters["real_run_decode_s"] = decode;
  stage_breakdown(c, state);
}

void ReportBuilding(benchmark::State& state) {
  run_case(state, building());
}
// Cases are never freed, so when ReportBuilding ran earlier in the same process its PNG bytes are
// part of this peak too. Filter for one case to compare peaks.
void ReportHugePlan(benchmark::State& state) {
  run_case(state, huge_plan());
}

// Real time, because CPU time would by default count only the main thread and miss work done on
// others.
BENCHMARK(ReportBuilding)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(ReportHugePlan)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
