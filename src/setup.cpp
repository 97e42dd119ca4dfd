/*
 * Wires the application at setup: window-drag monitors, menu and its handler, tray, initial
 * navigation and offline monitor, in that order. The first failing status is returned and the
 * steps after it are skipped. Window closes only hide, and reopening shows the window again.
 */
#include "src/setup.h"

#include "src/app_menu.h"
#include "src/macos_window_drag/monitors.h"
#include "src/shell/home.h"
#include "src/shell/offline_monitor.h"
#include "src/tray.h"
#include "src/window_commands.h"

namespace drelk {

webshell::status setup_app(webshell::app_handle& app) {
  install();
  if (auto s = build_app_menu(app); !s) return s;
  app.on_menu_event(handle_menu);
  if (auto s = build_tray(app); !s) return s;
  // The tray is built, then rebuilt once with an empty argument before navigation.
  if (auto s = rebuild_tray(app, {}); !s) return s;
  if (auto s = setup_initial_navigation(app); !s) return s;
  start_offline_monitor(app);
  return webshell::status::success();
}

void on_window_event(webshell::window& w, webshell::window_event& e) {
  if (e.type() != webshell::window_event::kind::close_requested) return;
  // Closing only hides: the process lives on until it is quit.
  e.prevent_close();
  (void)w.hide();
}

void on_run_event(webshell::app_handle& app, webshell::run_event e) {
  // Reopening brings back a window that a close request only hid.
  if (e == webshell::run_event::reopen) (void)window_show(app);
}

}  // namespace drelk
