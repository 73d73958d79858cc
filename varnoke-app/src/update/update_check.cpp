/*
 * Runs the update check on a thread of its own and turns the answer into a status line or an open
 * notice window. start_update_check spawns the thread and keeps the receiving end of a channel in
 * AppState; the thread fetches, sends one message and asks for a repaint, and take_update_answer
 * polls for that message. The message holds either a Release or an error text. An automatic check
 * shows nothing unless it finds a release to offer, while a manual one also reports failure or
 * being up to date.
 */
#include <varnoke/app/update/update_check.hpp>

#include <chrono>
#include <utility>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/look/texts.hpp>
#include <varnoke/app/platform/thread.hpp>
#include <varnoke/app/shell/shell.hpp>
#include <varnoke/app/update/update_texts.hpp>

namespace varnoke {

// [SECTION] The request

HttpsGet product_update_request() {
  HttpsGet request;
  request.url = update_document_url();
  request.user_agent = kUpdateUserAgent;
  request.ca_file = std::filesystem::path(kSystemCaFile);
  return request;
}

// A failed download and an unreadable document both come back as the text alternative of the
// message, so the receiver need not tell them apart.
UpdateMessage fetch_update(const HttpsGet& request) {
  auto body = https_get(request);
  if (!body) return std::move(body).error();
  auto release = read_release(*body);
  if (!release) return std::move(release).error();
  return std::move(release).value();
}

void run_update_check(Sender<UpdateMessage> answer, std::shared_ptr<RepaintHandle> repaint,
                      const UpdateFetch& fetch, Lang lang) {
  UpdateMessage message = run_guarded<UpdateMessage>(
      [&] { return fetch(); }, [](std::string text) { return UpdateMessage(std::move(text)); }, lang);
  (void)answer.send(std::move(message));
  // Let go of the channel before the repaint, so the frame it brings sees the
  // answer and never a half-closed job.
  answer = Sender<UpdateMessage>();
  if (repaint) repaint->request_repaint();
}

void start_update_check(AppState& state, std::shared_ptr<RepaintHandle> repaint, bool manual,
                        UpdateFetch fetch) {
  // While a check is pending a new request is dropped, and the pending one keeps its own `manual`
  // flag.
  if (state.update_check) return;
  auto channel = make_channel<UpdateMessage>();
  // ui_lang() is evaluated here, on the calling thread, and travels with the job as a value.
  auto spawned = spawn_named_thread(
      "update-check",
      [tx = std::move(channel.sender), repaint = std::move(repaint), fetch = std::move(fetch),
       lang = ui_lang()]() mutable { run_update_check(std::move(tx), std::move(repaint), fetch, lang); });
  // The state is touched only after the thread exists, so a failed start leaves no job waiting and
  // a later call can try again.
  if (!spawned) return;
  state.update_check = std::move(channel.receiver);
  state.update_check_manual = manual;
}

void start_update_check(AppState& state, std::shared_ptr<RepaintHandle> repaint, bool manual) {
  start_update_check(state, std::move(repaint), manual,
                     [] { return fetch_update(product_update_request()); });
}

// [SECTION] When it runs

uint64_t unix_now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock set before 1970 gives 0 instead of wrapping to a huge number.
  return seconds > 0 ? static_cast<uint64_t>(seconds) : 0;
}

bool update_check_due(const UiPrefs& prefs, uint64_t now) {
  if (!prefs.check_updates) return false;
  // With a stored time ahead of the clock, say 150 against 100, the elapsed time is 0; the plain
  // unsigned difference would wrap and make the check due.
  const uint64_t elapsed = now > prefs.last_update_check ? now - prefs.last_update_check : 0;
  return elapsed >= kUpdateCheckInterval;
}

bool start_update_check_if_due(AppState& state, std::shared_ptr<RepaintHandle> repaint, uint64_t now,
                               UpdateFetch fetch) {
  if (!update_check_due(state.prefs, now)) return false;
  // Stored when the check starts, whatever it finds: a failing check must not
  // be retried at every start.
  state.prefs.last_update_check = now;
  save_ui_prefs(state.prefs);
  start_update_check(state, std::move(repaint), false, std::move(fetch));
  // True tells that the check was due, even if start_update_check then returned early.
  return true;
}

// [SECTION] The answer

void take_update_answer(AppState& state) {
  std::optional<UpdateMessage> answer;
  const bool manual = state.update_check_manual;
  switch (poll_slot(state.update_check, answer)) {
    case SlotPoll::Answer: handle_update_message(state, std::move(*answer), manual); break;
    case SlotPoll::Lost:
      if (manual) report_lost_job(state, texts::kJobUpdateCheck);
      break;
    case SlotPoll::Waiting:
    case SlotPoll::Idle: break;
  }
}

void handle_update_message(AppState& state, UpdateMessage message, bool manual) {
  if (auto* error = std::get_if<std::string>(&message)) {
    if (manual) set_status(state, format_text(tr(texts::kUpdateCheckFailed), {*error}), true);
    return;
  }
  Release& release = std::get<Release>(message);
  if (!is_newer_version(release.version)) {
    if (manual) set_status(state, format_text(tr(texts::kLatestVersion), {kProgramVersion}), false);
    return;
  }
  // The skipped version silences automatic checks only; a manual one still shows it. The texts
  // must match exactly, so "v1.2" does not silence "1.2".
  if (!manual && release.version == state.prefs.skipped_version) return;
  state.available_release = std::move(release);
  state.update_window_open = true;
}

// [SECTION] The notice window's answer

std::string download_link(const Release& release, Lang lang) {
  // The link comes from outside: only a plain https address is handed to the
  // browser opener.
  const std::string& link = release.download.in(lang);
  if (link.starts_with("https://") && is_web_address(link)) return link;
  return download_page_url();
}

// Returns whether the window stays open: without a choice `open` passes through, and any choice
// closes it. RemindLater stores nothing, so a later check can offer the same release again.
bool apply_update_choice(AppState& state, UrlOpener& urls, const Release& shown,
                         std::optional<UpdateChoice> choice, bool open, Lang lang) {
  if (!choice) return open;
  switch (*choice) {
    case UpdateChoice::Download: (void)urls.open_url(download_link(shown, lang)); break;
    case UpdateChoice::RemindLater: break;
    case UpdateChoice::SkipVersion:
      state.prefs.skipped_version = shown.version;
      save_ui_prefs(state.prefs);
      break;
  }
  return false;
}

}  // namespace varnoke
