/*
 * Follows wall detection from a plan image to walls in the project. Starting it spawns a mask job;
 * the poll made on each frame takes the mask, spawns a detection job and spawns another whenever
 * the sensitivity slider no longer matches the proposals; applying turns the proposals into walls
 * as one undo step. The jobs answer through channels held in AppState::wall_detect. A fake spawner
 * stores the job bodies, so a test chooses the moment a job runs: frame() starts it, run_all()
 * lets it answer, and the next frame() takes the answer.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/shell/shell.hpp>
#include <varnoke/app/walls/wall_detect.hpp>

#include "plan_files.hpp"

namespace varnoke {
namespace {

// A spawner that keeps the bodies for the test to run (or drop), or refuses.
struct FakeSpawner {
  // Records every attempt, including refused ones, so its size counts how often the program tried
  // to start a thread. bodies holds only the accepted jobs.
  std::vector<std::string> names;
  std::vector<std::function<void()>> bodies;
  // While set, each start fails with this text, as when the system cannot create a thread.
  std::optional<std::string> refuse;

  ThreadSpawner handle() {
    // Captures this, so the FakeSpawner must stay at its address and outlive the function
    // returned.
    return [this](std::string name, std::function<void()> body) -> Result<Unit, std::string> {
      names.push_back(name);
      if (refuse) return err(*refuse);
      bodies.push_back(std::move(body));
      return Unit{};
    };
  }
  void run_all() {
    // Takes the list away before running it. A body that spawned another job would then add to
    // bodies without disturbing this loop, and that job would wait for the next run_all().
    auto pending = std::move(bodies);
    bodies.clear();
    for (auto& body : pending) body();
  }
};

// White w x h RGBA with black rectangles (x0, y0, x1, y1), as a PNG.
std::vector<uint8_t> rectangles_png(uint32_t w, uint32_t h,
                                    const std::vector<std::array<uint32_t, 4>>& rects) {
  std::vector<uint8_t> raw;
  for (uint32_t y = 0; y < h; ++y) {
    // PNG puts a filter byte before each row; 0 means that the row's pixels follow unchanged.
    raw.push_back(0);
    for (uint32_t x = 0; x < w; ++x) {
      bool ink = false;
      // The right and lower bounds are exclusive, so x from 20 to 28 is 8 px of ink.
      for (const auto& r : rects) ink |= x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
      const uint8_t v = ink ? 0 : 255;
      raw.insert(raw.end(), {v, v, v, 255});
    }
  }
  // On input size is the room in the buffer, here zlib's upper bound; compress() overwrites it
  // with the bytes it used. The resize must follow, or the IDAT chunk would end in unused bytes.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(size);
  compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  packed.resize(size);
  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  test::put_u32(header, w);
  test::put_u32(header, h);
  // 8 bits per channel, colour type 6 (RGBA), then the standard compression and filter methods and
  // no interlacing. This has to agree with the four bytes written per pixel above.
  header.insert(header.end(), {8, 6, 0, 0, 0});
  test::put_chunk(png, "IHDR", header);
  test::put_chunk(png, "IDAT", packed);
  test::put_chunk(png, "IEND", {});
  return png;
}

// A square frame of 8 px walls, 20 px inside the image's edges.
std::vector<uint8_t> framed_png() {
  // The size matches the 240 x 160 plan that open_document() gives the project, and the bars
  // overlap at the corners so that the frame is closed.
  return rectangles_png(240, 160,
                        {{20, 20, 220, 28}, {20, 132, 220, 140}, {20, 20, 28, 140}, {212, 20, 220, 140}});
}

// One ink bar 10 px high on a 200 x 100 mask.
std::shared_ptr<const WallMask> bar_mask(float scale) {
  // The ink covers rows 40 to 49 and columns 20 to 179, so a detection should find one horizontal
  // piece about 10 px thick. scale turns mask pixels into plan pixels.
  WallMask m;
  m.mask.width = 200;
  m.mask.height = 100;
  m.mask.data = MaskBytes(200 * 100, 0);
  for (uint64_t y = 40; y < 50; ++y)
    for (uint64_t x = 20; x < 180; ++x) m.mask.data[y * 200 + x] = 1;
  m.params = DetectParams{30, 3, 30, 0};
  m.scale = scale;
  m.scale_y = scale;
  return std::make_shared<const WallMask>(std::move(m));
}

// Holds an application state whose threads are faked. Tests drive it with frame() and read back
// the detection state and the status line.
class WallDetect : public ::testing::Test {
 protected:
  void SetUp() override {
    // A global that picks the language of messages. The tests compare English texts, and
    // TearDown() sets it back so that later tests are not affected.
    ui_is_english = true;
    state_.spawn_thread = spawner_.handle();
  }
  void TearDown() override { ui_is_english = false; }

  // The project has a plan size in either case; with_plan decides whether there is an image behind
  // it. walls is the number of walls already present, which decides how replace_existing starts.
  void open_document(bool with_plan, std::size_t walls = 0) {
    Project project;
    project.materials = default_materials();
    project.plan = {240, 160, std::nullopt};
    for (std::size_t i = 0; i < walls; ++i) project.walls.push_back(Wall{{{0, 0}, {1, 0}}, 1, std::nullopt});
    std::optional<RasterBytes> raster;
    if (with_plan) raster = RasterBytes{"png", framed_png()};
    state_.document = new_document(std::move(project), std::move(raster), std::nullopt);
  }
  // The window open on a ready mask, as after the first mask answer.
  void ready(float scale = 1) {
    // Skips the mask job, so the bar mask is used and not one made from the framed image. The
    // serial must be that of the current plan, since proposals for another plan are refused. A
    // running job, the proposals and the slider are left as they were, so a test that loops has to
    // reset what it changed.
    open_document(true);
    state_.wall_detect.window_open = true;
    state_.wall_detect.mask = bar_mask(scale);
    state_.wall_detect.plan_serial = current_plan(*state_.document)->serial;
  }
  void frame() { poll_wall_detection(state_, nullptr); }
  std::string status() const { return state_.status ? state_.status->text : std::string(); }

  // Declared before state_ and so destroyed after it, because the function stored in
  // state_.spawn_thread points back here.
  FakeSpawner spawner_;
  AppState state_;
};

// [SECTION] Start

TEST_F(WallDetect, StartWithoutADocumentOrPlanStartsNothing) {
  // Without a document nothing happens, not even a message. With a document but no image the user
  // is told why.
  start_wall_detection(state_, nullptr);
  EXPECT_FALSE(state_.status);
  open_document(false);
  state_.wall_detect.thick_material = 9;
  start_wall_detection(state_, nullptr);
  EXPECT_EQ(status(), "The project has no floor plan.");
  EXPECT_TRUE(state_.status->is_error);
  EXPECT_FALSE(state_.wall_detect.window_open);
  EXPECT_TRUE(spawner_.names.empty());
}

TEST_F(WallDetect, StartResetsTheStateButKeepsTheMaterials) {
  // Runs with and without existing walls, because replace_existing is switched on just when there
  // are walls to replace.
  for (std::size_t walls : {0u, 2u}) {
    SCOPED_TRACE(walls);
    open_document(true, walls);
    WallDetectState& d = state_.wall_detect;
    // Fills the state with leftovers of an earlier run, each different from its value after a
    // start, so that a field left out of the reset is noticed.
    d.proposals = {{0, 0, 10, 0, 2}};
    d.proposals_sensitivity = 0.2f;
    d.mask = bar_mask(1);
    d.mask_error = "old";
    d.sensitivity = 0.9f;
    d.thick_material = 7;
    d.thin_material = 8;
    start_wall_detection(state_, nullptr);
    EXPECT_TRUE(d.window_open);
    EXPECT_TRUE(d.proposals.empty());
    EXPECT_FALSE(d.proposals_sensitivity || d.mask || d.mask_error || d.detect_job);
    EXPECT_EQ(d.sensitivity, 0.5f);
    EXPECT_EQ(d.thick_material, 7u);
    EXPECT_EQ(d.thin_material, 8u);
    EXPECT_EQ(d.replace_existing, walls > 0);
    EXPECT_EQ(d.plan_serial, current_plan(*state_.document)->serial);
    ASSERT_TRUE(d.mask_job);
    EXPECT_EQ(spawner_.names.back(), "wall-mask");
  }
}

TEST_F(WallDetect, AnImportStartsDetectionOnlyWithTheOptionOn) {
  for (bool option : {false, true}) {
    SCOPED_TRACE(option);
    test::TempDir dir;
    test::write_file(dir.path() / "plan.png", framed_png());
    spawner_.names.clear();
    state_.prefs.auto_detect_walls = option;
    FakeGui gui;
    import_plan_as_new_project(state_, gui, dir.path() / "plan.png");
    ASSERT_TRUE(state_.document);
    // The same import runs with the preference off and on. The scale tool is chosen in both cases,
    // so detection does not get in the way of calibrating.
    EXPECT_EQ(state_.wall_detect.window_open, option);
    EXPECT_EQ(spawner_.names, option ? std::vector<std::string>{"wall-mask"} : std::vector<std::string>{});
    EXPECT_EQ(state_.tool, Tool::Scale);
    // Drops the mask job without running it; only its start matters here.
    spawner_.bodies.clear();
  }
}

TEST_F(WallDetect, AMaskThreadThatCannotStartShowsTheSystemsText) {
  open_document(true);
  spawner_.refuse = "Resource temporarily unavailable";
  start_wall_detection(state_, nullptr);
  EXPECT_TRUE(state_.wall_detect.window_open);
  EXPECT_FALSE(state_.wall_detect.mask_job);
  // The window stays open and shows the system's text in place of a mask, and no job is left to
  // wait for.
  EXPECT_EQ(state_.wall_detect.mask_error, "Resource temporarily unavailable");
}

// [SECTION] The jobs end to end

TEST_F(WallDetect, MaskThenDetectionArriveAndStartInTheSameFrame) {
  // The whole path with real jobs: the PNG is decoded into a mask and walls are found in it. The
  // tests with ready() enter halfway instead.
  open_document(true);
  start_wall_detection(state_, nullptr);
  spawner_.run_all();  // the mask job answers
  frame();             // takes the mask and starts the first detection
  WallDetectState& d = state_.wall_detect;
  ASSERT_TRUE(d.mask);
  EXPECT_TRUE(d.mask->from_raster);
  ASSERT_TRUE(d.detect_job);
  EXPECT_EQ(spawner_.names, (std::vector<std::string>{"wall-mask", "wall-detect"}));
  spawner_.run_all();
  frame();
  EXPECT_FALSE(d.detect_job);
  EXPECT_EQ(d.proposals_sensitivity, 0.5f);
  EXPECT_GE(d.proposals.size(), 4u);  // the frame's four walls, maybe in pieces
  // Once the proposals belong to the slider's 0.5 and no job runs, nothing stands in the way of
  // adding them.
  EXPECT_EQ(add_proposals_block(d, state_.document->project.materials), AddBlock::None);
}

TEST_F(WallDetect, AnUndecodablePlanAnswersTheFileErrorsText) {
  Project project;
  project.materials = default_materials();
  // Three bytes cannot be a PNG, so the mask job fails while decoding and not while starting.
  state_.document = new_document(std::move(project), RasterBytes{"png", {1, 2, 3}}, std::nullopt);
  start_wall_detection(state_, nullptr);
  spawner_.run_all();
  frame();
  ASSERT_TRUE(state_.wall_detect.mask_error);
  // rfind with position 0 asks whether the text begins with the prefix. The rest comes from the
  // decoder and is not fixed here.
  EXPECT_EQ(state_.wall_detect.mask_error->rfind("image error: ", 0), 0u) << *state_.wall_detect.mask_error;
  EXPECT_FALSE(state_.wall_detect.detect_job);
}

TEST_F(WallDetect, ADetachedMaskJobAnswersNobody) {
  open_document(true);
  start_wall_detection(state_, nullptr);
  // Replacing the state destroys the receiver while the job is still pending. When the job then
  // runs, its answer must not reach the new state.
  state_.wall_detect = WallDetectState{};  // what a new document does
  spawner_.run_all();                      // stops early; its send fails
  frame();
  EXPECT_FALSE(state_.wall_detect.mask || state_.wall_detect.mask_error || state_.wall_detect.window_open);
}

TEST_F(WallDetect, DetectionScalesPiecesToPlanPixels) {
  std::vector<std::vector<DetectedSegment>> found;
  for (float scale : {1.0f, 2.0f}) {
    auto ch = make_channel<DetectionResult>();
    // Runs the job on this thread, without spawner or poll, so the answer is in the channel when
    // the call returns.
    run_wall_detect_job(WallDetectJob{ch.sender, bar_mask(scale), nullptr, 0.5f, nullptr});
    ch.sender = Sender<DetectionResult>();
    auto got = ch.receiver.try_recv();
    ASSERT_EQ(got.status, RecvStatus::Value);
    ASSERT_FALSE(got.value->error);
    found.push_back(got.value->segments);
  }
  ASSERT_EQ(found[0].size(), 1u);
  ASSERT_EQ(found[1].size(), 1u);
  const DetectedSegment& a = found[0][0];
  const DetectedSegment& b = found[1][0];
  // Exact equality is intended: doubling a float only changes its exponent, so no rounding can
  // creep in. The thickness is scaled along with the ends.
  EXPECT_EQ(b.x1, 2 * a.x1);
  EXPECT_EQ(b.y1, 2 * a.y1);
  EXPECT_EQ(b.x2, 2 * a.x2);
  EXPECT_EQ(b.y2, 2 * a.y2);
  EXPECT_EQ(b.thickness, 2 * a.thickness);
  EXPECT_NEAR(a.thickness, 10, 1.5);
}

// [SECTION] Re-runs as the slider moves

TEST_F(WallDetect, TheDetectionCachePassesFromJobToJob) {
  open_document(true);
  start_wall_detection(state_, nullptr);
  spawner_.run_all();
  frame();  // the mask, and the first detection starts
  WallDetectState& d = state_.wall_detect;
  ASSERT_TRUE(d.detect_job);
  // No cache exists before the first detection has answered; that job builds it and sends it back
  // with its result.
  EXPECT_FALSE(d.detect_cache);
  spawner_.run_all();
  frame();
  ASSERT_TRUE(d.detect_cache) << "the first job hands its cache back";
  // Compares addresses: the cache refers to the very mask kept in the state, not to an equal copy.
  // That is why it has to go whenever the mask is replaced.
  EXPECT_EQ(&d.detect_cache->mask(), &d.mask->mask);
  const WallDetectCache* first = d.detect_cache.get();
  for (float s : {0.9f, 0.1f}) {
    SCOPED_TRACE(s);
    d.sensitivity = s;
    frame();
    ASSERT_TRUE(d.detect_job);
    // The cache moves into the job and returns with the answer, so just one side holds it at a
    // time and it needs no lock.
    EXPECT_FALSE(d.detect_cache) << "the running job holds it";
    spawner_.run_all();
    frame();
    // The same object comes back each time, so the slider's re-runs reuse the work instead of
    // starting over.
    ASSERT_EQ(d.detect_cache.get(), first);
    // What a fresh detection at that sensitivity gives, in plan pixels.
    std::vector<DetectedSegment> fresh = detect_walls(d.mask->mask, scale_detect_params(d.mask->params, s));
    // Brings the fresh result from mask pixels to plan pixels, as the job does. The comparison
    // below then requires a run with the cache to give exactly what a run without it gives.
    for (DetectedSegment& f : fresh)
      for (float* v : {&f.x1, &f.y1, &f.x2, &f.y2, &f.thickness}) *v *= d.mask->scale;
    EXPECT_EQ(d.proposals, fresh);
    EXPECT_EQ(d.proposals_sensitivity, s);
  }
  // A new start drops it with the mask.
  start_wall_detection(state_, nullptr);
  EXPECT_FALSE(d.detect_cache);
}

TEST_F(WallDetect, ResultsForAnOldSensitivityStartOneJobForTheCurrentOne) {
  struct Case {
    const char* name;
    std::vector<float> moves;  // slider values while the 0.5 job runs
    float next;                // sensitivity of the job started on its answer
  };
  // The sensitivities are compared exactly, so a change in the last bit still counts as a move. A
  // value of 3 is clamped to 1 before the job starts. With several moves during one job only the
  // last value is used.
  const Case cases[] = {
      {"0.7 then 0.6", {0.7f, 0.6f}, 0.6f},
      {"the last bit differs", {std::nextafter(0.5f, 1.0f)}, std::nextafter(0.5f, 1.0f)},
      {"over 1 is clamped", {3.0f}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spawner_.names.clear();
    ready();
    // The slider is at its default of 0.5 and there are no proposals yet, so this frame starts the
    // first job.
    frame();
    ASSERT_TRUE(state_.wall_detect.detect_job);
    for (float s : c.moves) {
      state_.wall_detect.sensitivity = s;
      frame();  // the running job is not overtaken
    }
    EXPECT_EQ(spawner_.names.size(), 1u);
    spawner_.run_all();
    frame();
    // The late result is stored although the slider has moved on, so the user sees proposals while
    // the next job works.
    EXPECT_EQ(state_.wall_detect.proposals_sensitivity, 0.5f);
    EXPECT_FALSE(state_.wall_detect.proposals.empty());
    ASSERT_TRUE(state_.wall_detect.detect_job);
    EXPECT_EQ(state_.wall_detect.detect_sensitivity, c.next);
    EXPECT_EQ(spawner_.names.size(), 2u);
    spawner_.bodies.clear();
    // ready() would keep the running job and the moved slider, and the next case must begin at 0.5
    // with no job.
    state_.wall_detect = WallDetectState{};
  }
}

TEST_F(WallDetect, NothingStartsWhileProposalsMatchTheSlider) {
  struct Case {
    const char* name;
    float slider;
    bool window_open;
  };
  // A non-finite slider reads as 0.5; a closed window starts nothing.
  const Case cases[] = {{"same value", 0.5f, true},
                        {"NaN", std::numeric_limits<float>::quiet_NaN(), true},
                        {"closed", 0.9f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spawner_.names.clear();
    ready();
    state_.wall_detect.proposals_sensitivity = 0.5f;
    state_.wall_detect.sensitivity = c.slider;
    state_.wall_detect.window_open = c.window_open;
    // Several frames, because a start that came a frame late would be missed by a single one.
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_TRUE(spawner_.names.empty());
  }
}

TEST_F(WallDetect, AResultArrivingAfterCancelIsStoredAndStartsNothing) {
  ready();
  frame();
  // Closing the window does not stop the running job. Its answer is still taken, but the slider's
  // move to 0.8 starts nothing, since only an open window asks for detections.
  state_.wall_detect.window_open = false;  // Cancel
  state_.wall_detect.sensitivity = 0.8f;
  spawner_.run_all();
  frame();
  EXPECT_EQ(state_.wall_detect.proposals_sensitivity, 0.5f);
  EXPECT_FALSE(state_.wall_detect.proposals.empty());
  EXPECT_FALSE(state_.wall_detect.detect_job);
  EXPECT_EQ(spawner_.names.size(), 1u);
}

TEST_F(WallDetect, DetectStartFailuresAreRetriedAndReportedOncePerRun) {
  ready();
  spawner_.refuse = "no threads left";
  for (int i = 0; i < 3; ++i) {
    // Cleared before each frame so that a repeated message would show. The start is tried again on
    // every frame, and a message each time would keep replacing other status texts.
    state_.status.reset();
    frame();
    if (i == 0) {
      EXPECT_EQ(status(), "Could not start wall detection: no threads left");
    } else {
      EXPECT_FALSE(state_.status);
    }
  }
  // Three frames made three attempts, although only the first was reported.
  EXPECT_EQ(spawner_.names.size(), 3u);
  spawner_.refuse.reset();
  frame();
  ASSERT_TRUE(state_.wall_detect.detect_job);
  spawner_.run_all();
  frame();
  // A job has started and answered since the last refusal, so this failure is a new one and is
  // reported again. The slider has to move first, or no detection would be needed.
  spawner_.refuse = "again";
  state_.wall_detect.sensitivity = 0.3f;
  frame();
  EXPECT_EQ(status(), "Could not start wall detection: again");
}

// [SECTION] Failed and lost jobs

TEST_F(WallDetect, FailedOrLostMaskJobsLeaveTheWindowAnError) {
  struct Case {
    const char* name;
    std::optional<WallMaskOutcome> answer;  // none: the job ends without one
    std::string error;
  };
  // The error tells its cause in one of three ways: a flag for lack of memory, the text of an
  // exception, or a pointer to one of the program's own texts. A job that ends without an answer
  // gets a message of its own.
  const Case cases[] = {
      {"out of memory", WallJobError{true, {}}, "not enough memory"},
      {"exception", WallJobError{false, "boom"}, "boom"},
      {"a cause of the program's own", WallJobError{false, {}, &texts::kNoPlanImage}, "no plan image"},
      {"lost", std::nullopt, "Wall detection: the background task ended without an answer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ready();
    // ready() supplies a mask, but these cases are about a first mask that does not arrive.
    state_.wall_detect.mask.reset();
    auto ch = make_channel<WallMaskOutcome>();
    state_.wall_detect.mask_job = std::move(ch.receiver);
    if (c.answer) ch.sender.send(*c.answer);
    // Replaces the last sender, which closes the channel. An empty open channel means that the job
    // is still running, an empty closed one that it is lost. An answer sent before the closing can
    // still be received.
    ch.sender = Sender<WallMaskOutcome>();
    frame();
    EXPECT_FALSE(state_.wall_detect.mask_job);
    EXPECT_EQ(state_.wall_detect.mask_error, c.error);
    EXPECT_TRUE(spawner_.names.empty());
  }
}

TEST_F(WallDetect, FailedOrLostDetectionsEmptyTheProposalsAndAreNotRetried) {
  struct Case {
    const char* name;
    std::optional<DetectionResult> answer;
    std::string notice;
  };
  const Case cases[] = {
      {"out of memory", DetectionResult{{}, WallJobError{true, {}}, nullptr},
       "Wall detection failed: not enough memory"},
      {"exception", DetectionResult{{}, WallJobError{false, "bad mask"}, nullptr},
       "Wall detection failed: bad mask"},
      {"lost", std::nullopt, "Wall detection failed: the background task ended without an answer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spawner_.names.clear();
    ready();
    // Old proposals that have to go: kept after a failure, they would look like the result for the
    // new sensitivity.
    state_.wall_detect.proposals = {{0, 0, 50, 0, 4}};
    state_.wall_detect.sensitivity = 0.3f;
    // The sensitivity the job was started with. A failure is recorded under it, so the slider at
    // 0.3 counts as answered.
    state_.wall_detect.detect_sensitivity = 0.3f;
    auto ch = make_channel<DetectionResult>();
    state_.wall_detect.detect_job = std::move(ch.receiver);
    if (c.answer) ch.sender.send(*c.answer);
    ch.sender = Sender<DetectionResult>();
    frame();
    // The second frame would start the job again if the failure had not been recorded, and then
    // once more on each frame after that.
    frame();
    EXPECT_TRUE(state_.wall_detect.proposals.empty());
    EXPECT_EQ(state_.wall_detect.proposals_sensitivity, 0.3f);
    EXPECT_EQ(status(), c.notice);
    EXPECT_TRUE(state_.status->is_error);
    EXPECT_TRUE(spawner_.names.empty());
    // Moving the slider tries again.
    state_.wall_detect.sensitivity = 0.4f;
    // 0.4 differs from the recorded 0.3, so one new job starts. Its receiver is overwritten by the
    // next case.
    frame();
    EXPECT_EQ(spawner_.names.size(), 1u);
  }
}

TEST(WallJobGuard, ExceptionsBecomeAnswers) {
  auto oom = guard_wall_job<int>([]() -> int { throw std::bad_alloc(); });
  // Only the flag is set and the text stays empty; the words "not enough memory" are chosen when
  // the error is shown.
  EXPECT_EQ(std::get<WallJobError>(oom), (WallJobError{true, {}}));
  auto text = guard_wall_job<int>([]() -> int { throw std::runtime_error("bad"); });
  EXPECT_EQ(std::get<WallJobError>(text), (WallJobError{false, "bad"}));
  EXPECT_EQ(std::get<int>(guard_wall_job<int>([] { return 3; })), 3);
  // A non-standard exception's cause is a text pair, told in the interface
  // language when it is shown.
  auto odd = guard_wall_job<int>([]() -> int { throw 7; });
  // Compares the address of the text pair, so the error must point at the shared constant and not
  // at a copy.
  EXPECT_EQ(std::get<WallJobError>(odd).own, &texts::kUnknownError);
}

// [SECTION] Thick and thin

TEST(WallProposals, ThickThreshold) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> thickness;
    float threshold;
    std::size_t thick;
  };
  // The threshold is 1.35 times the upper median, the element at n / 2 after sorting. For 4, 6, 8,
  // 20 that is 8, so the threshold is 10.8 and only 20 is thick; with 10 in its place none is. NaN
  // takes a place in the sorted list: 2, 2, 3, 9, NaN has the median 3 and the threshold 4.05. An
  // empty list gives FLT_MAX, which nothing exceeds.
  const Case cases[] = {
      {{}, FLT_MAX, 0},
      {{7}, 1.35f * 7, 0},
      {{5, 5, 5}, 1.35f * 5, 0},
      {{4, 6, 8, 10}, 1.35f * 8, 0},
      {{4, 6, 8, 20}, 1.35f * 8, 1},
      {{10, 4, 6, 4}, 1.35f * 6, 1},
      // NaN sorts last (total order) and is never thick.
      {{nan, 4, 6}, 1.35f * 6, 0},
      {{20, nan, 4}, 1.35f * 20, 0},
      {{2, nan, 3, 9, 2}, 1.35f * 3, 1},
  };
  for (const Case& c : cases) {
    std::vector<DetectedSegment> proposals;
    for (float t : c.thickness) proposals.push_back({0, 0, 10, 0, t});
    EXPECT_EQ(thick_wall_threshold(proposals), c.threshold);
    EXPECT_EQ(count_thick(proposals), c.thick);
  }
  EXPECT_EQ(proposal_kind({0, 0, 1, 0, nan}, 1), ProposalKind::Thin);
}

TEST(WallProposals, AddIsBlockedUntilFreshProposalsAndMaterialsExist) {
  const MaterialLibrary presets = default_materials();
  // Returns a state in which adding is allowed. Each case but the first two then breaks one
  // condition, so the answer can only name that one.
  auto ready_state = [] {
    WallDetectState d;
    d.proposals = {{0, 0, 10, 0, 3}};
    d.proposals_sensitivity = 0.5f;
    return d;
  };
  struct Case {
    const char* name;
    std::function<void(WallDetectState&)> change;
    bool no_materials;
    AddBlock block;
  };
  // Busy holds even though the proposals match the slider, because the running job is about to
  // replace them.
  const Case cases[] = {
      {"ready", [](WallDetectState&) {}, false, AddBlock::None},
      {"NaN slider reads 0.5", [](WallDetectState& d) { d.sensitivity = std::nanf(""); }, false,
       AddBlock::None},
      {"no proposals", [](WallDetectState& d) { d.proposals.clear(); }, false, AddBlock::NoProposals},
      {"detecting",
       [](WallDetectState& d) { d.detect_job.emplace(make_channel<DetectionResult>().receiver); }, false,
       AddBlock::Busy},
      {"slider moved", [](WallDetectState& d) { d.sensitivity = 0.6f; }, false, AddBlock::Stale},
      {"never detected", [](WallDetectState& d) { d.proposals_sensitivity.reset(); }, false, AddBlock::Stale},
      {"empty library", [](WallDetectState&) {}, true, AddBlock::NoMaterials},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WallDetectState d = ready_state();
    c.change(d);
    EXPECT_EQ(add_proposals_block(d, c.no_materials ? MaterialLibrary{} : presets), c.block);
  }
}

// [SECTION] Adding

class ApplyProposals : public WallDetect {
 protected:
  // Puts proposals straight into the state and marks them as found at 0.5, the slider's default,
  // so that adding is not blocked. ready() opens a new document each time, so walls and undo steps
  // of an earlier case are gone.
  void with_proposals(std::vector<DetectedSegment> proposals, std::optional<Calibration> calibration = {}) {
    ready();
    state_.document->project.plan.calibration = calibration;
    state_.wall_detect.proposals = std::move(proposals);
    state_.wall_detect.proposals_sensitivity = 0.5f;
  }
  std::vector<Wall>& walls() { return state_.document->project.walls; }
};

TEST_F(ApplyProposals, ScalesPiecesByTheFloorsCalibration) {
  // 200 px for 4 m: 50 px per metre.
  const Calibration fifty{{0, 0}, {200, 0}, 4};
  struct Case {
    const char* name;
    std::optional<Calibration> calibration;
    DetectedSegment piece;
    Segment segment;
    std::optional<float> thickness_cm;
  };
  // Uncalibrated plans use 20 px per metre, so x = 100 becomes 5, and the thickness is left unset.
  // With 50 px per metre a thickness of 7 px is 0.14 m, or 14 cm. Thickness is held between 1 and
  // 100 cm: 0.2 px would be 0.4 cm and 80 px would be 160 cm. A NaN thickness is left unset
  // instead of being clamped.
  const Case cases[] = {
      {"uncalibrated", std::nullopt, {100, 40, 300, 40, 6}, {{5, 2}, {15, 2}}, std::nullopt},
      {"7 px", fifty, {100, 40, 300, 40, 7}, {{2, 0.8f}, {6, 0.8f}}, 14},
      {"10 px", fifty, {0, 0, 50, 0, 10}, {{0, 0}, {1, 0}}, 20},
      {"0.2 px is 1 cm", fifty, {0, 0, 50, 0, 0.2f}, {{0, 0}, {1, 0}}, 1},
      {"80 px is 100 cm", fifty, {0, 0, 50, 0, 80}, {{0, 0}, {1, 0}}, 100},
      {"NaN thickness", fifty, {0, 0, 50, 0, std::nanf("")}, {{0, 0}, {1, 0}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    with_proposals({c.piece}, c.calibration);
    EXPECT_EQ(apply_wall_proposals(state_), 1u);
    ASSERT_EQ(walls().size(), 1u);
    EXPECT_EQ(walls()[0].segment, c.segment);
    EXPECT_EQ(walls()[0].thickness_cm, c.thickness_cm);
    EXPECT_EQ(walls()[0].material, 1u);  // one piece is thin
  }
}

TEST_F(ApplyProposals, ThickAndThinGetTheirMaterialsAndDanglingIdsTheFirst) {
  // Sorted, the upper median is 6 and the threshold 8.1, so only the last piece is thick and gets
  // material 4.
  with_proposals({{0, 0, 10, 0, 4}, {0, 0, 10, 0, 4}, {0, 0, 10, 0, 6}, {0, 0, 10, 0, 10}});
  state_.wall_detect.thick_material = 4;
  state_.wall_detect.thin_material = 999;  // deleted from the library
  ASSERT_EQ(apply_wall_proposals(state_), 4u);
  std::vector<uint32_t> materials;
  for (const Wall& w : walls()) materials.push_back(w.material);
  // Id 999 names no material, so the thin walls fall back to the library's first one, whose id is
  // 1, rather than pointing at nothing.
  EXPECT_EQ(materials, (std::vector<uint32_t>{1, 1, 1, 4}));
  EXPECT_EQ(
      status(),
      "4 walls added. Review them: you can change their material, move or delete them (Ctrl+Z undoes).");
  EXPECT_FALSE(state_.status->is_error);
  EXPECT_FALSE(state_.wall_detect.window_open);
  EXPECT_TRUE(state_.wall_detect.proposals.empty());
}

TEST_F(ApplyProposals, ReplacingIsOneUndoStepAndClearsAWallSelection) {
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace);
    with_proposals({{0, 0, 100, 0, 4}, {0, 0, 0, 100, 4}});
    // A wall unlike the proposals, with its own material and thickness, so that it can be
    // recognised afterwards.
    walls() = {Wall{{{1, 1}, {2, 2}}, 2, 5.0f}};
    const std::vector<Wall> before = walls();
    state_.wall_detect.replace_existing = replace;
    // The selection is an index. New walls are appended, so index 0 still means the same wall, but
    // after a replacement it would mean a different one and must be cleared.
    state_.selection = SelectWall{0};
    // A recent edit of another kind, into which a following change might be merged. Adding walls
    // must clear it, or undo would take back both together.
    state_.document->last_edit = LastEdit{"materials", std::chrono::steady_clock::now()};
    ASSERT_EQ(apply_wall_proposals(state_), 2u);
    EXPECT_EQ(walls().size(), replace ? 2u : 3u);
    EXPECT_EQ(walls().front() == before.front(), !replace);
    EXPECT_EQ(std::holds_alternative<SelectWall>(state_.selection), !replace);
    EXPECT_FALSE(state_.document->last_edit);  // never merged into the materials step
    EXPECT_TRUE(state_.document->dirty);
    // Removing the old walls and adding the new ones is a single step, so one undo brings back
    // exactly the walls from before.
    ASSERT_EQ(state_.document->undo_stack.size(), 1u);
    ASSERT_TRUE(undo_document(*state_.document));
    EXPECT_EQ(walls(), before);
  }
}

TEST_F(ApplyProposals, RefusesProposalsOfAnotherFloorOrPlan) {
  struct Case {
    const char* name;
    std::function<void(AppState&)> change;
  };
  // Proposals are positions on one floor's plan. On another floor or a replaced image they would
  // put walls in the wrong place, even if the sensitivity still matches.
  const Case cases[] = {
      {"other floor", [](AppState& s) { s.wall_detect.floor = 1; }},
      {"replaced plan",
       [](AppState& s) {
         set_floor_plan_image(*s.document, StoredPlan{RasterBytes{"png", {}}, {}, 0});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    with_proposals({{0, 0, 100, 0, 4}});
    c.change(state_);
    EXPECT_EQ(apply_wall_proposals(state_), 0u);
    EXPECT_TRUE(walls().empty());
    EXPECT_TRUE(state_.document->undo_stack.empty());
    // Unlike a blocked add, this refusal closes the window and discards the proposals, since no
    // later detection could make them fit.
    EXPECT_FALSE(state_.wall_detect.window_open);
    EXPECT_TRUE(state_.wall_detect.proposals.empty());
  }
}

TEST_F(ApplyProposals, BlockedAddingChangesNothing) {
  with_proposals({{0, 0, 100, 0, 4}});
  state_.wall_detect.sensitivity = 0.7f;  // proposals are stale
  EXPECT_EQ(apply_wall_proposals(state_), 0u);
  // Stale proposals only block for the moment. The window and the proposals stay, so adding can
  // succeed once the detection for 0.7 has answered.
  EXPECT_TRUE(state_.wall_detect.window_open);
  EXPECT_EQ(state_.wall_detect.proposals.size(), 1u);
  EXPECT_TRUE(state_.document->undo_stack.empty());
}

}  // namespace
}  // namespace varnoke
