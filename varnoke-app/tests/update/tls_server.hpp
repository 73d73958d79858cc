#pragma once

// A TLS server of the tests' own on the loopback, the certificates it shows
// (made with the openssl program), and a plain listener that only counts who
// connects. Nothing here listens on or reaches any other address.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <varnoke/app/platform/process.hpp>

namespace varnoke::test {

namespace tls_fs = std::filesystem;

// A test CA and three server certificates: one for 127.0.0.1 and localhost
// signed by the CA, one self-signed for 127.0.0.1, one signed by the CA for
// another name. Made in a temporary folder removed with the object.
class TestCertificates {
 public:
  TestCertificates() {
    char tmpl[] = "/tmp/varnoke-tls-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                         "-nodes"};
    auto req = [&](std::vector<std::string> args) {
      std::vector<std::string> argv = {"openssl", "req"};
      argv.insert(argv.end(), ec.begin(), ec.end());
      argv.insert(argv.end(), args.begin(), args.end());
      return run(argv);
    };
    ok_ = req({"-x509", "-days", "2", "-subj", "/CN=Varnoke Test CA", "-keyout", path("ca.key"), "-out",
               path("ca.pem")}) &&
          req({"-x509", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
               "-keyout", path("self.key"), "-out", path("self.pem")}) &&
          signed_by_ca("good", "subjectAltName=IP:127.0.0.1,DNS:localhost") &&
          signed_by_ca("other", "subjectAltName=DNS:other.example");
  }
  ~TestCertificates() {
    std::error_code ec;
    if (!dir_.empty()) tls_fs::remove_all(dir_, ec);
  }
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  bool ok() const { return ok_; }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  static bool run(const std::vector<std::string>& argv) {
    const auto out = run_and_capture(argv);
    return out && out->exit_code == 0;
  }
  bool signed_by_ca(const std::string& name, const std::string& ext) {
    std::ofstream(dir_ / (name + ".ext")) << ext << "\n";
    std::vector<std::string> argv = {"openssl",
                                     "req",
                                     "-newkey",
                                     "ec",
                                     "-pkeyopt",
                                     "ec_paramgen_curve:prime256v1",
                                     "-nodes",
                                     "-subj",
                                     "/CN=" + name,
                                     "-keyout",
                                     path(name + ".key"),
                                     "-out",
                                     path(name + ".csr")};
    return run(argv) && run({"openssl", "x509", "-req", "-days", "2", "-in", path(name + ".csr"), "-CA",
                             path("ca.pem"), "-CAkey", path("ca.key"), "-CAcreateserial", "-extfile",
                             path(name + ".ext"), "-out", path(name + ".pem")});
  }

