#pragma once
// The page-side helpers of the shell and its facilities, injected into every page when the
// global script interface is on: window.__SHELL_API__ with the shell's own interface
// ("core", "app") and one object per facility ("autostart", "deepLink", "opener", "process",
// "updater", "windowState"). Each helper only calls the bridge (window.__SHELL__.invoke), so
// a page gets nothing through them that the command authority does not allow it.
#include <string>
#include <vector>

namespace webshell {

// Seven scripts, in this order: the shell's interface, launch at login, deep links, the URL
// opener, process control, the updater, window-state persistence.
std::vector<std::string> facility_scripts();

}  // namespace webshell
