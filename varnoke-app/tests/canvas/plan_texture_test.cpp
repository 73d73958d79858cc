/*
 * Covers how a floor's stored plan becomes a texture: the shrinking to a size limit, then the sync
 * that decides when to rebuild. sync_plan_texture compares the active floor and plan entry with
 * the key kept in AppState, and does nothing when they match. On a change it replaces the texture,
 * resets the state tied to the old floor and asks for a fit if the image size differs. FakeGui
 * counts textures created and freed, which makes needless rebuilds visible.
 */
#include <gtest/gtest.h>

#include <varnoke/app/canvas/plan_texture.hpp>
#include <varnoke/app/shell/shell.hpp>

#include "plan_files.hpp"

namespace varnoke {
namespace {

Rgba8Image blank(uint32_t w, uint32_t h) {
  // Widened to 64 bits before multiplying, so that large sizes cannot wrap around.
  return Rgba8Image{w, h, std::vector<uint8_t>(uint64_t{w} * h * 4, 0)};
}

// The image is reduced by a whole number n, the longer side divided by the limit and rounded up,
// and both sides are then divided by n rounding down. For 4097 and 4096, n is 2, which gives 2048.
// In the 9 x 3 case no full block of 9 rows exists, so the height is 0 and there are no pixels.
TEST(PlanShrink, Sizes) {
  struct Case {
    uint32_t w, h, max_side, out_w, out_h;
  };
  const Case cases[] = {
      {8192, 4000, 4096, 4096, 2000},
      {8191, 100, 4096, 4095, 50},  // the last column is dropped
      {4096, 10, 4096, 4096, 10},   // exactly the limit: unchanged
      {4097, 10, 4096, 2048, 5},
      {9, 3, 0, 1, 0},  // a reported 0 counts as 1: n = 9
      {12, 12, 5, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " max " << c.max_side);
    const Rgba8Image out = shrink_plan_image(blank(c.w, c.h), c.max_side);
    EXPECT_EQ(out.width, c.out_w);
    EXPECT_EQ(out.height, c.out_h);
    EXPECT_EQ(out.pixels.size(), uint64_t{c.out_w} * c.out_h * 4);
  }
}

TEST(PlanShrink, BlockMeanTruncatesPerChannel) {
  // 6 x 3 with max side 2: n = 3, two output pixels; the first is the mean
  // of the top-left 3 x 3 block.
  Rgba8Image in = blank(6, 3);
  const uint8_t values[9] = {0, 1, 2, 3, 4, 5, 6, 7, 255};
  for (int i = 0; i < 9; ++i) {
    const int x = i % 3, y = i / 3;
    // Four bytes per pixel and six pixels per row. Columns 3 to 5 stay zero, so a block reaching
    // too far right would lower the mean.
    uint8_t* p = &in.pixels[(y * 6 + x) * 4];
    p[0] = values[i];
    p[1] = 10;
    p[2] = static_cast<uint8_t>(255 - values[i]);
    p[3] = i == 0 ? 1 : 0;
  }
  const Rgba8Image out = shrink_plan_image(in, 2);
  ASSERT_EQ(out.width, 2u);
  ASSERT_EQ(out.height, 1u);
  EXPECT_EQ(out.pixels[0], 283 / 9);              // 31.4 -> 31
  EXPECT_EQ(out.pixels[1], 10);
  EXPECT_EQ(out.pixels[2], (9 * 255 - 283) / 9);  // 226.5 -> 226
  EXPECT_EQ(out.pixels[3], 0);                    // 1 / 9 -> 0
}

// Holds an AppState and a fake GUI, and offers the steps the tests share: install a document,
// switch floors with stale state in place, and check that this state was reset.
class PlanTexture : public ::testing::Test {
 protected:
  StoredPlan png_plan(uint32_t w, uint32_t h) {
    return StoredPlan{RasterBytes{"png", test::make_png(w, h)}, std::nullopt, 0};
  }
  void install(std::vector<StoredPlan> plans) {
    // The project gets 10 x 10 for each floor whatever its PNG measures, so the tests' differing
    // sizes come from the images.
    std::vector<PlanSize> sizes(plans.size(), PlanSize{10, 10});
    Document doc = new_document(new_project("p.png", sizes), std::nullopt, std::nullopt);
    for (std::size_t i = 0; i < plans.size(); ++i) doc.plans[i] = make_plan_entry(std::move(plans[i]));
    set_document(state_, gui_, std::move(doc));
    // Cleared so that a later true can only come from the step under test.
    state_.fit_requested = false;
  }
  void switch_floor(std::size_t floor) {
    set_active_floor(state_.document->project, floor);
    // Filled in after the floor change and before the sync, so a later reset can only be the work
    // of sync_plan_texture.
    state_.selection = SelectAccessPoint{1};
    state_.active_survey = 2;
    state_.wall_detect.window_open = true;
    state_.pending_calibration = PendingCalibration{};
    state_.drag.emplace();
    sync_plan_texture(state_, gui_);
  }
  void expect_view_reset() {
    EXPECT_EQ(state_.selection, Selection{});
    EXPECT_EQ(state_.active_survey, 0u);
    EXPECT_FALSE(state_.wall_detect.window_open);
    EXPECT_FALSE(state_.pending_calibration);
    EXPECT_FALSE(state_.drag);
  }

