/*
 * Reads the proxy and its bypass list from the environment, walking a fixed order of variable
 * names.
 */
#include "platform/http/proxy_env.h"

#include <cstdlib>

namespace http {

proxy_settings proxy_from_environment() {
  proxy_settings settings;
  for (const char* name :
       {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
    const char* value = std::getenv(name);
    // An empty value is skipped like an unset one.
    if (value != nullptr && *value != '\0') {
      settings.proxy = value;
      break;
    }
  }
  const char* no_proxy = std::getenv("NO_PROXY");
  // A NO_PROXY that is set but empty still wins over no_proxy.
  if (no_proxy == nullptr) no_proxy = std::getenv("no_proxy");
  if (no_proxy != nullptr) settings.no_proxy = no_proxy;
  return settings;
}

}  // namespace http
