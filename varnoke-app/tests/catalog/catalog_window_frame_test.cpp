#include <gtest/gtest.h>

#include <imgui.h>

#include <varnoke/app/look/lang.hpp>

#include "catalog/catalog_window_ui.hpp"
#include "headless_imgui.hpp"

namespace varnoke {
namespace {

class CatalogWindowFrame : public test::HeadlessImGuiTest {
 protected:
  void TearDown() override {
    ui_is_english = false;
    test::HeadlessImGuiTest::TearDown();
  }
  void frame(CatalogWindowState& state, FakeGui& gui, std::optional<CatalogStatus>& status) {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::SetNextWindowSize(ImVec2(760, 520));
    if (ImGui::Begin("AP catalog###catalog", &state.open)) ui::catalog_window_ui(state, gui, status);
    ImGui::End();
    ImGui::Render();
  }
};

TEST_F(CatalogWindowFrame, DrawsTheListDataSheetAndEditorInBothLanguages) {
  for (bool english : {false, true}) {
    SCOPED_TRACE(english);
    ui_is_english = english;
    CatalogWindowState state;
    state.catalog = load_builtin_catalog();
    state.open = true;
    state.custom_path = "/nonexistent/varnoke/ap-models.json";
    // Model texts that look like formats must be drawn as they are.
    ApModel odd = new_custom_model();
    odd.vendor = "%s%n ##x";
    odd.model = "%d";
    odd.notes = "%s";
    odd.source = "https://example.com/%s";
    upsert_custom_model(state.catalog, odd);
    FakeGui gui;
    std::optional<CatalogStatus> status;
    state.selected = ModelKey{odd.vendor, odd.model};
    frame(state, gui, status);
    EXPECT_TRUE(state.selected);
    edit_as_custom(state, odd, true);
    state.editor_error = "vendor and model are required";
    state.editor->edited.radios.push_back({Band::G5, 23, 5, 2, ChannelWidth::Mhz320});
    for (int i = 0; i < 3; ++i) frame(state, gui, status);
    EXPECT_FALSE(status);
    ASSERT_TRUE(state.editor);
    // The width cell settles a width the band refuses in the same frame.
    EXPECT_EQ(state.editor->edited.radios.back().max_width, ChannelWidth::Mhz20);
    state.selected = ModelKey{"Gone", "Away"};
    state.editor.reset();
    frame(state, gui, status);
    EXPECT_FALSE(state.selected);
  }
}

}  // namespace
}  // namespace varnoke
