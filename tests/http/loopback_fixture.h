// Shared set-up of the HTTP tests: no proxy variable from the outer environment,
// and a loopback HTTPS server whose certificate chains to the embedded test root.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/env_guard.h"
#include "tests/support/test_certs.h"
#include "tests/support/tls_server.h"

namespace http_test {

inline std::unique_ptr<test_support::tls_server> start_server(const std::string& cert,
                                                              const std::string& key,
                                                              const std::string& address = "127.0.0.1") {
  auto server = std::make_unique<test_support::tls_server>(test_support::test_cert(cert),
                                                           test_support::test_cert(key), 0, address);
  EXPECT_EQ(server->error(), "");
  return server;
}

// A loopback port with nothing listening on it (bound once, then released).
inline std::uint16_t dead_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

class loopback_test : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& name : test_support::proxy_variables()) env.unset(name);
    server = start_server("server.pem", "server.key");
  }

  test_support::env_guard env;  // restored after the test
  std::unique_ptr<test_support::tls_server> server;
};

}  // namespace http_test
