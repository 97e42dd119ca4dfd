#pragma once
// The badge count on the application's launcher entry, set by the page.
#include <cstdint>

#include "platform/shell/shell.h"

namespace drelk {

// 0 removes the badge; any other count shows it. Fails with "main window missing" without
// the window; works while it is hidden.
webshell::status set_dock_badge(const webshell::app_handle& app, std::uint32_t count);

}  // namespace drelk
