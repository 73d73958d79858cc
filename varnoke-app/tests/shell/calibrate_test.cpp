#include <gtest/gtest.h>

#include <cmath>

#include <varnoke/app/shell/calibrate.hpp>
#include <varnoke/app/shell/shell.hpp>

namespace varnoke {
namespace {

TEST(CalibrationText, AcceptedAndRefused) {
  struct Case {
    const char* text;
    std::optional<float> distance;
  };
  const Case cases[] = {
      {"2,5", 2.5f},      {"  2.5 ", 2.5f},   {"\t10\n", 10.0f}, {"\xC2\xA0" "3\xE2\x80\x83", 3.0f},
      {"+4", 4.0f},       {"1e1", 10.0f},     {".5", 0.5f},      {"0", std::nullopt},
      {"-3", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt}, {"2.5 m", std::nullopt},
      {"1.000,5", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"1e39", std::nullopt},
      {"0x10", std::nullopt}, {"+-2", std::nullopt}, {"1e-45", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(accepted_distance(c.text, Vec2{0, 0}, Vec2{30, 40}), c.distance);
  }
}

TEST(CalibrationText, PointsMustBeMoreThanOnePixelApart) {
  struct Case {
    Vec2 b;
    bool accepted;
  };
  for (Case c : {Case{{0, 0}, false}, Case{{1, 0}, false}, Case{{0.6f, 0.8f}, false}, Case{{1.01f, 0}, true},
                 Case{{NAN, 5}, false}}) {
    SCOPED_TRACE(testing::Message() << c.b.x << "," << c.b.y);
    EXPECT_EQ(accepted_distance("2", Vec2{0, 0}, c.b).has_value(), c.accepted);
  }
}

class CalibrateDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two floors of the same plan size, neither calibrated; a wall on floor 0.
    state_.document = new_document(new_project("p.png", {{200, 100}, {200, 100}}), std::nullopt, std::nullopt);
    state_.document->project.walls.push_back(Wall{Segment{{1, 1}, {2, 1}}, 1, std::nullopt});
    state_.pending_calibration = PendingCalibration{{0, 0}, {100, 0}, ""};
    state_.tool = Tool::Scale;
  }
  AppState state_;
};

TEST_F(CalibrateDialog, RefusedTextKeepsDialogAndHistory) {
  handle_calibrate_action(state_, " 0 ", CalibrateAction::Apply);
  ASSERT_TRUE(state_.pending_calibration);
  EXPECT_EQ(state_.pending_calibration->distance_text, " 0 ");
  ASSERT_TRUE(state_.status);
  EXPECT_TRUE(state_.status->is_error);
  EXPECT_TRUE(state_.document->undo_stack.empty());
  EXPECT_FALSE(state_.document->project.plan.calibration);
}

TEST_F(CalibrateDialog, ApplyCalibratesPropagatesAndUndoes) {
  handle_calibrate_action(state_, "5", CalibrateAction::None);
  EXPECT_EQ(state_.pending_calibration->distance_text, "5");
  handle_calibrate_action(state_, "5", CalibrateAction::Apply);
  EXPECT_FALSE(state_.pending_calibration);
  EXPECT_EQ(state_.tool, Tool::Select);
  const Project& p = state_.document->project;
  ASSERT_TRUE(p.plan.calibration);
  EXPECT_FLOAT_EQ(pixels_per_metre(p.plan), 20.0f);  // 100 px over 5 m, as before: nothing moves
  ASSERT_TRUE(state_.status);
  EXPECT_EQ(state_.status->text,
            "Escala calibrada: 20.0 px/m. También se aplicó a 1 piso(s) con un plano del mismo tamaño.");
  EXPECT_FALSE(state_.status->is_error);

  // Again at another scale: the other floor has its own calibration now.
  state_.pending_calibration = PendingCalibration{{0, 0}, {100, 0}, ""};
  handle_calibrate_action(state_, "2,5", CalibrateAction::Apply);
  EXPECT_EQ(state_.status->text, "Escala calibrada: 40.0 px/m.");
  EXPECT_FLOAT_EQ(state_.document->project.walls[0].segment.a.x, 0.5f);
  undo(state_);
  EXPECT_FLOAT_EQ(pixels_per_metre(state_.document->project.plan), 20.0f);
  EXPECT_FLOAT_EQ(state_.document->project.walls[0].segment.a.x, 1.0f);
}

TEST_F(CalibrateDialog, CancelLeavesProjectAlone) {
  handle_calibrate_action(state_, "5", CalibrateAction::Cancel);
  EXPECT_FALSE(state_.pending_calibration);
  EXPECT_FALSE(state_.document->project.plan.calibration);
  EXPECT_EQ(state_.tool, Tool::Scale);
}

}  // namespace
}  // namespace varnoke
