// Health probe: can the hosted application be reached right now?
#pragma once

#include <string_view>

namespace drelk {

// One GET of `base` (every trailing '/' removed) + "/api/health" on a fresh
// client; true exactly when the final status after redirects is 200. Every
// failure is false. Blocks up to the client's 4 s limit; keeps no state, logs
// nothing, never retries, never throws. Safe to call from several threads.
bool shell_reachable(std::string_view base) noexcept;

// Starts the probe's one-time preparation (parsing the built-in root certificates) off the
// main thread, so the first probe only waits for what is left of it.
void prepare_health_probe() noexcept;

}  // namespace drelk
