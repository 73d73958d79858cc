#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>

#include <imgui.h>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/shell/shell.hpp>

#include "app_frame.hpp"
#include "look/style.hpp"
#include "shell/ui.hpp"
#include "survey/survey_ui.hpp"

// Whole frames of the program with the survey panel and the survey-point
// editor in every state they draw, in both languages and themes: the
// toolkit's own checks (ID and style stacks, Begin/End pairs) run in each,
// and drawing alone never edits.
namespace varnoke {
namespace {

class SurveyPanelFrame : public test::AppFrameTest {
 protected:
  void SetUp() override {
    AppFrameTest::SetUp();
    set_document(*state_, gui_, new_document(fixture_project(), std::nullopt, std::nullopt));
  }

  static Project fixture_project() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Project project;
    project.materials = default_materials();
    project.plan = FloorPlan{800, 600, std::nullopt};
    // Outside text that a format string or a widget id would misread.
    Survey survey{"Walk %s ##1", "CSV: %n.csv", {}};
    survey.measurements.push_back(
        Measurement{4,
                    {2, 2},
                    0,
                    {{"02:00:00:00:00:01", "", -61, 5180, SecurityKind::Open},
                     {"02:00:00:00:00:02", "Cafe %d ##", nan, 2484, SecurityKind::Wpa3Personal},
                     {"02:00:00:00:00:03", "Lab", -70, 5927, SecurityKind::Unknown}}});
    survey.measurements.push_back(Measurement{5, {3, 3}, 0, {}});
    project.surveys = {survey, Survey{"Second", "", {}}};
    project.survey_settings.missing_rssi = nan;  // a stored NaN is no edit
    project.survey_settings.ssids = {"Lab", ""};
    return project;
  }

  Sender<ScanMessage> scan_sender_;  // keeps the fake scan running
};

TEST_F(SurveyPanelFrame, EveryStateDrawsInBothLanguagesAndThemesWithoutEditing) {
  auto comparison = std::make_shared<SurveyComparison>(SurveyComparison{3.0f, 2.5f, {{4, 3.24f}}});
  for (int i = 0; i < 120; ++i) state_->skipped_csv_rows.push_back("line " + std::to_string(i) + ": bad %s");
  state_->adapter_error = "permission denied: %s ##";
  for (bool english : {false, true}) {
    for (Theme theme : {Theme::Light, Theme::Dark}) {
      ui_is_english = english;
      ui::apply_theme(gui_, theme);
      // Without and with a comparison, variogram, running scan, Measure
      // tool and Difference source.
      for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(testing::Message() << english << " " << variant);
        const bool full = variant == 1;
        state_->right_tab = RightPanelTab::Survey;
        state_->tool = full ? Tool::Measure : Tool::Select;
        state_->heatmap_source = full ? HeatmapSource::Difference : HeatmapSource::Predicted;
        if (full) {
          ChannelEnds<ScanMessage> channel = make_channel<ScanMessage>();
          ScanJob job;
          job.receiver = std::move(channel.receiver);
          job.position = {1.25f, 2.5f};
          state_->scan_job = std::move(job);
          scan_sender_ = std::move(channel.sender);
        }
        frame();
        state_->heatmap_view.comparison = full ? comparison : nullptr;
        state_->heatmap_view.variogram = full ? std::optional<Variogram>(Variogram{1, 20, 8}) : std::nullopt;
        frame();
        state_->scan_job.reset();

        // The editor of a point, and the settings section on its own.
        state_->right_tab = RightPanelTab::Properties;
        state_->selection = SelectSurveyPoint{4};
        frame();
        EXPECT_EQ(state_->selection, Selection{SelectSurveyPoint{4}});
        ImGui::NewFrame();
        ImGui::Begin("##probe");
        SurveySettingsWork work = survey_settings_work(state_->document->project);
        ui::show_survey_settings(*state_->document, *state_, 0, work, {"", "Cafe %d ##", "Lab"});
        ui::show_survey_point_section(*state_);
        ImGui::End();
        ImGui::Render();
        EXPECT_TRUE(same_survey_settings(work, state_->document->project.survey_settings));
        state_->selection = std::monostate{};
      }
    }
  }
  EXPECT_FALSE(state_->document->dirty);
  EXPECT_TRUE(state_->document->undo_stack.empty());
}

TEST_F(SurveyPanelFrame, TheFrameTakesTheScanAnswerBeforeThePanelsDraw) {
  ChannelEnds<ScanMessage> channel = make_channel<ScanMessage>();
  ScanJob job;
  job.receiver = std::move(channel.receiver);
  job.scanner_name = "Linux nl80211";
  job.position = {4, 5};
  job.document_serial = state_->document_serial;
  job.plan_serial = current_plan(*state_->document)->serial;
  job.pixels_per_metre = 20;
  state_->scan_job = std::move(job);
  state_->active_survey = 1;
  state_->right_tab = RightPanelTab::Properties;
  channel.sender.send(ScanMessage{nullptr, std::vector<BssReading>{}});
  frame();
  EXPECT_FALSE(state_->scan_job.has_value());
  ASSERT_EQ(state_->document->project.surveys[1].measurements.size(), 1u);
  EXPECT_EQ(state_->selection, Selection{SelectSurveyPoint{1}});
  // The Properties tab found the new point in the same frame.
  frame();
  EXPECT_EQ(state_->selection, Selection{SelectSurveyPoint{1}});
}

TEST_F(SurveyPanelFrame, AFloorWithoutSurveysDrawsTheEmptyPanel) {
  Project empty = fixture_project();
  empty.surveys.clear();
  set_document(*state_, gui_, new_document(empty, std::nullopt, std::nullopt));
  state_->right_tab = RightPanelTab::Survey;
  state_->active_survey = 3;
  frame();
  EXPECT_EQ(state_->active_survey, 0u);
  EXPECT_FALSE(state_->document->dirty);
  wait_for_heatmap();
  set_document(*state_, gui_, std::nullopt);
  frame();
}

}  // namespace
}  // namespace varnoke
