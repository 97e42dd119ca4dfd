// Proxy settings read from the process environment.
#pragma once

#include <string>

namespace http {

struct proxy_settings {
  std::string proxy;     // empty: connect directly
  std::string no_proxy;  // hosts that bypass the proxy, curl's NOPROXY syntax
};

// The proxy is the first non-empty one of ALL_PROXY, all_proxy, HTTPS_PROXY,
// https_proxy, HTTP_PROXY, http_proxy. The bypass list is NO_PROXY, or
// no_proxy when NO_PROXY is unset. We read these ourselves so that the order
// is ours and not whatever the curl build prefers.
proxy_settings proxy_from_environment();

}  // namespace http
