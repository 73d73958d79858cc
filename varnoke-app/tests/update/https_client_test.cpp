/*
 * Runs the update download against TLS servers that live inside the test process on the loopback.
 * The suite prepares curl and one set of certificates before a server thread exists. A test then
 * builds a request with get(), starts a server whose handler picks the answer, and compares the
 * client's result or error text with what the server recorded. Handlers run on the server's own
 * thread, one connection after another. The last test sends the same fetch through the app's
 * update check and reads the outcome from its state.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <curl/curl.h>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/update/https_client.hpp>
#include <varnoke/app/update/update_check.hpp>

#include "update/tls_server.hpp"

namespace varnoke {
namespace {

using namespace std::chrono_literals;
using test::http_reply;
using test::Reply;
using test::SeenRequest;
using test::TlsServer;

// Every request of these tests goes to 127.0.0.1, to servers the test runs.
class HttpsClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Nothing may route the loopback requests elsewhere.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
      unsetenv(name);
    // The server thread may still be writing when the client hangs up, as in the over-the-cap
    // cases. The default action of SIGPIPE would then end the whole test program instead of
    // letting SSL_write return an error.
    std::signal(SIGPIPE, SIG_IGN);
    // Done before the suite starts a thread, because curl's global setup is not thread-safe in
    // every build.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Making the keys starts several openssl processes, so one set serves the whole suite. A
    // failure does not stop here; it is kept in ok() for SetUp to read.
    certs_ = new test::TestCertificates();
  }
  static void TearDownTestSuite() {
    delete certs_;
    certs_ = nullptr;
    curl_global_cleanup();
  }
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so a machine without a working openssl
    // reports skips and not failures.
    if (!certs_->ok()) GTEST_SKIP() << "the openssl program could not make the test certificates";
  }
  // The flag is global and outlives the test. Resetting it here also covers a test that left early
  // through an ASSERT.
  void TearDown() override { ui_is_english = false; }

  // The test CA has to be passed as ca_file: it is made anew for each run, so no system store
  // knows it.
  static HttpsGet get(std::string url) {
    HttpsGet request;
    request.url = std::move(url);
    request.user_agent = kUpdateUserAgent;
    request.ca_file = certs_->path("ca.pem");
    return request;
  }
  // `name` picks the certificate and key pair. The handler is called on the server's thread, so
  // whatever it captures by reference must outlive the server.
  static std::unique_ptr<TlsServer> server(std::function<Reply(const SeenRequest&)> handler,
                                           const std::string& name = "good") {
    auto s = std::make_unique<TlsServer>(certs_->path(name + ".pem"), certs_->path(name + ".key"),
                                         std::move(handler));
    EXPECT_TRUE(s->ok());
    return s;
  }

  static test::TestCertificates* certs_;
};
test::TestCertificates* HttpsClient::certs_ = nullptr;

// The program's request: the request line, the user agent and nothing
// else of its own; no body, no query.
void expect_plain_get(const SeenRequest& seen, const std::string& path) {
  // The whole line is compared, so a query added to the path would fail here too.
  EXPECT_EQ(seen.request_line, "GET " + path + " HTTP/1.1");
  EXPECT_EQ(seen.header("User-Agent"), "Varnoke-Heatmap/0.2.0");
  EXPECT_FALSE(seen.has_header("Content-Length"));
  EXPECT_FALSE(seen.has_header("Transfer-Encoding"));
  EXPECT_FALSE(seen.has_header("Accept-Encoding"));
  EXPECT_FALSE(seen.has_header("Cookie"));
  EXPECT_EQ(seen.extra, "");
}

TEST_F(HttpsClient, ReadsTheReleaseFromAVerifiedServer) {
  auto s = server([](const SeenRequest&) {
    return Reply{http_reply("200 OK", R"({"version":"0.3.0","notes":{"en":["Faster"]}})")};
  });
  const UpdateMessage message = fetch_update(get(s->url("/version.json")));
  ASSERT_TRUE(std::holds_alternative<Release>(message)) << std::get<std::string>(message);
  EXPECT_EQ(std::get<Release>(message).version, "0.3.0");
  EXPECT_EQ(std::get<Release>(message).notes.en, std::vector<std::string>{"Faster"});
  // The server stores a request before it calls the handler, so the list is complete once the
  // client has its answer.
  ASSERT_EQ(s->requests().size(), 1u);
  expect_plain_get(s->requests()[0], "/version.json");

  // A body the reader refuses gives the reader's text.
  auto bad = server([](const SeenRequest&) { return Reply{http_reply("200 OK", "{}")}; });
  const UpdateMessage refused = fetch_update(get(bad->url("/version.json")));
  ASSERT_TRUE(std::holds_alternative<std::string>(refused));
  EXPECT_EQ(std::get<std::string>(refused), "missing field `version` at line 1 column 2");
}

TEST_F(HttpsClient, StatusErrorsNameTheAddressAndTheFirstOneAfterRedirects) {
  std::unique_ptr<TlsServer> s;
  // The handler needs the server's own address, which exists only once the port is chosen. It
  // therefore captures the pointer declared above by reference and reads it when a request
  // arrives, after the assignment.
  s = server([&](const SeenRequest& seen) {
    if (seen.request_line.starts_with("GET /start "))
      return Reply{http_reply("302 Found", "", true, "Location: " + s->url("/moved") + "\r\n")};
    return Reply{http_reply("404 Not Found", "gone")};
  });
  auto direct = https_get(get(s->url("/version.json")));
  ASSERT_FALSE(direct.ok());
  EXPECT_EQ(direct.error(), s->url("/version.json") + ": status code 404");

  auto redirected = https_get(get(s->url("/start")));
  ASSERT_FALSE(redirected.ok());
  EXPECT_EQ(redirected.error(),
            s->url("/moved") + ": status code 404 (redirected from " + s->url("/start") + ")");
  // Three requests: /version.json, /start, then /moved. The last is the one the client made by
  // following the redirect, and it must be as bare as a direct one.
  const auto seen = s->requests();
  ASSERT_EQ(seen.size(), 3u);
  expect_plain_get(seen[2], "/moved");
}

TEST_F(HttpsClient, NeverFollowsOrStartsPlainHttp) {
  // Serves nothing and only counts connections, which shows whether the client even tried plain
  // HTTP.
  test::LoopbackAcceptor plain([](int, int) {});
  const std::string http_url = "http://127.0.0.1:" + std::to_string(plain.port()) + "/version.json";
  auto s = server([&](const SeenRequest&) {
    return Reply{http_reply("301 Moved Permanently", "", true, "Location: " + http_url + "\r\n")};
  });
  auto redirected = https_get(get(s->url("/version.json")));
  ASSERT_FALSE(redirected.ok());
  EXPECT_NE(redirected.error().find("\"http\""), std::string::npos) << redirected.error();
  EXPECT_EQ(s->requests().size(), 1u);

  auto direct = https_get(get(http_url));
  ASSERT_FALSE(direct.ok());
  EXPECT_NE(direct.error().find("\"http\""), std::string::npos) << direct.error();
  // Checked after both attempts, so it covers the redirect as well as the direct address.
  EXPECT_EQ(plain.connections(), 0);
}

TEST_F(HttpsClient, RefusesCertificatesThatDoNotVerify) {
  // The two fail for different reasons: "self" is not signed by the test CA, while "other" is
  // signed by it but names another host than 127.0.0.1.
  for (const char* name : {"self", "other"}) {
    SCOPED_TRACE(name);
    auto s = server([](const SeenRequest&) { return Reply{http_reply("200 OK", R"({"version":"9.0.0"})")}; },
                    name);
    auto got = https_get(get(s->url("/version.json")));
    ASSERT_FALSE(got.ok());
    EXPECT_NE(got.error().find("SSL"), std::string::npos) << got.error();
    EXPECT_TRUE(s->requests().empty());  // no request went over the unverified link
  }
}

TEST_F(HttpsClient, CapsTheBodyAnnouncedOrNot) {
  // 10 * 1024 * 1024 bytes. A body of exactly this size is still accepted; one byte more is
  // refused.
  constexpr std::size_t kCap = 10'485'760;
  const struct {
    std::size_t size;
    bool with_length;
    bool ok;
  } cases[] = {{kCap, true, true}, {kCap, false, true}, {kCap + 1, true, false}, {kCap + 1, false, false}};
  // Without a Content-Length the body ends when the connection closes, so the excess shows only in
  // the bytes received. Both forms must give the same error text.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + (c.with_length ? " with length" : " without length"));
    auto s = server([&](const SeenRequest&) {
      return Reply{http_reply("200 OK", std::string(c.size, 'a'), c.with_length)};
    });
    auto got = https_get(get(s->url("/version.json")));
    ASSERT_EQ(got.ok(), c.ok) << (got.ok() ? "" : got.error());
    if (c.ok)
      EXPECT_EQ(got->size(), c.size);
    else
      EXPECT_EQ(got.error(), "the answer is longer than 10485760 bytes");
  }
}

TEST_F(HttpsClient, ABodyThatBreaksOffAStalledServerAndAClosedPortFail) {
  // The header promises 100 bytes but only the 10 of {"version" follow before the connection
  // closes, leaving 90 outstanding.
  auto cut = server(
      [](const SeenRequest&) { return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"version\""}; });
  auto broken = https_get(get(cut->url("/version.json")));
  ASSERT_FALSE(broken.ok());
  EXPECT_NE(broken.error().find("remaining"), std::string::npos) << broken.error();

  auto stalled = server([](const SeenRequest&) { return Reply{"", true}; });
  HttpsGet request = get(stalled->url("/version.json"));
  request.time_limit = 300ms;
  const auto start = std::chrono::steady_clock::now();
  auto late = https_get(request);
  ASSERT_FALSE(late.ok());
  EXPECT_NE(late.error().find("timed out"), std::string::npos) << late.error();
  // The bound is loose for slow machines, yet it matches the 20 seconds the stalled server waits
  // at most, so the request must end by its own 300 ms limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);

  uint16_t port = 0;
  const int fd = test::listen_loopback(port);
  ASSERT_GE(fd, 0);
  close(fd);  // nobody listens there now: the offline case
  auto refused = https_get(get("https://127.0.0.1:" + std::to_string(port) + "/version.json"));
  ASSERT_FALSE(refused.ok());
  // The wording for a refused connection is left open; it only must not be empty.
  EXPECT_NE(refused.error(), "");
}

TEST_F(HttpsClient, CheckForUpdatesAnswersFromTheLocalServerAndReportsTheOfflineFailure) {
  ui_is_english = true;
  auto s =
      server([](const SeenRequest&) { return Reply{http_reply("200 OK", R"(["0.3.0","2026-12-01"])")}; });
  FakeGui gui;
  // Polls as the app's frames would, until the answer is taken and update_check is cleared.
  // Running into the 30 seconds is no failure in itself; the checks after the call catch it.
  auto wait = [](AppState& state) {
    for (auto until = std::chrono::steady_clock::now() + 30s;
         state.update_check && std::chrono::steady_clock::now() < until;) {
      take_update_answer(state);
      std::this_thread::sleep_for(2ms);
    }
  };
  AppState state;
  // Copied into the task below, so the task does not depend on this local.
  const HttpsGet online = get(s->url("/version.json"));
  start_update_check(state, gui.repaint_handle(), true, [online] { return fetch_update(online); });
  wait(state);
  EXPECT_TRUE(state.update_window_open);
  ASSERT_TRUE(state.available_release.has_value());
  EXPECT_EQ(state.available_release->date, "2026-12-01");

  uint16_t port = 0;
  const int fd = test::listen_loopback(port);
  ASSERT_GE(fd, 0);
  close(fd);
  const HttpsGet offline = get("https://127.0.0.1:" + std::to_string(port) + "/version.json");
  start_update_check(state, gui.repaint_handle(), true, [offline] { return fetch_update(offline); });
  wait(state);
  ASSERT_TRUE(state.status.has_value());
  EXPECT_TRUE(state.status->is_error);
  EXPECT_TRUE(state.status->text.starts_with("Could not check for updates: ")) << state.status->text;
  // The prefix alone is not enough: the reason from the client must follow it.
  EXPECT_GT(state.status->text.size(), std::string("Could not check for updates: ").size());
  EXPECT_FALSE(state.update_check.has_value());  // the Help item is enabled again
}

}  // namespace
}  // namespace varnoke
