#pragma once
// The tray icon "main": the page's rows, then "Open app" and "Close app".
#include <string>
#include <vector>

#include "platform/shell/shell.h"
#include "src/tray_entry.h"

namespace drelk {

inline constexpr const char* TRAY_ID = "main";

// Builds the tray icon "main" with the ring icon as a template image, its menu opening on a
// left click, and handle_tray_menu as its menu listener. It has no menu until rebuild_tray.
webshell::status build_tray(const webshell::app_handle& app);

// Builds the whole menu from the rows and sets it on the tray icon "main"; succeeds without
// effect when the icon does not exist. On failure the previous menu stays.
webshell::status rebuild_tray(const webshell::app_handle& app, const std::vector<TrayEntry>& entries);

// The command body: rebuild_tray's result.
webshell::status sync_tray(const webshell::app_handle& app, const std::vector<TrayEntry>& entries);

// The tray menu listener: "close" quits with 0, "open" and "thread:…" bring the window up and
// tell the page; every other id is ignored.
void handle_tray_menu(const webshell::app_handle& app, const std::string& id);

}  // namespace drelk
