/*
 * Drives the update check through its parts: whether a check is due, how it starts, how its answer
 * is taken, and what a choice in the notice window does. An answer travels through a channel whose
 * receiver sits in the state's update slot; the answer step empties that slot and turns the
 * message into a status notice, an open window with a kept release, or nothing. Some tests hold
 * the sender themselves, so they decide when the answer comes, while others let a real fetch run
 * and poll for it. The fixture redirects the settings folder and resets the global language flag,
 * which the tests share.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/update/update_check.hpp>

namespace varnoke {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A fresh settings folder and a state in Spanish or English.
class UpdateCheck : public ::testing::Test {
 protected:
  // mkdtemp writes the unique name over the X's, so the template has to be a writable array and
  // not a string literal. The old XDG_CONFIG_HOME is kept before it is replaced, because settings
  // are saved under that variable and would otherwise land in the real user's folder.
  void SetUp() override {
    char tmpl[] = "/tmp/varnoke-update-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    config_ = tmpl;
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_config_ = old;
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  // The language flag and the environment outlive one test, so both are put back here. An absent
  // variable is removed again, not set to an empty text. Tests that expect Spanish rely on the
  // flag being false when they begin.
  void TearDown() override {
    ui_is_english = false;
    if (old_config_)
      setenv("XDG_CONFIG_HOME", old_config_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(config_);
  }
  // Reads the file back from disk, so a value found here was really written and not just changed
  // in the state's prefs.
  UiPrefs saved() const { return load_ui_prefs_from(config_ / "varnoke" / "ui.json"); }
  bool settings_written() const { return fs::exists(config_ / "varnoke" / "ui.json"); }

  // Polls the answer step until the slot frees, as frames would.
  void wait_for_answer(AppState& state) {
    // The loop ends when the slot is empty or after 30 seconds. On a timeout the slot stays filled
    // and the test goes on, so callers check the outcome themselves.
    for (auto until = std::chrono::steady_clock::now() + 30s; state.update_check;) {
      take_update_answer(state);
      if (std::chrono::steady_clock::now() > until) break;
      std::this_thread::sleep_for(2ms);
    }
  }

  fs::path config_;
  std::optional<std::string> old_config_;
};

// Fields other than the version keep their defaults, so two releases made from the same text
// compare equal.
Release release_of(std::string version) {
  Release r;
  r.version = std::move(version);
  return r;
}

// The installed version is 0.2.0. Numbers are compared part by part: 0.10.0 opens the window
// although it sorts before 0.2.0 as text. A manual check ignores the skipped version, and an
// automatic one reports neither errors nor an unchanged version.
TEST_F(UpdateCheck, AnswerStepFollowsTheOutcomeTable) {
  enum class Window { Closed, Opens };
  const struct {
    const char* name;
    bool manual;
    UpdateMessage message;
    // Compared as plain text with the received version: "v0.3.0" still opens when "0.3.0" was
    // skipped, and " 0.3.0 " is silent only because the stored text has the same blanks.
    std::string skipped;
    std::optional<std::string> status;  // English text, none: no notice
    bool is_error;
    Window window;
  } cases[] = {
      {"manual error", true, std::string("Could not resolve host: x"), "",
       "Could not check for updates: Could not resolve host: x", true, Window::Closed},
      {"manual same", true, release_of("0.2.0"), "", "You have the latest version (0.2.0).", false,
       Window::Closed},
      {"manual unreadable", true, release_of("V1.0"), "", "You have the latest version (0.2.0).", false,
       Window::Closed},
      {"manual hotfix", true, release_of("0.2.0-hotfix"), "", "You have the latest version (0.2.0).", false,
       Window::Closed},
      {"manual newer", true, release_of("0.2.1-rc1"), "", std::nullopt, false, Window::Opens},
      {"manual newer skipped", true, release_of("0.3.0"), "0.3.0", std::nullopt, false, Window::Opens},
      {"auto error", false, std::string("timeout"), "", std::nullopt, false, Window::Closed},
      {"auto same", false, release_of("0.2.0"), "", std::nullopt, false, Window::Closed},
      {"auto newer skipped", false, release_of("0.3.0"), "0.3.0", std::nullopt, false, Window::Closed},
      {"auto newer other text", false, release_of("v0.3.0"), "0.3.0", std::nullopt, false, Window::Opens},
      {"auto skipped with blanks", false, release_of(" 0.3.0 "), " 0.3.0 ", std::nullopt, false,
       Window::Closed},
      {"auto newer", false, release_of("0.10.0"), "", std::nullopt, false, Window::Opens},
  };
  ui_is_english = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppState state;
    state.prefs.skipped_version = c.skipped;
    // No thread is involved: the test keeps the sender, so the first call of the answer step is
    // sure to find the channel empty but alive.
    auto channel = make_channel<UpdateMessage>();
    state.update_check = std::move(channel.receiver);
    state.update_check_manual = c.manual;
    take_update_answer(state);  // nothing yet: the slot stays
    EXPECT_TRUE(state.update_check.has_value());
    ASSERT_TRUE(channel.sender.send(c.message));
    take_update_answer(state);
    EXPECT_FALSE(state.update_check.has_value());
    EXPECT_EQ(state.status.has_value(), c.status.has_value());
    if (state.status && c.status) {
      EXPECT_EQ(state.status->text, *c.status);
      EXPECT_EQ(state.status->is_error, c.is_error);
    }
    EXPECT_EQ(state.update_window_open, c.window == Window::Opens);
    if (c.window == Window::Opens) {
      ASSERT_TRUE(state.available_release.has_value());
      // std::get throws on an error text, so a row that opens the window must carry a Release.
      EXPECT_EQ(*state.available_release, std::get<Release>(c.message));
    } else {
      EXPECT_FALSE(state.available_release.has_value());
    }
  }
}

TEST_F(UpdateCheck, NoticesFollowTheLanguageAndANewerAnswerReplacesTheKeptRelease) {
  AppState state;
  // The message goes straight to the handler, without a channel. The language flag is still false,
  // hence the Spanish texts.
  handle_update_message(state, std::string("boom"), true);
  ASSERT_TRUE(state.status.has_value());
  EXPECT_EQ(state.status->text, "No se pudo buscar actualizaciones: boom");
  handle_update_message(state, release_of("0.1.0"), true);
  EXPECT_EQ(state.status->text, "Tienes la versión más reciente (0.2.0).");

  handle_update_message(state, release_of("0.3.0"), false);
  state.update_window_open = false;  // closed by the user; the release stays
  // The date is set as well, so the comparison below shows that the whole release was replaced and
  // not just its version.
  Release later = release_of("0.4.0");
  later.date = "d";
  handle_update_message(state, later, false);
  EXPECT_EQ(state.available_release, later);
  EXPECT_TRUE(state.update_window_open);
}

TEST_F(UpdateCheck, ALostCheckFreesTheSlotAndIsReportedOnlyWhenManual) {
  ui_is_english = true;
  for (bool manual : {true, false}) {
    SCOPED_TRACE(manual);
    AppState state;
    {
      auto channel = make_channel<UpdateMessage>();
      state.update_check = std::move(channel.receiver);
      state.update_check_manual = manual;
    }  // the sender is gone without an answer
    take_update_answer(state);
    EXPECT_FALSE(state.update_check.has_value());
    EXPECT_EQ(state.status.has_value(), manual);
    if (manual) {
      EXPECT_EQ(state.status->text, "Update check: the background task ended without an answer.");
      EXPECT_TRUE(state.status->is_error);
    }
    EXPECT_FALSE(state.update_window_open);
  }
}

// A check is due once 86'400 seconds have passed: 86'399 is too early. Times in the future need
// care because the values are unsigned: kNow minus (kNow + 10) wraps to a huge number and would
// look long overdue. A last time of 0 is due simply because it lies so far back.
TEST_F(UpdateCheck, DueOnceADayWhenOnAndStoredAtTheStart) {
  constexpr uint64_t kNow = 1'800'000'000;
  const struct {
    const char* name;
    bool on;
    uint64_t last;
    bool due;
  } cases[] = {
      {"never checked", true, 0, true},
      {"a day ago", true, kNow - 86'400, true},
      {"within a day", true, kNow - 86'399, false},
      {"just now", true, kNow, false},
      {"in the future", true, kNow + 10, false},
      {"far in the future", true, kNow + 200'000, false},
      {"off", false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UiPrefs prefs;
    prefs.check_updates = c.on;
    prefs.last_update_check = c.last;
    EXPECT_EQ(update_check_due(prefs, kNow), c.due);
  }
}

TEST_F(UpdateCheck, StartUpStoresTheTimeSavesAndChecksAutomatically) {
  // Atomic because the fetch runs on another thread while the test reads the count.
  std::atomic<int> fetches{0};
  auto fetch = [&]() -> UpdateMessage {
    ++fetches;
    return std::string("offline");
  };
  AppState state;
  FakeGui gui;
  ASSERT_TRUE(start_update_check_if_due(state, gui.repaint_handle(), 1'000'000, fetch));
  // The time is stored and saved at the start, before any answer is taken, so a check that fails,
  // as this one does, still uses up the day.
  EXPECT_EQ(state.prefs.last_update_check, 1'000'000u);
  EXPECT_EQ(saved().last_update_check, 1'000'000u);
  EXPECT_TRUE(state.update_check.has_value());
  EXPECT_FALSE(state.update_check_manual);
  wait_for_answer(state);
  EXPECT_FALSE(state.update_check.has_value());
  EXPECT_FALSE(state.status.has_value());  // a failed automatic check is silent
  EXPECT_EQ(fetches.load(), 1);

  // A day later less a second: nothing, and nothing written.
  fs::remove(config_ / "varnoke" / "ui.json");
  // 1'086'399 - 1'000'000 = 86'399, one second short of a day. The settings file was deleted
  // first, so any write would make it reappear.
  EXPECT_FALSE(start_update_check_if_due(state, gui.repaint_handle(), 1'086'399, fetch));
  EXPECT_FALSE(settings_written());
  // With checks turned off, even 5'000'000, weeks after the last check, starts nothing.
  state.prefs.check_updates = false;
  EXPECT_FALSE(start_update_check_if_due(state, gui.repaint_handle(), 5'000'000, fetch));
  EXPECT_FALSE(state.update_check.has_value());
  EXPECT_EQ(fetches.load(), 1);
}

TEST_F(UpdateCheck, AStartWhileOneRunsChangesNothing) {
  AppState state;
  FakeGui gui;
  auto channel = make_channel<UpdateMessage>();
  state.update_check = std::move(channel.receiver);
  state.update_check_manual = false;
  std::atomic<int> fetches{0};
  // Asks for a manual check while the slot is taken. Both the kept receiver and the manual flag
  // must survive, or the running automatic check would be reported as if the user had asked for
  // it.
  start_update_check(state, gui.repaint_handle(), true, [&]() -> UpdateMessage {
    ++fetches;
    return release_of("9.0.0");
  });
  EXPECT_FALSE(state.update_check_manual);
  // The slot still holds the first check's channel.
  ASSERT_TRUE(channel.sender.send(release_of("0.2.0")));
  ui_is_english = true;
  take_update_answer(state);
  EXPECT_FALSE(state.update_window_open);
  // A manual check would have said that 0.2.0 is the latest version, so the missing notice shows
  // that the flag was not overwritten.
  EXPECT_FALSE(state.status.has_value());  // the first check was automatic
  // Gives a thread started by mistake time to raise the count before it is read.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(fetches.load(), 0);
  // The due test while one runs stores the time but starts nothing new.
  state.update_check = make_channel<UpdateMessage>().receiver;
  // True means that the check was due, not that a fetch was started.
  EXPECT_TRUE(start_update_check_if_due(state, gui.repaint_handle(), 2'000'000, [&]() -> UpdateMessage {
    ++fetches;
    return std::string("x");
  }));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(fetches.load(), 0);
}

TEST_F(UpdateCheck, AManualCheckAnswersOnItsThreadAndAFetchThatThrowsIsAnError) {
  ui_is_english = true;
  AppState state;
  FakeGui gui;
  Release newer = release_of("0.3.0");
  newer.notes.en = {"Faster"};
  // The fetch reads newer by reference from its thread, so newer has to outlive the check; waiting
  // for the answer ensures that.
  start_update_check(state, gui.repaint_handle(), true, [&]() -> UpdateMessage { return newer; });
  EXPECT_TRUE(state.update_check_manual);
  wait_for_answer(state);
  EXPECT_TRUE(state.update_window_open);
  EXPECT_EQ(state.available_release, newer);

  // The exception is caught on the fetch's side and its text becomes an ordinary error message, so
  // it takes the same path as a failed request.
  start_update_check(state, gui.repaint_handle(), true,
                     []() -> UpdateMessage { throw std::runtime_error("bad"); });
  wait_for_answer(state);
  ASSERT_TRUE(state.status.has_value());
  EXPECT_EQ(state.status->text, "Could not check for updates: bad");
  EXPECT_TRUE(state.status->is_error);
}

TEST_F(UpdateCheck, TheProductRequestAsksTheSiteOverVerifiedHttps) {
  const HttpsGet request = product_update_request();
  EXPECT_EQ(request.url, update_document_url());
  EXPECT_TRUE(request.url.starts_with("https://"));
  EXPECT_TRUE(request.url.ends_with("/version.json"));
  // The address is the same location without its scheme, so the two functions must be changed
  // together.
  EXPECT_EQ(request.url, "https://" + update_document_address());
  EXPECT_EQ(request.user_agent, "Varnoke-Heatmap/0.2.0");
  EXPECT_EQ(request.time_limit, 8000ms);
  // 10 x 1024 x 1024.
  EXPECT_EQ(request.max_body, 10'485'760u);
  EXPECT_EQ(request.ca_file, fs::path(kSystemCaFile));
  EXPECT_TRUE(download_page_url().starts_with("https://"));
}

// [SECTION] The notice window's answer

TEST_F(UpdateCheck, DownloadOpensOnlyAnHttpsLinkOfTheLanguageElseTheDownloadPage) {
  const std::string page = download_page_url();
  const struct {
    const char* name;
    // English comes first, then Spanish. A missing link is not replaced by the other language's:
    // with only the Spanish one set, English opens the download page.
    PerLang<std::string> download;
    Lang lang;
    std::string opened;
  } cases[] = {
      {"english link", {"https://x.example/en", "https://x.example/es"}, Lang::En, "https://x.example/en"},
      {"spanish link", {"https://x.example/en", "https://x.example/es"}, Lang::Es, "https://x.example/es"},
      {"only es, English", {"", "https://x.example/es"}, Lang::En, page},
      {"only en, Spanish", {"https://x.example/en", ""}, Lang::Es, page},
      {"http", {"http://x.example/en", ""}, Lang::En, page},
      {"file", {"file:///etc/passwd", ""}, Lang::En, page},
      {"path", {"/usr/bin/xterm", ""}, Lang::En, page},
      {"other scheme", {"javascript:alert(1)", ""}, Lang::En, page},
      {"option-like", {"--help", ""}, Lang::En, page},
      {"blank inside", {"https://x.example/a b", ""}, Lang::En, page},
      {"line break", {"https://x.example/\n", ""}, Lang::En, page},
      {"scheme only", {"https://", ""}, Lang::En, page},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppState state;
    FakeUrlOpener urls;
    Release r = release_of("0.3.0");
    r.download = c.download;
    // The language is passed in, so the global flag plays no part here. The result is whether the
    // window stays open: false, although true was passed, because a choice was made.
    EXPECT_FALSE(apply_update_choice(state, urls, r, UpdateChoice::Download, true, c.lang));
    // Comparing the whole list also catches a second page being opened.
    EXPECT_EQ(urls.opened, std::vector<std::string>{c.opened});
    EXPECT_FALSE(settings_written());
  }
}

// The order matters: closing and reminding come first, so the missing settings file shows that
// neither saves, and only then does skipping write it.
TEST_F(UpdateCheck, SkipKeepsTheTextAsReceivedAndSavesClosingKeepsTheRelease) {
  AppState state;
  FakeUrlOpener urls;
  const Release r = release_of("  0.3.0 ");
  state.available_release = r;
  // No answer: the window stays as its close button says.
  EXPECT_TRUE(apply_update_choice(state, urls, r, std::nullopt, true, Lang::En));
  // Without a choice the flag passed in comes back unchanged, so false here stands for the close
  // button.
  EXPECT_FALSE(apply_update_choice(state, urls, r, std::nullopt, false, Lang::En));
  EXPECT_FALSE(apply_update_choice(state, urls, r, UpdateChoice::RemindLater, true, Lang::En));
  EXPECT_FALSE(settings_written());
  EXPECT_FALSE(apply_update_choice(state, urls, r, UpdateChoice::SkipVersion, true, Lang::En));
  EXPECT_EQ(state.prefs.skipped_version, "  0.3.0 ");
  EXPECT_EQ(saved().skipped_version, "  0.3.0 ");
  EXPECT_TRUE(urls.opened.empty());
  // Skipping stores the version but leaves the kept release alone.
  EXPECT_EQ(state.available_release, r);
  // The same text again, blanks included, is silent when automatic.
  handle_update_message(state, r, false);
  EXPECT_FALSE(state.update_window_open);
  handle_update_message(state, r, true);
  EXPECT_TRUE(state.update_window_open);
}

}  // namespace
}  // namespace varnoke
