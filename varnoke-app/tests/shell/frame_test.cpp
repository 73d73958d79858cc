/*
 * Runs the application's frame function in a test fixture and checks what it leaves behind in
 * `state_`, in the ImGui context and in the requests recorded by `gui_`. A test sets fields of the
 * state or raises a flag such as `close_request`, draws one or more frames, then reads the results
 * back. Tests of start-up instead write or name files first and build the state anew, since
 * creation is when they are read. The language is a global, `ui_is_english`; expected texts are
 * Spanish until a test or the stored settings switch it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/shell/file_job.hpp>
#include <varnoke/app/shell/shell.hpp>

#include "app_frame.hpp"
#include "look/style.hpp"
#include "shell/ui.hpp"

namespace varnoke {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Frame : public test::AppFrameTest {
 protected:
  // Draws a menu body inside a popup held open for the frame.
  template <typename Body>
  void menu_frame(Body body) {
    // This is a complete NewFrame/Render pair of its own, so it goes between calls of frame(), not
    // inside one.
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImGui::Begin("##probe");
    // Opened and begun in the same window, because ImGui derives a popup's id from the window it
    // is named in.
    ImGui::OpenPopup("menu");
    // EndPopup belongs only to a BeginPopup that returned true, whereas End below is due whatever
    // Begin returned.
    if (ImGui::BeginPopup("menu")) {
      body();
      ImGui::EndPopup();
    }
    ImGui::End();
    ImGui::Render();
  }
};

TEST_F(Frame, StartsOnTheStartScreenWithTheDocumentedStartValues) {
  EXPECT_FALSE(state_->document.has_value());
  EXPECT_EQ(state_->tool, Tool::Select);
  EXPECT_EQ(state_->heatmap_band, Band::G5);
  EXPECT_EQ(state_->heatmap_source, HeatmapSource::Predicted);
  EXPECT_EQ(state_->heatmap_metric, HeatmapMetric::Signal);
  EXPECT_FLOAT_EQ(state_->heatmap_opacity, 0.6f);
  EXPECT_EQ(state_->right_tab, RightPanelTab::Properties);
  EXPECT_FALSE(state_->about_open || state_->shortcuts_open || state_->catalog_window.open);
  EXPECT_FALSE(state_->status.has_value());
  EXPECT_FALSE(ui_is_english);
  frame();
  EXPECT_EQ(gui_.title, "Varnoke Heatmap");
  // Start-up and frames write nothing: the settings file stays as written.
  std::ifstream in(config_ / "varnoke" / "ui.json");
  // Compared as a whole, so even a rewrite of the same values in another layout would fail.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            kQuietSettings);
  // The two entries are the `varnoke` directory and `ui.json` inside it; any further file would
  // make it three.
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(config_), fs::recursive_directory_iterator()), 2);
}

TEST_F(Frame, DrawsTheStartScreenMenusAndWindowsInBothLanguagesAndThemes) {
  state_->prefs.recent = {config_ / "gone.vnk"};
  for (bool english : {false, true}) {
    for (Theme theme : {Theme::Light, Theme::Dark}) {
      SCOPED_TRACE(english ? "en" : "es");
      ui_is_english = english;
      ui::apply_theme(gui_, theme);
      state_->about_open = true;
      state_->shortcuts_open = true;
      // The text holds marks that mean something to ImGui labels (##), printf (%) and std::format
      // ({}). The last argument is false in the light passes and true in the dark ones, so both
      // kinds of notice are drawn.
      set_status(*state_, "Plan ## 100% {}", theme == Theme::Dark);
      frame();
      // ImGui can keep a new window hidden for the frame that measures it, so a second one draws
      // it in full.
      frame();
      EXPECT_EQ(ui::visuals_dark(), theme == Theme::Dark);
      menu_frame([&] { ui::show_file_menu(*state_, gui_, false); });
      menu_frame([&] { ui::show_edit_menu(*state_, gui_, false); });
      menu_frame([&] { ui::show_view_menu(*state_, gui_); });
      menu_frame([&] { ui::show_help_menu(*state_, gui_); });
      menu_frame([&] {
        Theme t = Theme::System;
        bool en = false;
        ui::show_theme_menu(t);
        ui::show_language_options(en);
      });
    }
  }
  // The logo texture is made once, whatever the number of frames.
  EXPECT_EQ(gui_.textures_created, 1);
  // Drawing menus clicks nothing.
  EXPECT_TRUE(gui_.dialogs.requests.empty());
  EXPECT_TRUE(gui_.urls.opened.empty());
  EXPECT_EQ(gui_.close_commands, 0);
}

TEST_F(Frame, CloseIsRefusedOnlyWithUnsavedChanges) {
  // The first three fields set up the case; `refused` is the expected outcome, for both the
  // cancelled close and the pending Quit.
  struct Case {
    bool document;
    bool dirty;
    bool allowed;
    bool refused;
  };
  // Only the third row is refused. The fourth differs from it in `close_allowed` alone, the flag
  // that running PendingAction::Quit sets, so a close already agreed to is not asked about again.
  const Case cases[] = {
      {false, false, false, false},
      {true, false, false, false},
      {true, true, false, true},
      {true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.document << c.dirty << c.allowed);
    state_->document.reset();
    if (c.document) {
      state_->document.emplace();
      state_->document->dirty = c.dirty;
    }
    state_->close_allowed = c.allowed;
    // The third row leaves Quit here; carried over, it would make the fourth row, which expects no
    // question, fail.
    state_->pending_action.reset();
    gui_.close_request = true;
    gui_.close_cancelled = false;
    frame();
    EXPECT_EQ(gui_.close_cancelled, c.refused);
    EXPECT_EQ(state_->pending_action == PendingAction::Quit, c.refused);
  }
}

// The names of the popups open after a frame.
std::vector<std::string> open_popups() {
  std::vector<std::string> names;
  // A popup that was opened but not yet begun has no window, hence the "?". The stack's order is
  // kept, so comparing the whole vector also catches an extra popup.
  for (const ImGuiPopupData& popup : GImGui->OpenPopupStack)
    names.push_back(popup.Window ? popup.Window->Name : "?");
  return names;
}

// Closing the window while a file is read ends the reading first, the
// document as it was, and only then asks about unsaved changes: the job's
// window and the question never stand together.
TEST_F(Frame, ACloseRequestDuringAFileJobCancelsItThenAsks) {
  // The job's thread never runs: the reading lasts until it is cancelled.
  std::vector<std::function<void()>> held;
  // Returning Unit reports a started thread, so the job counts as running while its body just sits
  // in `held`.
  state_->spawn_thread = [&](std::string, std::function<void()> body) -> Result<Unit, std::string> {
    held.push_back(std::move(body));
    return Unit{};
  };
  for (bool dirty : {false, true}) {
    SCOPED_TRACE(dirty ? "unsaved changes" : "saved");
    set_document(*state_, gui_, new_document(one_ap_project(), std::nullopt, std::nullopt));
    state_->document->dirty = dirty;
    start_file_job(*state_, gui_, FileJobKind::AddFloors, config_ / "long.pdf", true);
    ASSERT_TRUE(state_->file_job);
    frame();
    frame();
    EXPECT_EQ(open_popups(), std::vector<std::string>{"###file-job"});

    gui_.close_request = true;
    gui_.close_cancelled = false;
    frame();
    // Lowered by hand so that the frames below show what remains of a single request, not the
    // answer to a new one each time.
    gui_.close_request = false;
    EXPECT_FALSE(state_->file_job);
    EXPECT_EQ(state_->status->text, "Importación cancelada.");
    EXPECT_EQ(gui_.close_cancelled, dirty) << "a saved project closes at once";
    EXPECT_EQ(state_->pending_action == PendingAction::Quit, dirty);
    // The question alone, in every frame after.
    for (int i = 0; i < 3; ++i) {
      frame();
      EXPECT_EQ(open_popups(),
                dirty ? std::vector<std::string>{"###unsaved-question"} : std::vector<std::string>{});
    }
    EXPECT_EQ(state_->document->project.floor_count(), 1u);
  }
}

TEST_F(Frame, NoticeAsksForTimedRepaintsAndExpiresAfterSixSeconds) {
  set_status(*state_, "Saved office.vnk", false);
  frame();
  ASSERT_TRUE(state_->status.has_value());
  EXPECT_EQ(gui_.repaint_delay, 50ms);

  // Cleared so that the last check sees only what the next frame asks for.
  gui_.repaint_delay.reset();
  // Moves the notice's start back instead of waiting: 6001 ms is just past the six seconds.
  state_->status->shown_at -= 6001ms;
  frame();
  EXPECT_FALSE(state_->status.has_value());
  EXPECT_FALSE(gui_.repaint_delay.has_value());
}

TEST_F(Frame, LostHeatmapWorkerIsReportedOnce) {
  // The sender is moved into a variable that dies at the end of its own block, before the frame.
  // The state is then left with a receiver whose other end is gone, as after a worker that ended.
  auto dead = make_channel<HeatmapResult>();
  state_->heatmap_results = std::move(dead.receiver);
  { Sender<HeatmapResult> gone = std::move(dead.sender); }
  frame();
  ASSERT_TRUE(state_->status.has_value());
  EXPECT_TRUE(state_->status->is_error);
  const auto first = state_->status->shown_at;
  frame();
  ASSERT_TRUE(state_->status.has_value());
  // A second report would carry a new time, so an equal `shown_at` shows that the notice was not
  // posted again.
  EXPECT_EQ(state_->status->shown_at, first);
}

TEST_F(Frame, GuardedActionsAskFirstOnlyWithUnsavedChanges) {
  // No document is open, so there is nothing to lose and the file dialog is requested within this
  // call.
  request_guarded_action(*state_, gui_, PendingAction::NewFromPlan);
  ASSERT_EQ(gui_.dialogs.requests.size(), 1u);
  EXPECT_EQ(gui_.dialogs.requests[0].title, "Importar plano");
  ASSERT_EQ(gui_.dialogs.requests[0].filters.size(), 1u);
  EXPECT_EQ(gui_.dialogs.requests[0].filters[0].name, "Planos");
  EXPECT_EQ(gui_.dialogs.requests[0].filters[0].extensions,
            (std::vector<std::string>{"png", "jpg", "jpeg", "pdf"}));
  EXPECT_FALSE(state_->status.has_value());  // a cancelled dialog says nothing

  ui_is_english = true;
  request_guarded_action(*state_, gui_, PendingAction::Open);
  ASSERT_EQ(gui_.dialogs.requests.size(), 2u);
  EXPECT_EQ(gui_.dialogs.requests[1].title, "Open project");
  EXPECT_EQ(gui_.dialogs.requests[1].filters[0].extensions, (std::vector<std::string>{"vnk", "amtide"}));

  state_->document.emplace();
  state_->document->dirty = true;
  request_guarded_action(*state_, gui_, PendingAction::Open);
  // The count stays at two: with unsaved changes the action is parked in `pending_action` and no
  // dialog opens.
  EXPECT_EQ(gui_.dialogs.requests.size(), 2u);
  EXPECT_EQ(state_->pending_action, PendingAction::Open);

  // Running the action directly skips the question although the document is still dirty; this is
  // the step that follows the user's answer.
  run_pending_action(*state_, gui_, PendingAction::Quit);
  EXPECT_TRUE(state_->close_allowed);
  EXPECT_EQ(gui_.close_commands, 1);
}

TEST_F(Frame, ClosingTheProjectResetsThePerDocumentState) {
  // A document without unsaved changes, so the close request further down acts at once. The fields
  // set next differ from the values expected after it, which makes each reset visible.
  state_->document.emplace();
  state_->view_3d = true;
  state_->orbit_camera.yaw = 2;
  state_->floor_settings_open = true;
  state_->selection = SelectWall{3};
  state_->active_survey = 2;
  state_->tool = Tool::Walls;
  set_status(*state_, "Opened a.vnk", false);
  request_guarded_action(*state_, gui_, PendingAction::CloseProject);
  EXPECT_FALSE(state_->document.has_value());
  EXPECT_FALSE(state_->view_3d);
  EXPECT_EQ(state_->orbit_camera, OrbitCamera{});
  EXPECT_FALSE(state_->floor_settings_open);
  EXPECT_FALSE(has_selection(*state_));
  EXPECT_EQ(state_->active_survey, 0u);
  EXPECT_TRUE(state_->fit_requested);
  EXPECT_EQ(state_->tool, Tool::Walls);     // kept
  EXPECT_TRUE(state_->status.has_value());  // kept
}

TEST_F(Frame, UnreadableCustomModelsBecomeTheFirstNoticeInTheStoredLanguage) {
  fs::create_directories(config_ / "varnoke");
  std::ofstream(config_ / "varnoke" / "ui.json") << R"({"english": true, "check_updates": false})";
  std::ofstream(config_ / "varnoke" / "ap-models.json") << "not json";
  // Destroys the first state before the second is built; a plain assignment would have both alive
  // at once. The new one must come after the files are written, as it reads them while being
  // created.
  state_.reset();
  state_ = ui::create_app_state(gui_, std::nullopt);
  // The English notice below also shows that the stored language is applied before the models are
  // read.
  EXPECT_TRUE(ui_is_english);
  ASSERT_TRUE(state_->status.has_value());
  EXPECT_TRUE(state_->status->is_error);
  EXPECT_TRUE(state_->status->text.starts_with("Could not read " +
                                               (config_ / "varnoke" / "ap-models.json").string() + ": "));
  EXPECT_FALSE(state_->catalog_window.catalog.entries.empty());  // the built-in models
  // The damaged file is left as it was.
  std::ifstream in(config_ / "varnoke" / "ap-models.json");
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "not json");
}

TEST_F(Frame, CommandLinePathIsOpenedOrImportedByItsExtension) {
  state_.reset();
  // Neither path exists, so both attempts fail and the wording of the notice tells which way was
  // taken: "abrir" for a project, "importar" for a plan. The capitals in .VNK check that the
  // extension's case does not matter.
  state_ = ui::create_app_state(gui_, fs::path("/nowhere/Office.VNK"));
  // The file is handled by a job that may still be running when the state is returned, so the
  // notice is read only after it ends.
  wait_for_file_job();
  ASSERT_TRUE(state_->status.has_value());
  EXPECT_TRUE(state_->status->text.starts_with("No se pudo abrir /nowhere/Office.VNK: "));
  state_.reset();
  state_ = ui::create_app_state(gui_, fs::path("/nowhere/plan.png"));
  wait_for_file_job();
  ASSERT_TRUE(state_->status.has_value());
  EXPECT_TRUE(state_->status->text.starts_with("No se pudo importar /nowhere/plan.png: "));
}

// The notice Close project leaves ("Saved", say) lies over no part of the
// start screen: the start screen ends above it, at the window's foot, in
// the smallest window and an ordinary one.
TEST_F(Frame, TheNoticeLeftByCloseProjectCoversNoPartOfTheStartScreen) {
  for (const ImVec2 size : {ImVec2(800, 500), ImVec2(1400, 900)}) {
    SCOPED_TRACE(size.x);
    ImGui::GetIO().DisplaySize = size;
    state_->document.emplace();
    frame();
    set_status(*state_, "Saved office.vnk", false);
    request_guarded_action(*state_, gui_, PendingAction::CloseProject);
    ASSERT_FALSE(state_->document.has_value());
    // Several frames let the layout settle after the switch from the document to the start screen.
    for (int i = 0; i < 3; ++i) frame();
    const ImGuiWindow* notice = ImGui::FindWindowByName("##status_notice");
    const ImGuiWindow* start = nullptr;
    // ImGui builds a child window's name from its parent's name, its own and an id, so it is
    // searched for by a part of it. Windows no longer drawn stay in this list, hence the test of
    // `Active`.
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (w->Active && std::string(w->Name).find("##start_scroll") != std::string::npos) start = w;
    ASSERT_TRUE(notice && notice->Active && start);
    // y grows downwards: the start screen's bottom edge may touch the notice's top but not pass
    // it, and the notice must end within the window's height.
    EXPECT_LE(start->Pos.y + start->Size.y, notice->Pos.y);
    EXPECT_LE(notice->Pos.y + notice->Size.y, size.y);
  }
}

}  // namespace
}  // namespace varnoke
