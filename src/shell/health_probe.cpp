#include "src/shell/health_probe.h"

#include <string>

#include "platform/http/http_client.h"
#include "platform/http/roots_store.h"

namespace drelk {

bool shell_reachable(std::string_view base) noexcept {
  try {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    std::string url{base};
    url += "/api/health";
    const http::status_result result = http::get_status(url, http::options{});
    return result.ok() && result.status == 200;
  } catch (...) {
    // Only allocation can throw here; the caller gets "unreachable", never an exception.
    return false;
  }
}

void prepare_health_probe() noexcept {
  try {
    http::start_parsing_embedded_roots();
  } catch (...) {
    // No thread to spare: the first probe parses them itself.
  }
}

}  // namespace drelk
