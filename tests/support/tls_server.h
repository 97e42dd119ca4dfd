// Loopback HTTPS server for tests, with scripted responses per path.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/accept_loop.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace test_support {

struct scripted_response {
  int status = 200;
  std::string body;
  std::string location;  // sent as a Location header when not empty
  std::string content_type = "text/plain";
  // Declares a length other than the body's (a truncated or malformed body).
  std::optional<std::size_t> content_length;
  // Read the request and then never send a byte, until the server stops.
  bool never_answer = false;
  // Send the head, then hold the connection without sending the body.
  bool stall_after_head = false;
  // Send the head and the body, then hold the connection (with a larger content_length:
  // a server that stops mid-body).
  bool stall_after_body = false;
};

scripted_response reply(int status, std::string body = {});
scripted_response redirect(int status, std::string location);
scripted_response never_answer();

// Serves a path no script names; the default answers 404.
using fallback_fn = std::function<scripted_response(const std::string& path)>;

class tls_server {
 public:
  // Starts at once on address:port (port 0: ephemeral). Check error().
  tls_server(const std::string& cert_file, const std::string& key_file, std::uint16_t port = 0,
             const std::string& address = "127.0.0.1");
  ~tls_server();
  tls_server(const tls_server&) = delete;
  tls_server& operator=(const tls_server&) = delete;

  const std::string& error() const { return error_; }
  std::uint16_t port() const { return loop_.port(); }
  // "https://127.0.0.1:<port>" (or the address it was given).
  std::string base_url() const;

  void script(const std::string& path, scripted_response response);
  void set_fallback(fallback_fn fallback);

  // Requests whose head was read, in total and per request target.
  int requests_served() const;
  int requests_for(const std::string& target) const;
  std::vector<std::string> targets() const;
  // Request lines as received, e.g. "GET /api/health HTTP/1.1".
  std::vector<std::string> request_lines() const;

 private:
  void serve(int fd);
  scripted_response respond_to(const std::string& head);

  std::string address_;
  std::string error_;
  SSL_CTX* ctx_ = nullptr;
  mutable std::mutex mutex_;
  std::map<std::string, scripted_response> scripts_;
  fallback_fn fallback_;
  std::vector<std::string> targets_;
  std::vector<std::string> lines_;
  accept_loop loop_;  // last: stopped first, while the rest is still alive
};

}  // namespace test_support
