#pragma once
// A loopback HTTPS server standing in for a deployment of the hosted application, on an
// ephemeral port that the variant's origin then names.
#include <memory>
#include <string>

#include "src/shell/variant.h"
#include "tests/support/test_certs.h"
#include "tests/support/tls_server.h"

namespace system_test {

// The origin of "prod", "stage" or "dev" as the program sees it now.
inline std::string origin_of(const std::string& variant_name) {
  return drelk::web_origin_for(variant_name);
}

inline std::unique_ptr<test_support::tls_server> serve_origin(const std::string& variant_name,
                                                              int health_status = 200) {
  auto s = std::make_unique<test_support::tls_server>(test_support::test_cert("server.pem"),
                                                      test_support::test_cert("server.key"));
  s->script("/api/health", test_support::reply(health_status, "ok"));
  if (s->error().empty()) drelk::set_origin_port_for_testing(variant_name, s->port());
  return s;
}

}  // namespace system_test
