// Floor-plan import speed, and the probe for its peak memory: run
//   /usr/bin/time -v bench-plan_import --benchmark_filter=ImportPlans40
// and read "Maximum resident set size" (one 40-page import at a time).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <varnoke/io/plan_import.hpp>

#include "pdf_fixture.hpp"

namespace {

// A plan-like A4 page: a wall grid of thick strokes, thin dimension lines and
// some filled rooms, all vector.
std::string page_content(int seed) {
  std::string c = "0 0 0 RG 3 w\n";
  char buf[128];
  for (int i = 0; i <= 12; ++i) {
    std::snprintf(buf, sizeof buf, "%d 40 m %d 800 l S\n", 40 + i * 42, 40 + i * 42);
    c += buf;
    std::snprintf(buf, sizeof buf, "40 %d m 544 %d l S\n", 40 + i * 63, 40 + i * 63);
    c += buf;
  }
  c += "0.5 w\n";
  for (int i = 0; i < 300; ++i) {
    const int x = 40 + (i * 37 + seed * 11) % 500, y = 40 + (i * 53 + seed * 7) % 760;
    std::snprintf(buf, sizeof buf, "%d %d m %d %d l S\n", x, y, x + 20 + i % 30, y + (i % 7) * 3);
    c += buf;
  }
  c += "0.8 0.85 0.9 rg\n";
  for (int i = 0; i < 20; ++i) {
    std::snprintf(buf, sizeof buf, "%d %d 38 58 re f\n", 42 + (i % 12) * 42, 42 + (i / 12) * 63);
    c += buf;
  }
  return c;
}

std::string make_pdf(int pages) {
  std::vector<varnoke::test::PdfPage> list;
  for (int i = 0; i < pages; ++i) list.push_back({"/MediaBox [0 0 595.28 841.89]", page_content(i)});
  return varnoke::test::make_pdf(list);
}

std::filesystem::path write_temp(const std::string& name, const std::string& bytes) {
  auto p =
      std::filesystem::temp_directory_path() / ("varnoke-bench-" + std::to_string(::getpid()) + "-" + name);
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

void BM_ImportPlans40(benchmark::State& state) {
  const auto path = write_temp("plans40.pdf", make_pdf(40));
  for (auto _ : state) {
    auto plans = varnoke::import_plans(path);
    if (!plans.ok() || plans->size() != 40) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(plans);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_ImportPlans40)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RenderPdfPage(benchmark::State& state) {
  const std::string pdf = make_pdf(1);
  const std::vector<uint8_t> bytes(pdf.begin(), pdf.end());
  for (auto _ : state) {
    auto png = varnoke::render_pdf_page(bytes, 0);
    if (!png.ok()) state.SkipWithError("render failed");
    benchmark::DoNotOptimize(png);
  }
}
BENCHMARK(BM_RenderPdfPage)->Unit(benchmark::kMillisecond);

// Pages that paint the whole page over and over: the drawing guard refuses
// the heavy ones at once and lets the heaviest it admits draw in seconds.
void BM_RenderPdfPageFullPagePaint(benchmark::State& state) {
  const char* const kinds[] = {"fill", "shade", "image"};
  const std::string pdf =
      varnoke::test::full_page_paint_pdf(kinds[state.range(0)], static_cast<int>(state.range(1)));
  const std::vector<uint8_t> bytes(pdf.begin(), pdf.end());
  bool refused = false;
  for (auto _ : state) {
    auto png = varnoke::render_pdf_page(bytes, 0);
    refused = !png.ok();
    benchmark::DoNotOptimize(png);
  }
  state.counters["refused"] = refused ? 1 : 0;
}
BENCHMARK(BM_RenderPdfPageFullPagePaint)
    ->ArgNames({"kind", "count"})
    ->Args({0, 1000})
    ->Args({1, 100})
    ->Args({2, 1000})
    ->Args({0, 100})
    ->Args({1, 3})
    ->Args({2, 50})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_DecodeRenderedPage(benchmark::State& state) {
  const std::string pdf = make_pdf(1);
  const auto png = varnoke::render_pdf_page(std::vector<uint8_t>(pdf.begin(), pdf.end()), 0).value();
  for (auto _ : state) {
    auto img = varnoke::decode_plan_image("png", png);
    if (!img.ok()) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(img);
  }
  state.counters["png_bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_DecodeRenderedPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
