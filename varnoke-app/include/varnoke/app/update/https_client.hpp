#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include <varnoke/core/result.hpp>

// One small HTTPS client: a GET, verified, https only (redirects included).
namespace varnoke {

// The system's root certificates, standing in for a built-in set.
inline constexpr const char* kSystemCaFile = "/etc/ssl/certs/ca-certificates.crt";

struct HttpsGet {
  std::string url;
  std::string user_agent;
  // Trusted roots (PEM); none: the client library's default store.
  std::optional<std::filesystem::path> ca_file;
  // For the whole request, answer included.
  std::chrono::milliseconds time_limit{8000};
  // Bodies longer than this are refused, announced or not.
  std::size_t max_body = 10'485'760;
};

// Sends the GET with the user agent as its only added header, follows up to
// five https redirects and returns the body. Fails with the client's text
// (transport, TLS, certificate, time limit, a redirect to anything but https),
// with "{address}: status code {n}" (plus " (redirected from {first})") for a
// status of 400 or more, or with the read error for a body over the cap or
// one that breaks off. Blocks; any thread, once curl_global_init has run.
Result<std::string, std::string> https_get(const HttpsGet& request);

}  // namespace varnoke
