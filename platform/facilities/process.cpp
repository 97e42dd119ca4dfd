/*
 * Registers the "process" facility, whose only command, "restart", resolves the call with null
 * before asking the application to restart.
 */
#include "platform/facilities/process.h"

namespace process_control {

webshell::facility make_facility() {
  webshell::facility f;
  f.name = "process";
  f.on_command = [](const std::string& command, webshell::invoke_call& call) {
    if (command != "restart") return false;
    webshell::app_handle app = call.caller.app();
    call.resolve(nullptr);
    app.restart();
    return true;
  };
  return f;
}

}  // namespace process_control
