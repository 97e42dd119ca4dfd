/*
 * Implements the loopback HTTPS test server. The constructor loads the certificate chain and key
 * into one TLS context, then starts the accept loop, which hands each accepted socket to serve.
 * serve completes the handshake, reads one request head and asks respond_to for the answer.
 * respond_to records the target and request line, then picks a response: a script for the path,
 * else the fallback, else a 404. respond_to and every accessor take mutex_, and each connection
 * carries one request before it closes or, in the stall and never_answer modes, is held until the
 * loop stops.
 */
#include "tests/support/tls_server.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <csignal>

namespace test_support {
namespace {

// A client that hangs up mid-response must not kill the test process.
void ignore_sigpipe() {
  // The function-local static runs the lambda once per process, however many servers are built, so
  // from the first construction on a write to a closed peer fails with an error instead of ending
  // the process.
  static const bool once = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)once;
}

// Takes the oldest error off this thread's OpenSSL error queue and prefixes it with what; the
// 256-byte buffer truncates longer messages.
std::string openssl_error(const char* what) {
  char buf[256] = {};
  ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
  return std::string(what) + ": " + buf;
}

// Only the reason text comes from this table; a status it lacks still goes out with its number,
// e.g. 418 becomes "418 Status".
const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// SSL_write may take fewer bytes than offered, so it loops until everything is sent; any
// non-positive return, such as a closed peer or a send timeout, gives false and the caller then
// skips the clean shutdown.
bool write_all(SSL* ssl, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    const int n = SSL_write(ssl, data.data() + sent, static_cast<int>(data.size() - sent));
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads up to the end of the request head; empty on failure.
std::string read_head(SSL* ssl) {
  std::string head;
  char buf[4096];
  // Reads until the blank line that ends the head; body bytes read past it stay in head and are
  // never used.
  while (head.find("\r\n\r\n") == std::string::npos) {
    // The cap is checked before each read, so a head may grow to 65536 plus one 4096-byte read
    // (69632 bytes) before it is refused.
    if (head.size() > 64 * 1024) return {};
    const int n = SSL_read(ssl, buf, sizeof buf);
    if (n <= 0) return {};
    head.append(buf, static_cast<std::size_t>(n));
  }
  return head;
}

// "GET /api/health HTTP/1.1" -> "/api/health"
std::string request_target(const std::string& head) {
  // Takes the text between the first two spaces; a line with fewer than two spaces yields an empty
  // target, which respond_to still records and looks up as the empty path.
  const auto first = head.find(' ');
  if (first == std::string::npos) return {};
  const auto second = head.find(' ', first + 1);
  if (second == std::string::npos) return {};
  return head.substr(first + 1, second - first - 1);
}

}  // namespace

scripted_response reply(int status, std::string body) {
  scripted_response r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// Leaves the body empty and content_type at its default; serve adds the Location header because
// location is not empty.
scripted_response redirect(int status, std::string location) {
  scripted_response r;
  r.status = status;
  r.location = std::move(location);
  return r;
}

scripted_response never_answer() {
  scripted_response r;
  r.never_answer = true;
  return r;
}

tls_server::tls_server(const std::string& cert_file, const std::string& key_file,
                       std::uint16_t port, const std::string& address)
    : address_(address) {
  // Each failure below stores its reason in error_ and returns before the loop starts, so no
  // connection is ever served.
  ignore_sigpipe();
  ctx_ = SSL_CTX_new(TLS_server_method());
  if (ctx_ == nullptr) {
    error_ = openssl_error("SSL_CTX_new");
    return;
  }
  SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
  if (SSL_CTX_use_certificate_chain_file(ctx_, cert_file.c_str()) != 1) {
    error_ = openssl_error(("certificate " + cert_file).c_str());
    return;
  }
  // The key check confirms that the key matches the certificate loaded just before, so a
  // mismatched pair fails here rather than at the first handshake.
  if (SSL_CTX_use_PrivateKey_file(ctx_, key_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx_) != 1) {
    error_ = openssl_error(("key " + key_file).c_str());
    return;
  }
  // Started last, once ctx_ is complete, because serve builds an SSL from ctx_ for every accepted
  // socket; start returns an error text, which is empty on success.
  error_ = loop_.start(address, port, [this](int fd) { serve(fd); });
}

tls_server::~tls_server() {
  // The order matters: the loop, whose serve calls use ctx_, is stopped before ctx_ is freed.
  loop_.stop();
  SSL_CTX_free(ctx_);
}

std::string tls_server::base_url() const {
  return "https://" + address_ + ":" + std::to_string(port());
}

void tls_server::script(const std::string& path, scripted_response response) {
  std::lock_guard lock(mutex_);
  // Replaces any earlier script for the same path; respond_to matches it against the target with
  // its query removed.
  scripts_[path] = std::move(response);
}

void tls_server::set_fallback(fallback_fn fallback) {
  std::lock_guard lock(mutex_);
  fallback_ = std::move(fallback);
}

int tls_server::requests_served() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(targets_.size());
}

// Compares whole targets, query included, so "/a?x=1" does not count toward "/a".
int tls_server::requests_for(const std::string& target) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& t : targets_) n += t == target ? 1 : 0;
  return n;
}

