#pragma once
// A loopback HTTPS server standing in for a deployment of the hosted application, on the
// port its configured web origin names.
#include <memory>
#include <string>

#include "tests/support/test_certs.h"
#include "tests/support/tls_server.h"

namespace system_test {

inline std::uint16_t origin_port(const std::string& origin) {
  auto colon = origin.rfind(':');
  return static_cast<std::uint16_t>(std::stoi(origin.substr(colon + 1)));
}

inline std::unique_ptr<test_support::tls_server> serve_origin(const std::string& origin,
                                                              int health_status = 200) {
  auto s = std::make_unique<test_support::tls_server>(test_support::test_cert("server.pem"),
                                                      test_support::test_cert("server.key"),
                                                      origin_port(origin));
  s->script("/api/health", test_support::reply(health_status, "ok"));
  return s;
}

}  // namespace system_test
