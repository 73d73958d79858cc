/*
 * Draws the catalog window in a headless ImGui context and checks what the frames leave in the
 * state, not the picture. The first test draws list, data sheet and editor in both languages; the
 * second types into the notes by simulated keys and saves. Input set between two calls of frame()
 * takes effect in the next one.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include <varnoke/app/look/lang.hpp>

#include "catalog/catalog_window_ui.hpp"
#include "headless_imgui.hpp"

namespace varnoke {
namespace {

class CatalogWindowFrame : public test::HeadlessImGuiTest {
 protected:
  // ui_is_english is a global, so a value left set would carry over into later tests.
  void TearDown() override {
    ui_is_english = false;
    test::HeadlessImGuiTest::TearDown();
  }
  // Runs one whole ImGui frame. End must follow Begin even when Begin returns false, so it stands
  // outside the condition.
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
    // As a format, "%n" would write to memory, and in an ImGui label "##" hides the text after it.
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
    // Drawing alone triggers no action, so no status may appear.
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

TEST_F(CatalogWindowFrame, LongImportedNotesSurviveAnEditAndSave) {
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char dir[] = "/tmp/varnoke-catalog-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  CatalogWindowState state;
  state.catalog = load_builtin_catalog();
  state.open = true;
  state.custom_path = std::filesystem::path(dir) / "ap-models.json";
  ApModel imported = new_custom_model();
  imported.vendor = "Long";
  imported.model = "Notes";
  // Long enough that passing through a short fixed buffer would cut off the end.
  imported.notes = std::string(1500, 'n') + "·end";
  imported.source = "https://example.com/" + std::string(900, 'p');
  upsert_custom_model(state.catalog, imported);
  edit_as_custom(state, imported, true);
  FakeGui gui;
  std::optional<CatalogStatus> status;
  ImGuiIO& io = ImGui::GetIO();
  // KeyMap gives the index in KeysDown for each ImGui key, so press(1) is Tab and press(2) is End.
  io.KeyMap[ImGuiKey_Tab] = 1;
  io.KeyMap[ImGuiKey_End] = 2;
  ImGui::SetNextWindowFocus();
  frame(state, gui, status);
  frame(state, gui, status);
  // The key is down for one frame and up for the next, so each call counts as a new press.
  auto press = [&](int key) {
    io.KeysDown[key] = true;
    frame(state, gui, status);
    io.KeysDown[key] = false;
    frame(state, gui, status);
  };
  // The editor's fields scroll in a child area of their own: Tab walks it
  // once it has the focus. Tab stops: vendor, model, standard, source
  // address, notes.
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string(w->Name).find("##editor-scroll") != std::string::npos) ImGui::FocusWindow(w);
  for (int i = 0; i < 5; ++i) press(1);
  // End puts the cursor behind the notes, which have no line break, so the "!" is appended.
  press(2);
  io.AddInputCharacter('!');
  frame(state, gui, status);
  press(1);  // on to the next field: the notes are committed
  ASSERT_TRUE(state.editor);
  EXPECT_EQ(state.editor->edited.notes, imported.notes + "!");
  // Tab passed through the source field on the way, which must not shorten its text.
  EXPECT_EQ(state.editor->edited.source, imported.source);
  status = save_model_editor(state, state.editor->edited, Lang::En);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->error) << status->text;
  const CatalogEntry* saved = find_model(state.catalog, "Long", "Notes");
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->ap_model.notes, imported.notes + "!");
  EXPECT_EQ(saved->ap_model.source, imported.source);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace varnoke
