#include <varnoke/app/update/https_client.hpp>

#include <curl/curl.h>

#include <memory>

namespace varnoke {
namespace {

struct Body {
  std::string bytes;
  std::size_t cap = 0;
  bool over_cap = false;
  bool failed = false;  // storing failed (out of memory)
};

// Runs inside libcurl: nothing may throw out of it.
size_t write_body(char* data, size_t size, size_t count, void* user) noexcept {
  auto* body = static_cast<Body*>(user);
  const size_t n = size * count;
  // The announced length is checked by the client before the first byte;
  // this catches answers that announce none or lie about it.
  if (n > body->cap - body->bytes.size()) {
    body->over_cap = true;
    return 0;
  }
  try {
    body->bytes.append(data, n);
  } catch (...) {
    body->failed = true;
    return 0;
  }
  return n;
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

std::string too_long(std::size_t cap) {
  return "the answer is longer than " + std::to_string(cap) + " bytes";
}

}  // namespace

Result<std::string, std::string> https_get(const HttpsGet& request) {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return err(std::string("the HTTPS client could not start"));
  CURL* c = curl.get();
  char error_text[CURL_ERROR_SIZE] = {};
  Body body;
  body.cap = request.max_body;

  bool set_ok = true;
  auto set = [&](CURLoption option, auto value) {
    set_ok = set_ok && curl_easy_setopt(c, option, value) == CURLE_OK;
  };
  set(CURLOPT_ERRORBUFFER, error_text);
  set(CURLOPT_URL, request.url.c_str());
  // https only, also after a redirect: the default would follow to plain
  // http and so to an unverified peer.
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 5L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (request.ca_file) {
    set(CURLOPT_CAINFO, request.ca_file->c_str());
    // Only the given roots: a default folder of certificates would add more.
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit.count()));
  // Signals are not the client's to use in a threaded program; SIGPIPE is
  // ignored process-wide instead.
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_USERAGENT, request.user_agent.c_str());
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body));
  set(CURLOPT_WRITEFUNCTION, write_body);
  set(CURLOPT_WRITEDATA, &body);
  if (!set_ok)
    return err(std::string("the HTTPS client does not support the settings the update check needs"));

  const CURLcode code = curl_easy_perform(c);
  if (body.over_cap || code == CURLE_FILESIZE_EXCEEDED) return err(too_long(request.max_body));
  if (body.failed) return err(std::string("out of memory while reading the answer"));
  if (code != CURLE_OK) return err(std::string(error_text[0] ? error_text : curl_easy_strerror(code)));

  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400) {
    const char* effective = nullptr;
    long redirects = 0;
    curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
    curl_easy_getinfo(c, CURLINFO_REDIRECT_COUNT, &redirects);
    std::string message =
        std::string(effective ? effective : request.url.c_str()) + ": status code " + std::to_string(status);
    if (redirects > 0) message += " (redirected from " + request.url + ")";
    return err(std::move(message));
  }
  return std::move(body.bytes);
}

}  // namespace varnoke
