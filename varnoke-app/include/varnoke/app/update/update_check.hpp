#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <varnoke/app/platform/channel.hpp>
#include <varnoke/app/platform/platform.hpp>
#include <varnoke/app/platform/repaint.hpp>
#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/shell/menus.hpp>
#include <varnoke/app/update/https_client.hpp>
#include <varnoke/app/update/release.hpp>

// The daily and the on-demand check for a newer release, and what the
// update notice window does with the user's answer.
namespace varnoke {

inline constexpr const char* kUpdateUserAgent = "Varnoke-Heatmap/0.2.0";
inline constexpr uint64_t kUpdateCheckInterval = 86'400;  // seconds between automatic checks

// [SECTION] The request

// The product's update document, over the system's root certificates.
HttpsGet product_update_request();
// The request and the reading of its body: the release or the error text.
UpdateMessage fetch_update(const HttpsGet& request);

// The work of one check, run on the "update-check" thread.
using UpdateFetch = std::function<UpdateMessage()>;

// The thread's body: runs `fetch` (an exception becomes the error text, in
// `lang` where the program words it), sends the one answer (ignored when
// nobody listens) and asks for a repaint.
void run_update_check(Sender<UpdateMessage> answer, std::shared_ptr<RepaintHandle> repaint,
                      const UpdateFetch& fetch, Lang lang);

// Starts a check on the thread "update-check" unless one runs; then nothing
// changes, not even update_check_manual. A thread that cannot start leaves
// the state idle, silently. GUI thread only. The overload without `fetch`
// asks the product's site.
void start_update_check(AppState& state, std::shared_ptr<RepaintHandle> repaint, bool manual,
                        UpdateFetch fetch);
void start_update_check(AppState& state, std::shared_ptr<RepaintHandle> repaint, bool manual);

// [SECTION] When it runs

// Whole seconds since 1970 on the wall clock (0 before it).
uint64_t unix_now_seconds();
// The start-up rule: checks on, and a day or more since the last check (a
// last check in the future counts as just now).
bool update_check_due(const UiPrefs& prefs, uint64_t now);
// At start-up: when due, stores `now` as the last check, saves the settings
// (a failure is ignored) and starts an automatic check. True when it did.
bool start_update_check_if_due(AppState& state, std::shared_ptr<RepaintHandle> repaint, uint64_t now,
                               UpdateFetch fetch);

// [SECTION] The answer

// The answer step, first of the frame's background polls: one non-blocking
// receive; the answer is handled and the slot freed. A thread that ended
// without answering frees the slot too: reported for a manual check only.
void take_update_answer(AppState& state);
// What an answer does: status notices for manual checks, the newer release
// kept and the notice window opened (automatic checks stay silent for a
// skipped version, compared byte for byte).
void handle_update_message(AppState& state, UpdateMessage message, bool manual);

// [SECTION] The notice window's answer

enum class UpdateChoice : uint8_t { Download = 0, RemindLater = 1, SkipVersion = 2 };

// The release's link in the language when it is an https address without
// blanks or control characters; the product's download page otherwise.
std::string download_link(const Release& release, Lang lang);

// Acts on the answer given in the window this frame; returns whether the
// window stays open (`open` is the close button's flag). Download opens the
// link through `urls`; Skip stores the version text as received and saves
// the settings. None: nothing happens.
bool apply_update_choice(AppState& state, UrlOpener& urls, const Release& shown,
                         std::optional<UpdateChoice> choice, bool open, Lang lang);

}  // namespace varnoke
