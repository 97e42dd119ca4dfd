#pragma once
// Keeps foreign sites out of the window: they open in the default browser instead.
#include "platform/shell/shell.h"

namespace drelk {

// The facility "drelk-navigation": its only content is the navigation hook.
webshell::facility init_navigation_plugin();

// True lets the window navigate; false cancels (after handing http(s) targets to the
// browser).
bool open_external_or_cancel(webshell::window& webview, const webshell::navigation_target& target);

}  // namespace drelk
