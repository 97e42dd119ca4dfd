// Blocking HTTPS client: one-shot status checks and body fetches.
//
// Every call builds a new libcurl handle and drops it before returning, so no
// connection, TLS session or cookie outlives a call. TLS is always verified
// (peer and host name) against the root certificates built into the program;
// the machine's trust store is never read and nothing at run time can add a
// root or turn verification off.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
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

struct fetch_options {
  // The whole fetch, body included.
  std::chrono::milliseconds time_limit{30000};
  // A longer stretch without a byte ends the fetch (0: only the time limit applies).
  std::chrono::milliseconds stall_limit{0};
  // An answer that declares or delivers more is refused.
  std::uint64_t max_bytes = 1 << 20;
  // After each piece: bytes so far, and the declared size (-1 when none was given).
  std::function<void(std::uint64_t received, std::int64_t declared)> on_progress;
};

struct fetch_result {
  int status = 0;
  std::string error;
  std::uint64_t received = 0;
  std::int64_t declared_size = -1;

  bool ok() const { return error.empty(); }
};

// One GET of an https URL whose body goes to `sink` piece by piece (false from the sink
// stops the fetch). Only https is spoken, redirects included (at most 10); any status
// outside 2xx, a body shorter than declared, the size cap and the limits are errors.
// Same roots and proxies as get_status. Never throws.
fetch_result fetch(std::string_view url, const fetch_options& opts,
                   const std::function<bool(const std::uint8_t*, std::size_t)>& sink);
// fetch() into a string.
fetch_result get_body(std::string_view url, std::string& body, const fetch_options& opts = {});

}  // namespace http
