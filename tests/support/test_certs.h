// Paths of the certificates made by tools/make_test_certs.sh for this build.
#pragma once

#include <string>

namespace test_support {

#ifndef DRELK_TEST_CERT_DIR
#error "DRELK_TEST_CERT_DIR must name the build's test certificate directory"
#endif

// test_cert("server.pem") -> "<build>/test-certs/server.pem"
inline std::string test_cert(const std::string& name) {
  return std::string(DRELK_TEST_CERT_DIR) + "/" + name;
}

}  // namespace test_support
