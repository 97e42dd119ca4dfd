#pragma once
// The setup hook, which puts the running application together, and the two event rules:
// close requests hide the window, reopening shows it.
#include "platform/shell/shell.h"

namespace drelk {

webshell::status setup_app(webshell::app_handle& app);
void on_window_event(webshell::window& w, webshell::window_event& e);
void on_run_event(webshell::app_handle& app, webshell::run_event e);

}  // namespace drelk
