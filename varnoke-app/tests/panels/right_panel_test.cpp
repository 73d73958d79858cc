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
#include "panels/panels_ui.hpp"
#include "shell/ui.hpp"

// Whole frames of the program with the right panel showing each kind of
// selection, in both languages and themes: the toolkit's own checks (ID and
// style stacks, Begin/End pairs) run in every one.
namespace varnoke {
namespace {

namespace fs = std::filesystem;

class RightPanelFrame : public test::AppFrameTest {
 protected:
  void SetUp() override {
    AppFrameTest::SetUp();
    set_document(*state_, gui_, new_document(fixture_project(), std::nullopt, std::nullopt));
  }

  Project fixture_project() {
    Project project;
    project.name = "Office ## 100%";
    project.materials = default_materials();
    project.plan = FloorPlan{800, 600, std::nullopt};
    project.walls.push_back(Wall{{{1, 1}, {5, 1}}, 1, std::nullopt});
    project.walls.push_back(Wall{{{1, 1}, {1, 5}}, 999, 12.0f});  // a material that is gone
    const CatalogEntry* lite = find_model(state_->catalog_window.catalog, "Ubiquiti", "U6 Lite");
    AccessPoint ceiling;
    ceiling.id = 1;
    ceiling.name = "Hall %s ##x";
    ceiling.height_m = std::numeric_limits<float>::quiet_NaN();
    if (lite) apply_model_to_ap(lite->ap_model, ceiling, 0);
    AccessPoint wall = ceiling;
    wall.id = 2;
    wall.mount = Mount::Wall;
    wall.pattern = {180, 10};
    wall.orientation_deg = std::numeric_limits<float>::infinity();
    wall.radios.push_back(Radio{Channel{Band::G6, 233, ChannelWidth::Mhz320}, 20, 5, false});
    project.aps = {ceiling, wall};
    Survey survey;
    survey.measurements.push_back(Measurement{4, {2, 2}, 0, {}});
    project.surveys.push_back(survey);
    return project;
  }

};

TEST_F(RightPanelFrame, EverySelectionKindDrawsInBothLanguagesAndThemesWithoutEditing) {
  const Selection selections[] = {std::monostate{}, SelectAccessPoint{1}, SelectAccessPoint{2},
                                  SelectWall{0},    SelectWall{1},        SelectSurveyPoint{4}};
  for (bool english : {false, true}) {
    for (Theme theme : {Theme::Light, Theme::Dark}) {
      ui_is_english = english;
      ui::apply_theme(gui_, theme);
      for (const Selection& selection : selections) {
        SCOPED_TRACE(testing::Message() << english << " " << selection.index());
        state_->selection = selection;
        frame();
        frame();
        EXPECT_EQ(state_->selection, selection);
      }
      state_->right_tab = RightPanelTab::Survey;
      frame();
      state_->right_tab = RightPanelTab::Properties;
    }
  }
  // Showing items, a stored NaN height and an infinite aim among them, is no
  // edit.
  EXPECT_FALSE(state_->document->dirty);
  EXPECT_TRUE(state_->document->undo_stack.empty());
  EXPECT_TRUE(gui_.urls.opened.empty());
}

TEST_F(RightPanelFrame, ASelectionWhoseTargetIsGoneIsClearedInTheFrame) {
  for (const Selection& gone :
       {Selection{SelectAccessPoint{9}}, Selection{SelectWall{2}}, Selection{SelectSurveyPoint{5}}}) {
    state_->selection = gone;
    frame();
    EXPECT_FALSE(has_selection(*state_));
  }
  state_->selection = SelectSurveyPoint{4};
  state_->active_survey = 1;  // no active survey
  frame();
  EXPECT_FALSE(has_selection(*state_));
}

TEST_F(RightPanelFrame, MoreDetailsAndTheShareableWidgetsDrawOnTheirOwn) {
  const ApCatalog& catalog = state_->catalog_window.catalog;
  for (bool english : {false, true}) {
    ui_is_english = english;
    for (const AccessPoint& stored : state_->document->project.aps) {
      AccessPoint copy = stored;
      std::optional<ModelKey> key = model_key_of(catalog, copy);
      ImGui::NewFrame();
      ImGui::Begin("##probe");
      ui::show_more_details(copy, key, catalog, gui_);
      std::optional<ModelKey> new_ap_model;
      EXPECT_FALSE(ui::show_ap_model_picker("new-ap-model", catalog, new_ap_model, "Generic"));
      uint32_t material = 3;
      EXPECT_FALSE(
          ui::show_wall_material_combo("wall-material", state_->document->project.materials, material, 170));
      std::optional<float> thickness;
      EXPECT_FALSE(ui::show_wall_thickness_field(thickness, 12.0f).has_value());
      EXPECT_FALSE(thickness.has_value());
      ImGui::End();
      ImGui::Render();
      EXPECT_TRUE(same_access_point(copy, stored));
    }
  }
  EXPECT_TRUE(gui_.urls.opened.empty());
}

}  // namespace
}  // namespace varnoke
