#pragma once
// What the "main" window shows: the home (the web origin of the variant) or the offline page.
#include <atomic>

#include "platform/shell/shell.h"

namespace drelk {

using webshell::app_handle;
using webshell::status;

// True from the moment the offline page is requested until the home loads again. Written on
// the main thread, read by the offline monitor; it publishes nothing else (relaxed order).
extern std::atomic<bool> OFFLINE_MODE;

// The offline page with the query that shows its card.
std::string offline_page_url();

status load_shell_home(const app_handle& app);
status show_offline_page(const app_handle& app);
status reload_main_window(const app_handle& app);
status offline_retry(const app_handle& app);
status setup_initial_navigation(const app_handle& app);

}  // namespace drelk
