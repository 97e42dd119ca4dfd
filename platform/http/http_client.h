// Blocking HTTPS client for one-shot status checks.
//
// Every call builds a new libcurl handle and drops it before returning, so no
// connection, TLS session or cookie outlives a call. TLS is always verified
// (peer and host name) against the root certificates built into the program;
// the machine's trust store is never read and nothing at run time can add a
// root or turn verification off.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace http {

struct options {
  // Covers everything up to the final response head: name resolution,
  // connecting, the TLS handshake, sending and every redirect.
  std::chrono::milliseconds time_limit{4000};
};

// Either the final status (after redirects) or one error text.
struct status_result {
  int status = 0;
  std::string error;

  bool ok() const { return error.empty(); }
};

// One GET of `url`. Redirects are followed (at most 10), a status of 400 or
// above is an error, and the body is never read. Proxies come from the
// environment (see proxy_env.h). Never throws.
status_result get_status(std::string_view url, const options& opts = {});

}  // namespace http
