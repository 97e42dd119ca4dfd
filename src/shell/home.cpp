/*
 * Chooses what the main window shows: the hosted origin when its health probe answers 200,
 * otherwise the bundled offline page. OFFLINE_MODE records which was chosen last. Reloading keeps
 * the offline page while the flag is set and otherwise probes again. Retry and initial navigation
 * both go through load_shell_home.
 */
#include "src/shell/home.h"

#include "platform/url/url.h"
#include "src/context.h"
#include "src/shell/health_probe.h"
#include "src/shell/variant.h"

namespace drelk {

// Relaxed order is enough here, since no other data is published along with the flag.
std::atomic<bool> OFFLINE_MODE{false};

namespace {
const char* const window_missing = "main window missing";
}

std::string offline_page_url() {
  return std::string(webshell::asset_origin) + "/offline.html?unreachable=1";
}

status load_shell_home(const app_handle& app) {
  std::string origin(web_origin_for(variant_from_env()));
  // The probe blocks for up to its 4 s limit before the window changes.
  if (!shell_reachable(origin)) return show_offline_page(app);
  // Cleared before the lookup, so the monitor goes idle even when the window is gone.
  OFFLINE_MODE.store(false, std::memory_order_relaxed);
  auto w = app.get_window(MAIN_WINDOW);
  if (!w) return status::failure(window_missing);
  // The origin is parsed and sent in its standard serialisation; a parse failure returns the
  // parser's error.
  auto home = whatwg::parse(origin);
  if (!home.value) return status::failure(home.error);
  return w->navigate(whatwg::href(*home.value));
}

status show_offline_page(const app_handle& app) {
  OFFLINE_MODE.store(true, std::memory_order_relaxed);
  auto w = app.get_window(MAIN_WINDOW);
  if (!w) return status::failure(window_missing);
  return w->navigate(offline_page_url());
}

status reload_main_window(const app_handle& app) {
  // While offline, the offline page is shown again without a new probe.
  if (OFFLINE_MODE.load(std::memory_order_relaxed)) return show_offline_page(app);
  if (!shell_reachable(web_origin_for(variant_from_env()))) return show_offline_page(app);
  auto w = app.get_window(MAIN_WINDOW);
  if (!w) return status::failure(window_missing);
  // Reloads whatever page of an allowed host the window shows now.
  return w->eval("window.location.reload()");
}

status offline_retry(const app_handle& app) { return load_shell_home(app); }

status setup_initial_navigation(const app_handle& app) { return load_shell_home(app); }

}  // namespace drelk
