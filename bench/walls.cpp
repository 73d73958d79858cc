// Wall detection, stage by stage, on generated office plans (3000 x 2000 and
// 8192 x 5461) and the axis plan scanned at 5 times its size, with their true
// walls, at 1, 2 and all threads (the argument; 0 = all). Counters: peak_MiB
// is the stage's peak resident set (VmHWM, reset through
// /proc/self/clear_refs); proposals, found (share of the true wall length
// with a proposal along it) and in_hatch_text (proposals lying in hatched or
// text areas). Run:
//   bench-walls --benchmark_filter=Office
#include <benchmark/benchmark.h>

#include <png.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <varnoke/core/parallel.hpp>
#include <varnoke/core/walldetect.hpp>
#include <varnoke/io/plan_import.hpp>
#include <varnoke/io/wall_mask.hpp>

#include "pdf_fixture.hpp"
#include "wall_plan_fixture.hpp"

namespace {

using namespace varnoke;

// [SECTION] Fixtures

std::vector<uint8_t> bytes_of(const std::string& s) {
  return {s.begin(), s.end()};
}

std::vector<uint8_t> encode_png(const test::GeneratedPlan& p) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng hands over the encoded bytes in pieces, and the callback appends each to out through
  // the io pointer.
  png_set_write_fn(
      png, &out,
      [](png_structp s, png_bytep d, png_size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(s));
        v->insert(v->end(), d, d + n);
      },
      nullptr);
  png_set_IHDR(png, info, p.width, p.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < p.height; ++y)
    png_write_row(png, const_cast<png_bytep>(p.rgba.data() + static_cast<std::size_t>(y) * p.width * 4));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// One generated plan in the forms the stages take: pixels, PNG bytes, a PDF page and the mask
// built from the pixels. The detection stages start from raster_mask, so they do not depend on the
// PDF path.
struct Plan {
  test::GeneratedPlan plan;
  Rgba8Image image;
  std::vector<uint8_t> png;
  SharedBytes pdf;
  WallMask raster_mask;
};

// Builds each plan on first use and keeps it for the whole process, so it stays resident and
// counts in later peaks. Width 3000 picks the small slot and any other width the large one, with
// height 5461; a filled slot is returned whatever width is asked for, so use only 3000 and 8192.
const Plan& plan(uint32_t width) {
  static Plan* small = nullptr;
  static Plan* large = nullptr;
  // A reference to the static pointer, so the assignment below fills the slot itself.
  Plan*& slot = width == 3000 ? small : large;
  if (!slot) {
    slot = new Plan;
    slot->plan = test::generate_office_plan(width, width == 3000 ? 2000 : 5461);
    slot->image = {slot->plan.width, slot->plan.height, slot->plan.rgba};
    slot->png = encode_png(slot->plan);
    slot->pdf = SharedBytes(bytes_of(test::make_pdf({{slot->plan.pdf_page_attrs, slot->plan.pdf_content}}, "",
                                                    "", slot->plan.pdf_extra_objects)));
    slot->raster_mask = build_wall_mask(slot->image, std::nullopt, 0);
  }
  return *slot;
}

// [SECTION] Measuring

