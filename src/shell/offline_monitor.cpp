/*
 * Probes the home's health off the main thread and, while offline mode is on, posts a load of the
 * home to the main thread once a probe succeeds. load_shell_home probes again and decides itself
 * whether to navigate.
 */
#include "src/shell/offline_monitor.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "src/shell/health_probe.h"
#include "src/shell/home.h"
#include "src/shell/variant.h"

namespace drelk {

namespace {

[[noreturn]] void monitor_loop(webshell::app_handle app) {
  while (true) {
    // The sleep comes first, so the first probe is 3 s after start; the variant is read again
    // every round.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::string origin(web_origin_for(variant_from_env()));
    if (!OFFLINE_MODE.load(std::memory_order_relaxed)) continue;
    if (!shell_reachable(origin)) continue;
    // The task probes again on the main thread before it navigates; its result is dropped.
    (void)app.post([app] { (void)load_shell_home(app); });
  }
}

}  // namespace

void start_offline_monitor(webshell::app_handle app) {
  try {
    std::thread(monitor_loop, std::move(app)).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", e.what());
    std::fflush(stderr);
    // A thread that cannot be started ends the process with status 101.
    std::exit(101);
  }
}

}  // namespace drelk
