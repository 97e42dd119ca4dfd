#pragma once
// The launch-at-login facility "autostart": an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/{identifier}.desktop) that starts the current executable
// when the user logs in. (A per-user launch agent is the same thing on this desktop.)
//
// Commands ("plugin:autostart|..."): enable, disable -> null; is_enabled -> boolean.
#include <string>
#include <vector>

#include "platform/shell/shell.h"

namespace autostart {

struct options {
  std::vector<std::string> args;  // extra launch arguments
};

webshell::facility make_facility(options opts);

// The entry's path for the application's identifier.
webshell::result<std::string> entry_path(const std::string& identifier);
// The entry's text for the executable and arguments, quoted for the Exec key.
webshell::result<std::string> entry_text(const std::string& name, const std::string& executable,
                                          const std::vector<std::string>& args);

// Tests name the executable the entry starts (empty: the running executable).
void set_executable_for_testing(std::string path);


}  // namespace autostart
