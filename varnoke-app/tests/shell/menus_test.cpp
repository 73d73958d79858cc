/*
 * Checks the menus as plain data: command_enabled is asked about one command in one described
 * situation, and the entry lists are walked for empty labels and repeated commands. No window is
 * needed, since a MenuContext carries the whole situation. The remaining tests pin the links and
 * some palette colours, including how a scaled colour is rounded.
 */
#include <gtest/gtest.h>

#include <set>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/shell/menus.hpp>
#include <varnoke/app/look/palette.hpp>

namespace varnoke {
namespace {

using C = MenuCommand;

TEST(Menus, Enablement) {
  const MenuContext none{};
  MenuContext open_clean;
  open_clean.has_document = true;
  // Adds only history and a selection to open_clean, so a command that answers differently for the
  // two depends on one of those.
  MenuContext open_history = open_clean;
  open_history.undo_depth = 2;
  open_history.redo_depth = 1;
  open_history.has_selection = true;
  // Has no project either: only the running check sets it apart from none, and that alone must
  // disable CheckUpdates.
  MenuContext checking;
  checking.update_check_running = true;

  struct Case {
    C command;
    const MenuContext* context;
    bool enabled;
  };
  const Case cases[] = {
      {C::NewFromPlan, &none, true},
      {C::Open, &none, true},
      {C::Quit, &none, true},
      {C::Save, &none, false},
      {C::SaveAs, &none, false},
      {C::CloseProject, &none, false},
      {C::Save, &open_clean, true},
      {C::CloseProject, &open_clean, true},
      {C::Undo, &none, false},
      {C::Undo, &open_clean, false},
      {C::Undo, &open_history, true},
      {C::Redo, &open_clean, false},
      {C::Redo, &open_history, true},
      {C::DeleteSelection, &open_clean, false},
      {C::DeleteSelection, &open_history, true},
      {C::FitPlan, &none, true},
      {C::ShowHeatmap, &none, true},
      {C::Language, &none, true},
      {C::Theme, &none, true},
      {C::Shortcuts, &none, true},
      {C::Website, &none, true},
      {C::SourceCode, &none, true},
      {C::ReportProblem, &none, true},
      {C::UpdatesAtStartup, &none, true},
      {C::About, &none, true},
      {C::CheckUpdates, &none, true},
      {C::CheckUpdates, &checking, false},
      {C::Requirements, &open_clean, true},
      {C::Requirements, &none, false},
      {C::Export, &open_clean, true},
      {C::Export, &none, false},
      // Wall materials and wall detection need a project.
      {C::WallMaterials, &open_clean, true},
      {C::WallMaterials, &none, false},
      {C::DetectWalls, &open_clean, true},
      {C::DetectWalls, &none, false},
      // The catalog window works with or without a project.
      {C::Catalog, &none, true},
      {C::Catalog, &open_clean, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.command));
    EXPECT_EQ(command_enabled(c.command, *c.context), c.enabled);
  }
}

TEST(Menus, EveryItemHasBothLanguagesAndMenusHoldTheirItemsOnce) {
  std::set<C> seen;
  for (auto menu : {file_menu_entries(), edit_menu_entries(), view_menu_entries(), help_menu_entries()}) {
    for (const MenuEntry& e : menu) {
      // Separators are not commands; skipping them keeps them out of the duplicate check and out
      // of the count below.
      if (e.command == C::Separator) continue;
      // insert reports false for a value already in the set, so a command listed twice fails here,
      // even if the two entries are in different menus.
      EXPECT_TRUE(seen.insert(e.command).second);
      EXPECT_NE(std::string(e.label.es), "");
      EXPECT_NE(std::string(e.label.en), "");
    }
  }
  // Adding or removing a menu command means changing this number too.
  EXPECT_EQ(seen.size(), 25u);
  // Entries are read by index, with separators counted, so reordering a menu can break these two
  // checks.
  EXPECT_EQ(std::string(edit_menu_entries()[3].shortcut), "Supr");
  EXPECT_EQ(std::string(view_menu_entries()[0].shortcut), "F");
}

TEST(Menus, Links) {
  EXPECT_EQ(issues_url(), source_code_url() + "/issues");
  EXPECT_NE(website_url(Lang::Es), website_url(Lang::En));
  EXPECT_TRUE(website_url(Lang::Es).starts_with("https://"));
}

TEST(Palette, BadgeFillScalesEveryChannelAlphaIncluded) {
  // Each channel is rounded to the nearest integer: 217 * 0.16 = 34.72 gives 35, 119 gives 19.04
  // and so 19, 6 gives 0.96 and so 1, and alpha 255 gives 40.8 and so 41.
  EXPECT_EQ(scale_channels(Color{217, 119, 6, 255}, 0.16f), (Color{35, 19, 1, 41}));
  // 128 * 0.16 = 20.48, which rounds down.
  EXPECT_EQ(scale_channels(Color{217, 119, 6, 128}, 0.16f).a, 20);
  EXPECT_EQ(light_palette().canvas_bg, (Color{233, 236, 241, 255}));
  EXPECT_EQ(dark_palette().red, (Color{239, 68, 68, 255}));
  // Compared by address: palette_for must hand out the shared palette itself, not an equal copy.
  EXPECT_EQ(&palette_for(true), &dark_palette());
}

}  // namespace
}  // namespace varnoke
