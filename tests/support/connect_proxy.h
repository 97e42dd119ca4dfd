// A plain-TCP CONNECT proxy on loopback that counts the tunnels it opens.
// It only tunnels to loopback targets.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "tests/support/accept_loop.h"

namespace test_support {

class connect_proxy {
 public:
  explicit connect_proxy(std::uint16_t port = 0);
  ~connect_proxy() { loop_.stop(); }

  const std::string& error() const { return error_; }
  std::uint16_t port() const { return loop_.port(); }
  // "http://127.0.0.1:<port>", the form proxy variables take.
  std::string url() const;
  // CONNECT requests received (tunnelled or refused).
  int connect_requests() const { return connects_.load(); }

 private:
  void serve(int fd);

  std::string error_;
  std::atomic<int> connects_{0};
  accept_loop loop_;
};

}  // namespace test_support