  tls_fs::path dir_;
  bool ok_ = false;
};

// A listening socket on 127.0.0.1 with a port the system chose.
inline int listen_loopback(uint16_t& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(addr.sin_port);
  return fd;
}

// Accepts connections on a thread until stopped; each is handed to `serve`,
// which may wait on stop_fd() (readable once the owner stops).
class LoopbackAcceptor {
 public:
  explicit LoopbackAcceptor(std::function<void(int client, int stop_fd)> serve) : serve_(std::move(serve)) {
    if (pipe2(stop_, O_CLOEXEC) != 0) return;
    listen_ = listen_loopback(port_);
    if (listen_ < 0) return;
    thread_ = std::thread([this] { loop(); });
  }
  ~LoopbackAcceptor() {
    if (stop_[1] >= 0) (void)!write(stop_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    for (int fd : {listen_, stop_[0], stop_[1]})
      if (fd >= 0) close(fd);
  }
  LoopbackAcceptor(const LoopbackAcceptor&) = delete;
  LoopbackAcceptor& operator=(const LoopbackAcceptor&) = delete;

  uint16_t port() const { return port_; }
  int connections() const { return connections_.load(); }

 private:
  void loop() {
    for (;;) {
      pollfd fds[2] = {{listen_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      const int client = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ++connections_;
      // A client that never speaks cannot hold the server past the test.
      timeval limit{10, 0};
      setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
      serve_(client, stop_[0]);
      close(client);
    }
  }

  std::function<void(int, int)> serve_;
  int stop_[2] = {-1, -1};
  int listen_ = -1;
  uint16_t port_ = 0;
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// What the client sent before the blank line, and anything after it.
struct SeenRequest {
  std::string request_line;
  std::vector<std::string> headers;  // "Name: value", as sent
  std::string extra;                 // bytes after the header block
  std::string header(const std::string& name) const {
    for (const std::string& h : headers) {
      if (h.size() > name.size() && strncasecmp(h.c_str(), name.c_str(), name.size()) == 0 &&
          h[name.size()] == ':')
        return h.substr(h.find_first_not_of(' ', name.size() + 1));
    }
    return {};
  }
  bool has_header(const std::string& name) const {
    for (const std::string& h : headers)
      if (h.size() > name.size() && strncasecmp(h.c_str(), name.c_str(), name.size()) == 0 &&
          h[name.size()] == ':')
        return true;
    return false;
  }
};

struct Reply {
  std::string bytes;   // the whole answer, status line included
  bool stall = false;  // send nothing; hold the connection until stopped
};

// An HTTPS server on 127.0.0.1 showing the given certificate; answers each
// request with the handler's reply, then closes the connection.
class TlsServer {
 public:
  TlsServer(const std::string& cert, const std::string& key, std::function<Reply(const SeenRequest&)> handler)
      : handler_(std::move(handler)) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!ctx_ || SSL_CTX_use_certificate_chain_file(ctx_, cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, key.c_str(), SSL_FILETYPE_PEM) != 1)
      return;
    acceptor_ =
        std::make_unique<LoopbackAcceptor>([this](int client, int stop_fd) { serve(client, stop_fd); });
  }
  ~TlsServer() {
    acceptor_.reset();
    if (ctx_) SSL_CTX_free(ctx_);
  }

  bool ok() const { return acceptor_ && acceptor_->port() != 0; }
  uint16_t port() const { return acceptor_ ? acceptor_->port() : 0; }
  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port()) + path;
  }
  std::vector<SeenRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve(int client, int stop_fd) {
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, client);
    if (SSL_accept(ssl) == 1) {
      std::string data;
      char buf[4096];
      std::size_t end = std::string::npos;
      while ((end = data.find("\r\n\r\n")) == std::string::npos && data.size() < 65536) {
        const int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) break;
        data.append(buf, static_cast<std::size_t>(n));
      }
      if (end != std::string::npos) {
        SeenRequest seen;
        std::size_t at = 0;
        for (std::size_t next; (next = data.find("\r\n", at)) < end; at = next + 2) {
          const std::string line = data.substr(at, next - at);
          if (at == 0)
            seen.request_line = line;
          else
            seen.headers.push_back(line);
        }
        if (at == 0)
          seen.request_line = data.substr(0, end);
        else
          seen.headers.push_back(data.substr(at, end - at));
        seen.extra = data.substr(end + 4);
        {
          std::lock_guard lock(mutex_);
          requests_.push_back(seen);
        }
        const Reply reply = handler_(seen);
        if (reply.stall) {
          pollfd fds[2] = {{stop_fd, POLLIN, 0}, {client, POLLIN, 0}};
          (void)poll(fds, 2, 20000);  // until stopped or the client gives up
        } else {
          for (std::size_t sent = 0; sent < reply.bytes.size();) {
            const int n =
                SSL_write(ssl, reply.bytes.data() + sent,
                          static_cast<int>(std::min<std::size_t>(reply.bytes.size() - sent, 1 << 16)));
            if (n <= 0) break;  // the client hung up (over the cap)
            sent += static_cast<std::size_t>(n);
          }
          SSL_shutdown(ssl);
        }
      }
    }
    SSL_free(ssl);
    ERR_clear_error();
  }

  std::function<Reply(const SeenRequest&)> handler_;
  SSL_CTX* ctx_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<SeenRequest> requests_;
  std::unique_ptr<LoopbackAcceptor> acceptor_;
};

// "HTTP/1.1 {status}" with the headers and the body, closing the connection.
inline std::string http_reply(const std::string& status, const std::string& body, bool with_length = true,
                              const std::string& extra_headers = "") {
  std::string out = "HTTP/1.1 " + status + "\r\nConnection: close\r\n" + extra_headers;
  if (with_length) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return out + "\r\n" + body;
}

}  // namespace varnoke::test
