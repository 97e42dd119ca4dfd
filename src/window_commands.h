#pragma once
// The window commands, quit and the bootstrap configuration.
#include <string>

#include "platform/shell/shell.h"

namespace drelk {

using webshell::app_handle;
using webshell::status;

// Shows, then focuses "main"; success without doing anything when it does not exist. The
// one way every part of the program brings the window to the front.
status window_show(const app_handle& app);
status window_hide(const app_handle& app);
status window_minimize(const app_handle& app);
status window_reload(const app_handle& app);
void app_quit(const app_handle& app);

struct BootstrapConfig {
  std::string apiBase;
  std::string clientVersion;
  std::string variant;
};
BootstrapConfig bootstrap_config(const app_handle& app);
// {"apiBase":…,"clientVersion":…,"variant":…}, compact, members in that order.
std::string to_json_text(const BootstrapConfig& c);

}  // namespace drelk
