#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/update/update_check.hpp>
#include <varnoke/app/update/update_texts.hpp>

#include "headless_imgui.hpp"
#include "update/update_ui.hpp"

namespace varnoke {
namespace {

namespace fs = std::filesystem;

// The notice window drawn by the real hosting step in frames of a toolkit
// without a renderer, clicked through the mouse, with a fresh settings folder.
class UpdateWindow : public test::HeadlessImGuiTest {
 protected:
  void SetUp() override {
    HeadlessImGuiTest::SetUp();
    char tmpl[] = "/tmp/varnoke-update-window-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    config_ = tmpl;
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_config_ = old;
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    ui_is_english = true;
  }
  void TearDown() override {
    ui_is_english = false;
    if (old_config_)
      setenv("XDG_CONFIG_HOME", old_config_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(config_);
    HeadlessImGuiTest::TearDown();
  }

  void frame() {
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ui::show_update_notice(state_, gui_);
    ImGui::Render();
  }
  // The window when it was drawn in the last frame.
  ImGuiWindow* window() {
    ImGuiWindow* w = ImGui::FindWindowByName("###update-notice");
    return w && w->Active ? w : nullptr;
  }
  // Moves the pointer over the window until the item is hovered, then clicks
  // it. False when no point of the window hovers it.
  bool click(const char* id_text) {
    ImGuiWindow* w = window();
    if (!w) return false;
    const ImGuiID id = w->GetID(id_text);
    ImGuiIO& io = ImGui::GetIO();
    for (float y = w->Pos.y + 2; y < w->Pos.y + w->Size.y; y += 6) {
      for (float x = w->Pos.x + 2; x < w->Pos.x + w->Size.x; x += 12) {
        io.MousePos = ImVec2(x, y);
        frame();
        if (GImGui->HoveredId != id) continue;
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
        return true;
      }
    }
    return false;
  }
  void show(Release release) {
    handle_update_message(state_, std::move(release), true);
    ASSERT_TRUE(state_.update_window_open);
    frame();
    frame();  // the first frame measures, the second lays out at that size
  }

  fs::path config_;
  std::optional<std::string> old_config_;
  AppState state_;
  FakeGui gui_;
};

Release sample(std::string version = "0.3.0") {
  Release r;
  r.version = std::move(version);
  r.date = "2026-12-01";
  r.download.es = "https://x.example/es";  // only Spanish
  r.notes.en = {"Faster maps", "Fewer crashes"};
  return r;
}

TEST_F(UpdateWindow, ShowsCentredAndDownloadInEnglishWithOnlyASpanishLinkOpensTheDownloadPage) {
  show(sample());
  ImGuiWindow* w = window();
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->Size.x, 420.0f);
  EXPECT_NEAR(w->Pos.x + w->Size.x / 2, 400.0f, 1.0f);
  EXPECT_NEAR(w->Pos.y + w->Size.y / 2, 300.0f, 1.0f);
  EXPECT_TRUE(std::string(w->Name).find("New version available") != std::string::npos);