void reset_peak() {
  // Lowers the peak to what is resident now, fixtures included, not to zero.
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Converts the kernel's kB to MiB, and gives 0 if the line is absent.
double peak_mib() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// Runs the stage with the thread cap of the argument and records its peak.
template <typename F>
void run_stage(benchmark::State& state, F&& stage) {
  // An argument of 0 creates no limit and leaves the thread count alone. Otherwise the limit holds
  // until this function returns, so whatever a benchmark prepares before calling run_stage runs
  // without it.
  const std::size_t threads = static_cast<std::size_t>(state.range(0));
  std::unique_ptr<ThreadLimit> limit;
  if (threads) limit = std::make_unique<ThreadLimit>(threads);
  double peak = 0;
  for (auto _ : state) {
    // The /proc accesses stay out of the measured time. The stage is entered with the timer
    // running and must return with it running, because the next step pauses it again; stages that
    // pause for their own setup rely on this.
    state.PauseTiming();
    reset_peak();
    state.ResumeTiming();
    stage();
    state.PauseTiming();
    // Keeps the highest peak of all iterations, not the last one.
    peak = std::max(peak, peak_mib());
    state.ResumeTiming();
  }
  state.counters["peak_MiB"] = peak;
}

// Projects the point onto the line and clamps to the ends. For the segment (0,0)-(10,0) and the
// point (13,4), t is 1.3, clamped to 1, and the distance is 5. A segment of zero length gives the
// distance to its first point.
float seg_distance(float ax, float ay, float bx, float by, float px, float py) {
  const float dx = bx - ax, dy = by - ay, dd = dx * dx + dy * dy;
  float t = dd > 0 ? ((px - ax) * dx + (py - ay) * dy) / dd : 0;
  t = std::fmin(std::fmax(t, 0.0f), 1.0f);
  return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// Proposals (plan pixels) against the plan's true walls.
void quality(benchmark::State& state, const test::GeneratedPlan& p,
             const std::vector<DetectedSegment>& found) {
  // Both sums are in pixels of wall length: each true wall is sampled every 2 px and each sample
  // weighs 2. Surplus proposals do not lower the share; they show in the other two counters.
  double total = 0, hit = 0;
  for (const auto& w : p.walls) {
    const double len = std::hypot(w.x2 - w.x1, w.y2 - w.y1);
    const double wa = std::atan2(w.y2 - w.y1, w.x2 - w.x1);
    for (double t = 0; t <= len; t += 2) {
      // The lower bound on the length avoids 0 / 0 for a wall of zero length, which counts as a
      // single sample at its start.
      const float x = static_cast<float>(w.x1 + (w.x2 - w.x1) * t / std::max(len, 1e-9));
      const float y = static_cast<float>(w.y1 + (w.y2 - w.y1) * t / std::max(len, 1e-9));
      total += 2;
      for (const auto& s : found) {
        // Compares directions without regard to which end comes first. Angles of 3.1 and 0 differ
        // by 3.1, which folds to about 0.04 and still counts as parallel.
        double d = std::fabs(std::atan2(s.y2 - s.y1, s.x2 - s.x1) - wa);
        d = std::fmod(d, std::numbers::pi);
        d = std::min(d, std::numbers::pi - d);
        // The limit is 0.1 rad, about 5.7 degrees, and half the wall's width plus 3 px: a wall 10
        // px wide accepts a proposal up to 8 px from its centre line. The break counts a sample
        // once however many proposals cover it, so the share cannot pass 1.
        if (d < 0.1 && seg_distance(s.x1, s.y1, s.x2, s.y2, x, y) <= w.width / 2 + 3) {
          hit += 2;
          break;
        }
      }
    }
  }
  int in_areas = 0;
  for (const auto& s : found) {
    // Only the midpoint decides, so a long proposal that merely crosses a hatched area is not
    // counted. One lying in both a hatched and a text area counts once.
    const float mx = (s.x1 + s.x2) / 2, my = (s.y1 + s.y2) / 2;
    bool in = false;
    for (const auto& a : p.hatch_areas) in |= a.contains(mx, my);
    for (const auto& a : p.text_areas) in |= a.contains(mx, my);
    in_areas += in;
  }
  state.counters["proposals"] = static_cast<double>(found.size());
  state.counters["found"] = total > 0 ? hit / total : 0;
  state.counters["in_hatch_text"] = in_areas;
}

// Detection works in mask pixels, while the true walls are in plan pixels. With a scale of 2, x =
// 100 becomes 200 and a thickness of 4 becomes 8. The vector is taken by value, so the caller's
// proposals keep their mask coordinates.
std::vector<DetectedSegment> to_plan_pixels(std::vector<DetectedSegment> s, float scale) {
  for (auto& d : s) {
    d.x1 *= scale;
    d.y1 *= scale;
    d.x2 *= scale;
    d.y2 *= scale;
    d.thickness *= scale;
  }
  return s;
}

// [SECTION] Stages

void BM_Office_Decode(benchmark::State& state) {
  // Fetched before run_stage here and in the stages below, so that building the fixture is neither
  // timed nor run under the thread cap.
  const Plan& p = plan(3000);
  run_stage(state, [&] { benchmark::DoNotOptimize(decode_plan_image("png", p.png)); });
}

void BM_Office_RasterMask(benchmark::State& state) {
  const Plan& p = plan(3000);
  run_stage(state, [&] { benchmark::DoNotOptimize(build_wall_mask(p.image, std::nullopt, 0)); });
}

void BM_Office_PdfMask(benchmark::State& state) {
  const Plan& p = plan(3000);
  // Tells which path the time belongs to: from_pdf is 0 when build_wall_mask fell back to the
  // raster, and the figure is then not that of a PDF mask.
  bool from_raster = true;
  run_stage(state, [&] { from_raster = build_wall_mask(p.image, p.pdf, 0).from_raster; });
  state.counters["from_pdf"] = !from_raster;
}

void BM_Office_Estimation(benchmark::State& state) {
  const Plan& p = plan(3000);
  run_stage(state, [&] { benchmark::DoNotOptimize(estimate_detect_params(p.raster_mask.mask)); });
}

void BM_Office_AxisPass(benchmark::State& state) {
  const Plan& p = plan(3000);
  run_stage(state, [&] {
    benchmark::DoNotOptimize(extract_axis_segments(p.raster_mask.mask, p.raster_mask.params));
  });
}

void BM_Office_AngleSearch(benchmark::State& state) {
  const Plan& p = plan(3000);
  // Reduced once outside the stage, so only the scoring is measured.
  const InkMask working = downsample_mask(p.raster_mask.mask, 5);
  const ScoreParams limits{8, 1, 9};
  run_stage(state, [&] {
    // Scores 39 angles: indices 0 to 37 give 10, 12 and so on up to 84, and index 38 gives 0. Each
    // index writes only its own element, so the ranges can run in parallel without a lock.
    std::vector<uint64_t> scores(39);
    parallel_for(39, 1, [&](std::size_t b, std::size_t e) {
      for (std::size_t i = b; i < e; ++i)
        scores[i] = rotation_score(working, limits, i == 38 ? 0.0f : 10.0f + 2.0f * static_cast<float>(i));
    });
    benchmark::DoNotOptimize(scores);
  });
}

void BM_Office_RotatedExtraction(benchmark::State& state) {
  const Plan& p = plan(3000);
  run_stage(state, [&] {
    // The factor turns 30 degrees into about 0.5236 rad. Rotation and extraction are timed
    // together.
    const RotatedMask r = rotate_mask(p.raster_mask.mask, 30 * 0.017453292f);
    benchmark::DoNotOptimize(extract_axis_segments(r.mask, p.raster_mask.params));
  });
}

void BM_Office_Curves(benchmark::State& state) {
  const Plan& p = plan(3000);
  // Curve tracing needs the straight walls as input. They are extracted beforehand, so their cost
  // is not in the result.
  const auto straight = extract_axis_segments(p.raster_mask.mask, p.raster_mask.params);
  run_stage(state, [&] {
    benchmark::DoNotOptimize(trace_curved_walls(p.raster_mask.mask, p.raster_mask.params, straight));
  });
}

// The quality counters describe the proposals of the last iteration, brought to plan pixels first
// because the true walls are given there.
void BM_Office_DetectWalls(benchmark::State& state) {
  const Plan& p = plan(3000);
  std::vector<DetectedSegment> found;
  run_stage(state, [&] { found = detect_walls(p.raster_mask.mask, p.raster_mask.params); });
  quality(state, p.plan, to_plan_pixels(found, p.raster_mask.scale));
}

// Four slider moves (sensitivity 0, 0.25, 0.75, 1), each scale_detect_params
// and one detection on the shared mask through the cache the app keeps with
// its detection job, after a first detection at 0.5 (untimed); the time is
// for all four, ms_per_move one of them.
void BM_Office_SliderMove(benchmark::State& state) {
  const Plan& p = plan(3000);
  // The cache takes a shared mask, so the fixture's mask is copied once here, outside the measured
  // time.
  const auto mask = std::make_shared<const InkMask>(p.raster_mask.mask);
  std::vector<DetectedSegment> found;
  std::unique_ptr<WallDetectCache> cache;
  double total_ms = 0;
  int64_t runs = 0;
  run_stage(state, [&] {
    // A new cache for each iteration, with one detection done, gives the four moves the same
    // starting state every time. This setup is not timed but still counts in peak_MiB, since the
    // peak was reset before the stage began.
    state.PauseTiming();
    cache = std::make_unique<WallDetectCache>(mask);
    found = cache->detect(p.raster_mask.params);
    const auto t0 = std::chrono::steady_clock::now();
    state.ResumeTiming();
    for (float s : {0.0f, 0.25f, 0.75f, 1.0f})
      found = cache->detect(scale_detect_params(p.raster_mask.params, s));
    state.PauseTiming();
    // A separate clock sums the moves for ms_per_move: 800 ms over 2 runs is 800 / (4 * 2) = 100.
    total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ++runs;
    // Freed while the timer is paused, so the destructor is not charged to the moves. The timer
    // must then resume, because run_stage pauses it right after.
    cache.reset();
    state.ResumeTiming();
  });
  state.counters["moves"] = 4;
  state.counters["ms_per_move"] = runs ? total_ms / (4.0 * static_cast<double>(runs)) : 0;
}

// The same moves, each a fresh detect_walls: what a move costs without the
// cache.
void BM_Office_SliderMoveFresh(benchmark::State& state) {
  const Plan& p = plan(3000);
  std::vector<DetectedSegment> found;
  run_stage(state, [&] {
    for (float s : {0.0f, 0.25f, 0.75f, 1.0f})
      found = detect_walls(p.raster_mask.mask, scale_detect_params(p.raster_mask.params, s));
  });
  // No per-move figure is set here: divide the reported time by 4 to compare it with ms_per_move
  // of the cached version.
  state.counters["moves"] = 4;
}

// The first detection through a new cache (what the app's first job does).
void BM_Office_FirstDetection(benchmark::State& state) {
  const Plan& p = plan(3000);
  const auto mask = std::make_shared<const InkMask>(p.raster_mask.mask);
  std::vector<DetectedSegment> found;
  // Unlike in the slider stages, constructing and destroying the cache is part of the measured
  // time.
  run_stage(state, [&] {
    WallDetectCache cache(mask);
    found = cache.detect(p.raster_mask.params);
  });
  state.counters["proposals"] = static_cast<double>(found.size());
}

// The axis plan scanned at 5 times its published size (3000 x 2500): the
// mask as built (with its reduction), the first detection and four slider
// moves on it, and how its proposals compare with the published size's.
struct Enlarged {
  // Both are generated with the same first argument. The small one supplies the true walls for the
  // quality check, the large one the pixels the mask is built from.
  test::GeneratedPlan published, plan;
  WallMask mask;
};

const Enlarged& enlarged() {
  static Enlarged* e = nullptr;
  if (!e) {
    e = new Enlarged;
    e->published = test::generate_axis_plan(4);
    e->plan = test::generate_axis_plan(4, 5);
    e->mask = build_wall_mask({e->plan.width, e->plan.height, e->plan.rgba}, std::nullopt, 0);
  }
  return *e;
}

void BM_Enlarged_RasterMask(benchmark::State& state) {
  const Enlarged& e = enlarged();
  const Rgba8Image image{e.plan.width, e.plan.height, e.plan.rgba};
  run_stage(state, [&] { benchmark::DoNotOptimize(build_wall_mask(image, std::nullopt, 0)); });
  // Taken from the fixture's mask, not from the timed calls. Compared with the width of the
  // enlarged plan it shows how far the mask was reduced.
  state.counters["mask_px"] = static_cast<double>(e.mask.mask.width);
}

// Proposals take two steps to the published plan: times the mask's scale to enlarged pixels, then
// divided by 5. With a scale of 2.5, x = 1000 in the mask is 2500 on the enlarged plan and 500 on
// the published one.
void BM_Enlarged_FirstDetection(benchmark::State& state) {
  const Enlarged& e = enlarged();
  const auto mask = std::make_shared<const InkMask>(e.mask.mask);
  std::vector<DetectedSegment> found;
  run_stage(state, [&] {
    WallDetectCache cache(mask);
    found = cache.detect(e.mask.params);
  });
  // Quality against the published plan: proposals divided by the enlargement.
  quality(state, e.published, to_plan_pixels(found, e.mask.scale / 5.0f));
}

void BM_Enlarged_SliderMove(benchmark::State& state) {
  const Enlarged& e = enlarged();
  const auto mask = std::make_shared<const InkMask>(e.mask.mask);
  std::unique_ptr<WallDetectCache> cache;
  double total_ms = 0;
  int64_t runs = 0;
  run_stage(state, [&] {
    // The same timer protocol as in BM_Office_SliderMove: only the four moves are timed, and the
    // timer runs again on return.
    state.PauseTiming();
    cache = std::make_unique<WallDetectCache>(mask);
    cache->detect(e.mask.params);
    const auto t0 = std::chrono::steady_clock::now();
    state.ResumeTiming();
    for (float s : {0.0f, 0.25f, 0.75f, 1.0f})
      benchmark::DoNotOptimize(cache->detect(scale_detect_params(e.mask.params, s)));
    state.PauseTiming();
    total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ++runs;
    cache.reset();
    state.ResumeTiming();
  });
  state.counters["moves"] = 4;
  state.counters["ms_per_move"] = runs ? total_ms / (4.0 * static_cast<double>(runs)) : 0;
}

void BM_Large_DecodeAndMask(benchmark::State& state) {
  const Plan& p = plan(8192);
  run_stage(state, [&] {
    // The decoded image, 8192 * 5461 * 4 bytes or about 171 MiB, stays alive while the mask is
    // built, so the peak covers both.
    auto img = decode_plan_image("png", p.png);
    benchmark::DoNotOptimize(build_wall_mask(img.value(), std::nullopt, 0));
  });
}

void BM_Large_PdfMask(benchmark::State& state) {
  const Plan& p = plan(8192);
  run_stage(state, [&] { benchmark::DoNotOptimize(build_wall_mask(p.image, p.pdf, 0)); });
}

void BM_Large_DetectWalls(benchmark::State& state) {
  const Plan& p = plan(8192);
  std::vector<DetectedSegment> found;
  run_stage(state, [&] { found = detect_walls(p.raster_mask.mask, p.raster_mask.params); });
  quality(state, p.plan, to_plan_pixels(found, p.raster_mask.scale));
}

// Hostile pages on the office raster: each must end (raster path or drawn)
// quickly.
std::string hostile_content(int kind) {
  // Black for fills and strokes, so that whatever a page draws counts as ink. A kind outside 0 to
  // 5 gets only this prefix, a page that paints nothing.
  std::string c = "0 g 0 G ";
  switch (kind) {
    // The first three kinds push single shapes far off the 750 x 500 page: an endless line, a
    // stroke a million units wide, and curves with control points at 1e30, both stroked and
    // filled.
    case 0: c += "1 w 10 10 m 1e9 5e8 l S"; break;
    case 1: c += "1e6 w 100 100 m 200 300 l S"; break;
    case 2: c += "3 w 10 10 m 1e30 1e30 -1e30 1e30 20 10 c S 10 10 m 1e30 1e30 -1e30 1e30 20 10 c f"; break;
    // Two scalings of 1e38 multiply to 1e76, beyond the range of a float, before anything is
    // drawn.
    case 3: c += "1e38 0 0 1e38 0 0 cm 1e38 0 0 1e38 0 0 cm 0 0 10 10 re f 4 w 0 0 m 1 1 l S"; break;
    // Here the shapes are ordinary and the number is the load: 200000 fills of the whole page.
    case 4:
      for (int i = 0; i < 200000; ++i) c += "0 0 750 500 re f\n";
      break;
    // A zigzag between bottom and top, with steps of 0.00375 so that 199999 points end just short
    // of x = 750. Almost every horizontal line through the page crosses all of those edges.
    case 5: {
      c += "0 0 m\n";
      char buf[64];
      for (int i = 1; i < 200000; ++i) {
        std::snprintf(buf, sizeof buf, "%.4f %d l\n", i * 0.00375, i % 2 ? 500 : 0);
        c += buf;
      }
      // The fill operator ends the path, so the same points have to be written again for the
      // stroke.
      c += "f 0 0 m\n";
      for (int i = 1; i < 200000; ++i) {
        std::snprintf(buf, sizeof buf, "%.4f %d l\n", i * 0.00375, i % 2 ? 500 : 0);
        c += buf;
      }
      c += "2 w S";
      break;
    }
  }
  return c;
}

// The first argument is the thread cap read by run_stage, the second the kind of page. The 750 x
// 500 page has the proportions of the 3000 x 2000 raster, 4 px to a unit. from_raster records
// which of the two outcomes occurred.
void BM_HostilePdf(benchmark::State& state) {
  const Plan& p = plan(3000);
  const SharedBytes pdf(
      bytes_of(test::make_pdf({{"/MediaBox [0 0 750 500]", hostile_content(state.range(1))}})));
  bool from_raster = false;
  run_stage(state, [&] { from_raster = build_wall_mask(p.image, pdf, 0).from_raster; });
  state.counters["from_raster"] = from_raster;
}

// The argument that run_stage takes as no cap.
constexpr int64_t kAll = 0;

}  // namespace

// The parameter stays without parentheses because BENCHMARK(...) expands to the start of a
// declaration, to which the calls are chained. The result is still a chain, so Iterations can
// follow. Real time is used since CPU time would by default miss the worker threads.
#define VARNOKE_THREADS(b) b->Arg(1)->Arg(2)->Arg(kAll)->Unit(benchmark::kMillisecond)->UseRealTime()

VARNOKE_THREADS(BENCHMARK(BM_Office_Decode))->Iterations(3);
VARNOKE_THREADS(BENCHMARK(BM_Office_RasterMask))->Iterations(3);
VARNOKE_THREADS(BENCHMARK(BM_Office_PdfMask))->Iterations(3);
VARNOKE_THREADS(BENCHMARK(BM_Office_Estimation))->Iterations(3);
VARNOKE_THREADS(BENCHMARK(BM_Office_AxisPass))->Iterations(3);
VARNOKE_THREADS(BENCHMARK(BM_Office_AngleSearch))->Iterations(3);
VARNOKE_THREADS(BENCHMARK(BM_Office_RotatedExtraction))->Iterations(3);
VARNOKE_THREADS(BENCHMARK(BM_Office_Curves))->Iterations(3);
VARNOKE_THREADS(BENCHMARK(BM_Office_DetectWalls))->Iterations(2);
VARNOKE_THREADS(BENCHMARK(BM_Office_SliderMove))->Iterations(2);
VARNOKE_THREADS(BENCHMARK(BM_Office_SliderMoveFresh))->Iterations(1);
VARNOKE_THREADS(BENCHMARK(BM_Office_FirstDetection))->Iterations(2);
VARNOKE_THREADS(BENCHMARK(BM_Enlarged_RasterMask))->Iterations(2);
VARNOKE_THREADS(BENCHMARK(BM_Enlarged_FirstDetection))->Iterations(2);
VARNOKE_THREADS(BENCHMARK(BM_Enlarged_SliderMove))->Iterations(2);
VARNOKE_THREADS(BENCHMARK(BM_Large_DecodeAndMask))->Iterations(2);
VARNOKE_THREADS(BENCHMARK(BM_Large_PdfMask))->Iterations(2);
VARNOKE_THREADS(BENCHMARK(BM_Large_DetectWalls))->Iterations(1);
// Order matters: the first list is the thread cap, fixed at 2, and the second the six kinds, which
// makes six runs. One iteration each, as a single page can already be slow.
BENCHMARK(BM_HostilePdf)
    ->ArgsProduct({{2}, {0, 1, 2, 3, 4, 5}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
