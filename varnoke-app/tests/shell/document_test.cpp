#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <varnoke/app/shell/document.hpp>
#include <varnoke/app/shell/shell.hpp>

namespace varnoke {
namespace {

using namespace std::chrono_literals;

Document two_floor_document() {
  Project p = new_project("site.png", {{100, 50}, {100, 50}});
  p.name = "0";
  return new_document(std::move(p), std::nullopt, std::nullopt);
}

void plain_edit(Document& doc, const std::string& name) {
  push_plain_undo(doc);
  doc.project.name = name;
}

TEST(DocumentHistory, OldestStepDroppedPastTheCap) {
  Document doc = two_floor_document();
  for (int i = 1; i <= 201; ++i) plain_edit(doc, std::to_string(i));
  ASSERT_EQ(doc.undo_stack.size(), kMaxUndoSteps);
  // The snapshot of the state before the first edit ("0") is gone.
  EXPECT_EQ(doc.undo_stack.front().project.name, "1");
  while (undo_document(doc)) {
  }
  EXPECT_EQ(doc.project.name, "1");
  EXPECT_EQ(doc.undo_stack.size() + doc.redo_stack.size(), kMaxUndoSteps);
}

TEST(DocumentHistory, NewStepAfterUndoEmptiesRedo) {
  Document doc = two_floor_document();
  plain_edit(doc, "a");
  plain_edit(doc, "b");
  ASSERT_TRUE(undo_document(doc));
  ASSERT_EQ(doc.redo_stack.size(), 1u);
  plain_edit(doc, "c");
  EXPECT_TRUE(doc.redo_stack.empty());
  EXPECT_FALSE(redo_document(doc));
  EXPECT_EQ(doc.project.name, "c");
}

TEST(DocumentHistory, TaggedEditsMergeWithinTheWindow) {
  struct Edit {
    const char* tag;  // null: a plain edit
    int ms;
  };
  struct Case {
    const char* name;
    std::vector<Edit> edits;
    std::size_t steps;
  };
  const Case cases[] = {
      {"run of one tag, each under 1.5 s", {{"floor-settings", 0}, {"floor-settings", 1200}, {"floor-settings", 2400}}, 1},
      {"exactly 1.5 s apart", {{"floor-settings", 0}, {"floor-settings", 1500}}, 2},
      {"just under 1.5 s", {{"settings", 0}, {"settings", 1499}}, 1},
      {"plain edit between", {{"materials", 0}, {nullptr, 100}, {"materials", 200}}, 3},
      {"another tag", {{"survey-name", 0}, {"project-name", 100}}, 2},
      {"clock earlier than the stored time", {{"ap-edit", 1000}, {"ap-edit", 0}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = two_floor_document();
    const SteadyTime t0 = SteadyTime{} + 10s;
    for (const Edit& e : c.edits) {
      if (e.tag)
        push_undo_tagged_at(doc, e.tag, t0 + std::chrono::milliseconds(e.ms));
      else
        push_plain_undo(doc);
    }
    EXPECT_EQ(doc.undo_stack.size(), c.steps);
    EXPECT_TRUE(doc.dirty);
  }
}

TEST(DocumentHistory, UndoClearsLastEditSoTheNextTaggedEditIsNewStep) {
  Document doc = two_floor_document();
  const SteadyTime t0 = SteadyTime{} + 10s;
  push_undo_tagged_at(doc, "settings", t0);
  plain_edit(doc, "x");
  ASSERT_TRUE(undo_document(doc));
  EXPECT_FALSE(doc.last_edit.has_value());
  EXPECT_TRUE(push_undo_tagged_at(doc, "settings", t0 + 100ms));
}

TEST(DocumentHistory, TaggedEditMergedAfterSaveStillMarksDirty) {
  Document doc = two_floor_document();
  const SteadyTime t0 = SteadyTime{} + 10s;
  push_undo_tagged_at(doc, "settings", t0);
  doc.dirty = false;  // saved while the drag goes on
  EXPECT_FALSE(push_undo_tagged_at(doc, "settings", t0 + 200ms));
  EXPECT_TRUE(doc.dirty);
  EXPECT_EQ(doc.undo_stack.size(), 1u);
}

TEST(DocumentHistory, UndoRestoresActiveFloorAndPlanEntry) {
  Document doc = two_floor_document();
  const uint64_t old_serial = current_plan(doc)->serial;
  push_plain_undo(doc);
  set_active_floor(doc.project, 1);
  set_floor_plan_image(doc, StoredPlan{RasterBytes{"png", {1, 2}}, std::nullopt, 0});
  ASSERT_TRUE(undo_document(doc));
  EXPECT_EQ(doc.project.active_floor, 0u);
  EXPECT_EQ(current_plan(doc)->serial, old_serial);
  ASSERT_TRUE(redo_document(doc));
  EXPECT_EQ(doc.project.active_floor, 1u);
  ASSERT_TRUE(current_plan(doc)->raster);
  EXPECT_EQ(current_plan(doc)->raster->bytes, (std::vector<uint8_t>{1, 2}));
}

TEST(DocumentPlans, SyncPadsAndTrims) {
  struct Case {
    std::size_t entries;
    std::size_t floors;
  };
  for (Case c : {Case{1, 3}, Case{5, 3}, Case{3, 3}}) {
    std::vector<PlanSize> pages(c.floors, PlanSize{10, 10});
    Document doc = new_document(new_project("p.png", pages), std::nullopt, std::nullopt);
    doc.plans.clear();
    for (std::size_t i = 0; i < c.entries; ++i) doc.plans.push_back(make_plan_entry(StoredPlan{}));
    const uint64_t first = doc.plans[0]->serial;
    sync_plan_slots(doc);
    ASSERT_EQ(doc.plans.size(), c.floors);
    EXPECT_EQ(doc.plans[0]->serial, first);  // existing entries keep their place
    for (std::size_t i = 1; i < doc.plans.size(); ++i) EXPECT_NE(doc.plans[i]->serial, doc.plans[i - 1]->serial);
  }
}

TEST(DocumentPlans, FloorInsertAndRemoveKeepPlansInStep) {
  Document doc = two_floor_document();
  const uint64_t second = doc.plans[1]->serial;
  insert_floor_with_plan(doc, 1, Floor{}, StoredPlan{RasterBytes{"png", {9}}, std::nullopt, 0});
  ASSERT_EQ(doc.plans.size(), 3u);
  EXPECT_TRUE(doc.plans[1]->raster);
  EXPECT_EQ(doc.plans[2]->serial, second);
  EXPECT_TRUE(remove_floor_with_plan(doc, 1));
  EXPECT_EQ(doc.plans[1]->serial, second);
  EXPECT_TRUE(remove_floor_with_plan(doc, 1));
  EXPECT_FALSE(remove_floor_with_plan(doc, 0));  // the last floor stays
  EXPECT_EQ(doc.plans.size(), 1u);
}

TEST(DocumentTitle, FileNameElseProjectName) {
  Document doc = two_floor_document();
  doc.project.name = "Office";
  doc.dirty = true;
  EXPECT_EQ(document_title(doc), "Office \u2022");
  doc.path = "/data/site.vnk";
  doc.dirty = false;
  EXPECT_EQ(document_title(doc), "site.vnk");
  EXPECT_EQ(window_title(&doc), "site.vnk \u2014 Varnoke Heatmap");
  doc.path = std::string("/data/caf\xE9.vnk");
  EXPECT_EQ(document_title(doc), "caf\uFFFD.vnk");
  EXPECT_EQ(window_title(nullptr), "Varnoke Heatmap");
}

class DeleteSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    state_.document = two_floor_document();
    Project& p = state_.document->project;
    p.walls = {Wall{}, Wall{}};
    p.walls[1].material = 7;
    for (uint32_t id : {1u, 2u, 3u}) {
      AccessPoint ap;
      ap.id = id;
      p.aps.push_back(ap);
    }
  }
  AppState state_;
};

TEST_F(DeleteSelection, WallPastTheEndChangesNothing) {
  state_.selection = SelectWall{2};
  delete_selection(state_);
  EXPECT_EQ(state_.document->project.walls.size(), 2u);
  EXPECT_TRUE(state_.document->undo_stack.empty());
  EXPECT_FALSE(state_.document->dirty);
  EXPECT_EQ(state_.selection, Selection{SelectWall{2}});
}

TEST_F(DeleteSelection, WallAtIndexGoesAndLaterOnesMoveDown) {
  state_.selection = SelectWall{0};
  delete_selection(state_);
  ASSERT_EQ(state_.document->project.walls.size(), 1u);
  EXPECT_EQ(state_.document->project.walls[0].material, 7u);
  EXPECT_EQ(state_.selection, Selection{});
  EXPECT_EQ(state_.document->undo_stack.size(), 1u);
}

TEST_F(DeleteSelection, AccessPointComesBackWithItsIdOnUndo) {
  state_.selection = SelectAccessPoint{2};
  delete_selection(state_);
  auto ids = [&] {
    std::vector<uint32_t> out;
    for (const AccessPoint& ap : state_.document->project.aps) out.push_back(ap.id);
    return out;
  };
  EXPECT_EQ(ids(), (std::vector<uint32_t>{1, 3}));
  undo(state_);
  EXPECT_EQ(ids(), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(DeleteSelection, UndoOnEmptyHistoryKeepsSelectionAndCleanState) {
  state_.selection = SelectAccessPoint{1};
  undo(state_);
  redo(state_);
  EXPECT_EQ(state_.selection, Selection{SelectAccessPoint{1}});
  EXPECT_FALSE(state_.document->dirty);
}

TEST_F(DeleteSelection, UndoAfterSaveMarksDirtyAndEndsTheDrag) {
  plain_edit(*state_.document, "edited");
  state_.document->dirty = false;  // as after a save
  state_.drag.emplace();
  state_.selection = SelectWall{1};
  undo(state_);
  EXPECT_TRUE(state_.document->dirty);
  EXPECT_FALSE(state_.drag.has_value());
  EXPECT_EQ(state_.selection, Selection{});
  redo(state_);
  EXPECT_EQ(state_.document->project.name, "edited");
}

}  // namespace
}  // namespace varnoke
