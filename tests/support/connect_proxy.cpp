/*
 * Acts as an HTTP CONNECT proxy for tests, built on accept_loop. Each connection's request head is
 * read up to the blank line. Anything other than CONNECT gets a 405, and a target that is not a
 * loopback host, or cannot be reached, gets a 502. Otherwise the proxy counts the tunnel in
 * connects_ and tracks the upstream socket so stop() can shut it down. It then replies 200,
 * forwards any bytes that followed the head, and copies data both ways until one side closes or 30
 * seconds pass with no traffic.
 */
#include "tests/support/connect_proxy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>


namespace test_support {
namespace {

bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool send_text(int fd, const std::string& text) { return send_all(fd, text.data(), text.size()); }

// "127.0.0.1:443" or "[::1]:443" -> connected socket, or -1. Loopback only.
int connect_loopback(const std::string& authority) {
  // rfind, so the colons inside "[::1]" are not taken for the port separator.
  const auto colon = authority.rfind(':');
  if (colon == std::string::npos) return -1;
  std::string host = authority.substr(0, colon);
  const std::string port = authority.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host != "127.0.0.1" && host != "::1" && host != "localhost") return -1;

  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

// Copies both ways until either side closes.
void pump(int a, int b) {
  char buf[16384];
  pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  // poll returns 0 after 30 idle seconds, which ends the tunnel. A closed side ends it through a
  // recv of 0 or less.
  while (poll(fds, 2, 30000) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t n = recv(fds[i].fd, buf, sizeof buf, 0);
      if (n <= 0 || !send_all(fds[1 - i].fd, buf, static_cast<std::size_t>(n))) return;
    }
  }
}

}  // namespace

connect_proxy::connect_proxy(std::uint16_t port) {
  error_ = loop_.start("127.0.0.1", port, [this](int fd) { serve(fd); });
}

std::string connect_proxy::url() const { return "http://127.0.0.1:" + std::to_string(port()); }

void connect_proxy::serve(int fd) {
  std::string head;
  char buf[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    // A head that passes 16 KiB without its blank line drops the connection instead of growing
    // without bound.
    if (head.size() > 16 * 1024) return;
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    head.append(buf, static_cast<std::size_t>(n));
  }
  if (head.rfind("CONNECT ", 0) != 0) {
    send_text(fd, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  ++connects_;
  const auto end = head.find(' ', 8);
  const int upstream = end == std::string::npos ? -1 : connect_loopback(head.substr(8, end - 8));
  if (upstream < 0) {
    send_text(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  loop_.track(upstream);
  // Bytes the client sent after the head may have arrived in the same reads, and they must reach
  // upstream before the pump starts.
  const std::string rest = head.substr(head.find("\r\n\r\n") + 4);
  if (send_text(fd, "HTTP/1.1 200 Connection established\r\n\r\n") &&
      send_all(upstream, rest.data(), rest.size())) {
    pump(fd, upstream);
  }
  loop_.untrack(upstream);
  close(upstream);
}

}  // namespace test_support
