#pragma once
// A loopback HTTPS server standing in for a deployment of the hosted application, on the
// port its configured web origin names.
#include <chrono>
#include <memory>
#include <thread>
#include <string>

#include "tests/support/test_certs.h"
#include "tests/support/tls_server.h"

namespace system_test {

inline std::uint16_t origin_port(const std::string& origin) {
  auto colon = origin.rfind(':');
  return static_cast<std::uint16_t>(std::stoi(origin.substr(colon + 1)));
}

// Another process of this machine may hold the port for a moment (a benchmark, a test of
// another build): wait for it rather than fail on the bind.
inline std::unique_ptr<test_support::tls_server> serve_origin(const std::string& origin,
                                                              int health_status = 200) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (true) {
    auto s = std::make_unique<test_support::tls_server>(test_support::test_cert("server.pem"),
                                                        test_support::test_cert("server.key"),
                                                        origin_port(origin));
    if (s->error().empty() || std::chrono::steady_clock::now() > deadline) {
      s->script("/api/health", test_support::reply(health_status, "ok"));
      return s;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

}  // namespace system_test