std::vector<std::string> tls_server::targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

std::vector<std::string> tls_server::request_lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

scripted_response tls_server::respond_to(const std::string& head) {
  const std::string target = request_target(head);
  // "/api/health?x=1" gives "/api/health"; with no '?' the find returns npos and substr keeps the
  // whole target.
  const std::string path = target.substr(0, target.find('?'));
  std::lock_guard lock(mutex_);
  // Recorded before a response is chosen, so fallback, 404 and never_answer requests are counted
  // too.
  targets_.push_back(target);
  lines_.push_back(head.substr(0, head.find("\r\n")));
  // The script is returned as a copy, so a later script call does not change a response already
  // chosen.
  if (auto it = scripts_.find(path); it != scripts_.end()) return it->second;
  // The fallback runs while mutex_ is held, so it must not call script or any counter of this
  // server, or it would block on the non-recursive mutex.
  if (fallback_) return fallback_(path);
  return reply(404, "not found");
}

void tls_server::serve(int fd) {
  // A stuck client must not hold a test forever; stop() also shuts sockets down.
  timeval tv{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

  SSL* ssl = SSL_new(ctx_);
  if (ssl == nullptr) return;
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) != 1) {
    SSL_free(ssl);
    return;
  }
  const std::string head = read_head(ssl);
  if (head.empty()) {
    SSL_free(ssl);
    return;
  }
  const scripted_response r = respond_to(head);
  if (r.never_answer) {
    // Holds the socket open and unanswered until the loop stops.
    loop_.wait_until_stopped();
    SSL_free(ssl);
    return;
  }

  // 1xx, 204 and 304 answers get neither Content-Type nor Content-Length, and their body is
  // dropped below.
  const bool bodiless = r.status == 204 || r.status == 304 || (r.status >= 100 && r.status < 200);
  std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + reason_phrase(r.status) + "\r\n";
  out += "Connection: close\r\n";
  if (!r.location.empty()) out += "Location: " + r.location + "\r\n";
  if (!bodiless) {
    out += "Content-Type: " + r.content_type + "\r\n";
    // content_length overrides the real size: body "abc" with content_length 10 declares 10 and
    // sends 3, a truncated body.
    out += "Content-Length: " + std::to_string(r.content_length.value_or(r.body.size())) + "\r\n";
  }
  out += "\r\n";
  if (r.stall_after_head) {
    // If the head cannot be written, the connection is freed at once instead of held.
    if (write_all(ssl, out)) loop_.wait_until_stopped();
    SSL_free(ssl);
    return;
  }
  if (!bodiless) out += r.body;
  if (r.stall_after_body) {
    if (write_all(ssl, out)) loop_.wait_until_stopped();
    SSL_free(ssl);
    return;
  }
  // close_notify is sent only after a complete write; Connection: close already told the client
  // that no further request follows.
  if (write_all(ssl, out)) SSL_shutdown(ssl);
  SSL_free(ssl);
}

}  // namespace test_support