  ASSERT_TRUE(click("###update-download"));
  EXPECT_EQ(gui_.urls.opened, std::vector<std::string>{download_page_url()});
  EXPECT_FALSE(state_.update_window_open);
  EXPECT_EQ(state_.available_release, sample());  // kept
  frame();
  EXPECT_EQ(window(), nullptr);
}

TEST_F(UpdateWindow, DownloadRefusesHttpAndFileLinks) {
  for (const char* link : {"http://x.example/setup.exe", "file:///tmp/setup.sh"}) {
    SCOPED_TRACE(link);
    gui_.urls.opened.clear();
    Release r = sample();
    r.download.en = link;
    show(r);
    ASSERT_TRUE(click("###update-download"));
    EXPECT_EQ(gui_.urls.opened, std::vector<std::string>{download_page_url()});
  }
  Release good = sample();
  good.download.en = "https://x.example/en";
  gui_.urls.opened.clear();
  show(good);
  ASSERT_TRUE(click("###update-download"));
  EXPECT_EQ(gui_.urls.opened, std::vector<std::string>{"https://x.example/en"});
}

TEST_F(UpdateWindow, SkipKeepsTheBlanksAndSavesAndAnAutomaticAnswerIsThenSilent) {
  show(sample(" 0.3.0 "));
  ASSERT_TRUE(click(tr(texts::kSkipVersion)));
  EXPECT_FALSE(state_.update_window_open);
  EXPECT_EQ(state_.prefs.skipped_version, " 0.3.0 ");
  EXPECT_EQ(load_ui_prefs_from(config_ / "varnoke" / "ui.json").skipped_version, " 0.3.0 ");
  EXPECT_TRUE(gui_.urls.opened.empty());
  handle_update_message(state_, sample(" 0.3.0 "), false);
  EXPECT_FALSE(state_.update_window_open);
}

TEST_F(UpdateWindow, ClosingOrRemindLaterKeepsTheReleaseAndAManualCheckShowsItAgain) {
  for (const char* button : {"#CLOSE", "Remind me later"}) {
    SCOPED_TRACE(button);
    show(sample());
    ASSERT_TRUE(click(button));
    EXPECT_FALSE(state_.update_window_open);
    EXPECT_EQ(state_.available_release, sample());
    EXPECT_TRUE(gui_.urls.opened.empty());
    EXPECT_FALSE(fs::exists(config_ / "varnoke" / "ui.json"));
    frame();
    EXPECT_EQ(window(), nullptr);
    show(sample());  // the same release found again by a manual check
    EXPECT_NE(window(), nullptr);
    state_.update_window_open = false;
    frame();
  }
}

TEST_F(UpdateWindow, FollowsTheLanguageStaysCentredAndLeavesOutNotesOfTheOtherLanguage) {
  show(sample());
  ImGuiWindow* english = window();
  ASSERT_NE(english, nullptr);
  const float with_notes = english->Size.y;

  ui_is_english = false;  // only English notes: no heading, no list
  frame();
  frame();
  ImGuiWindow* spanish = window();
  ASSERT_EQ(spanish, english);  // the same window
  EXPECT_TRUE(state_.update_window_open);
  EXPECT_LT(spanish->Size.y, with_notes);
  EXPECT_NEAR(spanish->Pos.y + spanish->Size.y / 2, 300.0f, 1.0f);
  Release bare = sample();
  bare.notes = {};
  state_.available_release = bare;
  frame();
  frame();
  EXPECT_FLOAT_EQ(window()->Size.y, spanish->Size.y);
}

TEST_F(UpdateWindow, ThirtyNotesScrollAndTheButtonsStayInView) {
  Release r = sample();
  r.notes.en.clear();
  for (int i = 0; i < 30; ++i) r.notes.en.push_back("Note " + std::to_string(i));
  show(r);
  ImGuiWindow* w = window();
  ASSERT_NE(w, nullptr);
  EXPECT_LT(w->Size.y, 600.0f);
  EXPECT_GE(w->Pos.y, 0.0f);
  ASSERT_TRUE(click(tr(texts::kRemindLater)));
  EXPECT_FALSE(state_.update_window_open);
}

TEST_F(UpdateWindow, AFlagWithoutAReleaseIsClearedAndTextsAreDrawnAsGiven) {
  state_.update_window_open = true;
  frame();
  EXPECT_FALSE(state_.update_window_open);
  EXPECT_EQ(window(), nullptr);
  // Format marks in the answer's texts are drawn, never read.
  Release odd = sample("0.3.0 %s%n");
  odd.date = "%d %s";
  odd.notes.en = {"100% %n"};
  show(odd);
  EXPECT_NE(window(), nullptr);
}

// The notice opens by itself: an Enter pressed as it opens, or while its
// first picture was being drawn, meant something else and is not taken as
// Download; one pressed once it is on screen is.
TEST_F(UpdateWindow, AKeyPressedBeforeTheNoticeShowedIsNotItsAnswer) {
  constexpr int kEnter = 13;
  ImGuiIO& io = ImGui::GetIO();
  io.KeyMap[ImGuiKey_Enter] = kEnter;
  auto frame_with_enter = [&] {
    io.KeysDown[kEnter] = true;
    frame();
    io.KeysDown[kEnter] = false;
    frame();
  };
  for (int pressed_at = 0; pressed_at < 2; ++pressed_at) {
    SCOPED_TRACE(pressed_at);
    handle_update_message(state_, sample(), true);
    ASSERT_TRUE(state_.update_window_open);
    for (int i = 0; i < pressed_at; ++i) frame();
    // The frame that opens the window, or the next, takes the press.
    io.KeysDown[kEnter] = true;
    frame();
    io.KeysDown[kEnter] = false;
    frame();
    frame();
    EXPECT_TRUE(state_.update_window_open);
    EXPECT_TRUE(gui_.urls.opened.empty());
    frame_with_enter();
    EXPECT_FALSE(state_.update_window_open);
    EXPECT_EQ(gui_.urls.opened.size(), 1u);
    gui_.urls.opened.clear();
    frame();
  }
}

}  // namespace
}  // namespace varnoke