  FakeGui gui_;
  AppState state_;
};

// Floors 0 and 1 are both 40 x 20, so the view is kept between them; floor 2 is 8 x 8 and needs a
// fit. Floor 3 has no image, which drops the texture and also counts as a change of size.
TEST_F(PlanTexture, FloorSwitchFitsOnlyWhenTheSizeChanges) {
  install({png_plan(40, 20), png_plan(40, 20), png_plan(8, 8), StoredPlan{}});
  // No sync was called yet: set_document has already built the first texture.
  ASSERT_TRUE(state_.plan_texture);
  struct Step {
    std::size_t floor;
    bool fit;
    bool texture;
    bool reset;
  };
  // Floor 3 twice: the second time nothing changed, so nothing is reset.
  for (Step s : {Step{1, false, true, true}, Step{2, true, true, true}, Step{3, true, false, true},
                 Step{3, false, false, false}}) {
    SCOPED_TRACE(s.floor);
    state_.fit_requested = false;
    const int created = gui_.textures_created;
    switch_floor(s.floor);
    EXPECT_EQ(state_.fit_requested, s.fit);
    EXPECT_EQ(state_.plan_texture.has_value(), s.texture);
    if (s.reset)
      expect_view_reset();
    else
      EXPECT_EQ(state_.selection, Selection{SelectAccessPoint{1}});
    EXPECT_LE(gui_.textures_created - created, 1);
  }
  // The same floor and entry again: nothing is rebuilt.
  const int created = gui_.textures_created;
  sync_plan_texture(state_, gui_);
  EXPECT_EQ(gui_.textures_created, created);
}

TEST_F(PlanTexture, ReplacedPlanAndItsUndoRebuild) {
  install({png_plan(40, 20)});
  const int before = gui_.textures_created;
  // The undo step has to be stored before the image is replaced, or there would be no old plan to
  // return to.
  push_plain_undo(*state_.document);
  set_floor_plan_image(*state_.document, png_plan(30, 30));
  sync_plan_texture(state_, gui_);
  EXPECT_EQ(gui_.textures_created, before + 1);
  EXPECT_EQ(state_.plan_texture->width, 30u);
  undo(state_);
  sync_plan_texture(state_, gui_);
  // Undo builds the 40-wide texture anew, as the first one was freed on replacement. Three built
  // and two freed leaves one alive.
  EXPECT_EQ(gui_.textures_created, before + 2);
  EXPECT_EQ(state_.plan_texture->width, 40u);
  EXPECT_EQ(gui_.textures_freed, 2);
}

TEST_F(PlanTexture, ShrinksToTheRendererLimit) {
  gui_.max_texture = 16;
  install({png_plan(40, 20)});
  ASSERT_TRUE(state_.plan_texture);
  // 40 / 16 rounds up to 3, then 40 / 3 gives 13 and 20 / 3 gives 6.
  EXPECT_EQ(state_.plan_texture->width, 13u);  // n = 3
  EXPECT_EQ(state_.plan_texture->height, 6u);
}

TEST_F(PlanTexture, UndecodablePlanIsReportedOnce) {
  install({StoredPlan{RasterBytes{"png", {1, 2, 3}}, std::nullopt, 0}});
  ASSERT_TRUE(state_.status);
  EXPECT_TRUE(state_.status->is_error);
  EXPECT_EQ(state_.status->text.rfind("No se pudo leer el plano: ", 0), 0u);
  EXPECT_FALSE(state_.plan_texture);
  state_.status.reset();
  // The failed plan still counts as handled, so syncing each frame does not bring back a message
  // that was dismissed.
  sync_plan_texture(state_, gui_);
  EXPECT_FALSE(state_.status);
}

TEST_F(PlanTexture, NoDocumentClearsOnlyTheKey) {
  install({png_plan(4, 4)});
  set_document(state_, gui_, std::nullopt);
  EXPECT_FALSE(state_.plan_texture_key);
  // The old texture outlives its document, so a set plan_texture does not mean that a document is
  // open.
  EXPECT_TRUE(state_.plan_texture);
}

}  // namespace
}  // namespace varnoke
